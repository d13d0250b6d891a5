/*
 * Tests PFSA::drawGraphX end to end in a temporary directory. The dot text it writes is compared
 * line by line with the text expected for a two-state model under default styling, and styling
 * files must change only their own lines. Rendering is checked with small shell scripts used as
 * the render program. They record their arguments and their standard input and output, or fail in
 * chosen ways. Paths must arrive as separate, unexpanded arguments, and the image must be written
 * to a temporary and renamed into place. A failure must leave an older image alone and throw a
 * GraphError of the matching kind. Two tests use the installed dot and are skipped without it.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "tolmek/graph/graph_error.h"
#include "tolmek/graph/render.h"
#include "tolmek/model/pfsa.h"

namespace {

using testing_util::file_exists;
using testing_util::read_file;
using testing_util::ScopedTempDir;
using testing_util::write_file;

// aut maps each state to pairs of symbol and next state, with -1 for no transition; pit holds each
// state's probability vector. State 0 goes to 1 on symbol 0 and to itself on 1; state 1 stays on 0
// and has no move on 1.
PFSA two_state_model() {
  PFSA m;
  m.aut = {{0, {{0, 1}, {1, 0}}}, {1, {{0, 1}, {1, -1}}}};
  m.pit = {{0, {0.25, 0.75}}, {1, {0.5, 0.5}}};
  return m;
}

// Attribute lines as the graphviz writer prints the std::map: keys in sorted order, values quoted
// only where needed, as "40,25" is.
const char kGraphLine[] =
    "bgcolor=transparent, dpi=600, rankdir=TD, size=\"40,25\"];";
const char kNodeLine[] =
    "color=black, fillcolor=papayawhip, fontcolor=black, fontname=Helvetica, "
    "fontsize=16, fontweight=bold, shape=circle, style=filled];";
const char kEdgeLine[] =
    "arrowsize=1, color=darkslategray4, fontcolor=midnightblue, "
    "fontname=Helvetica, fontweight=bold, penwidth=1, style=solid, "
    "weight=16];";
// The end of each probability box line: box_text's fixed styling, then the tag fill and border
// colours.
const char kBoxTail[] =
    ", shape=box,fontcolor=black, fontname=Helvetica, fontsize=14, "
    "penwidth=2, fillcolor=whitesmoke,color=black];";
// The link from a state to its box has no arrowhead.
const char kLinkTail[] = " [arrowhead=none, penwidth=3,color=black];";

// The dot file of the two-state model with the default styling, by line.
std::vector<std::string> two_state_lines() {
  // Vertices 0 to n-1 are states and n to 2n-1 their boxes, so 2 and 3 are the boxes of 0 and 1.
  // Edges come out grouped by source vertex: its transitions, then its box link. State 1 on symbol
  // 1 (-1) has no line.
  return {"digraph G {",
          "graph [",
          kGraphLine,
          "node [",
          kNodeLine,
          "edge [",
          kEdgeLine,
          "0[label=<q<SUB>0</SUB>>];",
          "1[label=<q<SUB>1</SUB>>];",
          std::string("2[label=\"[0.25 0.75]\"") + kBoxTail,
          std::string("3[label=\"[0.50 0.50]\"") + kBoxTail,
          "0->1 [label=0];",
          "0->0 [label=1];",
          std::string("0->2") + kLinkTail,
          "1->1 [label=0];",
          std::string("1->3") + kLinkTail,
          "}"};
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Enters a directory for the lifetime of the object.
class ScopedChdir {
 public:
  // Remembers the current directory, when it can be read, for the destructor. A failed chdir is a
  // test failure, not an exception.
  explicit ScopedChdir(const std::string& dir) {
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) previous_ = buf;
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
  }
  ~ScopedChdir() {
    // Aborts rather than let later tests run in the wrong directory.
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) std::abort();
  }

 private:
  std::string previous_;
};

class DrawGraphTest : public ::testing::Test {
 protected:
  // A styling file holding `keys` ("#KEY\nvalue\n" pairs).
  std::string style(const std::string& keys) {
    // Always the same path, so each call replaces the previous styling file.
    const std::string path = dir_.file("dot.cfg");
    write_file(path, keys);
    return path;
  }
  // A render program that writes its arguments, one a line, to args.txt,
  // what its standard input and output are to stdin.txt and stdout.txt, and
  // "image" to the file after -o.
  std::string recorder() {
    // Relies on /proc to see where its standard input and output point. The path after -o is found
    // by remembering the previous argument, and args.txt is emptied first so it holds only the
    // latest run.
    return script("record.sh",
                  ": > " + dir_.file("args.txt") +
                      "\nout=\nprev=\nfor a in \"$@\"; do printf '%s\\n' "
                      "\"$a\" >> " +
                      dir_.file("args.txt") +
                      "; [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
                      "readlink /proc/self/fd/0 > " +
                      dir_.file("stdin.txt") +
                      // The shell's own standard output, read before any
                      // redirection of its own.
                      "\no=$(readlink /proc/$$/fd/1)\necho \"$o\" > " +
                      dir_.file("stdout.txt") + "\nprintf image > \"$out\"\n");
  }
  // An executable shell script `name` with `body`; $out is the path after -o.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = dir_.file(name);
    // Every script sets out to its fourth argument, which with the argument order -T type, dot
    // file, -o, image is the output path.
    write_file(path, "#!/bin/sh\nout=$4\n" + body);
    // Makes the script executable by its path.
    chmod(path.c_str(), 0755);
    return path;
  }
  // The files of the directory whose names begin with `prefix`.
  std::vector<std::string> files_starting(const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.path().c_str());
    while (dirent* e = readdir(d)) {
      // rfind from position 0 tests for a prefix.
      if (std::string(e->d_name).rfind(prefix, 0) == 0)
        names.emplace_back(e->d_name);
    }
    closedir(d);
    return names;
  }
  // With GRAPH_TYPE NO_DOT the dot file is written and no program is run.
  std::string no_render() { return style("#GRAPH_TYPE\nNO_DOT\n"); }
  static bool have_dot() {
    // Looks dot up on the PATH through the shell; status 0 means it was found.
    return std::system("command -v dot > /dev/null 2>&1") == 0;
  }

  ScopedTempDir dir_;
};

}  // namespace

// num_states and alphabet_size are set wrong first, to show drawGraphX recomputes them from aut.
// NO_DOT leaves no png.
TEST_F(DrawGraphTest, TwoStateModelGivesTheDotFile) {
  PFSA m = two_state_model();
  m.num_states = 7;
  m.alphabet_size = 7;
  m.drawGraphX(dir_.file("model_0_1_DEL_3"), no_render(), "");
  EXPECT_EQ(join_lines(two_state_lines()),
            read_file(dir_.file("model_0_1_DEL_3.dot")));
  EXPECT_EQ(2u, m.num_states);
  EXPECT_EQ(2u, m.alphabet_size);
  EXPECT_FALSE(file_exists(dir_.file("model_0_1_DEL_3.png")));
}

// With aut empty, drawGraphX returns before writing or running anything, although it reads the
// styling file first.
TEST_F(DrawGraphTest, EmptyAutWritesAndRunsNothing) {
  PFSA m;
  const std::string cfg = style("#DOT_PROG\n" + recorder() + "\n");
  m.drawGraphX(dir_.file("empty"), cfg, "");
  EXPECT_FALSE(file_exists(dir_.file("empty.dot")));
  EXPECT_FALSE(file_exists(dir_.file("args.txt")));
}

// drawGraphX reads pit[0] through the map's operator[], which inserts the missing entry, so pit
// holds state 0 afterwards. Lines from index 7 on are replaced: one state, its empty box and the
// link.
TEST_F(DrawGraphTest, ModelOfFailedRunShowsOneStateAndEmptyBox) {
  PFSA none;
  PFSA m(none);  // one state 0 without transitions, empty pit
  m.drawGraphX(dir_.file("none"), no_render(), "");
  std::vector<std::string> want = two_state_lines();
  want.erase(want.begin() + 7, want.end());
  want.push_back("0[label=<q<SUB>0</SUB>>];");
  want.push_back(std::string("1[label=\"[]\"") + kBoxTail);
  want.push_back(std::string("0->1") + kLinkTail);
  want.push_back("}");
  EXPECT_EQ(join_lines(want), read_file(dir_.file("none.dot")));
  EXPECT_EQ(1u, m.pit.count(0)) << "state 0 is added to pit";
}

// Each case lists its keys and the lines (indices into two_state_lines) it changes; every other
// line must stay as in the default. A value starting with # gets quoted. The two tag colours
// change both boxes.
TEST_F(DrawGraphTest, StylingKeysChangeTheirLinesOnly) {
  const std::string box =
      "shape=box,fontcolor=black, fontname=Helvetica, "
      "fontsize=14, penwidth=2, fillcolor=grey,color=red];";
  const struct {
    const char* keys;
    std::vector<std::pair<int, std::string>> changes;  // line, new text
  } kCases[] = {
      {"#GRAPH_SIZE\n10,8\n",
       {{2, "bgcolor=transparent, dpi=600, rankdir=TD, size=\"10,8\"];"}}},
      {"#RANKDIR\nLR\n",
       {{2, "bgcolor=transparent, dpi=600, rankdir=LR, size=\"40,25\"];"}}},
      {"#NODE_FONTWEIGHT\nnormal\n",
       {{4,
         "color=black, fillcolor=papayawhip, fontcolor=black, "
         "fontname=Helvetica, fontsize=16, fontweight=normal, "
         "shape=circle, style=filled];"}}},
      {"#EDEGE_FONTWEIGHT\nnormal\n",
       {{6,
         "arrowsize=1, color=darkslategray4, fontcolor=midnightblue, "
         "fontname=Helvetica, fontweight=normal, penwidth=1, style=solid, "
         "weight=16];"}}},
      // The edge font weight is read under its historic key only.
      {"#EDGE_FONTWEIGHT\nnormal\n", {}},
      {"#EDGE_PENWIDTH\n2.5\n#ARROW_SIZE\n.5\n",
       {{6,
         "arrowsize=.5, color=darkslategray4, fontcolor=midnightblue, "
         "fontname=Helvetica, fontweight=bold, penwidth=2.5, style=solid, "
         "weight=16];"}}},
      {"#BGCOLOR\n#ffffff\n",
       {{2, "bgcolor=\"#ffffff\", dpi=600, rankdir=TD, size=\"40,25\"];"}}},
      {"#TAGFILL_COLOR\ngrey\n#TAGBORDER_COLOR\nred\n",
       {{9, "2[label=\"[0.25 0.75]\", " + box},
        {10, "3[label=\"[0.50 0.50]\", " + box}}},
      {"#TAGLINK_COLOR\nblue\n",
       {{13, "0->2 [arrowhead=none, penwidth=3,color=blue];"},
        {15, "1->3 [arrowhead=none, penwidth=3,color=blue];"}}},
  };
  for (const auto& c : kCases) {
    PFSA m = two_state_model();
    m.drawGraphX(dir_.file("styled"),
                 style(std::string(c.keys) + "#GRAPH_TYPE\nNO_DOT\n"), "");
    std::vector<std::string> want = two_state_lines();
    // Applies each case's changes to the default lines.
    for (const auto& [line, text] : c.changes) want[line] = text;
    EXPECT_EQ(join_lines(want), read_file(dir_.file("styled.dot"))) << c.keys;
  }
}

// A caption adds fontcolor, label and labelloc to the graph line, sorted among the other keys. A
// caption with a blank or quotes is quoted with its quotes escaped; q0 is not quoted.
TEST_F(DrawGraphTest, CaptionAddsLabelToGraphLine) {
  const struct {
    const char* keys;
    const char* caption;
    std::string want;
  } kCases[] = {
      {"", "two states",
       "bgcolor=transparent, dpi=600, fontcolor=black, label=\"two states\", "
       "labelloc=b, rankdir=TD, size=\"40,25\"];"},
      {"#LABEL_COLOR\nred\n", "q0",
       "bgcolor=transparent, dpi=600, fontcolor=red, label=q0, labelloc=b, "
       "rankdir=TD, size=\"40,25\"];"},
      {"", "say \"hi\"",
       "bgcolor=transparent, dpi=600, fontcolor=black, "
       "label=\"say \\\"hi\\\"\", labelloc=b, rankdir=TD, size=\"40,25\"];"},
  };
  for (const auto& c : kCases) {
    PFSA m = two_state_model();
    m.drawGraphX(dir_.file("captioned"),
                 style(std::string(c.keys) + "#GRAPH_TYPE\nNO_DOT\n"),
                 c.caption);
    std::vector<std::string> want = two_state_lines();
    want[2] = c.want;
    EXPECT_EQ(join_lines(want), read_file(dir_.file("captioned.dot")))
        << c.caption;
  }
}

// Values rounded through float still print at two decimals: 0.33, 0.67 and 1.00.
TEST_F(DrawGraphTest, BoxShowsTwoDecimals) {
  PFSA m;
  m.aut = {{0, {{0, 1}}}, {1, {{0, 0}}}};
  m.pit = {{0, {static_cast<float>(1.0 / 3.0), static_cast<float>(2.0 / 3.0)}},
           {1, {1.0}}};
  m.drawGraphX(dir_.file("thirds"), no_render(), "");
  const std::string dot = read_file(dir_.file("thirds.dot"));
  EXPECT_NE(std::string::npos, dot.find("2[label=\"[0.33 0.67]\","));
  EXPECT_NE(std::string::npos, dot.find("3[label=\"[1.00]\","));
}

// Runs inside the temporary directory, so the base names are relative. A name with blanks, quotes
// and $(...) must reach the program as one unexpanded argument, and a name starting with - gets ./
// in front so it is not taken as an option. File x must never appear.
TEST_F(DrawGraphTest, RendersWithArgumentVectorIntoTemporaryWithoutStdio) {
  const struct {
    const char* base;
    const char* type;
    std::vector<std::string> want;  // the last is the temporary's prefix
  } kCases[] = {
      {"model_0_1_DEL_3",
       "svg",
       {"-Tsvg", "model_0_1_DEL_3.dot", "-o", "model_0_1_DEL_3.svg."}},
      {"a b;$(touch x)'\"",
       "png",
       {"-Tpng", "a b;$(touch x)'\".dot", "-o", "a b;$(touch x)'\".png."}},
      {"-x", "png", {"-Tpng", "./-x.dot", "-o", "./-x.png."}},
  };
  ScopedChdir here(dir_.path());
  const std::string prog = recorder();
  for (const auto& c : kCases) {
    PFSA m = two_state_model();
    m.drawGraphX(
        c.base, style("#DOT_PROG\n" + prog + "\n#GRAPH_TYPE\n" + c.type + "\n"),
        "");
    std::istringstream args(read_file("args.txt"));
    std::vector<std::string> got;
    for (std::string a; std::getline(args, a);) got.push_back(a);
    ASSERT_EQ(c.want.size(), got.size()) << c.base;
    // The last argument is the temporary and is checked apart.
    for (std::size_t i = 0; i + 1 < got.size(); ++i)
      EXPECT_EQ(c.want[i], got[i]) << c.base;
    // The temporary: the image's name and six characters, in its folder.
    EXPECT_EQ(0u, got.back().rfind(c.want.back(), 0)) << got.back();
    // The temporary is the expected prefix plus six characters.
    EXPECT_EQ(c.want.back().size() + 6, got.back().size()) << got.back();
    // The render program runs with /dev/null as standard input and output.
    EXPECT_EQ("/dev/null\n", read_file("stdin.txt"));
    EXPECT_EQ("/dev/null\n", read_file("stdout.txt"));
    EXPECT_TRUE(file_exists(std::string(c.base) + ".dot"));
    const std::string image = std::string(c.base) + "." + c.type;
    EXPECT_EQ("image", read_file(image)) << "renamed into place";
    // Only the final image has that prefix; no temporary is left.
    EXPECT_EQ(std::vector<std::string>{image}, files_starting(image));
  }
  EXPECT_FALSE(file_exists("x"));
}

// With NO_DOT the dot file is written but the recorder never runs.
TEST_F(DrawGraphTest, NoDotRunsNothing) {
  PFSA m = two_state_model();
  m.drawGraphX(dir_.file("quiet"),
               style("#DOT_PROG\n" + recorder() + "\n#GRAPH_TYPE\nNO_DOT\n"),
               "");
  EXPECT_TRUE(file_exists(dir_.file("quiet.dot")));
  EXPECT_FALSE(file_exists(dir_.file("args.txt")));
}

// A program not found, by name on the PATH or by path, gives kProgramMissing. One that exits
// non-zero or is killed gives kRenderFailed. Either way the error names the image file, and the
// dot file is kept.
TEST_F(DrawGraphTest, FailuresThrowGraphErrorOfTheirKind) {
  const std::string dying = dir_.file("dying.sh");
  write_file(dying, "#!/bin/sh\nkill -9 $$\n");
  chmod(dying.c_str(), 0755);
  const struct {
    std::string prog;
    GraphError::Kind kind;
  } kCases[] = {
      {"quorvane-no-such-render-program", GraphError::Kind::kProgramMissing},
      {dir_.file("no-such-script.sh"), GraphError::Kind::kProgramMissing},
      {"false", GraphError::Kind::kRenderFailed},
      {dying, GraphError::Kind::kRenderFailed},
  };
  for (const auto& c : kCases) {
    PFSA m = two_state_model();
    try {
      m.drawGraphX(dir_.file("failing"), style("#DOT_PROG\n" + c.prog + "\n"),
                   "");
      ADD_FAILURE() << c.prog << ": no exception";
    } catch (const GraphError& e) {
      EXPECT_EQ(c.kind, e.kind()) << c.prog << ": " << e.what();
      EXPECT_EQ(dir_.file("failing.png"), e.file());
      EXPECT_NE(std::string::npos, std::string(e.what()).find(e.file()));
    }
    EXPECT_TRUE(file_exists(dir_.file("failing.dot"))) << "the dot file stays";
  }
}

TEST_F(DrawGraphTest, FailedRenderLeavesOlderImageAndNoTemporary) {
  // A render program that writes part of an image and fails must leave no
  // truncated image behind: the older one stays, no temporary remains, and
  // its error output is in the message.
  const struct {
    const char* what;
    std::string body;
    std::vector<std::string> in_message;
  } kCases[] = {
      {"exit status",
       "printf partial > \"$out\"\necho 'Error: syntax error in line 3' >&2\n"
       "echo 'second line' >&2\nexit 1\n",
       {"exit status 1", "Error: syntax error in line 3; second line"}},
      {"killed", "printf partial > \"$out\"\nkill -9 $$\n", {"signal 9"}},
      {"success without output", "exit 0\n", {"wrote nothing"}},
      {"success writing nothing, with a complaint",
       "echo 'Warning: interrupted' >&2\n",
       {"wrote nothing: Warning: interrupted"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Rewritten on each pass so that every case starts from the older image.
    write_file(dir_.file("older.png"), "older image");
    const std::string prog = script("failing.sh", c.body);
    PFSA m = two_state_model();
    try {
      m.drawGraphX(dir_.file("older"), style("#DOT_PROG\n" + prog + "\n"), "");
      ADD_FAILURE() << "no exception";
    } catch (const GraphError& e) {
      EXPECT_EQ(GraphError::Kind::kRenderFailed, e.kind());
      for (const std::string& part : c.in_message)
        EXPECT_NE(std::string::npos, std::string(e.what()).find(part))
            << e.what();
    }
    // The older image is unchanged, and no temporary sits beside it.
    EXPECT_EQ("older image", read_file(dir_.file("older.png")));
    EXPECT_EQ(std::vector<std::string>{"older.png"},
              files_starting("older.png"));
  }
}

TEST_F(DrawGraphTest, TerminatedRenderIsEndedAndLeavesNothing) {
  // The render program writes part of an image and then hangs; a signal
  // handler of the command would call terminate_render_children().
  const std::string prog =
      script("hang.sh", "printf partial > \"$out\"\nexec sleep 60\n");
  std::thread handler([] {
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits up to 30 seconds for the render child to be registered.
    while (running_render_children().empty() &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Let the child write its partial image first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Asks drawGraphX's running render to end, from another thread.
    terminate_render_children();
  });
  PFSA m = two_state_model();
  const auto start = std::chrono::steady_clock::now();
  try {
    m.drawGraphX(dir_.file("hung"), style("#DOT_PROG\n" + prog + "\n"), "");
    ADD_FAILURE() << "no exception";
  } catch (const GraphError& e) {
    EXPECT_EQ(GraphError::Kind::kRenderFailed, e.kind());
    EXPECT_NE(std::string::npos,
              std::string(e.what()).find("ended by a signal"))
        << e.what();
  }
  handler.join();
  // The script would sleep 60 seconds, so ending well under 50 shows it was ended rather than
  // waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50))
      << "the child ran to its end";
  // The ended child is no longer listed as running.
  EXPECT_TRUE(running_render_children().empty());
  EXPECT_EQ(std::vector<std::string>{}, files_starting("hung.png"));
}

// The dot file's folder does not exist, so writing fails. The error names base.dot, and the
// recorder must not have run.
TEST_F(DrawGraphTest, UnwritableDotFileThrowsBeforeRendering) {
  PFSA m = two_state_model();
  const std::string base = dir_.file("missing/model");
  try {
    m.drawGraphX(base, style("#DOT_PROG\n" + recorder() + "\n"), "");
    FAIL() << "no exception";
  } catch (const GraphError& e) {
    EXPECT_EQ(GraphError::Kind::kDotFileNotWritten, e.kind());
    EXPECT_EQ(base + ".dot", e.file());
  }
  EXPECT_FALSE(file_exists(dir_.file("args.txt")));
}

TEST_F(DrawGraphTest, DefaultStylingRendersPng) {
  if (!have_dot()) GTEST_SKIP() << "dot is not installed";
  ScopedChdir here(dir_.path());
  const std::string png_signature = "\x89PNG\r\n\x1a\n";
  // No styling file: every default, dot to png. Names that a shell would
  // split or run, or that dot would take for an option, reach it intact.
  for (const std::string base : {"model_0_1_DEL_3", "a;touch x;b", "-x"}) {
    PFSA m = two_state_model();
    // The styling path does not exist, so every default applies, png included.
    m.drawGraphX(base, dir_.file("no-such.cfg"), "");
    // Only the first eight bytes are compared with png_signature.
    EXPECT_EQ(png_signature, read_file(base + ".png").substr(0, 8)) << base;
  }
  EXPECT_FALSE(file_exists("x"));
}

// An unknown output format makes dot fail. Its error output, naming the format, must be in the
// message, and no image or temporary of that name may remain.
TEST_F(DrawGraphTest, DotErrorOutputIsInTheMessage) {
  if (!have_dot()) GTEST_SKIP() << "dot is not installed";
  PFSA m = two_state_model();
  try {
    m.drawGraphX(dir_.file("odd"), style("#GRAPH_TYPE\nnosuchformat\n"), "");
    FAIL() << "no exception";
  } catch (const GraphError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("nosuchformat"))
        << e.what();
    EXPECT_NE(std::string::npos, std::string(e.what()).find("not recognized"))
        << e.what();
  }
  EXPECT_EQ(std::vector<std::string>{}, files_starting("odd.nosuchformat"));
}
