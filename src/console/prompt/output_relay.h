// While the prompt is on a terminal, the process's standard output goes through a pipe that
// this relay copies to the terminal. At the prompt, a line that arrives (a module's stop line
// from its event thread) is held and handed to the prompt, which prints it above the input
// line and redraws the prompt and the text typed so far. Bytes pass unchanged.
#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace console {

class OutputRelay {
 public:
  // Takes over standard output when both it and standard input are terminals; else does nothing.
  OutputRelay();
  ~OutputRelay();  // gives standard output back and relays what is left
  OutputRelay(const OutputRelay&) = delete;
  OutputRelay& operator=(const OutputRelay&) = delete;

  bool active() const { return terminal_ >= 0; }
  int terminal() const { return terminal_; }  // where the prompt draws (-1 when inactive)
  // Readable whenever lines wait for the prompt (for select()).
  int wakeDescriptor() const { return wake_[0]; }

  // From here on, arriving lines wait for takeLines() instead of going out at once.
  void enterPrompt();
  // Lines go straight to the terminal again; what waited is written first.
  void leavePrompt();
  // The whole lines that arrived at the prompt (empties the wake descriptor).
  std::string takeLines();

 private:
  void run();
  void writeAll(const char* data, std::size_t size) const;

  int terminal_ = -1;
  int pipe_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  bool atPrompt_ = false;
  std::string held_;
  std::thread thread_;
};

}  // namespace console
