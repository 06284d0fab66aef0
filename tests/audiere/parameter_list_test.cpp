// The "key=value,key=value" parameters of OpenDevice.
#include <gtest/gtest.h>

#include "engine/parameter_list.h"

namespace {

using audiere::ParameterList;

TEST(ParameterList, ParsesPairsTrimsKeysAndIgnoresCase) {
  const ParameterList p(" file = /tmp/a b.wav ,Clock=manual,,flag, rate=48000");
  EXPECT_EQ(p.get("file"), "/tmp/a b.wav");
  // The key was written as "Clock", so a lookup with "CLOCK" finds it only if case is ignored.
  EXPECT_EQ(p.get("CLOCK"), "manual");
  EXPECT_TRUE(p.has("flag"));
  // A key without "=" is present with an empty value, so the default "x" is not used; only an
  // absent key gets its default.
  EXPECT_EQ(p.get("flag", "x"), "");
  EXPECT_EQ(p.getInt("rate", 0), 48000);
  EXPECT_FALSE(p.has("device"));
  EXPECT_EQ(p.get("device", "fallback"), "fallback");
}

TEST(ParameterList, LaterDuplicatesWinAndBadNumbersFallBack) {
  ParameterList p("rate=44100,rate=22050,bad=12x,empty=");
  EXPECT_EQ(p.getInt("rate", 0), 22050);
  // The number must fill the whole value: "12x" gives the fallback 7, not 12.
  EXPECT_EQ(p.getInt("bad", 7), 7);
  EXPECT_EQ(p.getInt("empty", 9), 9);
  p.set("RATE", "8000");
  EXPECT_EQ(p.getInt("rate", 0), 8000);
}

TEST(ParameterList, NullAndEmptyHoldNothing) {
  EXPECT_FALSE(ParameterList(nullptr).has("file"));
  EXPECT_FALSE(ParameterList("").has(""));
  // A pair without a key is dropped, so it can't be found under the empty name.
  EXPECT_FALSE(ParameterList("=value").has(""));
}

}  // namespace
