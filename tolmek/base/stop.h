// A process-wide request to stop: set from a signal handler (it is a single
// lock-free atomic store), read by long-running work at safe points, which
// then ends early and leaves no partial output behind.

#ifndef TOLMEK_BASE_STOP_H_
#define TOLMEK_BASE_STOP_H_

// Asks every long-running operation to stop; `signal` is the reason (0 when
// not a signal). The first request's signal is kept. Async-signal-safe.
void request_stop(int signal) noexcept;

// True once a stop was requested.
bool stop_requested() noexcept;

// The signal of the first request (0: none, or not a signal).
int stop_signal() noexcept;

// Forgets any request (for a new analysis in the same process).
void clear_stop() noexcept;

// Thrown by work that ended early because a stop was requested.
class Stopped {
 public:
  explicit Stopped(int signal) : signal_(signal) {}
  int signal() const { return signal_; }

 private:
  int signal_;
};

#endif  // TOLMEK_BASE_STOP_H_
