// The start-up sequence: from the settled run settings to a ready set of
// inputs for the sweep (parameter bundle, side files, streams, names).

#ifndef DRIVER_STARTUP_H_
#define DRIVER_STARTUP_H_

#include <iosfwd>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "tolmek/analysis/data_set.h"
#include "tolmek/config/gparam.h"

struct RunInputs {
  std::string key;  // the selector key
  gParam params;    // after the driver's overrides
  // The variables' sequences (kMissingSymbol where a value is missing),
  // names (the name file's, else a CSV/TSV header's) and, for continuous
  // data, the thresholds that quantized each.
  DataSet data;
};

struct StartupResult {
  RunInputs inputs;
  // 0: ready for the sweep; otherwise the input was refused and the command
  // ends with this status (the messages are written already).
  int refused_status = 0;
};

// Runs the start-up in its order: key file, parameter bundle (with --eps and
// --num; a false-discovery level outside (0, 1), an unknown surrogate mode
// and a delay range of more than a million delays are refused here too),
// the data reading options, partition file, name file, data (its notes and,
// in verbose mode, --bins thresholds to `err`), the scalardir restriction,
// the name list check. Prescribed texts go to
// `out`, every other message (one line, naming the file, key or value) to
// `err`.
StartupResult start_up(const RunSettings& s, std::ostream& out,
                       std::ostream& err);

#endif  // DRIVER_STARTUP_H_
