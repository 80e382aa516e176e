#include "source/Core/CString.h"

#include <cstring>

#include "source/Core/Memory/Corvel/cvMemory.h"

namespace Dovk::Core {

CString::CString(const char* text, bool borrow) {
  if (borrow) {
    setView(text);
  } else {
    assign(text);
  }
}

CString::~CString() { release(); }

void CString::release() {
  if (owned_ && text_ != nullptr) cv::memory::free(text_);
  owned_ = false;
}

void CString::clear() {
  release();
  text_ = nullptr;
  length_ = 0;
}

void CString::setView(const char* text) {
  // A view into the holder's own owned text would point at freed memory once it is released:
  // that text stays held, as a copy.
  if (owned_ && text != nullptr && text >= text_ && text <= text_ + length_) {
    assign(text);
    return;
  }
  release();
  text_ = const_cast<char*>(text);
  length_ = text != nullptr ? static_cast<std::int32_t>(std::strlen(text)) : 0;
}

void CString::assign(const char* text) {
  // The copy is made before the old text goes: the new text may be the held one itself.
  char* copy = nullptr;
  std::size_t length = 0;
  if (text != nullptr) {
    length = std::strlen(text);
    copy = static_cast<char*>(cv::memory::alloc(static_cast<std::uint32_t>(length + 1), 16));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
  }
  release();
  text_ = copy;
  length_ = copy != nullptr ? static_cast<std::int32_t>(length) : 0;
  owned_ = copy != nullptr;
}

void CString::moveFrom(CString& other) {
  if (&other == this) return;
  release();
  text_ = other.text_;
  length_ = other.length_;
  owned_ = other.owned_;
  other.owned_ = false;
}

}  // namespace Dovk::Core
