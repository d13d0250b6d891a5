/*
 * Implements the shared test helpers: a temporary directory made with mkdtemp and removed
 * recursively, whole-file reads and writes, and a process runner built on posix_spawn. run_command
 * and run_command_signalled both go through one internal run, which redirects the child's standard
 * output and error into files in its own temporary directory and reads them back only after the
 * child has been reaped. run can send a signal after a delay and then waits for the child, with or
 * without a deadline. Extra environment entries replace inherited entries of the same name.
 */
#include "tests/test_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_util {

ScopedTempDir::ScopedTempDir() {
  std::string tmpl =
      (std::filesystem::temp_directory_path() / "quorvane_test_XXXXXX")
          .string();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer
  // rather than the string's const data.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary directory");
  path_ = buf.data();
}

// Every filesystem call here reports through ec instead of throwing, since an exception leaving a
// destructor would end the program.
ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // Tests may leave read-only directories behind; make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    // Adding owner permissions lets remove_all delete entries inside directories a test made
    // read-only.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string ScopedTempDir::file(const std::string& name) const {
  return path_ + "/" + name;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // The stream's failure state after the write covers both a file that could not be opened and a
  // write that failed.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  // When the file cannot be opened, no characters are read and the result is the empty string.
  ss << in.rdbuf();
  return ss.str();
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

namespace {

CommandResult run(const std::vector<std::string>& argv, const std::string& cwd,
                  const std::vector<std::string>& env, double timeout_seconds,
                  int signal, double signal_after_seconds) {
  // Output goes to files, so the child never blocks on an unread pipe while the parent only polls
  // waitpid. capture outlives the child and is removed after both files are read back.
  ScopedTempDir capture;
  const std::string out_path = capture.file("stdout");
  const std::string err_path = capture.file("stderr");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child in the order added, so descriptors 0, 1 and 2 are replaced
  // before the chdir below.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<char*> args;
  // posix_spawn takes non-const char pointers; the strings stay owned by argv for the whole call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // An extra entry replaces the inherited one of the same name.
  const auto overridden = [&env](const std::string& entry) {
    // The name keeps its '=': an inherited "OMP_NUM_THREADS=4" gives "OMP_NUM_THREADS=", which an
    // extra "OMP_NUM_THREADS=2" starts with, so only the extra entry reaches the child.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(env.begin(), env.end(), [&](const std::string& e) {
      return e.compare(0, name.size(), name) == 0;
    });
  };
  std::vector<std::string> env_store;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) env_store.emplace_back(*e);
  }
  for (const auto& e : env) env_store.push_back(e);
  std::vector<char*> envp;
  // envp points into env_store's strings, so env_store must not change or go away before
  // posix_spawn returns.
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  CommandResult result;
  // The child enters `cwd`; the test process never changes its own.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // The child starts with the default dispositions of the stop signals,
  // whatever the test process inherited.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The default dispositions set above take effect only with the POSIX_SPAWN_SETSIGDEF flag.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, &attributes, args.data(),
                             envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // actions and attributes are already destroyed, so a failed spawn throws without leaking them.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  int wstatus = 0;
  // Polls every 5 ms until the delay passes. With a 0.5 s delay, a child that exits at 0.2 s is
  // reported at once with signal_sent false. Otherwise the signal is sent and the ordinary wait
  // below still applies the time limit.
  if (signal != 0) {
    const auto at = std::chrono::steady_clock::now() +
                    std::chrono::duration<double>(signal_after_seconds);
    bool exited = false;
    while (std::chrono::steady_clock::now() < at) {
      if (waitpid(pid, &wstatus, WNOHANG) == pid) {
        exited = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!exited) kill(pid, signal);
    result.signal_sent = !exited;
    if (exited) {
      result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
      result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
      result.out = read_file(out_path);
      result.err = read_file(err_path);
      return result;
    }
  }
  if (timeout_seconds > 0) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(timeout_seconds);
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        // The blocking waitpid after SIGKILL reaps the child, so wstatus then reports the kill:
        // status -1, signal SIGKILL and timed_out true.
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        result.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    waitpid(pid, &wstatus, 0);
  }
  // A child ended by a signal did not exit, so its status is -1 and signal holds the signal
  // number.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv,
                          const std::string& cwd,
                          const std::vector<std::string>& env,
                          double timeout_seconds) {
  // Passing signal 0 skips the signal phase entirely.
  return run(argv, cwd, env, timeout_seconds, 0, 0);
}

CommandResult run_command_signalled(const std::vector<std::string>& argv,
                                    const std::string& cwd, int signal,
                                    double after_seconds,
                                    double timeout_seconds) {
  // No extra environment entries: the child inherits the test process's environment unchanged.
  return run(argv, cwd, {}, timeout_seconds, signal, after_seconds);
}

std::string source_dir() { return QUORVANE_SOURCE_DIR; }

std::string data_file(const std::string& name) {
  return source_dir() + "/tests/data/" + name;
}

std::string describe(const CommandResult& r) {
  // substr takes shorter outputs whole; only output past 400 or 1500 characters is cut.
  return "status " + std::to_string(r.status) + ", signal " +
         std::to_string(r.signal) + (r.timed_out ? ", timed out" : "") +
         "\nstdout: " + r.out.substr(0, 400) +
         "\nstderr: " + r.err.substr(0, 1500);
}

}  // namespace testing_util
