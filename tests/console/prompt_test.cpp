// The prompt on a real terminal (a pseudo-terminal): Ctrl-C interrupts the running statement
// and the session goes on, Ctrl-C at the prompt drops the typed text, Ctrl-D ends with a line
// end, and a stop line that arrives while the user types is printed above the redrawn prompt.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class PtySession {
 public:
  explicit PtySession(bool withModules = false) {
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::setenv("AUDIERE_DEVICE", "null", 1);
      ::setenv("HOME", "/nonexistent", 1);  // no history file
      if (!withModules) ::setenv("IDL_DLM_PATH", "", 1);
      ::execl(DLMHOST_PATH, DLMHOST_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PtySession() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  bool started() const { return pid_ > 0; }
  void send(const std::string& keys) { ASSERT_EQ(::write(fd_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  // Reads until `text` appears after what earlier waits consumed; false after 10 s.
  bool waitFor(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      const std::size_t at = output_.find(text, consumed_);
      if (at != std::string::npos) {
        consumed_ = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > end || !readSome()) return false;
    }
  }
  // The exit status once the console has ended (-1 when it is still running after 10 s).
  int exitStatus() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      readSome();
    }
    while (readSome()) {
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }
  std::string unread() const { return output_.substr(consumed_); }

 private:
  bool readSome() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) < 0) return false;
    if (!(p.revents & (POLLIN | POLLHUP))) return true;
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
  std::size_t consumed_ = 0;
};

constexpr const char* kPrompt = "dlmhost> ";

// A machine without pseudo-terminals cannot run these: they are skipped, not passed.
#define REQUIRE_PTY(session) \
  if (!(session).started()) GTEST_SKIP() << "no pseudo-terminal (forkpty failed)"

TEST(Prompt, CtrlCStopsTheStatementAndTheSessionKeepsItsVariables) {
  PtySession s;
  REQUIRE_PTY(s);
  ASSERT_TRUE(s.waitFor(kPrompt));
  s.send("x = 42\r");
  ASSERT_TRUE(s.waitFor(kPrompt));
  for (const char* statement : {"wait, 30\r", "for i = 0L, 2000000000L do j = i\r"}) {
    s.send(statement);
    ASSERT_TRUE(s.waitFor("\r\n")) << s.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto sent = std::chrono::steady_clock::now();
    s.send("\x03");
    ASSERT_TRUE(s.waitFor("% Interrupt encountered.\r\n")) << s.output();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    ASSERT_TRUE(s.waitFor(kPrompt));
  }
  s.send("print, x, i lt 2000000000L\r");
  EXPECT_TRUE(s.waitFor("      42   1\r\n")) << s.output();
  s.send("exit\r");
  EXPECT_EQ(s.exitStatus(), 0);
}

TEST(Prompt, CtrlCAtThePromptDropsTheTypedText) {
  PtySession s;
  REQUIRE_PTY(s);
  ASSERT_TRUE(s.waitFor(kPrompt));
  s.send("print, 'dropped'");
  ASSERT_TRUE(s.waitFor("'dropped'"));
  s.send("\x03");
  ASSERT_TRUE(s.waitFor(kPrompt)) << s.output();
  s.send("print, 'kept'\r");
  ASSERT_TRUE(s.waitFor("kept\r\n")) << s.output();
  EXPECT_EQ(s.output().find("dropped\r\n"), std::string::npos) << s.output();
  ASSERT_TRUE(s.waitFor(kPrompt));
  s.send("\x04");
  EXPECT_EQ(s.exitStatus(), 0);
}

TEST(Prompt, CtrlDEndsTheSessionWithALineEnd) {
  PtySession s;
  REQUIRE_PTY(s);
  ASSERT_TRUE(s.waitFor(kPrompt));
  s.send("\x04");
  EXPECT_EQ(s.exitStatus(), 0);
  EXPECT_TRUE(s.output().ends_with("\r\n")) << s.output();
}

TEST(Prompt, AStopLineIsPrintedAboveThePromptAndTheTypedTextIsRedrawn) {
  const std::string sound = std::string(SONAREL_FIXTURE_DIR) + "/short.wav";
  if (!std::filesystem::exists(std::string(SONAREL_MODULE_DIR) + "/sonarel.dlm") ||
      !std::filesystem::exists(sound))
    GTEST_SKIP() << "the sonarel module or its fixtures are not built";
  PtySession s(true);
  REQUIRE_PTY(s);
  ASSERT_TRUE(s.waitFor(kPrompt));
  s.send("o = obj_new('sonarel', '" + sound + "', callbackobject=1, method='m') & o->play\r");
  ASSERT_TRUE(s.waitFor(kPrompt)) << s.output();
  s.send("print, 'typed so far");
  ASSERT_TRUE(s.waitFor("'typed so far"));
  // The sound ends on its own; its stop line arrives while the text waits at the prompt.
  ASSERT_TRUE(s.waitFor("Stopped!  Reason: Stream Ended\r\n")) << s.output();
  ASSERT_TRUE(s.waitFor(std::string(kPrompt) + "print, 'typed so far")) << s.output();
  s.send("'\r");
  EXPECT_TRUE(s.waitFor("typed so far\r\n")) << s.output();
  s.send("exit\r");
  EXPECT_EQ(s.exitStatus(), 0);
}

}  // namespace
