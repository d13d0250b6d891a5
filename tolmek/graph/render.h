// Running the Graphviz render program for a drawing, and ending it from a
// signal handler.
//
// The program runs without a shell, with standard input and output on
// /dev/null, so it can neither read the command's input nor write into its
// data stream; its standard error is captured for the message when it fails.
// It writes into a temporary file beside the image, which is renamed into
// place only when the program succeeded: an image is complete or not there.
//
// Every render child is held in a small registry while it runs, so that a
// signal handler can end it with terminate_render_children().

#ifndef TOLMEK_GRAPH_RENDER_H_
#define TOLMEK_GRAPH_RENDER_H_

#include <sys/types.h>

#include <string>
#include <vector>

// Renders `dot_file` into `image` with `program` (looked up on PATH) and the
// output format `format`: program -T<format> <dot_file> -o <temporary>, the
// temporary named <image>.XXXXXX in the image's folder. A file argument
// beginning with "-" is passed as "./" + argument. Waits for the program.
// Throws GraphError (tolmek/graph/graph_error.h) about `image`:
// kProgramMissing when the program cannot be started, kRenderFailed when it
// fails (exit status, signal, or its first lines of standard error in the
// message), writes nothing, the temporary cannot be made or renamed, or it
// was ended by terminate_render_children(). The temporary never outlives
// the call, and an older `image` stays untouched unless the render succeeds.
// Main thread only.
void render_image(const std::string& program, const std::string& format,
                  const std::string& dot_file, const std::string& image);

// Sends SIGTERM to every render child still running, removes its temporary
// image and marks its render as failed. Async-signal-safe (it only reads
// atomics and calls kill and unlink), so a signal handler may call it; the
// waiting render then throws GraphError.
void terminate_render_children();

// The process ids of the render children running now (for tests and
// diagnostics; not async-signal-safe).
std::vector<pid_t> running_render_children();

#endif  // TOLMEK_GRAPH_RENDER_H_
