// SIGINT and SIGTERM turned into a stop request: the sweep starts no new
// run, children are ended, temporaries removed, and the command ends with
// 130 or 143.

#ifndef DRIVER_SIGNALS_H_
#define DRIVER_SIGNALS_H_

// Installs the handlers. A signal the process was started ignoring (a
// background job's SIGINT) stays ignored.
void install_stop_handlers();

// The status and the one line for a command stopped by `signal`.
int stopped_status(int signal);
const char* signal_name(int signal);

#endif  // DRIVER_SIGNALS_H_
