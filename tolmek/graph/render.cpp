#include "tolmek/graph/render.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "tolmek/graph/graph_error.h"

extern char** environ;

std::string file_argument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

void run_render(const std::vector<std::string>& args,
                const std::string& image) {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw GraphError(GraphError::Kind::kProgramMissing, image,
                     "cannot start " + args[0] + " to render " + image + ": " +
                         std::strerror(rc));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) == -1) {
    if (errno != EINTR) {
      throw GraphError(GraphError::Kind::kRenderFailed, image,
                       "lost " + args[0] + " rendering " + image);
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  const std::string how =
      WIFEXITED(status)
          ? "exit status " + std::to_string(WEXITSTATUS(status))
          : "signal " +
                std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  throw GraphError(GraphError::Kind::kRenderFailed, image,
                   args[0] + " failed to render " + image + " (" + how + ")");
}
