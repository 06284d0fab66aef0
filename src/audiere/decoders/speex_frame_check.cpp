#include "decoders/speex_frame_check.h"

#include <speex/speex.h>
#include <speex/speex_callbacks.h>

namespace audiere {
namespace {

constexpr int kSubmodeBits = 4;    // of a narrowband frame's mode
constexpr int kLayerModeBits = 3;  // of a wideband layer's submode
constexpr int kTerminator = 15;
constexpr int kInband = 14;
constexpr int kUserInband = 13;
constexpr int kLastMode = 8;
constexpr int kStereoRequestBits = 8;  // what libspeex's stereo handler reads after the code

void querySizes(int modeId, int* sizes, int count) {
  const SpeexMode* mode = speex_lib_get_mode(modeId);
  for (int submode = 0; submode < count; ++submode) {
    int bits = submode;
    sizes[submode] = speex_mode_query(mode, SPEEX_SUBMODE_BITS_PER_FRAME, &bits) == 0 ? bits : -1;
  }
}

}  // namespace

SpeexFrameCheck::SpeexFrameCheck(int modeId) : modeId_(modeId) {
  querySizes(SPEEX_MODEID_NB, nbBits_, 16);
  querySizes(SPEEX_MODEID_WB, wbBits_, 8);
  querySizes(SPEEX_MODEID_UWB, uwbBits_, 8);
  speex_bits_init(&bits_);
}

SpeexFrameCheck::~SpeexFrameCheck() { speex_bits_destroy(&bits_); }

bool SpeexFrameCheck::skip(int bits) {
  if (bits < 0 || speex_bits_remaining(&bits_) < bits) return false;
  speex_bits_advance(&bits_, bits);
  return true;
}

// As libspeex's narrowband decoder reads it: wideband layers it skips, in-band requests, then
// the frame of the mode read.
SpeexFrameCheck::Frame SpeexFrameCheck::narrowband() {
  for (;;) {
    for (int layers = 0; layers < 3; ++layers) {
      // After two layers libspeex reads the next bit whatever is left: set, it is a third.
      if (layers < 2 && speex_bits_remaining(&bits_) < 5) return Frame::End;
      if (speex_bits_unpack_unsigned(&bits_, 1) == 0) break;
      if (layers == 2) return Frame::Bad;
      const int size = wbBits_[speex_bits_unpack_unsigned(&bits_, kLayerModeBits)];
      if (size < 0) return Frame::Bad;
      if (!skip(size - kLayerModeBits - 1)) return Frame::End;
    }
    if (speex_bits_remaining(&bits_) < kSubmodeBits) return Frame::End;
    const int mode = static_cast<int>(speex_bits_unpack_unsigned(&bits_, kSubmodeBits));
    if (mode == kTerminator) return Frame::End;
    if (mode == kInband) {
      // Only stereo's request comes from an encoder; the others would change the decoder's state.
      if (speex_bits_unpack_unsigned(&bits_, 4) != SPEEX_INBAND_STEREO) return Frame::Bad;
      if (!skip(kStereoRequestBits)) return Frame::End;
      continue;
    }
    if (mode == kUserInband || mode > kLastMode || nbBits_[mode] < 0) return Frame::Bad;
    return skip(nbBits_[mode] - kSubmodeBits - 1) ? Frame::Good : Frame::End;
  }
}

// A layer is there when its first bit is set; its submode must exist.
SpeexFrameCheck::Frame SpeexFrameCheck::layer(const int* bits) {
  if (speex_bits_remaining(&bits_) <= 0 || speex_bits_peek(&bits_) == 0) return Frame::Good;
  speex_bits_advance(&bits_, 1);
  const int submode = static_cast<int>(speex_bits_unpack_unsigned(&bits_, kLayerModeBits));
  if (submode != 0 && bits[submode] < 0) return Frame::Bad;
  return skip(bits[submode] - kLayerModeBits - 1) ? Frame::Good : Frame::End;
}

int SpeexFrameCheck::decodableFrames(const unsigned char* packet, int bytes, int frames) {
  speex_bits_read_from(&bits_, reinterpret_cast<const char*>(packet), bytes);
  for (int i = 0; i < frames; ++i) {
    Frame f = narrowband();
    if (f == Frame::Good && modeId_ >= SPEEX_MODEID_WB) f = layer(wbBits_);
    if (f == Frame::Good && modeId_ >= SPEEX_MODEID_UWB) f = layer(uwbBits_);
    if (f == Frame::Bad) return i;
    if (f == Frame::End) return i + 1;  // libspeex decodes what it has and stops without a word
  }
  return frames;
}

}  // namespace audiere
