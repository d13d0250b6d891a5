/*
 * Checks the progress bar's exact text for several fractions, with and without the colour
 * sequences.
 */
#include "driver/progress.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(PrintStatusTest, DrawsBarPercentAndColours) {
  const std::string prefix = "\x1b[0;32;40m[";
  const std::string reset = "\x1b[0m";
  struct Case {
    float fraction;
    std::string cells;
    const char* percent;
  };
  // The 1/6 case traces truncation twice: 40/6 = 6.67 puts the arrow at cell 6 after 6 '=' cells,
  // and 16.67 % prints as 16. The 1.0 case fills all 40 cells with no arrow.
  const Case kCases[] = {
      {0.5f, std::string(20, '=') + ">" + std::string(19, ' '), "50"},
      {1.0f, std::string(40, '='), "100"},
      {0.0f, ">" + std::string(39, ' '), "0"},
      {1.0f / 6, std::string(6, '=') + ">" + std::string(33, ' '), "16"},
  };
  for (const auto& c : kCases) {
    std::ostringstream os;
    print_status(c.fraction, os);
    EXPECT_EQ(os.str(), prefix + c.cells + "] " + c.percent + " %\r" + reset)
        << c.fraction;
  }
}

TEST(PrintStatusTest, PlainWithoutColour) {
  std::ostringstream os;
  print_status(0.5f, os, false);
  EXPECT_EQ(os.str(), "[" + std::string(20, '=') + ">" + std::string(19, ' ') +
                          "] 50 %\r");
}

}  // namespace
