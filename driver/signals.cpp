#include "driver/signals.h"

#include <signal.h>

#include "driver/exit_status.h"
#include "tolmek/base/stop.h"
#include "tolmek/graph/render.h"

namespace {

// Only async-signal-safe work: an atomic store, and kill/unlink for the
// render children.
extern "C" void on_stop_signal(int signal) {
  request_stop(signal);
  terminate_render_children();
}

void install(int signal) {
  struct sigaction previous {};
  if (sigaction(signal, nullptr, &previous) != 0) return;
  if (previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a child returns so that the stop is seen.
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void install_stop_handlers() {
  install(SIGINT);
  install(SIGTERM);
}

int stopped_status(int signal) {
  return signal == SIGTERM ? kExitTerminated : kExitInterrupted;
}

const char* signal_name(int signal) {
  return signal == SIGTERM ? "SIGTERM" : "SIGINT";
}
