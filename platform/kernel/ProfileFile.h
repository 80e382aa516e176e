#pragma once
// Profile (INI) files as the Windows profile functions read and write them: "[Section]" headers,
// "key=value" lines, section and key names compared without regard to upper and lower case (ASCII),
// names and values trimmed of blanks, a value in matching quotes given without them, the first of
// several equal sections or keys wins. Lines are kept as they are, so a write changes only what
// it replaces. Files are replaced atomically (temporary file, flush, rename).
//
// Where this differs from the Windows functions: a number that is not a whole decimal number in
// the int range reads as the default rather than as the digits it starts with, so that a damaged
// value cannot turn into a surprising one; a file larger than kMaxProfileFileBytes, or one in
// UTF-16 (it starts with a byte-order mark), is refused whole: nothing is read from it and it is
// never written, since a line added in another encoding would damage it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Profile files hold a few KB of settings; anything bigger is not one.
inline constexpr std::size_t kMaxProfileFileBytes = 1024 * 1024;

// The text of one profile file, parsed from bytes of any content.
class ProfileDocument {
 public:
  ProfileDocument() = default;
  static ProfileDocument parse(const std::uint8_t* data, std::size_t size);
  static ProfileDocument parse(std::string_view text);

  // Why the text cannot be taken as a profile file ("it is UTF-16 text"); empty when it can. A
  // refused document has no values and must not be written back.
  const std::string& refusal() const { return refusal_; }

  // The value of the key in the first section of that name; nothing when either is missing.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // Replaces the lines of the first section of that name by lines (each "key=value"), or appends
  // the section with them at the end.
  void replaceSection(std::string_view section, const std::vector<std::string>& lines);
  // Sets the value of a key: its line is rewritten in place, or appended to the section (which is
  // created at the end when missing).
  void setValue(std::string_view section, std::string_view key, std::string_view value);
  // The whole file; new lines end with CR LF.
  std::string text() const;

 private:
  struct Line {
    std::string text;    // without its line end
    std::string ending;  // "\r\n", "\n" or "" for a last line without one
  };
  // Index of the header line of the first section of that name, or -1.
  long findSection(std::string_view section) const;
  // One past the last line of the section whose header is at index header.
  std::size_t sectionEnd(std::size_t header) const;
  void ensureLastLineEnds();
  // Finds the header lines again after lines changed.
  void indexSections();

  bool byteOrderMark_ = false;
  std::string refusal_;
  std::vector<Line> lines_;
  // Indices of the header lines, in order: a lookup looks at these, not at every line.
  std::vector<std::size_t> headers_;
  // The keys of the section looked up last (lower-cased, the first line of each), so that reading
  // every key of a section reads its lines once. Emptied whenever lines change.
  mutable long keyIndexHeader_ = -1;
  mutable std::map<std::string, std::size_t> keyIndex_;
};

// The value of key in section of the file, or defaultValue when the file, the section or the key
// is missing, or the file is refused (see above).
std::string getProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             const std::string& path);
// The value as a whole decimal number (optional sign); defaultValue when missing, empty, not a
// number or out of the int range.
int getProfileInt(std::string_view section, std::string_view key, int defaultValue, const std::string& path);
// Reads a whole decimal number in the int range, trimmed; nothing otherwise.
std::optional<int> parseProfileInt(std::string_view text);

// Writes one key. False when the existing file cannot be read or is refused (it is then left
// alone) or the new one cannot be written (the old one stays); error, when not null, then says why.
[[nodiscard]] bool writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                                      const std::string& path, std::string* error = nullptr);
// Replaces the whole section by the lines ("key=value" each); the rest of the file is kept.
// Failures as writeProfileString.
[[nodiscard]] bool writeProfileSection(std::string_view section, const std::vector<std::string>& lines,
                                       const std::string& path, std::string* error = nullptr);

}  // namespace platform
