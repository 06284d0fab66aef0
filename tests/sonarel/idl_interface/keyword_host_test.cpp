// The processor against the host's own keyword processing: both sides must agree on every
// offset and width of this build's ABI.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/session.h"
#include "host_fixture.h"
#include "idl_interface/exceptions.h"
#include "idl_interface/keyword_processor.h"
#include "idl_interface/string_access.h"
#include "host/testing/recorder.h"

namespace {

using IDLInterface::IDLKeywordProcessor;

// What the probe routine saw, for the test to check after the call.
struct Seen {
  std::vector<std::string> specified;
  IDL_VARIABLE* output = nullptr;
  IDL_VARIABLE* input = nullptr;
  std::string title;
  std::string album;
  std::int32_t freeFlag = 0;
};
Seen seen;

// Declares one keyword of each kind (and a second string) like the SONAREL methods do, fills
// the output keyword, and leaves the release to the processor's destructor.
void keywordProbe(int argc, IDL_VARIABLE* argv[], char* argk) {
  IDLKeywordProcessor keywords;
  keywords.addOutputKeyword("artist");
  keywords.addVariableKeyword("callBackObject");
  keywords.addStringKeyword("TITLE");
  keywords.addStringKeyword("ALBUM");
  keywords.buildTable();
  IDL_KWProcessByOffset(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);
  seen = Seen{};
  seen.specified = keywords.specifiedKeywords();
  std::memcpy(&seen.freeFlag, keywords.buffer, 4);
  if (keywords.isSpecified("ARTIST")) {
    seen.output = keywords.keywordVariable("ARTIST").variable;
    IDLInterface::assignString(keywords.keywordVariable("ARTIST"), "The Probes");
  }
  if (keywords.isSpecified("CALLBACKOBJECT")) seen.input = keywords.keywordVariable("CALLBACKOBJECT").variable;
  if (keywords.isSpecified("TITLE")) seen.title = keywords.keywordString("TITLE");
  if (keywords.isSpecified("ALBUM")) seen.album = keywords.keywordString("ALBUM");
}

const IDL_SYSFUN_DEF2 probeTable[] = {
    {{.pro = keywordProbe}, "IDL_INTERFACE_KEYWORD_PROBE", 0, 0, IDL_SYSFUN_DEF_F_KEYWORDS, 0},
};

class KeywordsThroughTheHost : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_NE(IDL_SysRtnAdd(probeTable, IDL_FALSE, 1), 0); }

  void call(const std::vector<host::Keyword>& keywords) {
    host::call("IDL_INTERFACE_KEYWORD_PROBE", false, {}, keywords);
  }

  sonarel_test::HostVariables vars;
};

TEST_F(KeywordsThroughTheHost, NoKeywordsNothingSpecified) {
  call({});
  EXPECT_TRUE(seen.specified.empty());
  EXPECT_EQ(seen.freeFlag, 0);
}

TEST_F(KeywordsThroughTheHost, EveryKindLandsWhereTheProcessorReadsIt) {
  IDL_VARIABLE* artist = vars.undefined();
  IDL_VARIABLE* callback = vars.integer(IDL_TYP_LONG, 99);
  IDL_VARIABLE* title = vars.string("Overture");
  IDL_VARIABLE* album = vars.string("");
  const std::size_t temporaries = host::liveTemporaries();
  call({{"ARTIST", artist}, {"CALLBACKOBJECT", callback}, {"TITLE", title}, {"ALBUM", album}});
  EXPECT_EQ(seen.specified, (std::vector<std::string>{"ALBUM", "ARTIST", "CALLBACKOBJECT", "TITLE"}));
  EXPECT_EQ(seen.output, artist) << "output keywords pass the caller's variable";
  EXPECT_EQ(seen.input, callback);
  EXPECT_EQ(seen.title, "Overture");
  EXPECT_EQ(seen.album, "");
  EXPECT_EQ(host::stringOf(artist), "The Probes");
  EXPECT_EQ(host::liveTemporaries(), temporaries);
  EXPECT_EQ(artist->type, IDL_TYP_STRING);
}

TEST_F(KeywordsThroughTheHost, OneGivenKeywordLeavesTheOthersUnspecified) {
  IDL_VARIABLE* title = vars.string("Only Title");
  call({{"title", title}});
  EXPECT_EQ(seen.specified, (std::vector<std::string>{"TITLE"}));
  EXPECT_EQ(seen.title, "Only Title");
  EXPECT_EQ(seen.output, nullptr);
}

// A number given for a string keyword becomes a string the host allocated for the call.
TEST_F(KeywordsThroughTheHost, NumberForAStringKeywordIsConverted) {
  IDL_VARIABLE* album = vars.integer(IDL_TYP_LONG, 1969);
  host::testing::Recorder recorder;
  call({{"ALBUM", album}});
  EXPECT_EQ(recorder.count("IDL_KWFree"), 1u) << "the processor's release frees the host's string";
  EXPECT_EQ(seen.specified, (std::vector<std::string>{"ALBUM"}));
  EXPECT_NE(seen.album.find("1969"), std::string::npos) << seen.album;
  EXPECT_NE(seen.freeFlag, 0);
  EXPECT_EQ(album->type, IDL_TYP_LONG) << "the caller's variable keeps its value";
}

}  // namespace
