// Profile (INI) text of any content: lookups never read outside the text, and writing a value
// keeps the document readable with the value found again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/kernel/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ProfileDocument document = platform::ProfileDocument::parse(data, size);
  for (const char* key : {"ResolutionWidth", "VSync", "Language", "KeyboardUp", ""}) {
    if (const auto value = document.value("Settings", key)) platform::parseProfileInt(*value);
  }
  // The text round-trips unchanged when nothing was written.
  if (document.text() != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
  // A refused text (UTF-16) has no values and is never written.
  if (!document.refusal().empty()) {
    if (document.value("Settings", "ResolutionWidth")) std::abort();
    return 0;
  }

  document.setValue("Settings", "ResolutionWidth", "1280");
  platform::ProfileDocument reread = platform::ProfileDocument::parse(document.text());
  if (reread.value("Settings", "ResolutionWidth") != std::string("1280")) std::abort();

  document.replaceSection("Settings", {"A=1", "B=2"});
  reread = platform::ProfileDocument::parse(document.text());
  if (reread.value("settings", "b") != std::string("2")) std::abort();
  return 0;
}
