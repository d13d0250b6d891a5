#include "tolmek/graph/render.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "tolmek/graph/graph_error.h"

extern char** environ;

namespace {

// One render. A render claims a free slot (pid 0) by storing kStarting,
// writes its temporary's path and sets has_temporary, publishes the child's
// pid once it runs, and stores kFinished once the child has exited but
// before it is reaped, so that its pid cannot be reused while the slot
// holds it. It frees the slot (pid 0) when done.
struct ChildSlot {
  std::atomic<pid_t> pid{0};
  std::atomic<bool> terminated{false};
  std::atomic<bool> has_temporary{false};
  char temporary[4096] = {};
};

constexpr pid_t kStarting = -1;
constexpr pid_t kFinished = -2;
constexpr std::size_t kSlots = 16;
ChildSlot g_slots[kSlots];

static_assert(std::atomic<pid_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// The most of the program's standard error kept for the message.
constexpr std::size_t kMaxErrorText = 2000;

// Holds a slot for the lifetime of one render; none when all are taken
// (the render then runs unregistered).
class SlotClaim {
 public:
  explicit SlotClaim(const std::string& temporary) {
    for (ChildSlot& s : g_slots) {
      pid_t expected = 0;
      if (!s.pid.compare_exchange_strong(expected, kStarting)) continue;
      slot_ = &s;
      s.terminated.store(false);
      if (temporary.size() < sizeof s.temporary) {
        std::memcpy(s.temporary, temporary.c_str(), temporary.size() + 1);
        s.has_temporary.store(true);
      }
      return;
    }
  }
  ~SlotClaim() {
    if (slot_ == nullptr) return;
    slot_->has_temporary.store(false);
    slot_->pid.store(0);
  }
  SlotClaim(const SlotClaim&) = delete;
  SlotClaim& operator=(const SlotClaim&) = delete;

  // Publishes the child; ends it at once when a termination came while it
  // was being started.
  void started(pid_t child) {
    if (slot_ == nullptr) return;
    slot_->pid.store(child);
    if (slot_->terminated.load()) kill(child, SIGTERM);
  }
  // The child has exited (not yet reaped): nothing is left to end.
  void finished() {
    if (slot_ != nullptr) slot_->pid.store(kFinished);
  }
  bool terminated() const {
    return slot_ != nullptr && slot_->terminated.load();
  }

 private:
  ChildSlot* slot_ = nullptr;
};

// A file argument that the program could take for an option.
std::string file_argument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// Reads `fd` to its end, keeping the first kMaxErrorText characters.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const std::size_t room =
        kMaxErrorText - std::min(kMaxErrorText, text.size());
    text.append(buffer, std::min(room, static_cast<std::size_t>(got)));
  }
  return text;
}

// The program's error output as one line: lines joined with "; ".
std::string one_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    out += c == '\n' ? std::string("; ") : std::string(1, c);
  }
  return out;
}

// Makes the temporary for `image` in its folder, with the permissions a new
// file gets under the process's umask (mkstemp gives 0600). Reading the
// umask sets it for a moment; the drawings run on the main thread when no
// other thread creates files.
std::string make_temporary(const std::string& image) {
  std::string path = image + ".XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    throw GraphError(GraphError::Kind::kRenderFailed, image,
                     "cannot create a temporary file for " + image + ": " +
                         std::strerror(errno));
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return path;
}

// Removes the temporary unless it was renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!kept_) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// Closes a descriptor once.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Spawns `args` with standard input and output on /dev/null and standard
// error into `error_write`. Returns 0 or the spawn's error number.
int spawn(const std::vector<std::string>& args, int error_write, pid_t& pid) {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, error_write, 2);
  const int rc =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// What ended the child, for the message.
std::string how_it_ended(int status) {
  if (WIFEXITED(status))
    return "exit status " + std::to_string(WEXITSTATUS(status));
  return "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool empty_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) != 0 || st.st_size == 0;
}

}  // namespace

void render_image(const std::string& program, const std::string& format,
                  const std::string& dot_file, const std::string& image) {
  const auto fail = [&](const std::string& why) {
    throw GraphError(GraphError::Kind::kRenderFailed, image,
                     program + " failed to render " + image + " (" + why + ")");
  };
  TemporaryFile temporary(make_temporary(image));
  SlotClaim claim(temporary.path());

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    fail(std::string("pipe: ") + std::strerror(errno));
  Descriptor error_read(fds[0]);
  Descriptor error_write(fds[1]);

  pid_t pid = 0;
  const int rc = spawn({program, "-T" + format, file_argument(dot_file), "-o",
                        file_argument(temporary.path())},
                       error_write.get(), pid);
  error_write.reset();  // the child holds the only writing end now
  if (rc != 0) {
    throw GraphError(GraphError::Kind::kProgramMissing, image,
                     "cannot start " + program + " to render " + image + ": " +
                         std::strerror(rc));
  }
  claim.started(pid);
  const std::string errors = one_line(drain(error_read.get()));

  // Wait for the exit without reaping, so that the pid stays the child's
  // until the registry no longer holds it.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR)
      fail("lost track of it: " + std::string(std::strerror(errno)));
  }
  claim.finished();
  int status = 0;
  while (waitpid(pid, &status, 0) == -1) {
    if (errno != EINTR)
      fail("lost track of it: " + std::string(std::strerror(errno)));
  }
  if (claim.terminated()) fail("ended by a signal to the command");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail(how_it_ended(status) + (errors.empty() ? "" : ": " + errors));
  if (empty_file(temporary.path()))
    fail("it wrote nothing" + (errors.empty() ? "" : ": " + errors));
  if (rename(temporary.path().c_str(), image.c_str()) != 0)
    fail("cannot rename its output into place: " +
         std::string(std::strerror(errno)));
  temporary.keep();
}

void terminate_render_children() {
  for (ChildSlot& s : g_slots) {
    const pid_t pid = s.pid.load();
    if (pid == 0) continue;
    s.terminated.store(true);
    if (pid > 0) kill(pid, SIGTERM);
    if (s.has_temporary.load()) unlink(s.temporary);
  }
}

std::vector<pid_t> running_render_children() {
  std::vector<pid_t> pids;
  for (const ChildSlot& s : g_slots) {
    const pid_t pid = s.pid.load();
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}
