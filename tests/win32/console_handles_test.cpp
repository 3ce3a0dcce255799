#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// Puts `fd` in place of standard input for one test.
class StdinSwap {
 public:
  explicit StdinSwap(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StdinSwap() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(ConsoleHandles, StandardHandlesAreDistinctAndOthersInvalid) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  EXPECT_NE(in, nullptr);
  EXPECT_NE(in, INVALID_HANDLE_VALUE);
  EXPECT_NE(in, out);
  EXPECT_NE(out, err);
  EXPECT_EQ(in, GetStdHandle(STD_INPUT_HANDLE));
  EXPECT_EQ(INVALID_HANDLE_VALUE, GetStdHandle(7));
  DWORD mode = 0;
  EXPECT_FALSE(GetConsoleMode(nullptr, &mode));
  EXPECT_FALSE(GetConsoleMode(INVALID_HANDLE_VALUE, &mode));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(ConsoleHandles, OnlyATerminalIsAConsole) {
  struct Case {
    const char* what;
    int fd;
    bool console;
  };
  int master = -1, slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  int pipeEnds[2];
  ASSERT_EQ(0, pipe(pipeEnds));
  int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  const Case cases[] = {
      {"a terminal", slave, true},
      {"a pipe", pipeEnds[0], false},
      {"the null device", null, false},
  };
  for (const Case& c : cases) {
    StdinSwap swap(c.fd);
    DWORD mode = 0;
    EXPECT_EQ(c.console, GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE) << c.what;
    if (c.console) EXPECT_NE(0u, mode & ENABLE_LINE_INPUT) << c.what;
  }
  close(null);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  close(master);
  close(slave);
}

}  // namespace
