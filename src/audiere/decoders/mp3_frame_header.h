// The 4-byte header of an MPEG audio frame (layers I to III, MPEG 1, 2 and 2.5), read only to
// recognise an MP3 file that starts without an ID3 tag and to read its Xing/LAME length header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace audiere {

// Length in bytes of the frame whose header starts at bytes, 0 when it is no valid header
// (free-format frames count as invalid: their length is not in the header).
std::size_t mpegFrameLength(const std::uint8_t* bytes);

// True when bytes holds a valid frame header at offset and another of the same stream right
// after that frame: one header alone matches random data too often.
bool looksLikeMpegAudio(const std::uint8_t* bytes, std::size_t size, std::size_t offset);

// Size of an ID3v2 tag at the start of bytes, 0 when there is none.
std::size_t id3v2TagSize(const std::uint8_t* bytes, std::size_t size);

// What the Xing/Info header of the frame at offset states: the stream's frames (of
// samplesPerFrame samples each) and bytes; zeros where it states nothing or there is none.
struct XingCounts {
  std::uint32_t frames = 0;
  std::uint32_t bytes = 0;
  int samplesPerFrame = 0;
};
XingCounts xingCounts(const std::uint8_t* bytes, std::size_t size, std::size_t offset);

}  // namespace audiere
