/*
 * Works out from raw header bytes how long an MPEG audio frame is, and builds the other checks on
 * that. Stream detection follows one frame's length to the next header, and the Xing/Info reader
 * first makes sure a valid frame starts at the offset. An ID3v2 tag's size gives the offset at
 * which to look for the first frame. Nothing here keeps state, and a result of zero means not
 * recognised.
 */
#include "decoders/mp3_frame_header.h"

namespace audiere {
namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index]
constexpr int kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr int kRates[3] = {44100, 48000, 32000};  // MPEG-1; halved for 2, quartered for 2.5

}  // namespace

// Reads b[0] to b[2] with no size check, so the caller must make sure they exist.
std::size_t mpegFrameLength(const std::uint8_t* b) {
  if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0) return 0;
  const int version = (b[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
  const int layerBits = (b[1] >> 1) & 3;
  const int bitrateIndex = b[2] >> 4;
  const int rateIndex = (b[2] >> 2) & 3;
  if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  const int layer = 4 - layerBits;
  const bool mpeg1 = version == 3;
  // The shift halves or quarters the MPEG-1 rate: 44100 becomes 22050 for MPEG 2 and 11025 for
  // 2.5.
  const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const long bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000L;
  const int padding = (b[2] >> 1) & 1;
  if (layer == 1) return static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
  const long factor = (layer == 3 && !mpeg1) ? 72 : 144;
  // For MPEG-1 layer III at 128 kbit/s and 44100 Hz, 144 * 128000 / 44100 rounds down to 417, or
  // 418 with padding.
  return static_cast<std::size_t>(factor * bitrate / rate + padding);
}

bool looksLikeMpegAudio(const std::uint8_t* bytes, std::size_t size, std::size_t offset) {
  if (offset + 4 > size) return false;
  const std::size_t length = mpegFrameLength(bytes + offset);
  // An invalid header has length 0, which would otherwise have it compared with itself below.
  if (length < 4) return false;
  const std::size_t next = offset + length;
  if (next + 4 > size) return false;
  // Version and layer must match; the mask leaves out the lowest bit, which only tells whether a
  // CRC follows.
  return mpegFrameLength(bytes + next) != 0 && ((bytes[next + 1] ^ bytes[offset + 1]) & 0xfe) == 0;
}

std::size_t id3v2TagSize(const std::uint8_t* b, std::size_t size) {
  if (size < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3' || ((b[6] | b[7] | b[8] | b[9]) & 0x80)) return 0;
  // Each size byte carries 7 bits, so 0, 0, 2, 1 means 2 * 128 + 1 = 257, and the tag takes 267
  // bytes with its header. The result may exceed size.
  const std::size_t body = (std::size_t{b[6]} << 21) | (std::size_t{b[7]} << 14) | (std::size_t{b[8]} << 7) | b[9];
  return 10 + body + ((b[5] & 0x10) ? 10 : 0);
}

XingCounts xingCounts(const std::uint8_t* bytes, std::size_t size, std::size_t offset) {
  if (offset + 4 > size || mpegFrameLength(bytes + offset) == 0) return {};
  const std::uint8_t* b = bytes + offset;
  const bool mpeg1 = ((b[1] >> 3) & 3) == 3;
  const bool mono = (b[3] >> 6) == 3;
  // The Xing header follows the 4-byte frame header and the side information, whose size depends
  // on version and channel mode: 36 bytes into an MPEG-1 stereo frame.
  const std::size_t at = offset + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
  if (at + 16 > size) return {};
  const std::uint8_t* x = bytes + at;
  if (!((x[0] == 'X' && x[1] == 'i' && x[2] == 'n' && x[3] == 'g') || (x[0] == 'I' && x[1] == 'n' && x[2] == 'f' && x[3] == 'o')))
    return {};
  auto word = [](const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  };
  const std::uint32_t flags = word(x + 4);
  const int layer = 4 - ((b[1] >> 1) & 3);
  XingCounts counts;
  counts.samplesPerFrame = layer == 1 ? 384 : (layer == 3 && !mpeg1) ? 576 : 1152;
  if (flags & 1) counts.frames = word(x + 8);
  // Absent fields take no space, so the byte count moves up to x + 8 when there is no frame count.
  if (flags & 2) counts.bytes = word(x + 8 + ((flags & 1) ? 4 : 0));
  return counts;
}

}  // namespace audiere
