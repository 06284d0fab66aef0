// dlmhost: runs IDL-language scripts and an interactive console on top of the stand-in host.
// Exit status: 0 success, 1 after a script error, 2 usage error, 3 the script cannot be read,
// 130 a file or -e run ended by Ctrl-C (after the modules' exit handlers ran).
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/session.h"
#include "default_module_dir.h"
#include "interpreter.h"
#include "interrupt.h"
#include "module_registry.h"
#include "repl.h"
#include "write_dlm.h"

namespace {

constexpr int kScriptError = 1;
constexpr int kUsageError = 2;
constexpr int kReadError = 3;
constexpr int kInterrupted = 130;  // as a shell reports a process ended by SIGINT

// PRINT's width: the terminal's columns when the console's output is a terminal, else 80.
int terminalFd = -1;
// The size is asked for at each call, so a terminal resized between two calls is followed. A
// terminal that reports zero columns gets 80, as does output that is not a terminal, where
// terminalFd stays -1.
std::size_t outputWidth() {
  winsize size{};
  if (terminalFd >= 0 && ::ioctl(terminalFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

constexpr const char* kUsage =
    "usage: dlmhost [OPTIONS] [FILE.pro [ARGS...]]\n"
    "  (no FILE)              interactive console\n"
    "  FILE.pro [ARGS...]     run a file; COMMAND_LINE_ARGS() returns ARGS\n"
    "  -e 'STATEMENTS'        run statements\n"
    "  --dlm-path DIRS        colon-separated module folders (<IDL_DEFAULT>: the default one)\n"
    "  --keep-going           report errors and go on with the next statement\n"
    "  --write-dlm LIBRARY MODULE OUTPUT [--description TEXT] [--module-version V] [--source TEXT]\n"
    "                         write the .dlm of a module from what its IDL_Load registers\n"
    "  --help, --version\n"
    "environment: IDL_DLM_PATH, IDL_PATH, AUDIERE_DEVICE, AUDIERE_PARAMETERS, SONAREL_FIXTURE_DIR\n";

// --help: the options, then where the reference pages are and what they cover.
void printHelp() {
  const std::string pages = console::referencePagesDir();
  std::cout << kUsage << "reference pages, one per routine (OBJ_NEW('SONAREL', ...) and its methods,\n"
            << "TESTCALLBACK, SONAREL_SOUND, ...) and environment.md for the settings:\n  " << pages
            << "/\n  (index: " << pages << "/README.md; also: man dlmhost)\n";
}

// Returns the status instead of exiting, so that callers can report and leave in one return
// statement.
int usageError(const std::string& text) {
  std::cerr << "dlmhost: " << text << '\n' << kUsage;
  return kUsageError;
}

// i is the index of the word after --write-dlm. Three fixed words come first, then option and
// value pairs: with i = 1 at least four arguments are needed, the pairs start at index 4, and each
// step of two lands on an option name. An option at the very end has no partner and is a usage
// error.
int writeDlm(const std::vector<std::string>& args, std::size_t i) {
  if (args.size() < i + 3) return usageError("--write-dlm needs LIBRARY MODULE OUTPUT");
  console::DlmFile info;
  const std::string library = args[i], module = args[i + 1], output = args[i + 2];
  for (i += 3; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usageError("missing value after " + args[i]);
    if (args[i] == "--description") info.description = args[i + 1];
    else if (args[i] == "--module-version") info.version = args[i + 1];
    else if (args[i] == "--source") info.source = args[i + 1];
    else if (args[i] == "--build-date") info.buildDate = args[i + 1];
    else return usageError("unknown option " + args[i]);
  }
  return console::writeDlmFromLibrary(library, module, output, info);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<std::string> statements, file, dlmPath;
  console::Options options;
  options.out = &std::cout;
  options.lineWidth = outputWidth;
  // Taken before the prompt may put a pipe in the place of standard output.
  if (::isatty(STDOUT_FILENO)) terminalFd = ::dup(STDOUT_FILENO);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (file) {
      options.commandLineArgs.push_back(a);
    } else if (a == "--help" || a == "-h") {
      printHelp();
      return 0;
    } else if (a == "--version") {
      std::cout << "dlmhost " << SONAREL_VERSION << '\n';
      return 0;
    } else if (a == "--write-dlm") {
      return writeDlm(args, i + 1);
    } else if (a == "-e" || a == "--dlm-path") {
      if (i + 1 >= args.size()) return usageError(a + " needs a value");
      (a == "-e" ? statements : dlmPath) = args[++i];
    } else if (a == "--keep-going") {
      options.keepGoing = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError("unknown option " + a);
    } else if (statements) {
      return usageError("-e and a FILE cannot be combined");
    } else {
      file = a;
    }
  }

  std::string source;
  if (file) {
    std::error_code ec;
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream text;
    const bool readable = in && !std::filesystem::is_directory(*file, ec);
    if (readable) text << in.rdbuf();
    if (!readable || in.bad()) {
      std::cout << "% Error opening file: " << *file << ".\n";
      return kReadError;
    }
    source = text.str();
  }

  host::setMessageStream(&std::cout);
  console::ModuleRegistry modules(std::cout);
  modules.discover(console::dlmSearchPath(dlmPath ? &*dlmPath : nullptr, std::getenv("IDL_DLM_PATH"),
                                          console::defaultModuleDir()));
  modules.noteUnsearched(console::defaultModuleDir());
  options.modules = &modules;

  console::installInterruptHandler();
  int status = 0;
  {
    console::Interpreter interpreter(options);
    try {
      if (statements) status = interpreter.runSource(*statements, "") ? 0 : kScriptError;
      else if (file) status = interpreter.runSource(source, *file) ? 0 : kScriptError;
      else console::runRepl(interpreter);
    } catch (const console::ExitRequest& e) {
      status = e.status;
    } catch (const console::Interrupted&) {
      status = kInterrupted;
    }
    std::cout.flush();
  }
  // Exit handlers run, then modules unload; objects still alive are left as they are.
  host::exitHost();
  std::cout.flush();
  return status;
}
