// The key wait on a real (pseudo-)terminal and without one: keys consumed
// whole, pending input discarded, and the terminal settings exactly as they
// were afterwards, also when a signal ends the wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "harness/console.h"

namespace {

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What the child reports after its wait.
struct KeyReport {
  int code;
  bool extended;
  int left_over;  // bytes still readable after the wait
};

// A child process whose standard input is the slave side of a new
// pseudo-terminal, waiting for a key.
class TerminalChild {
 public:
  // `typed_before` reaches the terminal before the child starts to wait.
  explicit TerminalChild(const std::string& typed_before = "") {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    tcgetattr(slave_, &original_);
    if (!typed_before.empty()) Type(typed_before);
    if (pipe(report_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      const rlimit no_core{0, 0};  // SIGQUIT must not leave a core file behind
      setrlimit(RLIMIT_CORE, &no_core);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, STDIN_FILENO);
      KeyReport report{};
      report.code = WaitForKey(&report.extended);
      // Anything of the key left behind would be readable now.
      fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
      char rest[16];
      ssize_t n = read(STDIN_FILENO, rest, sizeof rest);
      report.left_over = n > 0 ? static_cast<int>(n) : 0;
      ssize_t ignored = write(report_[1], &report, sizeof report);
      (void)ignored;
      _exit(0);
    }
    close(report_[1]);
  }

  ~TerminalChild() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(master_);
    close(slave_);
    close(report_[0]);
  }

  // True once the child has switched the terminal out of line mode.
  bool WaitUntilRaw() {
    for (int i = 0; i < 500; ++i) {
      termios now;
      tcgetattr(slave_, &now);
      if (!(now.c_lflag & ICANON)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Type(const std::string& bytes) { EXPECT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  bool Report(KeyReport* report) {
    pollfd ready{report_[0], POLLIN, 0};
    if (poll(&ready, 1, 5000) != 1) return false;
    return read(report_[0], report, sizeof *report) == sizeof *report;
  }

  // The child's end: exit status or terminating signal.
  int WaitForEnd() {
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return status;
  }

  void Signal(int number) { kill(child_, number); }

  bool SettingsRestored() {
    termios now;
    tcgetattr(slave_, &now);
    return SameSettings(now, original_);
  }

 private:
  int master_ = -1, slave_ = -1;
  int report_[2] = {-1, -1};
  pid_t child_ = -1;
  termios original_{};
};

struct KeyCase {
  const char* name;
  std::string bytes;
  int code;
  bool extended;
};

TEST(KeyWait, ReadsOneWholeKeyAndRestoresTheTerminal) {
  const KeyCase cases[] = {
      {"ordinary key", "k", 'k', false},
      {"arrow up", "\x1b[A", 72, true},
      {"arrow left in application mode", "\x1bOD", 75, true},
      {"F1", "\x1bOP", 59, true},
      {"F5", "\x1b[15~", 63, true},
      {"Delete", "\x1b[3~", 83, true},
      {"Escape alone", "\x1b", 0x1B, false},
      {"two-byte character", "\xc3\xa9", 0xA9, false},
      {"three-byte character whose first byte is 0xE0", "\xe0\xa4\xa0", 0xA0, false},
      {"Ctrl-@, the NUL byte", std::string(1, '\0'), 3, true},
      {"Ctrl-C is a key, not a signal", "\x03", 3, false},
      {"Ctrl-S is a key, not flow control", "\x13", 0x13, false},
      {"Ctrl-\\ is a key, not a signal", "\x1c", 0x1C, false},
  };
  for (const KeyCase& c : cases) {
    TerminalChild child;
    ASSERT_TRUE(child.WaitUntilRaw()) << c.name;
    child.Type(c.bytes);
    KeyReport report{};
    ASSERT_TRUE(child.Report(&report)) << c.name;
    EXPECT_EQ(report.code, c.code) << c.name;
    EXPECT_EQ(report.extended, c.extended) << c.name;
    EXPECT_EQ(report.left_over, 0) << c.name << ": part of the key was left unread";
    child.WaitForEnd();
    EXPECT_TRUE(child.SettingsRestored()) << c.name;
  }
}

TEST(KeyWait, KeysPressedBeforeTheWaitAreDiscarded) {
  // Typed before the wait begins, "early\n" and "late" sit in the input
  // queue; the wait must skip them and take the key typed during it.
  TerminalChild child("early\nlate");
  ASSERT_TRUE(child.WaitUntilRaw());
  child.Type("z");
  KeyReport report{};
  ASSERT_TRUE(child.Report(&report));
  EXPECT_EQ(report.code, 'z');
}

TEST(KeyWait, ASignalDuringTheWaitRestoresTheTerminal) {
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    TerminalChild child;
    ASSERT_TRUE(child.WaitUntilRaw()) << strsignal(number);
    child.Signal(number);
    int status = child.WaitForEnd();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << strsignal(number);
    EXPECT_TRUE(child.SettingsRestored()) << strsignal(number);
  }
}

TEST(KeyWait, WithoutATerminalItReadsOneByteOrMeetsTheEnd) {
  // Standard input is a pipe here: one byte is taken, and at end of input
  // or with no byte there the wait returns at once instead of hanging.
  int saved = dup(STDIN_FILENO);
  int feed[2];
  ASSERT_EQ(pipe(feed), 0);
  ASSERT_EQ(write(feed[1], "ab", 2), 2);
  close(feed[1]);
  dup2(feed[0], STDIN_FILENO);
  close(feed[0]);
  bool extended = true;
  EXPECT_EQ(WaitForKey(&extended), 'a');
  EXPECT_FALSE(extended);
  EXPECT_EQ(WaitForKey(&extended), 'b');
  EXPECT_LT(WaitForKey(&extended), 0) << "end of input";
  // A pipe whose writer stays open but silent: no key is there, and the
  // wait must not hold on for one.
  int silent[2];
  ASSERT_EQ(pipe(silent), 0);
  dup2(silent[0], STDIN_FILENO);
  close(silent[0]);
  EXPECT_LT(WaitForKey(&extended), 0) << "silent pipe";
  close(silent[1]);
  close(STDIN_FILENO);
  EXPECT_LT(WaitForKey(&extended), 0) << "closed standard input";
  dup2(saved, STDIN_FILENO);
  close(saved);
}

}  // namespace
