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
  release();
  text_ = const_cast<char*>(text);
  length_ = text != nullptr ? static_cast<std::int32_t>(std::strlen(text)) : 0;
}

void CString::assign(const char* text) {
  release();
  text_ = nullptr;
  length_ = 0;
  if (text == nullptr) return;
  const std::size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(cv::memory::alloc(static_cast<std::uint32_t>(length + 1), 16));
  if (copy == nullptr) return;
  std::memcpy(copy, text, length + 1);
  text_ = copy;
  length_ = static_cast<std::int32_t>(length);
  owned_ = true;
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
