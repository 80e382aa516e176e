// Any bytes as the host's answers on the file-transfer route. The first byte picks a size-only
// request or a read and the next two the length asked for; the rest is what the host sends. An
// accepted reply carries no more than was asked for, and all of it was read from the host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/File/FileTrans.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  Dovk::File::SFileTransRequest request{};
  request.sizeOnly = data[0] & 1;
  request.length = data[1] | data[2] << 8;
  std::size_t at = 3;
  const Dovk::File::FileTransReceive receive = [&](void* out, std::uint32_t length) {
    if (length > size - at) return false;
    std::memcpy(out, data + at, length);
    at += length;
    return true;
  };
  // The route reads answer after answer until one breaks it.
  for (;;) {
    Dovk::File::SFileTransReply reply;
    if (!Dovk::File::receiveFileTransAnswer(request, receive, reply)) {
      if (reply.data != nullptr || reply.dataLength != 0 || reply.fileSize != 0) std::abort();
      break;
    }
    if (reply.fileSize < 0 || reply.dataLength < 0 || reply.dataLength > request.length) std::abort();
    if ((reply.fileSize == 0 || request.sizeOnly != 0) && (reply.data != nullptr || reply.dataLength != 0))
      std::abort();
    if (reply.dataLength > 0 && std::memcmp(reply.data, data + at - reply.dataLength, reply.dataLength) != 0) {
      std::abort();
    }
    cv::memory::free(reply.data);
  }
  return 0;
}
