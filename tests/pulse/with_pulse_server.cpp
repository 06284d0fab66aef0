// with-pulse-server COMMAND ARGS...: runs the command with a private PulseAudio server (see
// pulse_server.h) and exits with its status; where no server can start it says why in one
// line and exits 77, which the test runner counts as skipped.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pulse_server.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: with-pulse-server COMMAND [ARGS...]\n", stderr);
    return 2;
  }
  std::string why;
  std::unique_ptr<pulsetest::PulseServer> server = pulsetest::PulseServer::start(why);
  if (!server) {
    std::printf("skipped: %s\n", why.c_str());
    return 77;
  }
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
