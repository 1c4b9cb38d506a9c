// The key wait on a real (pseudo-)terminal and without one: keys consumed
// whole, pending input discarded, and the terminal settings exactly as they
// were afterwards, also when a signal ends the wait; given back while the
// process is stopped, and raw mode again when it goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/console.h"

using namespace fpbench;

namespace {

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The action of every signal, to see that the wait puts back each one it
// changed.
struct Dispositions {
  void (*handlers[NSIG])(int) = {};
  Dispositions() {
    for (int s = 1; s < NSIG; ++s) {
      struct sigaction action;
      if (sigaction(s, nullptr, &action) == 0) handlers[s] = action.sa_handler;
    }
  }
  int CountChangedFrom(const Dispositions& other) const {
    int changed = 0;
    for (int s = 1; s < NSIG; ++s) changed += handlers[s] != other.handlers[s];
    return changed;
  }
};

// What the child reports after its wait.
struct KeyReport {
  int code;
  bool extended;
  int left_over;             // bytes still readable after the wait
  int changed_dispositions;  // signal dispositions not as they were before
};

// The leader's part of a shell: on SIGUSR1 it takes the terminal from its
// job (as when the job stops), on SIGUSR2 gives it back (as `fg` does).
int shell_terminal = -1;
pid_t shell_job = -1;
void ShellTakesTheTerminal(int) { tcsetpgrp(shell_terminal, getpgrp()); }
void ShellGivesTheTerminalBack(int) { tcsetpgrp(shell_terminal, shell_job); }

struct ChildSetup {
  std::string typed_before;  // reaches the terminal before the wait begins
  int ignored_signal = 0;    // when not 0, ignored by the waiter as if inherited
  // The waiter is the session leader itself, so its group is orphaned, as
  // for a program that a terminal emulator starts directly.
  bool orphaned = false;
};

// A child process waiting for a key on the slave side of a new
// pseudo-terminal, laid out as a job-control shell runs a job: a session
// leader (the shell's part) owns the terminal, and the waiter runs in a
// process group of its own, the terminal's foreground group. That group is
// not orphaned, so stop signals really stop it. The leader ends as the
// waiter ended, so the child's exit status or signal is the waiter's.
class TerminalChild {
 public:
  explicit TerminalChild(const ChildSetup& setup = {}) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    tcgetattr(slave_, &original_);
    if (!setup.typed_before.empty()) Type(setup.typed_before);
    if (pipe(report_) != 0) return;
    child_ = fork();
    if (child_ == 0) RunLeader(setup);
    close(report_[1]);
    if (!ReadReport(&waiter_, sizeof waiter_)) waiter_ = -1;
  }

  ~TerminalChild() {
    if (waiter_ > 0) kill(waiter_, SIGKILL);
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
    for (int i = 0; i < 2500; ++i) {
      termios now;
      tcgetattr(slave_, &now);
      if (!(now.c_lflag & ICANON)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // True once the waiter is stopped (state T in its /proc stat line, which
  // follows the command name in parentheses).
  bool WaitUntilStopped() {
    const std::string path = "/proc/" + std::to_string(waiter_) + "/stat";
    for (int i = 0; i < 2500; ++i) {
      std::ifstream stat(path);
      std::string line;
      std::getline(stat, line);
      size_t name_end = line.rfind(')');
      if (name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'T') return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  void Type(const std::string& bytes) { EXPECT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  bool Report(KeyReport* report) { return ReadReport(report, sizeof *report); }

  // The child's end: exit status or terminating signal.
  int WaitForEnd() {
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    waiter_ = -1;
    return status;
  }

  void Signal(int number) { kill(waiter_, number); }

  bool SettingsAre(const termios& expected) {
    termios now;
    tcgetattr(slave_, &now);
    return SameSettings(now, expected);
  }
  bool SettingsRestored() { return SettingsAre(original_); }
  const termios& original_settings() const { return original_; }

  // What a shell does when its job stops: its own settings back.
  void ApplySettings(const termios& settings) { tcsetattr(slave_, TCSANOW, &settings); }

  // The shell's part takes the terminal (true once the leader's group is
  // the foreground group), or gives it back to the waiter.
  bool ShellTakesTerminal() { return MoveForeground(SIGUSR1, child_); }
  bool ShellGivesTerminalBack() { return MoveForeground(SIGUSR2, waiter_); }

 private:
  bool ReadReport(void* data, size_t size) {
    pollfd ready{report_[0], POLLIN, 0};
    if (poll(&ready, 1, 5000) != 1) return false;
    return read(report_[0], data, size) == ssize_t(size);
  }

  bool MoveForeground(int request, pid_t group) {
    kill(child_, request);
    for (int i = 0; i < 2500; ++i) {
      if (tcgetpgrp(master_) == group) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  [[noreturn]] void RunLeader(const ChildSetup& setup) {
    const rlimit no_core{0, 0};  // SIGQUIT and the like must not leave a core file behind
    setrlimit(RLIMIT_CORE, &no_core);
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    if (setup.orphaned) {
      const pid_t self = getpid();
      ssize_t ignored = write(report_[1], &self, sizeof self);
      (void)ignored;
      RunWaiter(setup.ignored_signal);
    }
    pid_t waiter = fork();
    if (waiter == 0) {
      JoinForegroundGroup();
      RunWaiter(setup.ignored_signal);
    }
    ssize_t ignored = write(report_[1], &waiter, sizeof waiter);
    (void)ignored;
    shell_terminal = slave_;
    shell_job = waiter;
    struct sigaction shell_action;
    std::memset(&shell_action, 0, sizeof shell_action);
    sigemptyset(&shell_action.sa_mask);
    sigaddset(&shell_action.sa_mask, SIGTTOU);  // so that the call from the background works
    shell_action.sa_flags = SA_RESTART;
    shell_action.sa_handler = ShellTakesTheTerminal;
    sigaction(SIGUSR1, &shell_action, nullptr);
    shell_action.sa_handler = ShellGivesTheTerminalBack;
    sigaction(SIGUSR2, &shell_action, nullptr);
    int status = 0;
    while (waitpid(waiter, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
      const int number = WTERMSIG(status);
      signal(number, SIG_DFL);
      sigset_t just_this;
      sigemptyset(&just_this);
      sigaddset(&just_this, number);
      sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
      raise(number);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
  }

  // Into a group of its own and to the foreground, as a shell puts a job;
  // SIGTTOU is held back so that the call from a background group works.
  void JoinForegroundGroup() {
    setpgid(0, 0);
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetpgrp(slave_, getpid());
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }

  [[noreturn]] void RunWaiter(int ignored_signal) {
    dup2(slave_, STDIN_FILENO);
    if (ignored_signal != 0) signal(ignored_signal, SIG_IGN);
    const Dispositions at_start;
    KeyReport report{};
    report.code = WaitForKey(&report.extended);
    report.changed_dispositions = Dispositions().CountChangedFrom(at_start);
    // Anything of the key left behind would be readable now.
    fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
    char rest[16];
    ssize_t n = read(STDIN_FILENO, rest, sizeof rest);
    report.left_over = n > 0 ? static_cast<int>(n) : 0;
    ssize_t ignored = write(report_[1], &report, sizeof report);
    (void)ignored;
    _exit(0);
  }

  int master_ = -1, slave_ = -1;
  int report_[2] = {-1, -1};
  pid_t child_ = -1;   // the session leader
  pid_t waiter_ = -1;  // its child, which waits for the key
  termios original_{};
};

// A signal that the waiter ignores changes nothing: a key still ends the
// wait, and the signal is still ignored afterwards.
void ExpectIgnoredSignalLeavesTheWaitAlone(int number) {
  TerminalChild child({.ignored_signal = number});
  ASSERT_TRUE(child.WaitUntilRaw()) << strsignal(number) << ", ignored";
  child.Signal(number);  // an ignored signal is dropped as it is sent
  child.Type("k");
  KeyReport report{};
  ASSERT_TRUE(child.Report(&report)) << strsignal(number) << ", ignored";
  EXPECT_EQ(report.code, 'k') << strsignal(number) << ", ignored";
  EXPECT_EQ(report.changed_dispositions, 0) << strsignal(number) << ", ignored";
  int status = child.WaitForEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << strsignal(number) << ", ignored";
  EXPECT_TRUE(child.SettingsRestored()) << strsignal(number) << ", ignored";
}

// True when this process leaves `number` at its default action, so that a
// child inherits the default (a sanitizer handles some fault signals, and a
// signal may be inherited as ignored).
bool AtDefaultAction(int number) {
  struct sigaction action;
  return sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_DFL;
}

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
    EXPECT_EQ(report.changed_dispositions, 0) << c.name;
    child.WaitForEnd();
    EXPECT_TRUE(child.SettingsRestored()) << c.name;
  }
}

TEST(KeyWait, KeysPressedBeforeTheWaitAreDiscarded) {
  // Typed before the wait begins, "early\n" and "late" sit in the input
  // queue; the wait must skip them and take the key typed during it.
  TerminalChild child({.typed_before = "early\nlate"});
  ASSERT_TRUE(child.WaitUntilRaw());
  child.Type("z");
  KeyReport report{};
  ASSERT_TRUE(child.Report(&report));
  EXPECT_EQ(report.code, 'z');
}

// Every catchable signal whose default action ends the process, found by
// leaving out the others rather than copied from the code's list.
std::vector<int> EndingSignals() {
  std::vector<int> signals;
  for (int s = 1; s <= SIGRTMAX; ++s) {
    switch (s) {
      case SIGKILL: case SIGSTOP:                   // cannot be caught
      case SIGTSTP: case SIGTTIN: case SIGTTOU:     // stop the process
      case SIGCONT: case SIGCHLD: case SIGURG: case SIGWINCH:  // do not end it
        continue;
    }
    if (s > SIGSYS && s < SIGRTMIN) continue;  // the C library's own
    signals.push_back(s);
  }
  return signals;
}

TEST(KeyWait, ASignalDuringTheWaitRestoresTheTerminal) {
  // Each signal twice: at its default action it still ends the process,
  // with the terminal put back first; inherited as ignored it changes nothing.
  for (int number : EndingSignals()) {
    if (!AtDefaultAction(number)) continue;  // not the default here, so not in the child either
    {
      TerminalChild child;
      ASSERT_TRUE(child.WaitUntilRaw()) << strsignal(number);
      child.Signal(number);
      int status = child.WaitForEnd();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << strsignal(number);
      EXPECT_TRUE(child.SettingsRestored()) << strsignal(number);
    }
    ExpectIgnoredSignalLeavesTheWaitAlone(number);
  }
}

TEST(KeyWait, AStopGivesTheTerminalBackAndTheContinueTakesItAgain) {
  struct StopCase {
    int number;
    bool caught;              // SIGSTOP cannot be: the test puts the settings back as a shell does
    bool key_while_stopped;   // a key typed before raw mode is back still counts
  } cases[] = {
      {SIGTSTP, true, false}, {SIGTSTP, true, true}, {SIGTTIN, true, false},
      {SIGTTOU, true, false}, {SIGSTOP, false, false},
  };
  for (const StopCase& c : cases) {
    const std::string name = std::string(strsignal(c.number)) + (c.key_while_stopped ? ", key while stopped" : "");
    TerminalChild child;
    ASSERT_TRUE(child.WaitUntilRaw()) << name;
    child.Signal(c.number);
    ASSERT_TRUE(child.WaitUntilStopped()) << name;
    if (c.caught) {
      EXPECT_TRUE(child.SettingsRestored()) << name << ": the terminal is still raw while stopped";
    } else {
      child.ApplySettings(child.original_settings());
    }
    if (c.key_while_stopped) child.Type("x");
    child.Signal(SIGCONT);
    if (!c.key_while_stopped) {
      ASSERT_TRUE(child.WaitUntilRaw()) << name << ": no raw mode after the continue";
      child.Type("k");
    }
    KeyReport report{};
    ASSERT_TRUE(child.Report(&report)) << name;
    EXPECT_EQ(report.code, c.key_while_stopped ? 'x' : 'k') << name;
    EXPECT_EQ(report.left_over, 0) << name;
    EXPECT_EQ(report.changed_dispositions, 0) << name;
    int status = child.WaitForEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    EXPECT_TRUE(child.SettingsRestored()) << name;
  }
  for (int number : {SIGTSTP, SIGTTIN, SIGTTOU})
    if (AtDefaultAction(number)) ExpectIgnoredSignalLeavesTheWaitAlone(number);
}

TEST(KeyWait, InTheBackgroundItLeavesTheTerminalAlone) {
  // Stopped, the terminal taken by the shell, then continued in the
  // background (`bg`): the settings are the shell's own (here another erase
  // key than the waiter's), and the waiter stops at its next read (SIGTTIN)
  // without touching them. Put back into the foreground (`fg`), it waits in
  // raw mode again, and gives back the settings it found.
  TerminalChild child;
  termios shell = child.original_settings();
  shell.c_cc[VERASE] = shell.c_cc[VERASE] == 0x08 ? 0x7F : 0x08;
  ASSERT_TRUE(child.WaitUntilRaw());
  child.Signal(SIGSTOP);
  ASSERT_TRUE(child.WaitUntilStopped());
  ASSERT_TRUE(child.ShellTakesTerminal());
  child.ApplySettings(shell);
  child.Signal(SIGCONT);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time to run on, if it wrongly did
  ASSERT_TRUE(child.WaitUntilStopped()) << "a read from the background must stop the waiter";
  EXPECT_TRUE(child.SettingsAre(shell)) << "the background waiter changed the shell's settings";
  ASSERT_TRUE(child.ShellGivesTerminalBack());
  child.Signal(SIGCONT);
  ASSERT_TRUE(child.WaitUntilRaw()) << "no raw mode back in the foreground";
  child.Type("k");
  KeyReport report{};
  ASSERT_TRUE(child.Report(&report));
  EXPECT_EQ(report.code, 'k');
  child.WaitForEnd();
  EXPECT_TRUE(child.SettingsRestored());
}

TEST(KeyWait, AStopThatTheSystemDiscardsLeavesRawMode) {
  // In an orphaned process group the system does not stop the process for
  // SIGTSTP; the guard has put the terminal back, so it must take raw mode
  // again at once, or the key would sit in an unfinished line.
  TerminalChild child({.orphaned = true});
  ASSERT_TRUE(child.WaitUntilRaw());
  child.Signal(SIGTSTP);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time for the guard to run
  child.Type("k");
  KeyReport report{};
  ASSERT_TRUE(child.Report(&report)) << "the wait did not take the key";
  EXPECT_EQ(report.code, 'k');
  EXPECT_EQ(child.WaitForEnd(), 0);
  EXPECT_TRUE(child.SettingsRestored());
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
