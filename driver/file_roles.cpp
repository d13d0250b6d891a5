/*
 * Works out which files a run reads and writes, each tagged with the option that names it, and
 * finds outputs that would land on an input or on another output. input_files, fixed_output_files
 * and record_output_files build NamedFile lists from the settings and the plan, and file_conflicts
 * compares them. It turns every path into a FileKey and matches those keys in ordered maps. An
 * existing regular file is known by device and inode, so a hard link or another spelling of its
 * path still matches. A file not yet made is known by its normalised absolute path.
 */
#include "driver/file_roles.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <tuple>

#include "tolmek/model/model_files.h"
#include "tolmek/model/record.h"

namespace {

// What identifies a file: its device and inode when it exists, else its
// absolute, normalised path.
struct FileKey {
  // False both for a missing file and for an existing non-regular one; only the empty path tells
  // the second case apart (see is_device).
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;

  friend bool operator<(const FileKey& a, const FileKey& b) {
    // exists is compared first, so the key of an existing file never equals a path key, even for
    // the same name.
    return std::tie(a.exists, a.device, a.inode, a.path) <
           std::tie(b.exists, b.device, b.inode, b.path);
  }
};

FileKey key_of(const std::string& path) {
  FileKey key;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    // Devices (/dev/null, /dev/stdout) are not files a run could destroy.
    if (!S_ISREG(st.st_mode)) return key;
    key.exists = true;
    key.device = st.st_dev;
    key.inode = st.st_ino;
    return key;
  }
  std::error_code error;
  // weakly_canonical resolves the part of the path that exists, so "out/../x" and "x" give one
  // key; on error the path is kept as typed.
  const auto absolute = std::filesystem::weakly_canonical(path, error);
  key.path = error ? path : absolute.lexically_normal().string();
  return key;
}

// This is the key that key_of returns for an existing non-regular file.
bool is_device(const FileKey& key) { return !key.exists && key.path.empty(); }

}  // namespace

std::vector<NamedFile> input_files(const RunSettings& s) {
  // The data and configuration files are always listed; the others only when their option is set.
  std::vector<NamedFile> files = {{s.datafile, "data file (-f)"},
                                  {s.configfile, "configuration file (-c)"}};
  if (!s.keyfile.empty()) files.push_back({s.keyfile, "key file (-K)"});
  if (!s.namefile.empty()) files.push_back({s.namefile, "name file (-N)"});
  if (s.has_partitionfile) {
    files.push_back({s.partitionfile, "partition file (-P)"});
  }
  if (s.PRODUCE_GRAPH) {
    files.push_back({s.DOT_CFG_X, "styling file (DOT_CFG_X)"});
  }
  return files;
}

std::vector<NamedFile> fixed_output_files(const RunSettings& s) {
  std::vector<NamedFile> files;
  if (s.PRODUCE_LOG) files.push_back({s.LOGFILE, "result log (-l)"});
  if (s.printgamma && !s.gammafile.empty()) {
    files.push_back({s.gammafile, "gamma file (-Y)"});
  }
  if (s.PRODUCE_MODEL_FILES && s.jsonmodels) {
    // JSON models all go to one file, so its name is known before the run; other model files are
    // named per record below.
    files.push_back({s.modelname_prefix + "model.json", "model file (-m)"});
  }
  if (!s.table.empty()) files.push_back({s.table, "table (--table)"});
  if (!s.network.empty()) {
    files.push_back({s.network, "network file (--network)"});
  }
  if (!s.network_graph.empty()) {
    files.push_back({s.network_graph, "network drawing (--network-graph)"});
  }
  return files;
}

std::vector<NamedFile> record_output_files(const RunSettings& s,
                                           const Plan& plan,
                                           const DataSet& data) {
  std::vector<NamedFile> files;
  // Nothing to list unless drawings or per-record (non-JSON) model files are asked for.
  if (!s.PRODUCE_GRAPH && !(s.PRODUCE_MODEL_FILES && !s.jsonmodels)) {
    return files;
  }
  const std::vector<std::string> names = data.given_names();
  const std::string base = s.modelname_prefix + "model";
  for (const Task& t : plan.tasks) {
    // Only observed runs (surrogate 0) are listed.
    if (t.surrogate != 0) continue;
    RECORD__ r;
    r.src = t.source;
    r.tgt = t.target;
    r.delay = t.delay;
    if (s.PRODUCE_GRAPH) {
      files.push_back({base + model_name(r, names) + ".dot", "drawing (-a)"});
    }
    if (s.PRODUCE_MODEL_FILES && !s.jsonmodels) {
      files.push_back({base + model_file_name(r, names), "model file (-m)"});
    }
  }
  return files;
}

std::vector<std::string> file_conflicts(const std::vector<NamedFile>& inputs,
                                        const std::vector<NamedFile>& outputs) {
  std::vector<std::string> problems;
  std::map<FileKey, const NamedFile*> readers;
  for (const NamedFile& f : inputs) {
    const FileKey key = key_of(f.path);
    // Inputs are not compared with one another; a second input with the same key is dropped by
    // emplace.
    if (!is_device(key)) readers.emplace(key, &f);
  }
  std::map<FileKey, const NamedFile*> writers;
  for (const NamedFile& f : outputs) {
    const FileKey key = key_of(f.path);
    if (is_device(key)) continue;
    // An output on an input is reported once and kept out of writers, so it is not reported again
    // as a shared output.
    if (const auto it = readers.find(key); it != readers.end()) {
      problems.push_back("the " + f.role + " '" + f.path + "' is the " +
                         it->second->role + " '" + it->second->path +
                         "': an output never overwrites an input");
      continue;
    }
    // The first output keeps the key; each later one on that file adds a line naming the first and
    // itself, so three outputs on one inode give two lines.
    const auto [it, fresh] = writers.emplace(key, &f);
    if (!fresh) {
      problems.push_back("the " + it->second->role + " '" + it->second->path +
                         "' and the " + f.role + " '" + f.path +
                         "' are one file: give each output a file of its own");
    }
  }
  return problems;
}
