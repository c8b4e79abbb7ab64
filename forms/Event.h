#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace astrovane::forms {

// Identifies one added handler, so it can be removed again (std::function cannot be compared).
using EventToken = std::uint64_t;

// The handler list of one event of a form or control: Add, Remove, Raise.
//
// The list is an immutable vector swapped by compare-and-swap, so adding and removing never block and
// are safe from any thread, and Raise runs over a snapshot: a handler that adds or removes handlers
// (itself included) changes only later raises. Handlers run in the order they were added.
template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Adds a handler at the end of the list; an empty handler is ignored (token 0).
  EventToken Add(Handler handler) {
    if (!handler) return 0;
    const EventToken token = NextToken();
    auto entry = std::make_shared<const Entry>(Entry{token, std::move(handler)});
    auto current = list_.load();
    for (;;) {
      auto next = std::make_shared<List>(current ? *current : List{});
      next->push_back(entry);
      if (list_.compare_exchange_weak(current, std::shared_ptr<const List>(std::move(next)))) return token;
    }
  }

  // Removes the handler added under token; false when it is not in the list.
  bool Remove(EventToken token) {
    auto current = list_.load();
    for (;;) {
      if (!current) return false;
      auto next = std::make_shared<List>();
      next->reserve(current->size());
      bool found = false;
      for (const auto& entry : *current) {
        if (!found && entry->token == token) {
          found = true;
        } else {
          next->push_back(entry);
        }
      }
      if (!found) return false;
      std::shared_ptr<const List> replacement;
      if (!next->empty()) replacement = std::move(next);
      if (list_.compare_exchange_weak(current, replacement)) return true;
    }
  }

  void Clear() { list_.store(nullptr); }

  bool HasHandlers() const {
    auto current = list_.load();
    return current && !current->empty();
  }

  std::size_t Count() const {
    auto current = list_.load();
    return current ? current->size() : 0;
  }

  // Calls every handler of the list as it is now, in order. An exception of a handler leaves Raise
  // (the later handlers do not run), as with a multicast delegate.
  void Raise(Args... args) const {
    auto current = list_.load();
    if (!current) return;
    for (const auto& entry : *current) entry->handler(args...);
  }

 private:
  struct Entry {
    EventToken token;
    Handler handler;
  };
  using List = std::vector<std::shared_ptr<const Entry>>;

  static EventToken NextToken() {
    static std::atomic<EventToken> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }

  std::atomic<std::shared_ptr<const List>> list_;
};

// Event data without values.
struct EventArgs {};

}  // namespace astrovane::forms
