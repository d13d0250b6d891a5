/*
 * Draws a 40-cell text progress bar with a truncated percentage, optionally wrapped in colour
 * escape sequences, ending in a carriage return so that each call overwrites the last.
 */
#include "driver/progress.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr int kProgressWidth = 40;

}  // namespace

void print_status(float fraction, std::ostream& os, bool colour) {
  char prefix[16];
  char reset[16];
  std::snprintf(prefix, sizeof prefix, "%c[%d;%d;%dm", 27, 0, 32, 40);
  std::snprintf(reset, sizeof reset, "%c[%dm", 27, 0);
  std::string bar = colour ? prefix : "";
  bar += "[";
  // Truncation picks the arrow cell: 0.5 gives 20, and 1.0 gives 40, one past the last cell, so a
  // full bar shows no arrow.
  const int pos =
      static_cast<int>(fraction * static_cast<float>(kProgressWidth));
  for (int i = 0; i < kProgressWidth; ++i) {
    bar += i < pos ? '=' : (i == pos ? '>' : ' ');
  }
  bar += "] ";
  bar +=
      std::to_string(static_cast<int>(static_cast<double>(fraction) * 100.0));
  bar += " %\r";
  if (colour) bar += reset;
  os << bar << std::flush;
}

void print_status(float fraction) { print_status(fraction, std::cerr); }
