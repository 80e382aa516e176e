#include "platform/steam/AchievementStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "platform/kernel/File.h"

namespace platform::steam {

namespace {

bool isApiNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool hasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool isStorable(const AchievementEntry& entry) {
  return isValidApiName(entry.apiName) && entry.displayName.size() <= kMaxDisplayNameBytes &&
         entry.description.size() <= kMaxDescriptionBytes && !hasControlByte(entry.displayName) &&
         !hasControlByte(entry.description);
}

// Splits one line (without its line feed) at its tabs; more than four fields stop the split early,
// which the caller refuses by the count.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (fields.size() < 5) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  return fields;
}

std::string lineError(std::size_t line, const char* reason) { return "line " + std::to_string(line) + ": " + reason; }

std::string systemError(const std::string& step, int code) { return step + " failed: " + std::strerror(code); }

}  // namespace

bool isValidApiName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxApiNameBytes && std::all_of(name.begin(), name.end(), isApiNameByte);
}

bool parseAchievementStore(const std::uint8_t* data, std::size_t size, std::vector<AchievementEntry>& entries,
                           std::string& error) {
  entries.clear();
  if (size > kMaxAchievementStoreBytes) {
    error = "larger than " + std::to_string(kMaxAchievementStoreBytes) + " bytes";
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<AchievementEntry> read;
  std::set<std::string_view> names;
  std::size_t position = 0;
  for (std::size_t lineNumber = 1; position < text.size(); ++lineNumber) {
    const std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) {
      error = lineError(lineNumber, "the line has no line feed (the file is cut short)");
      return false;
    }
    const std::string_view line = text.substr(position, end - position);
    position = end + 1;
    if (lineNumber == 1) {
      if (line != kAchievementStoreHeader) {
        error = lineError(lineNumber, "not an achievement store (header \"DovkAchievements 1\" expected)");
        return false;
      }
      continue;
    }
    if (read.size() == kMaxAchievementEntries) {
      error = lineError(lineNumber, "more than 1024 achievements");
      return false;
    }
    const std::vector<std::string_view> fields = splitFields(line);
    if (fields.size() != 4) {
      error = lineError(lineNumber, "an achievement line has four fields separated by tabs");
      return false;
    }
    if (!isValidApiName(fields[0])) {
      error = lineError(lineNumber, "the API name is empty, too long or holds bytes other than A-Z, a-z, 0-9, _");
      return false;
    }
    if (fields[1] != "0" && fields[1] != "1") {
      error = lineError(lineNumber, "the state is neither 0 nor 1");
      return false;
    }
    if (fields[2].size() > kMaxDisplayNameBytes || fields[3].size() > kMaxDescriptionBytes) {
      error = lineError(lineNumber, "the display name or description is too long");
      return false;
    }
    if (hasControlByte(fields[2]) || hasControlByte(fields[3])) {
      error = lineError(lineNumber, "the display name or description holds a control byte");
      return false;
    }
    if (!names.insert(fields[0]).second) {
      error = lineError(lineNumber, "the API name appears twice");
      return false;
    }
    read.push_back({std::string(fields[0]), fields[1] == "1", std::string(fields[2]), std::string(fields[3])});
  }
  if (position == 0) {
    error = lineError(1, "the file is empty (header \"DovkAchievements 1\" expected)");
    return false;
  }
  entries = std::move(read);
  return true;
}

std::string formatAchievementStore(std::vector<AchievementEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const AchievementEntry& a, const AchievementEntry& b) { return a.apiName < b.apiName; });
  std::string text(kAchievementStoreHeader);
  text += '\n';
  std::set<std::string> written;
  for (const AchievementEntry& entry : entries) {
    if (!isStorable(entry) || !written.insert(entry.apiName).second) continue;
    if (written.size() > kMaxAchievementEntries) break;
    text += entry.apiName;
    text += entry.achieved ? "\t1\t" : "\t0\t";
    text += entry.displayName;
    text += '\t';
    text += entry.description;
    text += '\n';
  }
  return text;
}

StoreLoadResult loadAchievementStore(const std::string& path, std::vector<AchievementEntry>& entries,
                                     std::string& error) {
  entries.clear();
  // Opened without waiting: a FIFO under the name must not hang the start.
  const int fd = openFile(path, EFileOpen::kRead);
  if (fd < 0) {
    const int code = lastFileError();
    if (code == ENOENT) return StoreLoadResult::Missing;
    error = code == EISDIR || code == ENODEV ? "not a regular file" : systemError("open", code);
    return StoreLoadResult::Unreadable;
  }
  // Read one byte past the limit so that an oversized file is refused by the parser, whatever
  // size the file reported.
  std::vector<std::uint8_t> bytes(kMaxAchievementStoreBytes + 1);
  const long used = readFileUpTo(fd, bytes.data(), bytes.size());
  if (used < 0) {
    error = systemError("read", lastFileError());
    closeFile(fd);
    return StoreLoadResult::Unreadable;
  }
  closeFile(fd);
  if (!parseAchievementStore(bytes.data(), static_cast<std::size_t>(used), entries, error))
    return StoreLoadResult::Damaged;
  return StoreLoadResult::Loaded;
}

}  // namespace platform::steam
