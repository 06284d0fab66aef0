/*
 * Puts a locked text buffer behind std::cout and answers questions about what has arrived in it.
 * Writers come in through the stream buffer's virtual calls, while readers copy the text under the
 * same mutex and search the copy outside the lock. One buffer serves the whole process and is
 * emptied when a capture begins, so a nested capture would wipe the outer one's text.
 */
#include "cout_capture.h"

#include <iostream>
#include <mutex>
#include <sstream>

#include "audio_core_test.h"

namespace audio_core_test {
namespace {

// No put area: every character reaches overflow or xsputn, both under the lock.
class LockedStringBuffer : public std::streambuf {
 public:
  std::string contents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  int syncs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return syncs_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.clear();
    syncs_ = 0;
  }

 protected:
  int_type overflow(int_type c) override {
    // An eof argument carries no character to store; not_eof turns it into another value, because
    // returning eof would report a failed write.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    std::lock_guard<std::mutex> lock(mutex_);
    text_.push_back(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++syncs_;
    return 0;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  int syncs_ = 0;
};

LockedStringBuffer& buffer() {
  static auto* instance = new LockedStringBuffer;
  return *instance;
}

}  // namespace

CoutCapture::CoutCapture() {
  buffer().clear();
  previous_ = std::cout.rdbuf(&buffer());
}

CoutCapture::~CoutCapture() { std::cout.rdbuf(previous_); }

std::string CoutCapture::text() const { return buffer().contents(); }

int CoutCapture::count(const std::string& line) const {
  std::istringstream in(text());
  std::string each;
  int n = 0;
  while (std::getline(in, each)) {
    // getline sets eof when the text runs out before a newline, so a half-written last line is not
    // counted: "a\na" holds "a" once.
    if (!in.eof() && each == line) ++n;
  }
  return n;
}

int CoutCapture::lineCount() const {
  const std::string all = text();
  int n = 0;
  for (char c : all) n += c == '\n';
  return n;
}

int CoutCapture::flushes() const { return buffer().syncs(); }

bool CoutCapture::waitForCount(const std::string& line, int n,
                               std::chrono::milliseconds limit) const {
  // Each poll copies the text afresh, and more than n matches also pass.
  return eventually([&] { return count(line) >= n; }, limit);
}

}  // namespace audio_core_test
