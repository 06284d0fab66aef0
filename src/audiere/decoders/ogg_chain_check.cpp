#include "decoders/ogg_chain_check.h"

#include <ogg/ogg.h>
#include <sys/stat.h>
#include <unistd.h>
#define OV_EXCLUDE_STATIC_CALLBACKS  // its unused static tables break a build with warnings as errors
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <vector>

namespace audiere {
namespace {

constexpr long kChunkBytes = 64 * 1024;

// The valid pages of a file from an offset on, with the offset of each.
class PageWalk {
 public:
  PageWalk(int fd, off_t from) : fd_(fd), readAt_(from), pageAt_(from) { ogg_sync_init(&sync_); }
  ~PageWalk() { ogg_sync_clear(&sync_); }
  PageWalk(const PageWalk&) = delete;
  PageWalk& operator=(const PageWalk&) = delete;

  bool next(ogg_page& page, off_t& at) {
    while (true) {
      const long n = ogg_sync_pageseek(&sync_, &page);
      if (n > 0) {
        at = pageAt_;
        pageAt_ += n;
        return true;
      }
      if (n < 0) {
        pageAt_ -= n;  // bytes skipped: not a page, or one whose checksum fails
        continue;
      }
      char* buffer = ogg_sync_buffer(&sync_, kChunkBytes);
      const ssize_t got = pread(fd_, buffer, kChunkBytes, readAt_);
      if (got <= 0) return false;
      ogg_sync_wrote(&sync_, got);
      readAt_ += got;
    }
  }

 private:
  int fd_;
  off_t readAt_;
  off_t pageAt_;
  ogg_sync_state sync_;
};

using Serials = std::vector<int>;

bool contains(const Serials& serials, int serial) {
  return std::find(serials.begin(), serials.end(), serial) != serials.end();
}

// The streams the first link begins: the serial numbers of the pages that open streams at the start.
Serials firstLinkSerials(int fd) {
  Serials serials;
  PageWalk walk(fd, 0);
  ogg_page page;
  off_t at = 0;
  while (walk.next(page, at) && ogg_page_bos(&page)) serials.push_back(ogg_page_serialno(&page));
  return serials;
}

// The serial number of the file's last valid page within its last 64 KiB, if there is one.
bool lastSerial(int fd, int& serial) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  PageWalk walk(fd, std::max<off_t>(0, info.st_size - kChunkBytes));
  ogg_page page;
  off_t at = 0;
  bool found = false;
  while (walk.next(page, at)) {
    serial = ogg_page_serialno(&page);
    found = true;
  }
  return found;
}

// Where later links start: a page opening a stream after the file's first data pages, or a page
// of a stream that no page of its link opened.
std::vector<off_t> laterLinkStarts(int fd) {
  std::vector<off_t> starts;
  Serials link;
  bool inHeaders = true;
  PageWalk walk(fd, 0);
  ogg_page page;
  off_t at = 0;
  while (walk.next(page, at)) {
    const int serial = ogg_page_serialno(&page);
    if (ogg_page_bos(&page)) {
      if (!inHeaders) {
        starts.push_back(at);
        link.clear();
        inHeaders = true;
      }
      link.push_back(serial);
    } else {
      inHeaders = false;
      if (!contains(link, serial)) {
        starts.push_back(at);
        link = {serial};
      }
    }
  }
  return starts;
}

struct LinkSource {
  int fd;
  off_t at;
};

std::size_t readLink(void* out, std::size_t size, std::size_t count, void* source) {
  auto* link = static_cast<LinkSource*>(source);
  if (size == 0) return 0;
  const ssize_t got = pread(link->fd, out, size * count, link->at);
  if (got <= 0) return 0;
  link->at += got;
  return static_cast<std::size_t>(got) / size;
}

// libvorbisfile's open without seeking reads the headers of the link at offset only, and loses
// nothing when it fails.
bool linkReadable(int fd, off_t offset) {
  LinkSource source{fd, offset};
  OggVorbis_File file;
  const ov_callbacks callbacks{readLink, nullptr, nullptr, nullptr};
  if (ov_test_callbacks(&source, &file, nullptr, 0, callbacks) != 0) return false;
  ov_clear(&file);
  return true;
}

}  // namespace

bool laterLinksReadable(int fd) {
  int last = 0;
  if (lastSerial(fd, last) && contains(firstLinkSerials(fd), last)) return true;
  for (const off_t start : laterLinkStarts(fd))
    if (!linkReadable(fd, start)) return false;
  return true;
}

}  // namespace audiere
