#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace {

bool write_failed = false;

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
      write_failed = true;
      break;
    }
  }
  return written;
}

bool ConsoleWriteFailed() { return write_failed; }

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
// way out of the read puts it back: the normal return, and the signals that
// end a waiting console program. In raw mode Ctrl-C, Ctrl-\ and Ctrl-Z are
// keys like any other, so a key press always ends the wait normally.
namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kTerminationSignalCount = std::size(kTerminationSignals);

termios saved_terminal;
volatile sig_atomic_t terminal_is_raw = 0;
struct sigaction saved_actions[kTerminationSignalCount];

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

void RestoreTerminal() {
  if (terminal_is_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    terminal_is_raw = 0;
  }
}

void RestoreTerminalAndDie(int signal_number) {
  // Only async-signal-safe calls: tcsetattr, sigaction, raise.
  RestoreTerminal();
  struct sigaction default_action;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
}

// A signal that the process inherited as ignored stays ignored: it could not
// have ended the wait, so it needs no guard.
void InstallSignalGuards() {
  struct sigaction guard;
  std::memset(&guard, 0, sizeof guard);
  guard.sa_handler = RestoreTerminalAndDie;
  sigemptyset(&guard.sa_mask);
  for (int s : kTerminationSignals) sigaddset(&guard.sa_mask, s);
  for (size_t i = 0; i < kTerminationSignalCount; ++i) {
    sigaction(kTerminationSignals[i], &guard, &saved_actions[i]);
    if (saved_actions[i].sa_handler == SIG_IGN) sigaction(kTerminationSignals[i], &saved_actions[i], nullptr);
  }
}

void RemoveSignalGuards() {
  for (size_t i = 0; i < kTerminationSignalCount; ++i)
    sigaction(kTerminationSignals[i], &saved_actions[i], nullptr);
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
  termios raw;
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return ReadByte(0);
  raw = saved_terminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  InstallSignalGuards();
  terminal_is_raw = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);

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

  RestoreTerminal();
  RemoveSignalGuards();
  return code;
}
