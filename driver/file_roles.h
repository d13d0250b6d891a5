// The files one run reads and writes, each with the option that names it,
// so that no output overwrites an input and no two outputs share a file.

#ifndef DRIVER_FILE_ROLES_H_
#define DRIVER_FILE_ROLES_H_

#include <string>
#include <vector>

#include "driver/settings.h"
#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/plan.h"

struct NamedFile {
  std::string path;
  std::string role;  // the option or key that names it, as the user knows it
};

// The input files of `s` that exist or are required.
std::vector<NamedFile> input_files(const RunSettings& s);

// The output files of `s` whose names do not depend on the results.
std::vector<NamedFile> fixed_output_files(const RunSettings& s);

// The model files and drawings the tasks of `plan` could write.
std::vector<NamedFile> record_output_files(const RunSettings& s,
                                           const Plan& plan,
                                           const DataSet& data);

// One line per output that names the same file as an input or as another
// output (an existing file compared by device and inode, any other by its
// absolute path); empty when every output has a file of its own.
std::vector<std::string> file_conflicts(const std::vector<NamedFile>& inputs,
                                        const std::vector<NamedFile>& outputs);

#endif  // DRIVER_FILE_ROLES_H_
