#pragma once
#include <atomic>
#include <cstdint>

namespace astrovane::alpaca {

// The server transaction counter of one run of the host, shared by every device and the management
// routes. The first number is 1; after 4294967295 numbering goes on at 0.
class AlpacaTransaction {
 public:
  std::uint32_t NextServerTransactionID() noexcept { return counter_.fetch_add(1, std::memory_order_relaxed) + 1; }

 private:
  std::atomic<std::uint32_t> counter_{0};
};

}  // namespace astrovane::alpaca
