/*
 * Runs a table of broken and intact replies through the two framing steps: FrameFirstRead turns
 * the first bytes into a frame and says how many are missing, AppendSecondRead completes that
 * frame in place, and IsValidReply judges the resulting text against the expected length.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "core/link/ReplyFraming.h"

namespace astrovane::testing {
namespace {
using namespace Fundamentals;

// The span points into the string without copying, so the string must outlive it; taking size()
// keeps embedded zero bytes in the view.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Each case: what the first read of a reply of `length` characters brought, what a second read would
// bring (only read when the first asks for more), and the reply found.
TEST(ReplyFramingTest, FindsTheReplyInAStreamOutOfStep) {
  struct Case {
    const char* name;
    std::string first;
    std::size_t length;
    // Counted after stale and noise bytes are dropped: "9#012" with length 5 keeps "012", which
    // leaves 2.
    std::size_t missing;
    std::string second;
    std::string reply;
    // Judged on the final text: "0" plus "23#\n" ends as "023#", 4 characters where 5 are due, so
    // it is refused.
    bool valid;
  } cases[] = {
      {"one character 1", "1", 1, 0, "", "1", true},
      {"one character 0", "0", 1, 0, "", "0", true},
      {"lone #", "#", 1, 0, "", "#", false},
      {"one other character", "2", 1, 0, "", "2", false},
      {"whole reply", "0123#", 5, 0, "", "0123#", true},
      {"an earlier # is taken whole, then refused", "01#3#", 5, 0, "", "01#3#", false},
      {"no # at the end", "01234", 5, 0, "", "01234", false},
      {"tail of an older reply first", "9#012", 5, 2, "3#", "0123#", true},
      {"tails of several older replies", "1#2#3", 5, 4, "456#", "3456#", true},
      {"line ends left from the reply before", std::string("\r\n012"), 5, 0, "", "\r\n012", false},
      {"only noise arrived", "\r\n", 5, 5, "0123#", "0123#", true},
      {"short read with noise after it", "01\r", 5, 3, "23#", "0123#", true},
      {"noise after the second read", "0", 5, 4, "23#\n", "023#", false},
      {"second read brings nothing", "01", 5, 3, "", "01", false},
      {"# of an older reply as last meaningful byte", "12#\r\n", 5, 2, "ab", "12#ab", false},
      {"nothing arrived: no second read", "", 5, 0, "", "", false},
      {"zero bytes are noise", std::string("01\0\0\0", 5), 5, 3, "23#", "0123#", true},
  };
  for (const auto& c : cases) {
    ReplyFrame frame = FrameFirstRead(Bytes(c.first), c.length);
    EXPECT_EQ(frame.missing, c.missing) << c.name;
    ASSERT_LE(c.second.size(), frame.missing) << c.name << ": a second read takes only what is missing";
    // Zero missing makes the first read final, even if it brought nothing.
    if (frame.missing > 0) AppendSecondRead(frame, Bytes(c.second));
    EXPECT_EQ(frame.text, c.reply) << c.name;
    EXPECT_EQ(IsValidReply(frame.text, c.length), c.valid) << c.name;
  }
}

}  // namespace
}  // namespace astrovane::testing
