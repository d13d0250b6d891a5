// Every status the command ends with.

#ifndef DRIVER_EXIT_STATUS_H_
#define DRIVER_EXIT_STATUS_H_

constexpr int kExitOk = 0;           // everything asked for was done
constexpr int kExitNoArguments = 1;  // started without arguments
// The input was refused: a command-line error, an unreadable or invalid
// input, an invalid parameter, a size over a limit.
constexpr int kExitRefused = 2;
// The sweep ran but something asked for is missing: a run failed, an output
// could not be written or rendered.
constexpr int kExitIncomplete = 3;
// An unexpected internal error ended the command.
constexpr int kExitInternalError = 4;
constexpr int kExitInterrupted = 130;  // stopped by SIGINT
constexpr int kExitTerminated = 143;   // stopped by SIGTERM

#endif  // DRIVER_EXIT_STATUS_H_
