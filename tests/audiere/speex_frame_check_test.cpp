// The Speex frame check agrees with libspeex: every frame libspeex's own encoder writes (each
// mode, quality, VBR, stereo, several frames to a packet) passes it, and the frames libspeex
// prints about stop it, the frames before them kept.
#include <gtest/gtest.h>
#include <speex/speex.h>
#include <speex/speex_stereo.h>

#include <cmath>
#include <random>
#include <vector>

#include "decoders/speex_frame_check.h"

namespace {

struct Encoded {
  std::vector<std::vector<unsigned char>> packets;
  int framesPerPacket = 0;
};

// Two seconds of a tone and noise whose level changes, so that VBR uses many submodes.
Encoded encode(int modeId, int quality, bool vbr, int channels, int framesPerPacket) {
  const SpeexMode* mode = speex_lib_get_mode(modeId);
  void* state = speex_encoder_init(mode);
  speex_encoder_ctl(state, SPEEX_SET_QUALITY, &quality);
  int on = vbr ? 1 : 0;
  speex_encoder_ctl(state, SPEEX_SET_VBR, &on);
  int frameSize = 0;
  speex_encoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
  SpeexBits bits;
  speex_bits_init(&bits);
  std::mt19937 random(static_cast<unsigned>(modeId * 100 + quality));
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const int rate = 8000 << modeId;
  Encoded out;
  out.framesPerPacket = framesPerPacket;
  std::vector<float> frame(static_cast<std::size_t>(frameSize * channels));
  long t = 0;
  for (int f = 0; f < 2 * rate / frameSize; ++f) {
    const float level = (f / 10) % 3 == 0 ? 0.0f : (f / 10) % 3 == 1 ? 300.0f : 8000.0f;
    for (int i = 0; i < frameSize; ++i, ++t)
      for (int c = 0; c < channels; ++c)
        frame[static_cast<std::size_t>(i * channels + c)] =
            level * (std::sin(6.2831853f * 440.0f * (c + 1) * static_cast<float>(t) / static_cast<float>(rate)) + 0.3f * noise(random));
    if (channels == 2) speex_encode_stereo(frame.data(), frameSize, &bits);
    speex_encode(state, frame.data(), &bits);
    if ((f + 1) % framesPerPacket == 0) {
      std::vector<unsigned char> packet(static_cast<std::size_t>(speex_bits_nbytes(&bits)));
      packet.resize(static_cast<std::size_t>(speex_bits_write(&bits, reinterpret_cast<char*>(packet.data()), static_cast<int>(packet.size()))));
      out.packets.push_back(std::move(packet));
      speex_bits_reset(&bits);
    }
  }
  speex_bits_destroy(&bits);
  speex_encoder_destroy(state);
  return out;
}

TEST(SpeexFrameCheck, PassesEveryFrameLibspeexEncodes) {
  for (int modeId : {SPEEX_MODEID_NB, SPEEX_MODEID_WB, SPEEX_MODEID_UWB})
    for (int quality = 0; quality <= 10; ++quality)
      for (bool vbr : {false, true})
        for (int channels : {1, 2}) {
          const int framesPerPacket = 1 + quality % 3;
          const Encoded e = encode(modeId, quality, vbr, channels, framesPerPacket);
          audiere::SpeexFrameCheck check(modeId);
          int refused = 0;
          for (const auto& p : e.packets)
            if (check.decodableFrames(p.data(), static_cast<int>(p.size()), framesPerPacket) != framesPerPacket) ++refused;
          EXPECT_EQ(refused, 0) << "mode " << modeId << " quality " << quality << " vbr " << vbr << " channels " << channels;
        }
}

struct BadFrame {
  const char* what;
  int modeId;
  unsigned char first;  // first byte of the second frame
  int kept;             // frames decodable before it
};

// A good one-frame packet of mode 0 (a wideband bit 0, mode 0: five bits), then a bad frame.
TEST(SpeexFrameCheck, StopsAtAFrameLibspeexPrintsAbout) {
  const BadFrame cases[] = {
      {"narrowband mode 9", SPEEX_MODEID_NB, 0b01001000, 1},
      {"narrowband mode 12", SPEEX_MODEID_WB, 0b01100000, 1},
      {"user in-band request", SPEEX_MODEID_NB, 0b01101000, 1},
      {"in-band request other than stereo", SPEEX_MODEID_NB, 0b01110001, 1},
      {"skipped wideband layer of submode 5", SPEEX_MODEID_NB, 0b11010000, 1},
      {"skipped wideband layer of submode 7", SPEEX_MODEID_NB, 0b11110000, 1},
  };
  for (const BadFrame& c : cases) {
    // Bits: 00000 (null frame), then the bad frame's byte, padded.
    const unsigned char packet[] = {static_cast<unsigned char>(c.first >> 5), static_cast<unsigned char>(c.first << 3), 0, 0,
                                    0, 0, 0, 0};
    audiere::SpeexFrameCheck check(c.modeId);
    EXPECT_EQ(check.decodableFrames(packet, static_cast<int>(sizeof packet), 3), c.kept) << c.what;
  }
}

// Bytes of a string of '0' and '1' (others ignored), padded with zeros.
std::vector<unsigned char> packetOf(const std::string& bits) {
  std::vector<unsigned char> bytes(8);
  std::size_t n = 0;
  for (char b : bits) {
    if (b != '0' && b != '1') continue;
    if (b == '1') bytes[n / 8] |= static_cast<unsigned char>(0x80 >> (n % 8));
    if (++n == bytes.size() * 8) bytes.resize(bytes.size() + 8);
  }
  return bytes;
}

int decodable(int modeId, const std::string& bits, int frames) {
  const std::vector<unsigned char> p = packetOf(bits);
  return audiere::SpeexFrameCheck(modeId).decodableFrames(p.data(), static_cast<int>(p.size()), frames);
}

TEST(SpeexFrameCheck, ALayerOfASubmodeThatDoesNotExistStopsAWidebandFrame) {
  const std::string nullFrame = "0 0000";
  const std::string widebandLayer1 = "1 001" + std::string(32, '0');  // 36 bits
  EXPECT_EQ(decodable(SPEEX_MODEID_WB, nullFrame + "1 110", 2), 0) << "wideband submode 6";
  EXPECT_EQ(decodable(SPEEX_MODEID_WB, nullFrame + widebandLayer1 + nullFrame, 2), 2);
  EXPECT_EQ(decodable(SPEEX_MODEID_UWB, nullFrame + widebandLayer1 + "1 010", 2), 0) << "ultra-wideband submode 2";
  EXPECT_EQ(decodable(SPEEX_MODEID_UWB, nullFrame + widebandLayer1 + widebandLayer1 + nullFrame, 2), 2);
}

}  // namespace
