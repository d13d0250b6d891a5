// The whole command, callable in-process: settings, start-up, sweep and
// reports, with the exit status the process should end with.

#ifndef DRIVER_COMMAND_H_
#define DRIVER_COMMAND_H_

#include <functional>
#include <iosfwd>
#include <memory>

#include "driver/settings.h"
#include "tolmek/analysis/executor.h"

// Makes the executor of a run from its settings; called once, after the
// start-up accepted the inputs and just before the sweep, so a command that
// ends earlier never makes one.
using ExecutorFactory =
    std::function<std::unique_ptr<Executor>(const RunSettings&)>;

// Runs the command on `argv`; data goes to `out`, diagnostics and progress
// to `err`. The sweep runs on the executor `make_executor` makes. Returns the
// exit status (driver/exit_status.h); never ends the process.
int run_command_line(int argc, const char* const* argv, std::ostream& out,
                     std::ostream& err, const ExecutorFactory& make_executor);

// As above, the sweep running on the threads of this process (--threads).
int run_command_line(int argc, const char* const* argv, std::ostream& out,
                     std::ostream& err);

#endif  // DRIVER_COMMAND_H_
