// FLAC frames whose checksum fails, decoded as ffmpeg decodes them. libFLAC hands such a frame
// over as silence; libavcodec's decoder (which checks no checksum unless asked) keeps what the
// frame still holds, most of it right where one bit flipped: so the library keeps at least what
// ffmpeg keeps of a damaged file, with libFLAC's place for every frame.
#pragma once

#include <FLAC/format.h>

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;

namespace audiere {

class FlacFrameSalvage {
 public:
  // info: the stream's STREAMINFO, which libavcodec's decoder needs.
  explicit FlacFrameSalvage(const FLAC__StreamMetadata_StreamInfo& info);
  ~FlacFrameSalvage();
  FlacFrameSalvage(const FlacFrameSalvage&) = delete;
  FlacFrameSalvage& operator=(const FlacFrameSalvage&) = delete;

  // Decodes every frame that starts in bytes [from, end) of the file open at fd (where libFLAC
  // read while it gave silence; damaged bytes it skipped may come between frames), each placed
  // by the number in its header.
  void scan(int fd, std::int64_t from, std::int64_t end);
  // The samples scan found for the frame of `blocksize` frames at `first`, interleaved in
  // libFLAC's sample values; null when it found none.
  const std::vector<FLAC__int32>* find(std::int64_t first, int blocksize) const;

  struct Frame {
    std::int64_t first = 0;
    std::vector<FLAC__int32> samples;
  };
  // What scan found, in the file's order.
  const std::vector<Frame>& frames() const { return frames_; }

 private:
  bool decodeAt(const std::uint8_t* frame, std::size_t size, std::vector<FLAC__int32>& out, int& blocksize);
  std::int64_t firstSampleOf(const std::uint8_t* header, std::size_t size) const;

  AVCodecContext* codec_ = nullptr;
  int channels_ = 0;
  int bits_ = 0;
  std::int64_t fixedBlocksize_ = 0;  // the stream's smallest block: frame numbers count those
  std::vector<Frame> frames_;
};

}  // namespace audiere
