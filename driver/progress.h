// The progress bar of the sweep.

#ifndef DRIVER_PROGRESS_H_
#define DRIVER_PROGRESS_H_

#include <iosfwd>

// Draws the progress bar for `fraction` (0..1) on `os`, redrawn in place
// (the line ends in a carriage return), in colour when `colour`.
void print_status(float fraction, std::ostream& os, bool colour = true);
void print_status(float fraction);  // on standard error

#endif  // DRIVER_PROGRESS_H_
