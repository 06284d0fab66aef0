// A sound file never makes the library open another file or an address: HLS playlists and
// ffconcat lists that name a real sound file and a URL on a listening local socket are refused,
// and neither the file is opened nor the socket connected to.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "audio_test_support.h"
#include "decoders/libav_decoder.h"
#include "fixtures.h"

namespace {

// A TCP listener on a free local port, to see whether anything connects.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      ADD_FAILURE() << "no local listener";
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(fd_); }
  int port() const { return port_; }
  bool connected() const {
    const int client = accept(fd_, nullptr, nullptr);
    if (client >= 0) close(client);
    return client >= 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Records every open of one file.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS) < 0) ADD_FAILURE() << "no inotify";
  }
  ~OpenWatch() { close(fd_); }
  bool opened() const {
    char buffer[4096];
    return read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  int fd_ = -1;
};

struct Playlist {
  const char* name;
  const char* libavDemuxer;  // what libavformat's own probe takes the file for, if anything
  std::string (*text)(const std::string& bait, const std::string& url);
};

// The demuxer libavformat's unrestricted probe picks for text, or "" for none.
std::string probedDemuxer(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.resize(bytes.size() + AVPROBE_PADDING_SIZE, 0);
  AVProbeData probe{};
  probe.filename = "";
  probe.buf = bytes.data();
  probe.buf_size = static_cast<int>(text.size());
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  return format && score > AVPROBE_SCORE_RETRY ? format->name : "";
}

const Playlist kPlaylists[] = {
    {"list.m3u8", "hls",
     [](const std::string& bait, const std::string& url) {
       return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\n" + bait +
              "\n#EXTINF:2.0,\n" + url + "/segment.ts\n#EXT-X-ENDLIST\n";
     }},
    {"list.ffconcat", "concat",
     [](const std::string& bait, const std::string& url) {
       return "ffconcat version 1.0\nfile '" + bait + "'\nfile '" + url + "/next.wav'\n";
     }},
    {"list.m3u", "",
     [](const std::string& bait, const std::string& url) { return "#EXTM3U\n" + bait + "\n" + url + "/x.mp3\n"; }},
};

TEST(PlaylistRefusal, NamedFilesAndAddressesAreNeverOpened) {
  const std::string bait = fixtures::scratchDir() + "/bait.m4a";
  std::filesystem::copy_file(audiotest::fixture("tone-aac.m4a"), bait, std::filesystem::copy_options::overwrite_existing);
  Listener listener;
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port());
  for (const Playlist& p : kPlaylists) {
    SCOPED_TRACE(p.name);
    const std::string path = fixtures::scratchDir() + "/" + p.name;
    fixtures::writeBytes(path, p.text(bait, url));
    // libavformat alone would follow these names: the library must not let it.
    EXPECT_EQ(probedDemuxer(p.text(bait, url)), p.libavDemuxer);
    OpenWatch watch(bait);
    testing::internal::CaptureStderr();
    audiere::SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
    EXPECT_FALSE(source) << "a playlist is not a sound";
    EXPECT_FALSE(audiere::openLibavDecoder(path)) << "nor does the general decoder take it";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(watch.opened()) << "the named file was opened";
    EXPECT_FALSE(listener.connected()) << "the named address was connected to";
  }
  // The bait itself is a sound the library plays, and the watch sees its opening.
  OpenWatch watch(bait);
  EXPECT_TRUE(audiere::openLibavDecoder(bait));
  EXPECT_TRUE(watch.opened());
}

}  // namespace
