/*
 * Answers file queries and changes files through POSIX calls and std::filesystem, taking names as
 * strings or string arrays. Helpers at the top check the argument type, replace a leading tilde
 * and raise errors that carry the system's reason; the routines then loop over the names. Work on
 * several names goes in order and stops at the first error thrown, so changes made before it stay.
 * Relative names depend on the process's current folder, which the directory change routine alters
 * for later calls.
 */
#include "file_routines.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "builtin_arguments.h"
#include "interpreter.h"

namespace console {
namespace fs = std::filesystem;
namespace {

Value names(const BuiltinCall& c, std::size_t i) {
  // The index i is a place in the whole argument list, as c.positional() gives it, not a rank
  // among the positional ones. Other types are refused, not converted to text.
  const Value& v = c.defined(i);
  if (v.type != Type::String)
    throw Error(c.routine + ": String expression required in this context: " + argumentName(c, i) + ".");
  return v;
}

// Every file name of the positional arguments (each a string or string array).
std::vector<std::string> allNames(const BuiltinCall& c, std::size_t from = 0) {
  std::vector<std::string> out;
  const std::vector<std::size_t> pos = c.positional();
  for (std::size_t k = from; k < pos.size(); ++k)
    for (const std::string& s : names(c, pos[k]).strings) out.push_back(s);
  return out;
}

// Replaces a leading ~ by $HOME: with HOME=/home/u, ~/a.dat becomes /home/u/a.dat. The system
// calls used here don't know the tilde, so a name has to pass through here before it reaches them.
std::string expandTilde(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  const char* home = std::getenv("HOME");
  return (home ? home : "") + path.substr(1);
}

// Keeps at least one character, so / stays / while a/b// becomes a/b; an empty string stays empty.
std::string trimTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// A pattern whose letters match either case, for glob(3), which has no such flag.
std::string foldCasePattern(const std::string& p) {
  std::string out;
  int bracket = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(p[i]);
    if (ch == '\\' && i + 1 < p.size()) {
      out += p.substr(i, 2);
      ++i;
    } else if (ch == '[') {
      ++bracket;
      out += p[i];
    } else if (ch == ']' && bracket) {
      --bracket;
      out += p[i];
    } else if (std::isalpha(ch)) {
      const std::string pair{static_cast<char>(std::tolower(ch)), static_cast<char>(std::toupper(ch))};
      // Outside brackets a letter becomes a set of its own, so a1.t turns into [aA]1.[tT]; inside,
      // the pair joins the set already open, so [ab] becomes [aAbB].
      out += bracket ? pair : "[" + pair + "]";
    } else {
      out += p[i];
    }
  }
  return out;
}

// A folder name as a glob(3) pattern that matches just that folder.
std::string globLiteral(const std::string& path) {
  std::string out;
  for (char ch : path) {
    // strchr also finds the null that ends its string, hence the test for a null character first.
    // A folder named a[1] becomes a\[1\], which glob reads as plain brackets.
    if (ch != '\0' && std::strchr("*?[]{}\\", ch)) out += '\\';
    out += ch;
  }
  return out;
}

// The error number is a parameter because callers get it from errno, from an error_code or as a
// fixed code such as ENOENT. They pass the name as given, with its tilde.
[[noreturn]] void failed(const BuiltinCall& c, const std::string& what, const std::string& name, int err) {
  throw Error(c.routine + ": " + what + ": " + name + ", " + std::strerror(err));
}

}  // namespace

// FILE_TEST(names, /DIRECTORY, /REGULAR, /READ, /WRITE, /EXECUTABLE, /SYMLINK, /ZERO_LENGTH):
// 1 where the file exists and has every property asked for.
std::optional<Value> fileTest(Interpreter&, BuiltinCall& c) {
  const Value files = names(c, c.positional()[0]);
  Value r = likeShape(Type::Long, files);
  for (const std::string& raw : files.strings) {
    const std::string f = expandTilde(raw);
    struct stat st {};
    struct stat lst {};
    bool ok = !f.empty() && ::stat(f.c_str(), &st) == 0;
    // This replaces the stat result instead of adding to it: stat follows links and fails on a
    // dangling one, which must still count as a link. st stays zeroed then, so asking for
    // DIRECTORY or REGULAR as well gives 0.
    if (keywordFlag(c, "SYMLINK")) ok = ::lstat(f.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    if (keywordFlag(c, "DIRECTORY")) ok = ok && S_ISDIR(st.st_mode);
    if (keywordFlag(c, "REGULAR")) ok = ok && S_ISREG(st.st_mode);
    if (keywordFlag(c, "READ")) ok = ok && ::access(f.c_str(), R_OK) == 0;
    if (keywordFlag(c, "WRITE")) ok = ok && ::access(f.c_str(), W_OK) == 0;
    if (keywordFlag(c, "EXECUTABLE")) ok = ok && ::access(f.c_str(), X_OK) == 0;
    if (keywordFlag(c, "ZERO_LENGTH")) ok = ok && S_ISREG(st.st_mode) && st.st_size == 0;
    r.ints.push_back(ok);
  }
  return r;
}

// FILE_SEARCH(pattern, /FOLD_CASE, /MARK_DIRECTORY, /TEST_DIRECTORY, /TEST_REGULAR, COUNT=):
// the files the shell pattern names, in ascending byte order; FILE_SEARCH(dir, pattern)
// matches the pattern's file name part in dir and every folder below it. None: '' (COUNT 0).
std::optional<Value> fileSearch(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const bool fold = keywordFlag(c, "FOLD_CASE");
  std::vector<std::string> found;
  // glob(3) with GLOB_BRACE gives IDL's wildcards: * ? [...] and {a,b} alternatives.
  auto globInto = [&found](const std::string& pattern) {
    glob_t g{};
    // A failed glob, no match included, adds nothing and raises no error. Sorting waits until the
    // results of all calls are together.
    if (::glob(pattern.c_str(), GLOB_NOSORT | GLOB_BRACE, nullptr, &g) == 0)
      for (std::size_t i = 0; i < g.gl_pathc; ++i) found.emplace_back(g.gl_pathv[i]);
    ::globfree(&g);
  };
  if (pos.size() >= 2) {
    const std::string raw = scalarText(c, pos[1]);
    const std::string pattern = fold ? foldCasePattern(raw) : raw;
    for (const std::string& rawDir : names(c, pos[0]).strings) {
      const std::string dir = trimTrailingSlashes(expandTilde(rawDir.empty() ? "." : rawDir));
      std::error_code ec;
      // A name that isn't a folder is skipped without an error. This also keeps an empty dir away
      // from dir.back() below.
      if (!fs::is_directory(dir, ec)) continue;
      // The walk below yields only what lies under dir, so dir itself is searched here. Its name
      // is escaped, while the pattern keeps its wildcards.
      globInto(globLiteral(dir) + (dir.back() == '/' ? "" : "/") + pattern);
      // Links to folders are not followed, which keeps the walk from going in circles. Folders
      // without read permission are skipped; another error in a step ends the walk but keeps the
      // matches found so far.
      for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
           it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) globInto(globLiteral(it->path().string()) + "/" + pattern);
    }
  } else {
    const std::vector<std::string> patterns = pos.empty() ? std::vector<std::string>{"*"} : allNames(c);
    for (const std::string& raw : patterns) globInto(fold ? foldCasePattern(expandTilde(raw)) : expandTilde(raw));
  }
  std::sort(found.begin(), found.end());
  // Patterns can overlap, as *.c and a* do, and find a file twice. unique drops only neighbours,
  // so the sort has to come first.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<std::string> kept;
  for (std::string& f : found) {
    std::error_code ec;
    const bool dir = fs::is_directory(f, ec);
    if (keywordFlag(c, "TEST_DIRECTORY") && !dir) continue;
    if (keywordFlag(c, "TEST_REGULAR") && !fs::is_regular_file(f, ec)) continue;
    if (keywordFlag(c, "MARK_DIRECTORY") && dir && f.back() != '/') f += '/';
    kept.push_back(f);
  }
  setOutputKeyword(c, "COUNT", Value::integer(Type::Long, static_cast<std::int64_t>(kept.size())));
  // No match gives a scalar, whereas a single match still gives an array of one. COUNT is set
  // before this return so that it reads 0.
  if (kept.empty()) return Value::string("");
  Value r = Value::zeros(Type::String, 0, true);
  r.strings = kept;
  return r;
}

// FILE_BASENAME(path [, suffix], /FOLD_CASE): the last part of the path, without `suffix`.
std::optional<Value> fileBasename(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  Value paths = names(c, pos[0]);
  const std::string suffix = pos.size() > 1 ? scalarText(c, pos[1]) : "";
  const bool fold = keywordFlag(c, "FOLD_CASE");
  for (std::string& p : paths.strings) {
    p = trimTrailingSlashes(p);
    if (p != "/") p = p.substr(p.find_last_of('/') == std::string::npos ? 0 : p.find_last_of('/') + 1);
    // A suffix as long as the whole name is not removed: with suffix .pro, a.pro becomes a but
    // .pro stays .pro.
    if (!suffix.empty() && p.size() > suffix.size()) {
      std::string tail = p.substr(p.size() - suffix.size()), want = suffix;
      if (fold) {
        for (char& ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (char& ch : want) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      if (tail == want) p.erase(p.size() - suffix.size());
    }
  }
  return paths;
}

// FILE_DIRNAME(path, /MARK_DIRECTORY): the folder part of the path ('.' when there is none).
std::optional<Value> fileDirname(Interpreter&, BuiltinCall& c) {
  Value paths = names(c, c.positional()[0]);
  const bool mark = keywordFlag(c, "MARK_DIRECTORY");
  for (std::string& p : paths.strings) {
    p = trimTrailingSlashes(p);
    const std::size_t slash = p.find_last_of('/');
    // A slash in first place is kept, so /usr gives /, and a//b is cut to a/ and then trimmed to
    // a. The result is never empty, which back() below relies on.
    if (slash == std::string::npos) p = ".";
    else p = trimTrailingSlashes(p.substr(0, slash == 0 ? 1 : slash));
    if (mark && p.back() != '/') p += '/';
  }
  return paths;
}

// FILEPATH(name, ROOT_DIR=, SUBDIRECTORY=, /TMP): root/sub.../name. Without ROOT_DIR the root
// is the current folder (there is no IDL installation folder).
std::optional<Value> filePath(Interpreter&, BuiltinCall& c) {
  const std::string name = scalarText(c, c.positional()[0]);
  std::string root = ".";
  if (keywordFlag(c, "TMP")) {
    const char* t = std::getenv("IDL_TMPDIR");
    root = t && *t ? t : "/tmp";
  } else if (const PassedArgument* k = c.keyword("ROOT_DIR"); k && k->slot->defined()) {
    root = convert(*k->slot, Type::String).strings.at(0);
  }
  std::string path = trimTrailingSlashes(root);
  // Empty entries add nothing and trailing slashes are trimmed: root /data/ with ['a','','b/'] and
  // name x.dat gives /data/a/b/x.dat. With TMP set, subfolders are left out.
  if (const PassedArgument* k = c.keyword("SUBDIRECTORY"); k && k->slot->defined() && !keywordFlag(c, "TMP"))
    for (const std::string& s : convert(*k->slot, Type::String).strings)
      if (!s.empty()) path += (path.back() == '/' ? "" : "/") + trimTrailingSlashes(s);
  return Value::string(path + (path.back() == '/' ? "" : "/") + name);
}

// FILE_LINES(names): the number of lines of each file (a last line without its line end counts).
std::optional<Value> fileLines(Interpreter&, BuiltinCall& c) {
  const Value files = names(c, c.positional()[0]);
  Value r = likeShape(Type::Long64, files);
  for (const std::string& f : files.strings) {
    std::ifstream in(expandTilde(f), std::ios::binary);
    // Opening a folder for reading can succeed, so folders are tested for separately and reported
    // as EISDIR, since errno holds no reason then.
    if (!in || fs::is_directory(expandTilde(f))) failed(c, "Unable to open file", f, in ? EISDIR : errno);
    std::int64_t lines = 0;
    // Starting from a line end makes an empty file count 0 lines. A file with a, a line end and b
    // has one line end plus an unfinished line, so 2.
    char last = '\n';
    for (char ch; in.get(ch); last = ch)
      if (ch == '\n') ++lines;
    r.ints.push_back(lines + (last != '\n'));
  }
  return r;
}

// FILE_MKDIR, dirs...: makes each folder and the folders above it; existing ones are fine.
std::optional<Value> fileMkdir(Interpreter&, BuiltinCall& c) {
  for (const std::string& d : allNames(c)) {
    std::error_code ec;
    fs::create_directories(expandTilde(d), ec);
    if (ec || !fs::is_directory(expandTilde(d))) failed(c, "Unable to create directory", d, ec ? ec.value() : EEXIST);
  }
  return std::nullopt;
}

// FILE_DELETE, files..., /QUIET, /RECURSIVE, /ALLOW_NONEXISTENT: removes files and empty
// folders (and full ones with /RECURSIVE).
std::optional<Value> fileDelete(Interpreter&, BuiltinCall& c) {
  const bool quiet = keywordFlag(c, "QUIET"), recursive = keywordFlag(c, "RECURSIVE");
  for (const std::string& raw : allNames(c)) {
    const std::string f = expandTilde(raw);
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as present and can be
    // deleted.
    if (!fs::exists(fs::symlink_status(f, ec))) {
      if (quiet || keywordFlag(c, "ALLOW_NONEXISTENT")) continue;
      failed(c, "Unable to delete file", raw, ENOENT);
    }
    // remove_all goes down the whole tree but removes links without touching their targets; remove
    // sets ec for a folder that isn't empty.
    if (recursive) fs::remove_all(f, ec);
    else fs::remove(f, ec);
    if (ec && !quiet) failed(c, "Unable to delete file", raw, ec.value());
  }
  return std::nullopt;
}

namespace {

// FILE_MOVE and FILE_COPY: source files to a file name each, or into a folder.
template <bool Move>
void transfer(const BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const Value sources = names(c, pos[0]), targets = names(c, pos[1]);
  if (targets.size() != 1 && targets.size() != sources.size())
    throw Error(c.routine + ": Arguments must have the same number of elements.");
  const bool overwrite = keywordFlag(c, "OVERWRITE");
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const fs::path from = expandTilde(sources.strings[i]);
    fs::path to = expandTilde(targets.strings[targets.size() == 1 ? 0 : i]);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(from, ec))) failed(c, "Unable to open file", sources.strings[i], ENOENT);
    // Moving a/x.dat into an existing folder b makes the target b/x.dat. This must come before the
    // next test, which would otherwise stop on the folder itself.
    if (fs::is_directory(to, ec)) to /= from.filename();
    if (fs::exists(fs::symlink_status(to, ec)) && !overwrite)
      throw Error(c.routine + ": Destination file exists and OVERWRITE not set: " + to.string() + ".");
    if (Move) {
      fs::rename(from, to, ec);
    } else if (fs::is_directory(from, ec)) {
      if (!keywordFlag(c, "RECURSIVE")) throw Error(c.routine + ": Source is a directory and RECURSIVE not set: " + sources.strings[i] + ".");
      fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    } else {
      // The overwrite option needs no condition here, because an existing target without OVERWRITE
      // has already been refused above.
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) failed(c, Move ? "Unable to move file" : "Unable to copy file", sources.strings[i], ec.value());
  }
}

// Makes one scalar FILE_INFO structure. stat describes what a link points to and lstat the link
// itself, so a link to a missing file gives EXISTS 0 but SYMLINK and DANGLING_SYMLINK 1. A missing
// file is no error.
Value infoOf(const std::string& raw) {
  const std::string f = expandTilde(raw);
  struct stat st {};
  struct stat lst {};
  const bool exists = ::stat(f.c_str(), &st) == 0;
  const bool link = ::lstat(f.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  // MODE, the times and the SETGID, SETUID and STICKY_BIT fields below read st without testing
  // exists, so it has to be all zeros for a missing file.
  if (!exists) st = {};
  const auto byte = [](bool b) { return Value::integer(Type::Byte, b); };
  const auto mode = st.st_mode;
  // Built once and shared by the structures made here. The tags, the zero values and the value
  // list below match by position: a string, 15 bytes, one LONG and four LONG64, 21 in all. A new
  // field must take the same place in all three.
  static const auto def = [] {
    auto d = std::make_shared<StructDef>();
    d->name = "FILE_INFO";
    d->tags = {"NAME", "EXISTS", "READ", "WRITE", "EXECUTE", "REGULAR", "DIRECTORY", "BLOCK_SPECIAL",
               "CHARACTER_SPECIAL", "NAMED_PIPE", "SETGID", "SETUID", "SOCKET", "STICKY_BIT", "SYMLINK",
               "DANGLING_SYMLINK", "MODE", "ATIME", "CTIME", "MTIME", "SIZE"};
    d->zero.push_back(Value::string(""));
    for (int i = 0; i < 15; ++i) d->zero.push_back(Value::integer(Type::Byte, 0));
    d->zero.push_back(Value::integer(Type::Long, 0));
    for (int i = 0; i < 4; ++i) d->zero.push_back(Value::integer(Type::Long64, 0));
    return std::shared_ptr<const StructDef>(d);
  }();
  // byte takes a bool, so mode & S_ISGID is stored as 1 and not as the bit's value. The mask 07777
  // drops the file type bits from MODE.
  return Value::structure(def, {Value::string(raw), byte(exists), byte(exists && ::access(f.c_str(), R_OK) == 0),
                                byte(exists && ::access(f.c_str(), W_OK) == 0), byte(exists && ::access(f.c_str(), X_OK) == 0),
                                byte(exists && S_ISREG(mode)), byte(exists && S_ISDIR(mode)), byte(exists && S_ISBLK(mode)),
                                byte(exists && S_ISCHR(mode)), byte(exists && S_ISFIFO(mode)), byte(mode & S_ISGID),
                                byte(mode & S_ISUID), byte(exists && S_ISSOCK(mode)), byte(mode & S_ISVTX), byte(link),
                                byte(link && !exists), Value::integer(Type::Long, mode & 07777),
                                Value::integer(Type::Long64, st.st_atime), Value::integer(Type::Long64, st.st_ctime),
                                Value::integer(Type::Long64, st.st_mtime), Value::integer(Type::Long64, exists ? st.st_size : 0)});
}

}  // namespace

std::optional<Value> fileMove(Interpreter&, BuiltinCall& c) {
  transfer<true>(c);
  return std::nullopt;
}

std::optional<Value> fileCopy(Interpreter&, BuiltinCall& c) {
  transfer<false>(c);
  return std::nullopt;
}

// FILE_INFO(names): a FILE_INFO structure per file (EXISTS, REGULAR, DIRECTORY, SIZE, MTIME ...).
std::optional<Value> fileInfo(Interpreter&, BuiltinCall& c) {
  const Value files = names(c, c.positional()[0]);
  if (!files.array) return infoOf(files.strings[0]);
  // The first structure grows into the array: the fields of the others are appended in one flat
  // run, 21 per file, so three names give 63.
  Value r = infoOf(files.strings[0]);
  r.array = true;
  for (std::size_t i = 1; i < files.size(); ++i) {
    const Value one = infoOf(files.strings[i]);
    r.fields.insert(r.fields.end(), one.fields.begin(), one.fields.end());
  }
  r.dims = files.dims;
  return r;
}

}  // namespace console

namespace console {

// CD [, dir], CURRENT=var: var gets the current folder (before the change), then dir becomes it.
std::optional<Value> changeDirectory(Interpreter& in, BuiltinCall& c) {
  // CURRENT comes first, so it works without a dir and is set even when the change below is
  // refused or fails.
  if (c.keyword("CURRENT")) {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    setOutputKeyword(c, "CURRENT", Value::string(ec ? "" : here.string()));
  }
  const std::vector<std::size_t> pos = c.positional();
  if (pos.empty()) return std::nullopt;
  if (in.options().fuzzing) throw Error("CD: The current folder stays while fuzzing.");  // later inputs rely on it
  const std::string dir = expandTilde(scalarText(c, pos[0]));
  // The change holds for the whole process, so relative names in later file calls are read from
  // the new folder.
  if (::chdir(dir.c_str()) != 0)
    throw Error("CD: Unable to change current directory to: " + dir + ".\n  " + std::strerror(errno));
  return std::nullopt;
}

// FILE_WHICH([path,] file, /INCLUDE_CURRENT_DIR): the first folder of the path (IDL_PATH's by
// default, folders separated by ':', a leading '+' ignored) that holds the file; '' when none.
std::optional<Value> fileWhich(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const std::string file = scalarText(c, pos.back());
  std::string path = pos.size() > 1 ? scalarText(c, pos[0]) : (std::getenv("IDL_PATH") ? std::getenv("IDL_PATH") : "");
  if (keywordFlag(c, "INCLUDE_CURRENT_DIR")) path = ".:" + path;
  std::size_t start = 0;
  while (start <= path.size()) {
    // After the last colon find gives npos, which min cuts to the end. For a:b the pieces start at
    // 0 and 2, then start is 4 and the loop ends. start moves on before the continue below, or an
    // empty piece would repeat forever.
    const std::size_t end = std::min(path.find(':', start), path.size());
    std::string folder = path.substr(start, end - start);
    start = end + 1;
    if (!folder.empty() && folder[0] == '+') folder.erase(0, 1);
    if (folder.empty()) continue;
    std::error_code ec;
    const fs::path candidate = fs::path(expandTilde(folder)) / file;
    // A folder with the file's name is passed over. The result is absolute and tidied as text:
    // ./x.pro found from /home/u gives /home/u/x.pro.
    if (fs::is_regular_file(candidate, ec)) return Value::string(fs::absolute(candidate, ec).lexically_normal().string());
  }
  return Value::string("");
}

}  // namespace console
