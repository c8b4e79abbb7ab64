#include "core/link/ReplyFraming.h"

namespace astrovane::Fundamentals {
namespace {
std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The length of the bytes up to and including the last meaningful one (0 when there is none).
std::size_t MeaningfulLength(std::span<const std::uint8_t> bytes) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (IsMeaningful(bytes[i])) n = i + 1;
  return n;
}
}  // namespace

bool IsMeaningful(std::uint8_t b) {
  return b == '#' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

ReplyFrame FrameFirstRead(std::span<const std::uint8_t> bytes, std::size_t length) {
  ReplyFrame frame;
  const std::size_t k = length;
  if (k >= 1 && bytes.size() == k && (bytes[k - 1] == '#' || (k == 1 && (bytes[0] == '0' || bytes[0] == '1')))) {
    frame.text = AsText(bytes);  // an earlier '#' is the judge's matter
    return frame;
  }
  const std::size_t m = MeaningfulLength(bytes);
  // A '#' before the last meaningful byte ends an older reply: this one starts after it.
  std::size_t start = 0;
  for (std::size_t i = m >= 2 ? m - 1 : 0; i-- > 0;)
    if (bytes[i] == '#') {
      start = i + 1;
      break;
    }
  frame.text = AsText(bytes.subspan(start, m - start));
  if (frame.text.size() < k && !bytes.empty()) frame.missing = k - frame.text.size();
  return frame;
}

void AppendSecondRead(ReplyFrame& frame, std::span<const std::uint8_t> bytes) {
  frame.text += AsText(bytes.first(MeaningfulLength(bytes)));
}

bool IsValidReply(std::string_view reply, std::size_t length) {
  if (length == 1) return reply == "0" || reply == "1";
  return reply.size() == length && reply.find('#') == length - 1;
}

}  // namespace astrovane::Fundamentals
