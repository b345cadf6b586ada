// The real sym2asc ended by a signal at awkward moments: in the middle of
// sending an object down a stream, while standard input is still being
// copied, and by a reader that went away (SIGPIPE).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/run_sym2asc.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;

namespace {

// Objects whose .asc text is far larger than a pipe holds (64 KiB).
std::string LargeObjects(int objects, int vertices) {
  std::string s;
  for (int o = 0; o < objects; ++o) {
    s += ":name \"L" + std::to_string(o) + "\" :body POLYHEDRON :description a " + std::to_string(vertices) + " b " +
         std::to_string(vertices - 2) + " :numbered-vertices (";
    for (int v = 1; v <= vertices; ++v)
      s += "(" + std::to_string(v) + " " + std::to_string(v) + ".5 2.25 -" + std::to_string(o) + ") ";
    s.back() = ')';  // no word of its own
    s += " :numbered-faces-by-vertex (";
    for (int f = 1; f + 2 <= vertices; ++f)
      s += "(" + std::to_string(f) + " " + std::to_string(f) + " " + std::to_string(f + 1) + " " +
           std::to_string(f + 2) + ") ";
    s.back() = ')';
    s += ")\n";
  }
  return s;
}

// Starts sym2asc with `args`, its standard input, output and error the
// descriptors given (-1: /dev/null).
pid_t Start(const std::vector<std::string>& args, int in, int out, int err) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const int fds[3] = {in, out, err};
  for (int i = 0; i < 3; ++i) {
    if (fds[i] >= 0) posix_spawn_file_actions_adddup2(&fa, fds[i], i);
    else posix_spawn_file_actions_addopen(&fa, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  const pid_t pid = Spawn(TARVOLEN_BINARY_DIR "/sym2asc", args, fa);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

std::string ReadAll(int fd) {
  std::string s;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

}  // namespace

// SIGTERM while an object is being sent down a pipe that is full: the
// reader still gets that object whole, and nothing of the next.
TEST(Interruptions, AStreamGetsWholeObjectsWhenASignalComes) {
  InTempDir tmp;
  write_file("in.sym", LargeObjects(4, 6000));
  ASSERT_EQ(Sym2asc({"-q", "-s", "whole.asc", "in.sym"}).status, 0);
  const std::string whole = read_file("whole.asc");
  std::vector<std::size_t> ends = {0};  // where a reader may stop: before an object, or at the end
  // (an object's text begins with the blank line before its name)
  for (std::size_t at = whole.find("\r\nNamed object:"); at != std::string::npos;
       at = whole.find("\r\nNamed object:", at + 1))
    ends.push_back(at);
  ends.push_back(whole.size());
  ASSERT_EQ(ends.size(), 6u);  // nothing, the header, each of 4 objects

  int cut = 0;
  for (int round = 0; round < 6; ++round) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t p = Start({"-q", "-s", "-", "in.sym"}, -1, pipe_fds[1], -1);
    ::close(pipe_fds[1]);
    ASSERT_GT(p, 0);
    // The pipe fills and the sender waits in the middle of an object.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + 50 * round));
    ::kill(p, SIGTERM);
    const std::string got = ReadAll(pipe_fds[0]);
    ::close(pipe_fds[0]);
    const int status = WaitFor(p);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(whole.compare(0, got.size(), got), 0) << "not the run's bytes";
    EXPECT_NE(std::find(ends.begin(), ends.end(), got.size()), ends.end())
        << "the stream ends inside an object, at byte " << got.size();
    if (got.size() > 0 && got.size() < whole.size()) ++cut;
  }
  EXPECT_GT(cut, 0) << "no signal came in the middle of the run: the test did not test";
}

// Ctrl-C while standard input is still being read in: told as an
// interruption, with the summary so far; under -q too (it keeps errors,
// and an interruption is one).
TEST(Interruptions, ASignalWhileStandardInputIsReadInIsTold) {
  InTempDir tmp;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-"}, {"-q", "-"}}) {
    int keep[2];  // standard input, kept open: still being read in
    ASSERT_EQ(::pipe(keep), 0);
    const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t p = Start(args, keep[0], -1, err);
    ::close(keep[0]);
    ::close(err);
    ASSERT_GT(p, 0);
    ASSERT_EQ(::write(keep[1], "(define-body :name \"A\"", 22), 22);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(p, SIGINT);
    const int status = WaitFor(p);
    ::close(keep[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_NE(read_file("err.txt").find("sym2asc: interrupted\nsym2asc: 0 files read,"), std::string::npos)
        << args.size() << " arguments: " << read_file("err.txt");
  }
}

// A reader that goes away ends the run by SIGPIPE, quietly (as any command
// whose output is cut off), and the log still ends with the summary.
TEST(Interruptions, ABrokenPipeEndsTheRunQuietlyWithTheLogsSummary) {
  InTempDir tmp;
  write_file("in.sym", LargeObjects(2, 3000));
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);
  const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t p = Start({"-s", "-", "--log", "run.log", "in.sym"}, -1, out[1], err);
  ::close(out[1]);
  ::close(err);
  ASSERT_GT(p, 0);
  const int status = WaitFor(p);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_EQ(read_file("err.txt").find("interrupted"), std::string::npos) << read_file("err.txt");
  const std::string log = read_file("run.log");
  const std::size_t last = log.rfind('\n', log.size() - 2);
  EXPECT_NE(log.find("\"status\":141,\"interrupted\":true}}\n", last == std::string::npos ? 0 : last),
            std::string::npos)
      << log;
}
