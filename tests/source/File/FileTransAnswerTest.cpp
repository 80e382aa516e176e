// The checks on the host's answers: the host is another computer's tool and is not trusted, so a
// bad size breaks the connection and what is accepted always matches the data that came with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/File/FileTrans.h"

namespace {

using Dovk::File::SFileTransAnswer;
using Dovk::File::SFileTransReply;
using Dovk::File::SFileTransRequest;
using Bytes = std::vector<std::uint8_t>;

// What the host sends: the answer record, then the given data bytes.
Bytes hostSends(std::int32_t fileSize, std::int32_t dataLength, std::size_t dataBytes) {
  const SFileTransAnswer answer{fileSize, dataLength};
  Bytes stream(sizeof answer);
  std::memcpy(stream.data(), &answer, sizeof answer);
  for (std::size_t i = 0; i < dataBytes; ++i) stream.push_back(static_cast<std::uint8_t>(0x40 + i));
  return stream;
}

struct AnswerCase {
  const char* what;
  bool sizeOnly;
  std::int32_t wanted;
  Bytes stream;
  bool accepted;
  std::int32_t fileSize;
  std::int32_t dataLength;
};

TEST(FileTransAnswer, EachAnswerIsCheckedAgainstItsRequest) {
  const AnswerCase cases[] = {
      {"the data asked for", false, 5, hostSends(900, 5, 5), true, 900, 5},
      {"less data than asked for", false, 5, hostSends(900, 3, 3), true, 900, 3},
      {"no such file", false, 5, hostSends(0, 5, 0), true, 0, 0},
      {"size only, with a data length", true, 0, hostSends(900, 1000, 0), true, 900, 0},
      {"more data than asked for", false, 5, hostSends(900, 6, 6), false, 0, 0},
      {"more than any answer may hold", false, INT32_MAX, hostSends(900, INT32_MAX, 0), false, 0, 0},
      {"negative file size", false, 5, hostSends(-1, 0, 0), false, 0, 0},
      {"negative data length", false, 5, hostSends(900, -5, 0), false, 0, 0},
      {"connection ends in the data", false, 5, hostSends(900, 5, 4), false, 0, 0},
      {"connection ends in the record", false, 5, Bytes{1, 2, 3}, false, 0, 0},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    SFileTransRequest request{};
    request.sizeOnly = c.sizeOnly ? 1 : 0;
    request.length = c.wanted;
    std::size_t at = 0;
    const auto receive = [&](void* out, std::uint32_t length) {
      if (length > c.stream.size() - at) return false;
      std::memcpy(out, c.stream.data() + at, length);
      at += length;
      return true;
    };
    SFileTransReply reply;
    reply.fileSize = 77;  // a reply is always filled afresh
    EXPECT_EQ(Dovk::File::receiveFileTransAnswer(request, receive, reply), c.accepted);
    EXPECT_EQ(reply.fileSize, c.fileSize);
    EXPECT_EQ(reply.dataLength, c.dataLength);
    if (c.dataLength > 0) {
      ASSERT_NE(reply.data, nullptr);
      EXPECT_EQ(Bytes(reply.data, reply.data + c.dataLength), Bytes(c.stream.begin() + 8, c.stream.end()));
    } else {
      EXPECT_EQ(reply.data, nullptr);
    }
    cv::memory::free(reply.data);
  }
}

}  // namespace
