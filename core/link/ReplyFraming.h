#pragma once
// Finding a reply of known length in the bytes a link delivered, when the stream may be out of step
// (the rest of an older reply first, line ends or noise after it). Pure: the exchange does the reading.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace astrovane::Fundamentals {

// '#', a digit or an ASCII letter: a byte that can belong to a reply.
bool IsMeaningful(std::uint8_t b);

struct ReplyFrame {
  std::string text;         // the reply as far as it was found
  std::size_t missing = 0;  // bytes to read once more for the rest of it (0: no second read)
};

// The reply of `length` (>= 1) characters in the bytes of its first read. Bytes that hold the whole
// reply where it belongs (the last one '#', or a lone "0" or "1") are taken as they are. Otherwise
// trailing noise is cut, and so is everything up to a '#' that ends an older reply; what is still
// missing is asked for when the read brought anything at all.
ReplyFrame FrameFirstRead(std::span<const std::uint8_t> bytes, std::size_t length);

// Adds the bytes of the second read up to its last meaningful one.
void AppendSecondRead(ReplyFrame& frame, std::span<const std::uint8_t> bytes);

// A reply of one character is "0" or "1"; a longer one has `length` characters and its first '#' last.
bool IsValidReply(std::string_view reply, std::size_t length);

}  // namespace astrovane::Fundamentals
