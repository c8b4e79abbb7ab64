/*
 * Exercises Event: handlers are added under a token, raised in the order they were added and
 * removed by that token. A raise keeps to the list as it stood when it began, and several threads
 * may add and remove at once. Reference arguments let the handlers write into a test's own string
 * or counter.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "forms/Event.h"

namespace astrovane::forms {
namespace {

TEST(EventTest, HandlersRunInOrderAndRemovedOnesNoMore) {
  Event<std::string&> event;
  std::string log;
  const EventToken a = event.Add([](std::string& s) { s += "a"; });
  event.Add([](std::string& s) { s += "b"; });
  event.Add([](std::string& s) { s += "c"; });
  event.Raise(log);
  EXPECT_EQ(log, "abc");
  EXPECT_TRUE(event.Remove(a));
  EXPECT_FALSE(event.Remove(a));  // only once
  log.clear();
  event.Raise(log);
  EXPECT_EQ(log, "bc");
  EXPECT_EQ(event.Count(), 2u);
  EXPECT_EQ(event.Add(nullptr), 0u);  // an empty handler is not added
  EXPECT_EQ(event.Count(), 2u);
}

TEST(EventTest, ChangesMadeByAHandlerCountFromTheNextRaise) {
  Event<> event;
  int first = 0;
  int added = 0;
  EventToken self = 0;
  // The handler captures self by reference, because the token is known only once Add has returned.
  self = event.Add([&] {
    ++first;
    event.Remove(self);
    event.Add([&] { ++added; });
  });
  event.Raise();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(added, 0);  // the raise went over the list as it was
  event.Raise();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(added, 1);
}

TEST(EventTest, AddAndRemoveFromManyThreadsLoseNothing) {
  Event<int&> event;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&event] {
      std::vector<EventToken> mine;
      for (int i = 0; i < kPerThread; ++i) mine.push_back(event.Add([](int& n) { ++n; }));
      // Every second handler goes again.
      for (int i = 0; i < kPerThread; i += 2) EXPECT_TRUE(event.Remove(mine[static_cast<std::size_t>(i)]));
    });
  }
  for (auto& thread : threads) thread.join();
  int calls = 0;
  event.Raise(calls);
  // Each of the 4 threads leaves 250 of its 500 handlers, so one raise makes 1000 calls.
  EXPECT_EQ(calls, kThreads * kPerThread / 2);
}

}  // namespace
}  // namespace astrovane::forms
