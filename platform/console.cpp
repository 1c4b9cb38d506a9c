#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace fpbench {

namespace {

bool write_failed = false;
int write_error = 0;  // errno of the first failed write

}  // namespace

uint32_t ConsoleWrite(const char* text, uint32_t length) {
  uint32_t written = 0;
  while (written < length) {
    ssize_t n = write(STDOUT_FILENO, text + written, length - written);
    if (n > 0) {
      written += static_cast<uint32_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (!write_failed) write_error = n < 0 ? errno : EIO;
      write_failed = true;
      break;
    }
  }
  return written;
}

bool ConsoleWriteFailed() { return write_failed; }

bool StandardOutputWritten(const char* program, const char* what) {
  int error = 0;
  if (std::fflush(stdout) != 0) error = errno;
  if (error == 0 && std::ferror(stdout)) error = EIO;  // an earlier flush failed, its errno gone
  if (error == 0 && write_failed) error = write_error;
  if (error == 0) return true;
  const char* parts[] = {program, ": ", what, " could not be written to standard output: ", std::strerror(error), "\n"};
  for (const char* part : parts) WriteErrorMessage(part);
  return false;
}

void OccupyClosedStandardStreams() {
  const int wrong_way[] = {O_WRONLY, O_RDONLY, O_RDONLY};  // for 0, 1 and 2
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the closed one.
    const int occupant = open("/dev/null", wrong_way[fd]);
    if (occupant >= 0 && occupant != fd) close(occupant);
  }
}

void WriteErrorMessage(const char* message) {
  size_t length = std::strlen(message), written = 0;
  while (written < length) {
    ssize_t n = write(STDERR_FILENO, message + written, length - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Keyboard. The terminal is put into raw mode only for the read, and every
// way out of the read puts it back: the normal return, every signal that
// ends the process, and a stop (raw mode comes back when the process goes
// on). In raw mode Ctrl-C, Ctrl-\ and Ctrl-Z are keys like any other, so a
// key press always ends the wait normally.
namespace {

// The catchable signals whose default action ends the process; the
// real-time signals, which end it too, are added at run time because their
// range is the C library's (SIGRTMIN is not a constant). SIGKILL cannot be
// caught, and nothing can be done for it.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,  SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                                  SIGUSR1, SIGSEGV, SIGUSR2,  SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
// The catchable signals whose default action stops the process. The system
// sends SIGTTIN and SIGTTOU to a background group, whose terminal is not its
// own to change; sent to the foreground, they stop it as SIGTSTP does.
// SIGSTOP cannot be caught: after it, the SIGCONT guard brings raw mode back.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

termios saved_terminal;
termios raw_terminal;
// Set while the wait wants raw mode, from the switch into it to the switch
// back. An ending signal's guard clears it, so that a SIGCONT guard that
// still runs before the end does not set raw mode again.
volatile sig_atomic_t raw_mode_wanted = 0;
struct sigaction saved_actions[NSIG];
sigset_t guarded_signals;  // the signals whose guard is installed

// A key arrives as one byte, or as an escape sequence whose bytes follow one
// another within a few milliseconds. 50 ms is far above the gap between the
// bytes of one key and far below the gap between two keystrokes.
constexpr int kSequenceGapMs = 50;

// Key codes for the extended keys, the scan codes a console keyboard uses.
struct EscapeKey {
  const char* sequence;  // the bytes after ESC
  int code;
};
constexpr EscapeKey kEscapeKeys[] = {
    {"[A", 72}, {"[B", 80}, {"[C", 77}, {"[D", 75},     // arrows
    {"OA", 72}, {"OB", 80}, {"OC", 77}, {"OD", 75},     // arrows, application mode
    {"[H", 71}, {"[F", 79}, {"OH", 71}, {"OF", 79},     // Home, End
    {"[1~", 71}, {"[4~", 79}, {"[2~", 82}, {"[3~", 83},  // Home, End, Insert, Delete
    {"[5~", 73}, {"[6~", 81},                            // Page Up, Page Down
    {"OP", 59}, {"OQ", 60}, {"OR", 61}, {"OS", 62},      // F1 to F4
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62},
    {"[15~", 63}, {"[17~", 64}, {"[18~", 65}, {"[19~", 66},  // F5 to F8
    {"[20~", 67}, {"[21~", 68}, {"[23~", 133}, {"[24~", 134},  // F9 to F12
};
constexpr int kUnknownExtendedKey = 0;

// A console keyboard reports Ctrl-@ (the NUL byte) as the two codes 0 and 3.
constexpr int kNulKeyCode = 3;

int pending_extended_code = kNoKey;

// Applies terminal settings, but only while the terminal is ours: a process
// in a background group must leave the foreground job's settings alone (and
// trying would stop it with SIGTTOU). A terminal that is not the controlling
// one has no foreground group (tcgetpgrp fails) and is always ours.
void SetTerminalWhileOurs(const termios& settings) {
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (foreground != -1 && foreground != getpgrp()) return;
  while (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0 && errno == EINTR) {
  }
}

void SetDefaultAction(int signal_number, struct sigaction* previous) {
  struct sigaction default_action;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  sigaction(signal_number, &default_action, previous);
}

// The guards use only async-signal-safe calls: tcgetpgrp, getpgrp,
// tcsetattr, sigaction, sigprocmask, raise. While one runs, every guarded
// signal is blocked, so guards never interrupt one another.

// An ending signal: the terminal is put back, then the signal takes its
// default action, so the process still ends by that signal.
void RestoreTerminalAndEnd(int signal_number) {
  if (raw_mode_wanted) {
    SetTerminalWhileOurs(saved_terminal);
    raw_mode_wanted = 0;
  }
  SetDefaultAction(signal_number, nullptr);
  raise(signal_number);  // blocked here; delivered when the guard returns
}

// A stop signal: the terminal is put back, the process stops, and when it
// goes on raw mode is set again. In an orphaned process group the system
// discards the stop, and the wait goes on at once.
void RestoreTerminalAndStop(int signal_number) {
  int saved_errno = errno;
  if (raw_mode_wanted) SetTerminalWhileOurs(saved_terminal);
  struct sigaction guard;
  SetDefaultAction(signal_number, &guard);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // the process stops here
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(signal_number, &guard, nullptr);
  if (raw_mode_wanted) SetTerminalWhileOurs(raw_terminal);
  errno = saved_errno;
}

// SIGCONT after a stop the guards did not see (SIGSTOP), or after the
// process was put back into the foreground: raw mode again.
void ReenterRawMode(int) {
  int saved_errno = errno;
  if (raw_mode_wanted) SetTerminalWhileOurs(raw_terminal);
  errno = saved_errno;
}

// Calls `visit(signal, guard)` for every signal the wait guards.
template <typename Visit>
void ForEachGuardableSignal(Visit visit) {
  for (int s : kEndingSignals) visit(s, RestoreTerminalAndEnd);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) visit(s, RestoreTerminalAndEnd);
  for (int s : kStopSignals) visit(s, RestoreTerminalAndStop);
  visit(SIGCONT, ReenterRawMode);
}

sigset_t GuardableSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  ForEachGuardableSignal([&](int s, void (*)(int)) { sigaddset(&signals, s); });
  return signals;
}

// Holds every guardable signal back; `before` receives the mask to restore.
void BlockGuardableSignals(sigset_t* before) {
  sigset_t signals = GuardableSignals();
  sigprocmask(SIG_BLOCK, &signals, before);
}

// Only a signal whose action is the default gets a guard: one inherited as
// ignored stays ignored (it cannot end the wait), and one with a handler of
// its own (a sanitizer's, say) keeps it.
void InstallSignalGuards() {
  struct sigaction guard;
  std::memset(&guard, 0, sizeof guard);
  guard.sa_mask = GuardableSignals();
  sigemptyset(&guarded_signals);
  ForEachGuardableSignal([&](int s, void (*handler)(int)) {
    if (sigaction(s, nullptr, &saved_actions[s]) != 0 || saved_actions[s].sa_handler != SIG_DFL) return;
    guard.sa_handler = handler;
    sigaction(s, &guard, nullptr);
    sigaddset(&guarded_signals, s);
  });
}

void RemoveSignalGuards() {
  for (int s = 1; s < NSIG; ++s)
    if (sigismember(&guarded_signals, s) == 1) sigaction(s, &saved_actions[s], nullptr);
}

// Reads one byte; waits at most timeout_ms when it is not negative.
// Returns the byte, or kNoKey at end of input, on error or on timeout.
int ReadByte(int timeout_ms) {
  if (timeout_ms >= 0) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready;
    do ready = poll(&input, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) return kNoKey;
  }
  unsigned char byte;
  ssize_t n;
  do n = read(STDIN_FILENO, &byte, 1);
  while (n < 0 && errno == EINTR);
  return n == 1 ? byte : kNoKey;
}

// Consumes the rest of an escape sequence after its ESC byte and names the
// key. A lone ESC (nothing follows in time) is the Escape key itself.
int ReadEscapeSequence() {
  char sequence[8];
  size_t length = 0;
  int byte = ReadByte(kSequenceGapMs);
  if (byte == kNoKey) return 0x1B;
  sequence[length++] = static_cast<char>(byte);
  if (byte == '[' || byte == 'O') {
    // Parameters and intermediates run until a final byte from '@' to '~';
    // after "O" the very next byte is final.
    while ((byte = ReadByte(kSequenceGapMs)) != kNoKey) {
      if (length < sizeof sequence - 1) sequence[length++] = static_cast<char>(byte);
      if (sequence[0] == 'O' || (byte >= 0x40 && byte <= 0x7E)) break;
    }
  }
  sequence[length] = '\0';
  for (const EscapeKey& key : kEscapeKeys)
    if (std::strcmp(key.sequence, sequence) == 0) return key.code;
  return kUnknownExtendedKey;
}

// The continuation bytes of a UTF-8 character belong to the same key; the
// key's code is its last byte. A continuation byte (0x80 to 0xBF) is never
// 0 or 0xE0, so a character is never taken for the first code of an
// extended key.
int ReadUtf8Character(int lead) {
  int code = lead;
  int continuation = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  while (continuation-- > 0) {
    int byte = ReadByte(kSequenceGapMs);
    if (byte == kNoKey) break;
    code = byte;
  }
  return code;
}

}  // namespace

void DiscardPendingKeys() {
  pending_extended_code = kNoKey;
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

int ReadKeyCode() {
  if (pending_extended_code != kNoKey) {
    int code = pending_extended_code;
    pending_extended_code = kNoKey;
    return code;
  }
  // Without a terminal only what is already there is read: a pipe whose
  // writer stays silent must not hold the program forever.
  if (!isatty(STDIN_FILENO)) return ReadByte(0);

  // Raw mode: no line buffering, no echo, no signal or flow-control keys.
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return ReadByte(0);
  raw_terminal = saved_terminal;
  raw_terminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw_terminal.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw_terminal.c_cc[VMIN] = 1;
  raw_terminal.c_cc[VTIME] = 0;

  // Into raw mode and back out with the guardable signals held, so that no
  // guard sees the wait half switched; a signal that came meanwhile is
  // handled when they are let through (after the wait, as if it had come
  // then). Settings changed while the process was stopped are not taken
  // over: the wait gives back the settings it found.
  sigset_t before;
  BlockGuardableSignals(&before);
  InstallSignalGuards();
  raw_mode_wanted = 1;
  SetTerminalWhileOurs(raw_terminal);
  sigprocmask(SIG_SETMASK, &before, nullptr);

  int code = ReadByte(-1);
  if (code == 0x1B) {
    int key = ReadEscapeSequence();
    if (key != 0x1B) {
      pending_extended_code = key;
      code = kExtendedKeyPrefix;
    }
  } else if (code == 0) {
    pending_extended_code = kNulKeyCode;
  } else if (code >= 0xC0) {
    code = ReadUtf8Character(code);
  }

  BlockGuardableSignals(&before);
  SetTerminalWhileOurs(saved_terminal);
  raw_mode_wanted = 0;
  RemoveSignalGuards();
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return code;
}

}  // namespace fpbench
