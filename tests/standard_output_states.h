// The states a program's standard output may be in where writing to it
// fails, each as a setup for subprocess::Run's child. A program that meets
// any of them must end with status 1 and say so on standard error, never
// end as a success.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace subprocess {

struct FailingOutput {
  const char* name;
  void (*setup)();
};

inline void PutOnStandardOutput(int fd) {
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

inline constexpr FailingOutput kFailingOutputs[] = {
    {"a full device (>/dev/full)", [] { PutOnStandardOutput(open("/dev/full", O_WRONLY)); }},
    {"closed (>&-)", [] { close(STDOUT_FILENO); }},
    {"open for reading only (1</dev/null)", [] { PutOnStandardOutput(open("/dev/null", O_RDONLY)); }},
    {"a pipe whose reader has gone, SIGPIPE ignored",
     [] {
       int fds[2];
       if (pipe(fds) != 0) _exit(126);
       close(fds[0]);
       PutOnStandardOutput(fds[1]);
       signal(SIGPIPE, SIG_IGN);
     }},
};

}  // namespace subprocess
