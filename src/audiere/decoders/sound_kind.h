// What format detection found in a file: which decoder and which tag reader fit it.
#pragma once

namespace audiere {

enum class SoundKind {
  Wav,
  Aiff,
  Flac,
  OggVorbis,
  OggFlac,
  Opus,
  OggOther,
  Mp3,
  OtherSndfile,  // another container libsndfile opens (AU, CAF, W64, ...)
  Mod,
  S3m,
  Xm,
  It,
  OtherModule,  // another tracker format libopenmpt opens
};

// Tracker modules are decoded by libopenmpt, everything else by libsndfile.
inline bool isModule(SoundKind kind) {
  return kind == SoundKind::Mod || kind == SoundKind::S3m || kind == SoundKind::Xm || kind == SoundKind::It ||
         kind == SoundKind::OtherModule;
}

}  // namespace audiere
