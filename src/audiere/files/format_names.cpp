// GetFormatName: the kind format detection finds, by name; the containers that share a kind
// (libsndfile's others, libavformat's others) by their library's own format.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <optional>
#include <string>

#include "audiere_files.h"
#include "decoders/format_detector.h"
#include "decoders/libav_formats.h"
#include "decoders/regular_file.h"
#include "decoders/sndfile_decoder.h"

namespace audiere {
namespace {

// Also the fallback for the two shared kinds: their "Sound file" entries are reached when the
// container's own lookup gives no name.
constexpr struct {
  SoundKind kind;
  const char* name;
} kKindNames[] = {
    {SoundKind::Wav, "WAV"},           {SoundKind::Aiff, "AIFF"},      {SoundKind::Flac, "FLAC"},
    {SoundKind::OggVorbis, "Ogg Vorbis"}, {SoundKind::OggFlac, "Ogg FLAC"}, {SoundKind::Opus, "Opus"},
    {SoundKind::OggSpeex, "Ogg Speex"}, {SoundKind::OggOther, "Ogg"},    {SoundKind::Mp3, "MP3"},
    {SoundKind::Mod, "MOD"},           {SoundKind::S3m, "S3M"},        {SoundKind::Xm, "XM"},
    {SoundKind::It, "IT"},             {SoundKind::OtherModule, "Tracker module"},
    {SoundKind::Mp4, "MP4"},           {SoundKind::WavPack, "WavPack"}, {SoundKind::Ape, "APE"},
    {SoundKind::Asf, "WMA"},           {SoundKind::OtherSndfile, "Sound file"},
    {SoundKind::OtherLibav, "Sound file"},
};

// libavformat's demuxers of the library's allowed list that share the kind OtherLibav.
constexpr struct {
  // Compared whole with the demuxer's name, so one that lists several names needs the full string,
  // as "matroska,webm" does.
  const char* demuxer;
  const char* name;
} kDemuxerNames[] = {
    {"ac3", "AC-3"},  {"eac3", "E-AC-3"},  {"aac", "AAC"},   {"dts", "DTS"},       {"truehd", "TrueHD"},
    {"mlp", "MLP"},   {"tta", "TTA"},      {"tak", "TAK"},   {"mpc", "Musepack"},  {"mpc8", "Musepack"},
    {"shn", "Shorten"}, {"dsf", "DSF"},    {"amr", "AMR"},   {"matroska,webm", "Matroska"}, {"caf", "CAF"},
};

// libsndfile's major formats that share the kind OtherSndfile.
constexpr struct {
  int format;
  const char* name;
} kSndfileNames[] = {
    {SF_FORMAT_AU, "AU"},     {SF_FORMAT_CAF, "CAF"},     {SF_FORMAT_W64, "W64"},   {SF_FORMAT_RF64, "RF64"},
    {SF_FORMAT_WAVEX, "WAV"}, {SF_FORMAT_PAF, "PAF"},     {SF_FORMAT_SVX, "8SVX"},  {SF_FORMAT_NIST, "NIST"},
    {SF_FORMAT_VOC, "VOC"},   {SF_FORMAT_IRCAM, "IRCAM"}, {SF_FORMAT_MAT4, "MAT4"}, {SF_FORMAT_MAT5, "MAT5"},
    {SF_FORMAT_PVF, "PVF"},   {SF_FORMAT_XI, "XI"},       {SF_FORMAT_HTK, "HTK"},   {SF_FORMAT_SDS, "SDS"},
    {SF_FORMAT_AVR, "AVR"},   {SF_FORMAT_SD2, "SD2"},     {SF_FORMAT_WVE, "WVE"},   {SF_FORMAT_MPC2K, "MPC2K"},
};

// Opens the file again just to read its header; null, when that fails or the format is not in the
// table, sends the caller to the general name.
const char* sndfileName(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = openSndfile(path, info);
  if (!file) return nullptr;
  sf_close(file);
  // info.format also carries the sample encoding and byte order, which the mask removes: a 16-bit
  // AU file reads SF_FORMAT_AU | SF_FORMAT_PCM_16 and still matches SF_FORMAT_AU.
  for (const auto& f : kSndfileNames)
    if (f.format == (info.format & SF_FORMAT_TYPEMASK)) return f.name;
  return nullptr;
}

const char* demuxerName(const std::string& path) {
  const int fd = openRegularFile(path);
  if (fd < 0) return nullptr;
  struct stat info {};
  // The size is taken from the open descriptor, so it belongs to the very file being probed. The
  // demuxer found is a static description inside libavformat and stays valid after the close.
  const AVInputFormat* demuxer =
      fstat(fd, &info) == 0 ? libavDemuxerOf(fd, static_cast<std::uint64_t>(info.st_size), path) : nullptr;
  ::close(fd);
  if (!demuxer) return nullptr;
  for (const auto& d : kDemuxerNames)
    if (std::strcmp(demuxer->name, d.demuxer) == 0) return d.name;
  return nullptr;
}

}  // namespace

// Gives a string literal, never null and not to be freed; "" stands for a null or empty name and
// for a file of no detected kind.
const char* GetFormatName(const char* filename) {
  if (!filename || !*filename) return "";
  const std::string path(filename);
  const std::optional<SoundKind> kind = detectSoundKind(path);
  if (!kind) return "";
  // Only the two shared kinds cost a second look at the file. A Matroska file gives "Matroska"
  // here; a demuxer not in the table leaves null and ends as "Sound file".
  const char* specific = *kind == SoundKind::OtherSndfile ? sndfileName(path)
                         : *kind == SoundKind::OtherLibav ? demuxerName(path)
                                                          : nullptr;
  if (specific) return specific;
  for (const auto& k : kKindNames)
    if (k.kind == *kind) return k.name;
  // Reached only by a kind that has no row in kKindNames.
  return "";
}

}  // namespace audiere
