/*
 * Parses profile text into lines that keep their own endings, looks values up in them and writes
 * changes back. The free functions load a whole file into a ProfileDocument, read or change it,
 * and for a write store the full text through replaceFile. Inside the document, headers_ holds the
 * indices of the header lines and a small cache holds the keys of one section; both are line
 * indices, so each change to the lines ends in indexSections, which rebuilds the first and empties
 * the second.
 */
#include "platform/kernel/ProfileFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/kernel/File.h"

namespace platform {
namespace {

// No line feed here, as parse has already split the text at those. A carriage return counts, so a
// stray one at the end of a line does not become part of a value.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Changes ASCII letters only, whatever the C locale is; bytes of other characters must match
// exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = lower(c);
  return out;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The section name of a header line ("[name]"), or nothing for any other line.
std::optional<std::string_view> headerName(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after the bracket is ignored: "[ Video ] x" gives "Video". The length is close - 1
  // because the name starts at index 1, and "[]" gives an empty name.
  return trim(line.substr(1, close - 1));
}

// Splits "key=value"; nothing for a line without an equals sign.
bool splitKey(std::string_view line, std::string_view& key, std::string_view& value) {
  // The first equals sign divides the line, so "a=b=c" is key "a" with value "b=c".
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = trim(line.substr(0, equals));
  value = trim(line.substr(equals + 1));
  return true;
}

// Takes off one matching pair only: "'on'" without the double quotes gives on, while a lone quote
// or two different ones stay in the value. Blanks inside the quotes survive, since trimming came
// first.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// Reads and parses the file; false (with the reason in error) when it cannot be read or is
// refused. missing, when not null, tells a missing file from the other failures.
bool load(const std::string& path, ProfileDocument& out, std::string* error, bool* missing = nullptr) {
  std::vector<std::uint8_t> bytes;
  if (missing != nullptr) *missing = false;
  if (!readWholeFile(path, bytes, kMaxProfileFileBytes, error)) {
    // The error number is that of the latest failed file call, so it is read before anything else
    // touches a file.
    if (missing != nullptr) *missing = lastFileError() == ENOENT;
    return false;
  }
  out = ProfileDocument::parse(bytes.data(), bytes.size());
  if (out.refusal().empty()) return true;
  if (error != nullptr) *error = "\"" + path + "\" " + out.refusal();
  // The caller gets an empty document instead of the refused one, so its lines cannot be written
  // back by mistake.
  out = ProfileDocument();
  return false;
}

// Reads the file for a change; a missing file is an empty document, any other failure is false.
bool loadForWrite(const std::string& path, ProfileDocument& out, std::string* error) {
  std::string reason;
  bool missing = false;
  if (load(path, out, &reason, &missing)) return true;
  // Only a file that does not exist may start out empty. Doing the same after a read error would
  // replace the user's settings with the single new entry.
  if (missing) {
    out = ProfileDocument();
    return true;
  }
  if (error != nullptr) *error = reason + "; it is left as it is";
  return false;
}

bool store(const std::string& path, const ProfileDocument& document, std::string* error) {
  const std::string text = document.text();
  return replaceFile(path, text.data(), text.size(), error);
}

}  // namespace

ProfileDocument ProfileDocument::parse(const std::uint8_t* data, std::size_t size) {
  return parse(std::string_view(reinterpret_cast<const char*>(data), size));
}

ProfileDocument ProfileDocument::parse(std::string_view text) {
  ProfileDocument document;
  // The lines are still kept, so the text comes out as it went in.
  if (text.size() >= 2 && (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF")) {
    document.refusal_ = "is UTF-16 text, which is not read";
  }
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    // The mark is taken off so that a header on the first line begins with its bracket; text()
    // puts it back.
    document.byteOrderMark_ = true;
    text.remove_prefix(3);
  }
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    Line line;
    if (newline == std::string_view::npos) {
      line.text = std::string(text);
      // The last line has no line end, and its ending stays empty to record that. Text that does
      // end in a line feed produces no extra empty line.
      text = {};
    } else {
      std::string_view body = text.substr(0, newline);
      line.ending = "\n";
      if (!body.empty() && body.back() == '\r') {
        body.remove_suffix(1);
        line.ending = "\r\n";
      }
      line.text = std::string(body);
      text.remove_prefix(newline + 1);
    }
    document.lines_.push_back(std::move(line));
  }
  document.indexSections();
  return document;
}

// Must run after each change to lines_, since an insertion or removal shifts the indices that
// headers_ and the key cache hold.
void ProfileDocument::indexSections() {
  keyIndexHeader_ = -1;
  keyIndex_.clear();
  headers_.clear();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (headerName(lines_[i].text)) headers_.push_back(i);
  }
}

long ProfileDocument::findSection(std::string_view section) const {
  const std::string_view wanted = trim(section);
  // headers_ is in file order, so the first match is the first section of that name; later ones
  // with an equal name are never reached.
  for (const std::size_t i : headers_) {
    if (sameName(*headerName(lines_[i].text), wanted)) return static_cast<long>(i);
  }
  return -1;
}

std::size_t ProfileDocument::sectionEnd(std::size_t header) const {
  // The first header after this one ends the section. With headers at 0, 4 and 9, the section at 4
  // ends at 9, and the one at 9 runs to the end of the file.
  const auto next = std::upper_bound(headers_.begin(), headers_.end(), header);
  return next != headers_.end() ? *next : lines_.size();
}

std::optional<std::string> ProfileDocument::value(std::string_view section, std::string_view key) const {
  if (!refusal_.empty()) return std::nullopt;
  const long header = findSection(section);
  if (header < 0) return std::nullopt;
  // The cache belongs to one header line. It is filled here although the method is const, so
  // threads sharing a document need a lock of their own even for reading.
  if (keyIndexHeader_ != header) {
    keyIndex_.clear();
    const std::size_t end = sectionEnd(static_cast<std::size_t>(header));
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
      std::string_view name;
      std::string_view text;
      // emplace leaves an existing entry alone, which makes the first of several equal keys win.
      if (splitKey(lines_[i].text, name, text)) keyIndex_.emplace(lowered(name), i);
    }
    keyIndexHeader_ = header;
  }
  const auto found = keyIndex_.find(lowered(trim(key)));
  if (found == keyIndex_.end()) return std::nullopt;
  std::string_view name;
  std::string_view text;
  splitKey(lines_[found->second].text, name, text);
  return unquote(text);
}

// Without this, a section appended after a final "x=1" that has no line end would give "x=1[New]"
// on one line.
void ProfileDocument::ensureLastLineEnds() {
  if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = "\r\n";
}

// Everything between the header and the next one is replaced, including comments and blank lines;
// the header line keeps its own text.
void ProfileDocument::replaceSection(std::string_view section, const std::vector<std::string>& lines) {
  std::vector<Line> body;
  body.reserve(lines.size());
  for (const std::string& line : lines) body.push_back({line, "\r\n"});
  const long header = findSection(section);
  if (header < 0) {
    ensureLastLineEnds();
    lines_.push_back({"[" + std::string(trim(section)) + "]", "\r\n"});
    lines_.insert(lines_.end(), body.begin(), body.end());
    indexSections();
    return;
  }
  const auto first = static_cast<std::size_t>(header) + 1;
  const std::size_t end = sectionEnd(static_cast<std::size_t>(header));
  // A header that is the last line of the file may have no line end, and the first new line would
  // then join it.
  if (lines_[static_cast<std::size_t>(header)].ending.empty()) lines_[static_cast<std::size_t>(header)].ending = "\r\n";
  lines_.erase(lines_.begin() + static_cast<long>(first), lines_.begin() + static_cast<long>(end));
  lines_.insert(lines_.begin() + static_cast<long>(first), body.begin(), body.end());
  indexSections();
}

// The value is stored as given, without adding quotes, so one with outer blanks or its own pair of
// quotes reads back without them.
void ProfileDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
  const std::string wanted(trim(key));
  const long header = findSection(section);
  if (header < 0) {
    replaceSection(section, {wanted + "=" + std::string(value)});
    return;
  }
  const std::size_t end = sectionEnd(static_cast<std::size_t>(header));
  // Tracks the last line with an equals sign, starting at the header for a section without keys.
  // With a header at 0, "a=1" at 1 and a blank line at 2, a new key goes in at 2 and the blank
  // line still separates the sections.
  std::size_t lastKey = static_cast<std::size_t>(header);
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
    std::string_view name;
    std::string_view text;
    if (!splitKey(lines_[i].text, name, text)) continue;
    if (sameName(name, wanted)) {
      // Keeps the key's spelling and the line's ending from the file, but blanks around the equals
      // sign are lost.
      lines_[i].text = std::string(name) + "=" + std::string(value);
      indexSections();  // a key that looks like a header makes its line one
      return;
    }
    lastKey = i;
  }
  if (lines_[lastKey].ending.empty()) lines_[lastKey].ending = "\r\n";
  lines_.insert(lines_.begin() + static_cast<long>(lastKey) + 1, Line{wanted + "=" + std::string(value), "\r\n"});
  indexSections();
}

std::string ProfileDocument::text() const {
  std::string out = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
  for (const Line& line : lines_) {
    out += line.text;
    out += line.ending;
  }
  return out;
}

std::string getProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             const std::string& path) {
  ProfileDocument document;
  // Each call reads and parses the file again, so it sees changes made since the last one; the
  // reason for a failed load is dropped.
  if (!load(path, document, nullptr)) return std::string(defaultValue);
  const auto found = document.value(section, key);
  return found ? *found : std::string(defaultValue);
}

std::optional<int> parseProfileInt(std::string_view text) {
  text = trim(text);
  // from_chars takes a minus sign but not a plus sign, so the plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
  // The whole text must be used up: "12abc" stops after two digits and "99999999999" is out of
  // range, and both give nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

int getProfileInt(std::string_view section, std::string_view key, int defaultValue, const std::string& path) {
  ProfileDocument document;
  if (!load(path, document, nullptr)) return defaultValue;
  const auto found = document.value(section, key);
  if (!found) return defaultValue;
  return parseProfileInt(*found).value_or(defaultValue);
}

bool writeProfileString(std::string_view section, std::string_view key, std::string_view value, const std::string& path,
                        std::string* error) {
  ProfileDocument document;
  // A failed load returns before store, which is what leaves an unreadable or refused file
  // unchanged.
  if (!loadForWrite(path, document, error)) return false;
  document.setValue(section, key, value);
  return store(path, document, error);
}

bool writeProfileSection(std::string_view section, const std::vector<std::string>& lines, const std::string& path,
                         std::string* error) {
  ProfileDocument document;
  if (!loadForWrite(path, document, error)) return false;
  document.replaceSection(section, lines);
  return store(path, document, error);
}

}  // namespace platform
