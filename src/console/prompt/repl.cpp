#include "repl.h"

#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <editline/readline.h>

#include "executive_commands.h"
#include "interpreter.h"
#include "interrupt.h"
#include "output_relay.h"
#include "parser.h"

namespace console {

namespace {

constexpr const char* kPrompt = "dlmhost> ";
constexpr const char* kMorePrompt = "      - ";

// What the prompt got: a line, the end of input, or an interrupt (Ctrl-C) while typing.
struct Input {
  enum Kind { Line, End, Interrupt } kind;
  std::string text;
};

// Lines from a pipe or file, read with read() so that an interrupt does not end the input.
class StreamLines {
 public:
  Input next() {
    while (true) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        Input in{Input::Line, buffer_.substr(0, end)};
        buffer_.erase(0, end + 1);
        return in;
      }
      if (eof_) {
        if (buffer_.empty()) return {Input::End, {}};
        return {Input::Line, std::exchange(buffer_, {})};
      }
      // Wait for input or the interrupt: the signal may go to another thread, and then read()
      // would not return for it.
      pollfd wait[2] = {{STDIN_FILENO, POLLIN, 0}, {interruptWakeDescriptor(), POLLIN, 0}};
      if (::poll(wait, wait[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
        eof_ = true;
        continue;
      }
      if (interruptPending()) {
        clearInterrupt();
        return {Input::Interrupt, {}};
      }
      if (!(wait[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        clearInterrupt();  // a wake-up whose interrupt was already taken
        continue;
      }
      char chunk[4096];
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) {
        if (interruptPending()) {
          clearInterrupt();
          return {Input::Interrupt, {}};
        }
        continue;
      }
      if (n <= 0) eof_ = true;
      else buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  std::string buffer_;
  bool eof_ = false;
};

// The terminal prompt: libedit's callback interface under select(), so that lines relayed from
// standard output are printed above the input line and the prompt is redrawn after them.
class TerminalLines {
 public:
  explicit TerminalLines(OutputRelay& relay) : relay_(relay) {
    rl_catch_signals = 0;  // SIGINT stays the console's: it interrupts, it does not kill
    if (relay_.active()) {
      // A duplicate, because fclose() in the destructor closes its descriptor and the relay still
      // needs its own.
      const int fd = ::dup(relay_.terminal());
      if (fd >= 0) terminalStream_ = ::fdopen(fd, "w");
      // libedit draws on the terminal directly; through standard output the prompt would land in
      // the relay's pipe.
      if (terminalStream_) rl_outstream = terminalStream_;
    }
    if (const char* home = std::getenv("HOME")) historyFile_ = std::string(home) + "/.dlmhost_history";
    using_history();
    if (!historyFile_.empty()) read_history(historyFile_.c_str());
  }
  ~TerminalLines() {
    if (!historyFile_.empty()) write_history(historyFile_.c_str());
    if (terminalStream_) {
      // Restored before the stream is closed, so that libedit is not left with a dangling pointer.
      rl_outstream = stdout;
      std::fclose(terminalStream_);
    }
  }
  TerminalLines(const TerminalLines&) = delete;
  TerminalLines& operator=(const TerminalLines&) = delete;

  Input next(const char* prompt) {
    clearInterrupt();
    received_.reset();
    ended_ = false;
    current_ = this;
    relay_.enterPrompt();
    rl_callback_handler_install(prompt, onLine);
    Input result{Input::End, {}};
    while (true) {
      fd_set read;
      FD_ZERO(&read);
      FD_SET(STDIN_FILENO, &read);
      const int wake = relay_.active() ? relay_.wakeDescriptor() : -1;
      if (wake >= 0) FD_SET(wake, &read);
      // The interrupt's own descriptor: the signal may go to another thread (the relay's), and
      // then select() would not return for it.
      const int interrupt = interruptWakeDescriptor();
      if (interrupt >= 0) FD_SET(interrupt, &read);
      const int ready = ::select(std::max({STDIN_FILENO, wake, interrupt}) + 1, &read, nullptr, nullptr, nullptr);
      if (interruptPending()) {
        clearInterrupt();
        result = {Input::Interrupt, {}};
        break;
      }
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (interrupt >= 0 && FD_ISSET(interrupt, &read)) clearInterrupt();  // a wake-up already taken
      if (wake >= 0 && FD_ISSET(wake, &read)) showRelayed();
      if (FD_ISSET(STDIN_FILENO, &read)) {
        rl_callback_read_char();
        if (received_) {
          result = {Input::Line, *received_};
          break;
        }
        if (ended_) break;
      }
    }
    rl_callback_handler_remove();
    if (result.kind != Input::Line) writeTerminal("\n");  // Ctrl-D and Ctrl-C end the input line
    relay_.leavePrompt();
    current_ = nullptr;
    return result;
  }
  void remember(const std::string& entry) {
    if (!entry.empty()) add_history(entry.c_str());
  }

 private:
  static void onLine(char* line) {
    // libedit's callback carries no user pointer, so next() leaves the active object in current_.
    if (!current_) return;
    if (line) {
      current_->received_ = std::string(line);
      // libedit allocates the line and leaves freeing it to the callback.
      std::free(line);
    } else {
      current_->ended_ = true;
    }
    // No new prompt until the statement has run.
    rl_callback_handler_remove();
  }
  // Clears the input line, prints what arrived, and draws the prompt and the typed text again.
  void showRelayed() {
    const std::string lines = relay_.takeLines();
    if (lines.empty()) return;
    writeTerminal("\r\033[K");
    writeTerminal(lines);
    rl_forced_update_display();
  }
  void writeTerminal(const std::string& text) {
    const int fd = relay_.active() ? relay_.terminal() : STDOUT_FILENO;
    // write() bypasses the stream's buffer; flushing first keeps the two in order.
    std::fflush(rl_outstream);
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  static inline TerminalLines* current_ = nullptr;
  OutputRelay& relay_;
  FILE* terminalStream_ = nullptr;
  std::string historyFile_;
  std::optional<std::string> received_;
  bool ended_ = false;
};

// At a terminal that echoes Ctrl-C as "^C" after the output, the message starts a line of its
// own, so that the next prompt does too.
std::string interruptMessage(bool terminal) {
  termios t{};
  const bool echoed = terminal && ::tcgetattr(STDIN_FILENO, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ECHOCTL);
  return std::string(echoed ? "\n" : "") + "% Interrupt encountered.\n";
}

}  // namespace

void runRepl(Interpreter& interpreter) {
  const bool terminal = ::isatty(STDIN_FILENO) != 0;
  OutputRelay relay;
  std::optional<TerminalLines> prompt;
  if (terminal) prompt.emplace(relay);
  StreamLines stream;
  ExecutiveCommands commands(interpreter);
  std::string pending;
  auto run = [&](const std::string& entry) {
    try {
      interpreter.runSource(entry, "");
    } catch (const Interrupted&) {
      interpreter.print(interruptMessage(terminal));
    }
  };
  while (true) {
    const Input in = prompt ? prompt->next(pending.empty() ? kPrompt : kMorePrompt) : stream.next();
    if (in.kind == Input::End) break;
    if (in.kind == Input::Interrupt) {
      pending.clear();
      continue;
    }
    if (pending.empty()) {
      try {
        if (commands.handle(in.text)) {
          if (prompt) prompt->remember(in.text);
          continue;
        }
      } catch (const Interrupted&) {
        interpreter.print(interruptMessage(terminal));
        continue;
      }
    }
    pending += in.text + "\n";
    if (isUnfinished(pending)) continue;
    std::string entry = pending.substr(0, pending.size() - 1);
    if (prompt) prompt->remember(entry);
    pending.clear();
    run(entry);
  }
  if (!pending.empty()) run(pending);
}

}  // namespace console
