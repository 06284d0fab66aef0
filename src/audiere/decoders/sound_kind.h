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
  OggSpeex,
  OggOther,
  Mp3,
  OtherSndfile,  // another container libsndfile opens (AU, CAF, W64, ...)
  Mod,
  S3m,
  Xm,
  It,
  OtherModule,  // another tracker format libopenmpt opens
  Mp4,          // MP4/M4A (AAC, ALAC), through libavformat like the kinds after it
  WavPack,
  Ape,
  Asf,          // WMA
  OtherLibav,   // another audio container of libavformat's allowed list (AC-3, TTA, ...)
};

// Tracker modules are decoded by libopenmpt, MP3 by libmpg123, Speex by libspeex, the libav kinds
// by libavformat and libavcodec, everything else by libsndfile.
inline bool isModule(SoundKind kind) {
  return kind == SoundKind::Mod || kind == SoundKind::S3m || kind == SoundKind::Xm || kind == SoundKind::It ||
         kind == SoundKind::OtherModule;
}

inline bool isLibav(SoundKind kind) {
  return kind == SoundKind::Mp4 || kind == SoundKind::WavPack || kind == SoundKind::Ape || kind == SoundKind::Asf ||
         kind == SoundKind::OtherLibav;
}

}  // namespace audiere
