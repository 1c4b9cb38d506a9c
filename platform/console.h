// Console services: standard output and one key from the keyboard.
#pragma once

#include <cstdint>

namespace fpbench {

// Writes all `length` bytes to standard output, retrying short writes and
// interrupted calls; returns the count actually written, which is less only
// after a real error. A failed write is remembered (ConsoleWriteFailed).
uint32_t ConsoleWrite(const char* text, uint32_t length);

// True once any write to standard output has failed.
bool ConsoleWriteFailed();

// Flushes the C library's standard output and says whether all that the
// program wrote to standard output, through it or through ConsoleWrite,
// got there. When not, says so on standard error:
// "PROGRAM: WHAT could not be written to standard output: REASON".
// Every program ends through this, so that output that did not reach its
// reader never ends as a success.
bool StandardOutputWritten(const char* program, const char* what);

// Where standard input, output or error is closed, puts /dev/null in its
// place, opened the other way round: a read or write on it still fails as
// it would have (EBADF), and no file or pipe the program opens later takes
// its number and receives what was meant for the closed stream.
void OccupyClosedStandardStreams();

// Writes a zero-terminated message to standard error.
void WriteErrorMessage(const char* message);

// Discards keys pressed before the call (a terminal on standard input only).
void DiscardPendingKeys();

// Reads one key without echo, as a console keyboard reports it: an ordinary
// key gives its byte (a UTF-8 character its last byte); a key that a
// terminal sends as several bytes (arrows, function keys) gives
// kExtendedKeyPrefix now and its key code on the next call, and Ctrl-@ gives
// 0 and then 3, so the whole key is consumed. With no terminal on standard
// input, a byte that is already there is read; end of input, no byte yet,
// or an error give kNoKey at once. On a terminal the read is in raw mode,
// and the settings are given back before any signal ends the process and
// before a stop; when the process goes on, raw mode is set again.
int ReadKeyCode();

inline constexpr int kExtendedKeyPrefix = 0xE0;
inline constexpr int kNoKey = -1;

}  // namespace fpbench
