/*
 * Keeps one process-wide stop request in a lock-free atomic. The first request's signal wins
 * through a compare-exchange from -1, readers treat -1 as no request, and clear_stop resets it.
 */
#include "tolmek/base/stop.h"

#include <atomic>

namespace {

// -1: no request; otherwise the signal of the first one.
std::atomic<int> g_stop{-1};
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may only store lock-free atomics");

}  // namespace

void request_stop(int signal) noexcept {
  int expected = -1;
  g_stop.compare_exchange_strong(expected, signal);
}

bool stop_requested() noexcept { return g_stop.load() != -1; }

int stop_signal() noexcept {
  const int s = g_stop.load();
  return s < 0 ? 0 : s;
}

void clear_stop() noexcept { g_stop.store(-1); }
