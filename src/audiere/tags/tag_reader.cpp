/*
 * Turns a file's tags into a flat list of lower-case keys and UTF-8 values, opening the path once
 * and handing the same descriptor from reader to reader. readTags silences TagLib, opens the file,
 * tries the FLAC comment reader for native FLAC, then the TagLib class picked by openTagFile, and
 * last TagLib's own guess. Both TagLib routes end in listOf. A file that cannot be opened or
 * parsed gives an empty list, just like one without tags. The debug listener is process-wide
 * state, installed once and removed at library teardown.
 */
#include "tags/tag_reader.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/itfile.h>
#include <taglib/modfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/s3mfile.h>
#include <taglib/speexfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xmfile.h>

#include <unistd.h>

#include <memory>
#include <optional>
#include <mutex>

#include "decoders/regular_file.h"
#include "tags/flac_comments.h"
#include "engine/library_teardown.h"

namespace audiere {
namespace {

// TagLib reports oddities of damaged files on stderr unless it is given a listener.
class SilentListener final : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

// Made on first use and freed at teardown, after TagLib has been given its own listener back.
constinit SilentListener* silentListener = nullptr;
// Constant-initialised like the pointer above, so neither depends on the order in which static
// objects are constructed.
constinit std::once_flag listening;

// A null listener makes TagLib fall back to its default one. This must precede the delete, or
// TagLib would keep a pointer to freed memory.
void restoreListener() {
  TagLib::setDebugListener(nullptr);
  delete silentListener;
  silentListener = nullptr;
}

// Threads arriving together wait in call_once until the listener is in place, so none goes on to
// open a file through TagLib before that.
void silenceTagLib() {
  std::call_once(listening, [] {
    silentListener = new SilentListener();
    TagLib::setDebugListener(silentListener);
    atLibraryTeardown(restoreListener);
  });
}

// The file class for kind, read without audio properties (they cost a scan of some formats).
std::unique_ptr<TagLib::File> openTagFile(TagLib::IOStream* stream, SoundKind kind) {
  using TagLib::AudioProperties;
  const auto style = AudioProperties::Fast;
  switch (kind) {
    case SoundKind::Wav: return std::make_unique<TagLib::RIFF::WAV::File>(stream, false, style);
    case SoundKind::Aiff: return std::make_unique<TagLib::RIFF::AIFF::File>(stream, false, style);
    case SoundKind::Flac:
      // FLAC files can carry ID3v2 tags as well, so this constructor, like the MPEG one, takes the
      // factory that builds their frames.
      return std::make_unique<TagLib::FLAC::File>(stream, TagLib::ID3v2::FrameFactory::instance(), false, style);
    case SoundKind::OggVorbis: return std::make_unique<TagLib::Ogg::Vorbis::File>(stream, false, style);
    case SoundKind::OggFlac: return std::make_unique<TagLib::Ogg::FLAC::File>(stream, false, style);
    case SoundKind::Opus: return std::make_unique<TagLib::Ogg::Opus::File>(stream, false, style);
    case SoundKind::OggSpeex: return std::make_unique<TagLib::Ogg::Speex::File>(stream, false, style);
    case SoundKind::Mp4: return std::make_unique<TagLib::MP4::File>(stream, false, style);
    case SoundKind::WavPack: return std::make_unique<TagLib::WavPack::File>(stream, false, style);
    case SoundKind::Ape: return std::make_unique<TagLib::APE::File>(stream, false, style);
    case SoundKind::Asf: return std::make_unique<TagLib::ASF::File>(stream, false, style);
    case SoundKind::Mp3:
      return std::make_unique<TagLib::MPEG::File>(stream, TagLib::ID3v2::FrameFactory::instance(), false, style);
    case SoundKind::Mod: return std::make_unique<TagLib::Mod::File>(stream, false, style);
    case SoundKind::S3m: return std::make_unique<TagLib::S3M::File>(stream, false, style);
    case SoundKind::Xm: return std::make_unique<TagLib::XM::File>(stream, false, style);
    case SoundKind::It: return std::make_unique<TagLib::IT::File>(stream, false, style);
    // Null is not a failure here: it sends readTags on to TagLib's guess from the content.
    case SoundKind::OggOther:
    case SoundKind::OtherSndfile:
    case SoundKind::OtherModule:
    case SoundKind::OtherLibav: return nullptr;
  }
  return nullptr;
}

// Changes ASCII letters only, whatever the locale: "TITLE" becomes "title", while the bytes of
// multi-byte UTF-8 characters lie outside A to Z and pass through.
std::string lowerKey(const TagLib::String& key) {
  std::string k = key.to8Bit(true);
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return k;
}

// Repeats the key for each of its values: ARTIST with A and B becomes (artist, A), (artist, B). A
// key with an empty value list adds nothing.
TagList listOf(const TagLib::PropertyMap& properties) {
  TagList tags;
  for (const auto& [key, values] : properties) {
    const std::string k = lowerKey(key);
    for (const TagLib::String& value : values) tags.emplace_back(k, value.to8Bit(true));
  }
  return tags;
}

}  // namespace

TagList readTags(const std::string& path, SoundKind kind) {
  silenceTagLib();
  const int fd = openRegularFile(path);  // a FIFO now would block every reader
  if (fd < 0) return {};
  if (kind == SoundKind::Flac) {
    // A returned list is final even when empty; only nullopt goes on to TagLib, with the
    // descriptor still open. On success it is closed here because no stream owns it yet.
    if (std::optional<TagList> comments = readFlacComments(fd)) {
      ::close(fd);
      return *comments;
    }
  }
  try {
    TagLib::FileStream stream(fd, true);  // closes fd
    if (!stream.isOpen()) return {};
    // The file object lives only inside this if, so it is destroyed before the stream, which it
    // uses but does not own.
    if (std::unique_ptr<TagLib::File> file = openTagFile(&stream, kind)) {
      if (!file->isValid()) return {};
      return listOf(file->properties());
    }
    // Formats without a class of their own: TagLib guesses from the content.
    TagLib::FileRef ref(&stream, false);
    if (ref.isNull()) return {};
    return listOf(ref.file()->properties());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace audiere
