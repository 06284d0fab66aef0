// Reading and writing .dlm files.
#include <gtest/gtest.h>

#include <sstream>

#include "dlm_file.h"

namespace console {
namespace {

// Parses text held in memory; a DlmError from readDlm passes through to the caller.
DlmFile read(const std::string& text) {
  std::istringstream in(text);
  return readDlm(in);
}

// Names come back in upper case and keywords match in either case. Without counts a routine takes
// 0 arguments; a single count sets both limits, so "g 2" gives 2 and 2; IDL_MAXPARAMS becomes
// kMaxParams.
TEST(DlmFile, ReadsEveryKindOfLine) {
  const DlmFile d = read(
      "# comment\n\nMODULE sonarel\nDESCRIPTION Sound for IDL\nVERSION 1.2\nSOURCE Me\n"
      "BUILD_DATE Dec 22 2026\nSTRUCTURE sonarel\nFUNCTION f\nFUNCTION g 2\n"
      "PROCEDURE p 1 IDL_MAXPARAMS KEYWORDS\nprocedure q 0 3\n");
  EXPECT_EQ(d.module, "SONAREL");
  EXPECT_EQ(d.description, "Sound for IDL");
  EXPECT_EQ(d.buildDate, "Dec 22 2026");
  ASSERT_EQ(d.structures.size(), 1u);
  ASSERT_EQ(d.routines.size(), 4u);
  EXPECT_EQ(d.routines[0].name, "F");
  EXPECT_EQ(d.routines[0].maxArgs, 0);
  EXPECT_EQ(d.routines[1].minArgs, 2);
  EXPECT_EQ(d.routines[1].maxArgs, 2);
  EXPECT_FALSE(d.routines[2].function);
  EXPECT_EQ(d.routines[2].maxArgs, kMaxParams);
  EXPECT_TRUE(d.routines[2].keywords);
  EXPECT_EQ(d.routines[3].maxArgs, 3);
}

TEST(DlmFile, RefusesMalformedFilesNamingTheLine) {
  // Lines count from 1, and 0 stands for the file as a whole, as when it is empty. In "f 3 1" the
  // minimum exceeds the maximum.
  struct { const char* text; int line; } cases[] = {
      {"DESCRIPTION first\nMODULE m\n", 1}, {"", 0},
      {"MODULE m\nFUNCTION f x\n", 2}, {"MODULE m\nFUNCTION f 3 1\n", 2},
      {"MODULE m\nFUNCTION f 1 2 KEYWORDS extra\n", 2}, {"MODULE m\nBOGUS\n", 2},
      {"MODULE m\nMODULE n\n", 2}, {"MODULE m\nPROCEDURE\n", 2},
  };
  for (const auto& c : cases) {
    try {
      read(c.text);
      // Reached only if nothing was thrown; it is not fatal, so the remaining cases still run.
      ADD_FAILURE() << c.text;
    } catch (const DlmError& e) {
      EXPECT_EQ(e.line, c.line) << c.text;
    }
  }
}

TEST(DlmFile, WrittenFilesReadBackTheSame) {
  DlmFile d;
  d.module = "SONAREL";
  d.description = "desc";
  d.version = "0.1.0";
  d.source = "src";
  d.buildDate = "today";
  d.structures = {"SONAREL"};
  // In order: name, whether it is a function, minimum, maximum, keywords. The names are in upper
  // case already because reading would change them otherwise.
  d.routines = {{"SONAREL::PLAY", false, 1, 4, false}, {"SONAREL::INIT", true, 2, 2, true},
                {"ANY", false, 0, kMaxParams, false}};
  std::ostringstream out;
  writeDlm(out, d);
  // The unlimited maximum must be written as the symbol, not as its number.
  EXPECT_NE(out.str().find("PROCEDURE ANY 0 IDL_MAXPARAMS\n"), std::string::npos);
  const DlmFile back = read(out.str());
  EXPECT_EQ(back.description, d.description);
  EXPECT_EQ(back.structures, d.structures);
  // Fatal on a mismatch, because the loop below indexes both lists by the same i.
  ASSERT_EQ(back.routines.size(), d.routines.size());
  for (std::size_t i = 0; i < d.routines.size(); ++i) {
    EXPECT_EQ(back.routines[i].name, d.routines[i].name);
    EXPECT_EQ(back.routines[i].function, d.routines[i].function);
    EXPECT_EQ(back.routines[i].minArgs, d.routines[i].minArgs);
    EXPECT_EQ(back.routines[i].maxArgs, d.routines[i].maxArgs);
    EXPECT_EQ(back.routines[i].keywords, d.routines[i].keywords);
  }
}

}  // namespace
}  // namespace console
