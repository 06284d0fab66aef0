#include "decoders/format_detector.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libopenmpt/libopenmpt.hpp>
#include <ogg/ogg.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoders/libav_formats.h"
#include "decoders/mp3_frame_header.h"
#include "decoders/regular_file.h"
#include "decoders/sndfile_decoder.h"

namespace audiere {
namespace {

// Enough for the module probes, a long ID3v2 tag's neighbourhood and several MPEG frames.
constexpr std::size_t kHeadBytes = 64 * 1024;

struct Head {
  std::vector<std::uint8_t> bytes;
  std::uint64_t fileSize = 0;

  bool has(std::size_t at, const char* magic) const {
    // strlen stops at a zero byte, so a magic containing one cannot be tested here; a magic
    // reaching past the bytes read is no match.
    const std::size_t n = std::strlen(magic);
    return at + n <= bytes.size() && std::memcmp(bytes.data() + at, magic, n) == 0;
  }
};

std::optional<Head> readHead(const std::string& path) {
  const int fd = openRegularFile(path);
  if (fd < 0) return std::nullopt;
  Head head;
  struct stat info {};
  if (fstat(fd, &info) == 0 && info.st_size > 0) {
    head.fileSize = static_cast<std::uint64_t>(info.st_size);
    head.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(head.fileSize, kHeadBytes)));
    std::size_t got = 0;
    // read may return fewer bytes than asked, so it is repeated; after an error or an early end,
    // what arrived is kept.
    while (got < head.bytes.size()) {
      const ssize_t n = ::read(fd, head.bytes.data() + got, head.bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    head.bytes.resize(got);
  }
  ::close(fd);
  if (head.bytes.empty()) return std::nullopt;
  return head;
}

std::string extensionOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: /a.b/song has no extension, while Song.MOD
  // gives mod.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::size_t id3v2Size(const Head& head) { return id3v2TagSize(head.bytes.data(), head.bytes.size()); }

// True when the file starts with a whole page whose checksum holds. libsndfile classifies the
// first valid page it finds: after a broken first page that may be a later one, of another codec.
bool firstPageValid(const Head& head) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(head.bytes.size()));
  std::memcpy(buffer, head.bytes.data(), head.bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(head.bytes.size()));
  ogg_page page;
  const bool valid = ogg_sync_pageseek(&sync, &page) > 0;
  ogg_sync_clear(&sync);
  return valid;
}

SoundKind oggKind(const Head& head) {
  if (head.bytes.size() < 28 || !firstPageValid(head)) return SoundKind::OggOther;
  const std::size_t packet = 27 + head.bytes[26];  // after the first page's segment table
  if (head.has(packet, "\x01vorbis")) return SoundKind::OggVorbis;
  if (head.has(packet, "OpusHead")) return SoundKind::Opus;
  if (head.has(packet, "\x7f" "FLAC")) return SoundKind::OggFlac;
  if (head.has(packet, "Speex   ")) return SoundKind::OggSpeex;
  return SoundKind::OggOther;
}

// No decoder takes an Ogg stream of another codec, and libsndfile's failed Vorbis open (where
// it finds a Vorbis header we did not) loses 5.7 KB: such files give no source.
std::optional<SoundKind> knownOggKind(const Head& head) {
  const SoundKind kind = oggKind(head);
  if (kind == SoundKind::OggOther) return std::nullopt;
  return kind;
}

// First offset from start (within limit bytes) where two MPEG frames follow each other.
bool findMpegStream(const Head& head, std::size_t start, std::size_t limit) {
  const std::size_t end = std::min(head.bytes.size(), start + limit);
  // limit bounds where a frame may start; the check itself gets all the bytes. A header takes four
  // bytes, so a limit of 4 tries start alone and 4096 tries up to 4093 offsets.
  for (std::size_t at = start; at + 4 <= end; ++at)
    if (head.bytes[at] == 0xff && looksLikeMpegAudio(head.bytes.data(), head.bytes.size(), at)) return true;
  return false;
}

bool sndfileOpens(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = openSndfile(path, info);
  if (!file) return false;
  sf_close(file);
  return info.channels > 0 && info.samplerate > 0;
}

SoundKind moduleKind(const Head& head, const std::string& ext) {
  if (head.has(0, "IMPM")) return SoundKind::It;
  if (head.has(0, "Extended Module: ")) return SoundKind::Xm;
  if (head.has(44, "SCRM")) return SoundKind::S3m;
  if (head.bytes.size() >= 1084) {
    // ProTracker and its relatives: a four-character tag after the 31 sample headers.
    const std::uint8_t* tag = head.bytes.data() + 1080;
    // Any four printable characters pass, so this has to come after the exact signatures above.
    if (std::all_of(tag, tag + 4, [](std::uint8_t c) { return c >= 0x20 && c < 0x7f; })) return SoundKind::Mod;
  }
  if (ext == "mod") return SoundKind::Mod;
  return SoundKind::OtherModule;
}

bool openmptProbes(const Head& head) {
  try {
    // The whole file's size goes along, since the bytes may be just its beginning.
    return openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, head.bytes.data(),
                                      head.bytes.size(), head.fileSize) == openmpt::probe_file_header_result_success;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<SoundKind> libavKindOfPath(const std::string& path) {
  const int fd = openRegularFile(path);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  const std::optional<SoundKind> kind =
      fstat(fd, &info) == 0 ? libavKindOf(fd, static_cast<std::uint64_t>(info.st_size), path) : std::nullopt;
  ::close(fd);
  return kind;
}

}  // namespace

std::optional<SoundKind> detectSoundKind(const std::string& path, FileFormat format) {
  const std::optional<Head> read = readHead(path);
  if (!read) return std::nullopt;
  const Head& head = *read;
  const std::string ext = extensionOf(path);

  switch (format) {
    case FF_AUTODETECT: break;
    case FF_WAV: return SoundKind::Wav;
    case FF_AIFF: return SoundKind::Aiff;
    case FF_FLAC: return head.has(0, "OggS") ? knownOggKind(head) : SoundKind::Flac;
    case FF_OGG: return head.has(0, "OggS") ? knownOggKind(head) : SoundKind::OggVorbis;
    case FF_OPUS: return SoundKind::Opus;
    case FF_MP3: return SoundKind::Mp3;
    case FF_MOD: return moduleKind(head, ext);
  }

  if ((head.has(0, "RIFF") || head.has(0, "RF64") || head.has(0, "BW64")) && head.has(8, "WAVE"))
    return SoundKind::Wav;
  if (head.has(0, "FORM") && (head.has(8, "AIFF") || head.has(8, "AIFC"))) return SoundKind::Aiff;
  if (head.has(0, "fLaC")) return SoundKind::Flac;
  if (head.has(0, "OggS")) return knownOggKind(head);

  if (const std::size_t tag = id3v2Size(head)) {
    if (head.has(tag, "fLaC")) return SoundKind::Flac;
    // A tag with a large picture pushes the first frame beyond what was read.
    if (tag >= head.bytes.size() || findMpegStream(head, tag, 4096)) return SoundKind::Mp3;
  } else if (findMpegStream(head, 0, ext == "mp3" ? kHeadBytes : 4)) {
    return SoundKind::Mp3;
  }

  // libsndfile would give what looks like MPEG audio to its own mpg123 handle, which is not quiet.
  const bool mpegLike = id3v2Size(head) > 0 || (head.bytes.size() >= 2 && head.bytes[0] == 0xff && (head.bytes[1] & 0xe0) == 0xe0);
  if (!mpegLike && sndfileOpens(path)) return SoundKind::OtherSndfile;
  if (openmptProbes(head)) return moduleKind(head, ext);
  return libavKindOfPath(path);
}

}  // namespace audiere
