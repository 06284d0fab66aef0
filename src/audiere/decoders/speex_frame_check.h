// Speex frames checked before libspeex decodes them: libspeex prints on stderr ("Invalid mode
// encountered. The stream is corrupted.") on a frame whose mode or submode does not exist, which
// only a damaged or crafted file holds (the Ogg checksums pass around such packets). The frames
// of a packet are walked as libspeex would read them, each layer's size taken from libspeex's
// own mode tables.
#pragma once

#include <speex/speex_bits.h>

namespace audiere {

class SpeexFrameCheck {
 public:
  // modeId: SPEEX_MODEID_NB, _WB or _UWB, the stream's mode.
  explicit SpeexFrameCheck(int modeId);
  ~SpeexFrameCheck();
  SpeexFrameCheck(const SpeexFrameCheck&) = delete;
  SpeexFrameCheck& operator=(const SpeexFrameCheck&) = delete;

  // How many of the packet's first `frames` frames libspeex decodes without a word: it stops at
  // the first frame with a mode that does not exist or an in-band request other than stereo's,
  // and where the packet's bits end.
  int decodableFrames(const unsigned char* packet, int bytes, int frames);

 private:
  enum class Frame { Good, End, Bad };
  Frame narrowband();
  Frame layer(const int* bits);  // a wideband or ultra-wideband layer, bits by its submode
  bool skip(int bits);

  int modeId_;
  int nbBits_[16] = {};   // bits of a narrowband frame by submode, -1 where there is none
  int wbBits_[8] = {};    // bits of a wideband layer by submode
  int uwbBits_[8] = {};   // bits of an ultra-wideband layer by submode
  SpeexBits bits_{};
};

}  // namespace audiere
