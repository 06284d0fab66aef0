// The processor's release: the host's FreeKeywords only while the buffer's free flag is set,
// whether the processor is rebuilt, destroyed normally or unwound by an exception.
#include <gtest/gtest.h>

#include <stdexcept>

#include "idl_interface/keyword_processor.h"
#include "keyword_buffer.h"
#include "host/testing/recorder.h"

namespace {

using IDLInterface::IDLKeywordProcessor;

struct FreeFlagCase {
  const char* what;
  std::int32_t flag;
  std::size_t freeKeywordsCalls;
};

class Release : public testing::TestWithParam<FreeFlagCase> {
 protected:
  static void built(IDLKeywordProcessor& processor, std::int32_t flag) {
    processor.addStringKeyword("TITLE");
    processor.addOutputKeyword("ALBUM");
    processor.buildTable();
    sonarel_test::clearBuffer(processor);
    sonarel_test::setFreeFlag(processor, flag);
  }
};

TEST_P(Release, DestructorFreesKeywordsOnlyWithTheFlag) {
  host::testing::Recorder recorder;
  {
    IDLKeywordProcessor processor;
    built(processor, GetParam().flag);
    EXPECT_EQ(recorder.count("IDL_KWFree"), 0u);
  }
  EXPECT_EQ(recorder.count("IDL_KWFree"), GetParam().freeKeywordsCalls);
}

TEST_P(Release, RebuildFreesKeywordsOnlyWithTheFlag) {
  host::testing::Recorder recorder;
  IDLKeywordProcessor processor;
  built(processor, GetParam().flag);
  processor.buildTable();
  EXPECT_EQ(recorder.count("IDL_KWFree"), GetParam().freeKeywordsCalls);
  ASSERT_NE(processor.buffer, nullptr);
  sonarel_test::clearBuffer(processor);  // the new buffer's flag is clear again
  recorder.clear();
}

// The methods keep the processor local: an exception leaving the routine releases it first.
TEST_P(Release, UnwindingReleasesBeforeTheHandlerRuns) {
  host::testing::Recorder recorder;
  std::size_t callsInHandler = 99;
  try {
    IDLKeywordProcessor processor;
    built(processor, GetParam().flag);
    throw std::runtime_error("routine failed");
  } catch (const std::runtime_error&) {
    callsInHandler = recorder.count("IDL_KWFree");
  }
  EXPECT_EQ(callsInHandler, GetParam().freeKeywordsCalls);
}

INSTANTIATE_TEST_SUITE_P(FreeFlag, Release,
                         testing::Values(FreeFlagCase{"Clear", 0, 0}, FreeFlagCase{"One", 1, 1},
                                         FreeFlagCase{"Negative", -1, 1}, FreeFlagCase{"HighBit", 0x100, 1}),
                         [](const testing::TestParamInfo<FreeFlagCase>& info) { return std::string(info.param.what); });

TEST(ReleaseWithoutBuffer, UndeclaredAndUnbuiltProcessorsCallNothing) {
  host::testing::Recorder recorder;
  { IDLKeywordProcessor never; }
  {
    IDLKeywordProcessor declared;
    declared.addOutputKeyword("ALBUM");
  }
  EXPECT_TRUE(recorder.calls().empty());
}

}  // namespace
