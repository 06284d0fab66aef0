#include "tags/tag_cache.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <ctime>
#include <mutex>
#include <utility>

#include "engine/library_teardown.h"

namespace audiere {
namespace {

// A few files: a caller's three reads of one file, and a playlist of a few such files.
constexpr std::size_t kEntries = 8;
constexpr std::int64_t kSettledNs = 2'000'000'000;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const Identity&) const = default;
};

struct Entry {
  std::string path;
  SoundKind kind = SoundKind::Wav;
  Identity identity;
  TagList tags;
  std::uint64_t used = 0;  // 0: empty
};

using Entries = std::array<Entry, kEntries>;

// Trivially destructible: the entries go at teardown, when no thread of the library runs.
struct TagCache {
  std::mutex mutex;
  Entries* entries = nullptr;
  bool forgotten = false;
  std::uint64_t clock = 0;
};

constinit TagCache cache;

void forgetTags() {
  Entries* gone = nullptr;
  {
    std::lock_guard lock(cache.mutex);
    std::swap(gone, cache.entries);
    cache.forgotten = true;
  }
  delete gone;
}
constinit std::atomic<std::uint64_t> reads{0};

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The file's identity, or false when it cannot be told (then nothing is cached).
bool identify(const std::string& path, Identity& identity) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  identity = {st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
  return true;
}

bool settled(const Identity& identity) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t limit = nanoseconds(now) - kSettledNs;
  return identity.modifiedNs < limit && identity.changedNs < limit;
}

TagList readCounted(const std::string& path, SoundKind kind) {
  reads.fetch_add(1, std::memory_order_relaxed);
  return readTags(path, kind);
}

}  // namespace

TagList cachedTags(const std::string& path, SoundKind kind) {
  Identity identity;
  if (libraryTornDown() || !identify(path, identity) || !settled(identity)) return readCounted(path, kind);
  {
    std::lock_guard lock(cache.mutex);
    if (!cache.entries) {
      if (cache.forgotten) return readCounted(path, kind);
      cache.entries = new Entries();
      atLibraryTeardown(forgetTags);
    }
    for (Entry& entry : *cache.entries)
      if (entry.used && entry.path == path && entry.kind == kind && entry.identity == identity) {
        entry.used = ++cache.clock;
        return entry.tags;
      }
  }
  // Read unlocked: TagLib may take long on a slow disk.
  TagList tags = readCounted(path, kind);
  std::lock_guard lock(cache.mutex);
  if (!cache.entries) return tags;
  Entry* oldest = &(*cache.entries)[0];
  for (Entry& entry : *cache.entries)
    if (entry.used < oldest->used) oldest = &entry;
  *oldest = {path, kind, identity, tags, ++cache.clock};
  return tags;
}

std::uint64_t tagFileReads() { return reads.load(std::memory_order_relaxed); }

}  // namespace audiere
