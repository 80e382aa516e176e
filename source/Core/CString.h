#pragma once
// The engine's small text holder: either an owned copy (engine allocator, 16-byte aligned) or a
// borrowed pointer to the caller's characters.
#include <cstdint>

namespace Dovk::Core {

class CString {
 public:
  CString() = default;
  // borrow: point at text; otherwise keep an owned copy.
  CString(const char* text, bool borrow);
  ~CString();
  CString(const CString&) = delete;
  CString& operator=(const CString&) = delete;

  // Points at a caller string (not owned). Given the holder's own owned text (or a part of it),
  // it keeps an owned copy of that text instead.
  void setView(const char* text);
  // Frees the old text when owned, then takes an owned copy.
  void assign(const char* text);
  // Takes pointer, length and ownership from other, which keeps its pointer but no longer owns it.
  void moveFrom(CString& other);
  // Frees an owned text and leaves the holder empty.
  void clear();

  const char* c_str() const { return text_ != nullptr ? text_ : ""; }
  const char* data() const { return text_; }
  std::int32_t length() const { return length_; }
  bool owned() const { return owned_; }

 private:
  void release();

  char* text_ = nullptr;
  std::int32_t length_ = 0;
  bool owned_ = false;
};

}  // namespace Dovk::Core
