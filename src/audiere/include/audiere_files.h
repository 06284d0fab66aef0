// Sound files as data: opening one with the reason when it gives no sound, the readable name of
// its format, and writing WAV, FLAC or Ogg Vorbis through libsndfile without ever leaving a
// half-written file under the caller's name.
#pragma once

#include <cstdint>

#include "audiere.h"

namespace audiere {

// Why a file operation failed, in plain data (safe to keep anywhere, copied by assignment).
struct FileProblem {
  int systemError = 0;   // the errno value the system gave, 0 when the system had no complaint
  char reason[256] = {};  // readable, no final full stop: "No such file or directory", "Is a directory" ...
};

// As OpenSampleSource(filename) (the format detected from the content), saying why when there is
// no source: the system's reason for a missing, unreadable or directory name, "Not a regular
// file" for a FIFO, socket or device (never opened, so nothing waits), "Empty file", or "Holds no
// sound the library reads". problem may be null.
AUDIERE_API SampleSource* OpenSoundFile(const char* filename, FileProblem* problem);

// A short readable name of the format OpenSampleSource finds in the file: "WAV", "AIFF", "FLAC",
// "Ogg Vorbis", "Ogg FLAC", "Opus", "Ogg Speex", "MP3", "MOD", "S3M", "XM", "IT", "MP4",
// "WavPack", "APE", "WMA", "AC-3", "CAF" ...; "" for a file it reads nothing from. Static text.
AUDIERE_API const char* GetFormatName(const char* filename);

enum SoundFileType {
  SFT_WAV,
  SFT_FLAC,
  SFT_OGG_VORBIS,
};

// The type a file name's extension asks for, without regard to case: .wav, .flac, .ogg or .oga.
// False for any other name.
AUDIERE_API bool SoundFileTypeOf(const char* filename, SoundFileType& type);

enum SoundFileEncoding {
  SFE_PCM_16,  // WAV, FLAC
  SFE_PCM_24,  // WAV, FLAC
  SFE_FLOAT,   // WAV: 32-bit float, the samples kept exactly
  SFE_VORBIS,  // Ogg Vorbis
};

struct SoundFileSettings {
  SoundFileType type = SFT_WAV;
  SoundFileEncoding encoding = SFE_PCM_16;
  int channels = 1;        // 1..8
  int sampleRate = 44100;  // Hz, 1..655350 (Vorbis: what the encoder takes)
  float quality = 0.4f;    // Vorbis only: 0 is the smallest file, 1 the best sound
  // UTF-8 tags, null or "" for none; WAV keeps them in its RIFF INFO chunk, FLAC and Ogg Vorbis
  // as Vorbis comments: the library's own sources read them back as "title", "artist", "album".
  const char* title = nullptr;
  const char* artist = nullptr;
  const char* album = nullptr;
};

// A sound file being written: frames go to a new file beside the target, which replaces the
// target (keeping an existing file's permissions) only on commit(). Releasing a writer that was
// not committed removes what it wrote, and the target is as it was.
class AUDIERE_API SoundFileWriter : public RefCounted {
 public:
  // Appends frameCount interleaved frames (-1..1; values beyond are clipped, NaN written as 0).
  // PCM is rounded to the nearest step of its bits, so that data on that grid reads back
  // exactly. False when the file cannot take them (the problem says why; nothing is committed).
  virtual bool write(const float* frames, std::int64_t frameCount) = 0;
  // Finishes the file and renames it over the target. False, with the problem, when it could
  // not be completed; the target is then untouched.
  virtual bool commit() = 0;
  virtual const FileProblem& getProblem() = 0;
};
using SoundFileWriterPtr = RefPtr<SoundFileWriter>;

// A writer of filename (count 0, see audiere.h), or null with the problem: a folder that cannot
// be written, a target that is a folder or not a regular file, settings the format cannot hold
// (libsndfile's reason), no memory. problem may be null.
AUDIERE_API SoundFileWriter* CreateSoundFile(const char* filename, const SoundFileSettings& settings,
                                             FileProblem* problem);

}  // namespace audiere
