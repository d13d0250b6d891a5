// Running the Graphviz render program: the program is started directly (no
// shell), with standard input from /dev/null, and waited for.

#ifndef TOLMEK_GRAPH_RENDER_H_
#define TOLMEK_GRAPH_RENDER_H_

#include <string>
#include <vector>

// `path` as a command argument: a path that the program could take for an
// option (it starts with '-') is passed as "./" + path.
std::string file_argument(const std::string& path);

// Runs `args` (args[0] is looked up on PATH; no shell) and waits for it.
// `image` is the file it makes, named in the errors. Throws GraphError:
// kProgramMissing when the program cannot be started, kRenderFailed when it
// exits non-zero or is killed. Safe to call from several threads.
void run_render(const std::vector<std::string>& args, const std::string& image);

#endif  // TOLMEK_GRAPH_RENDER_H_
