// Reading and writing scalar strings: type before shape, empty strings, embedded NULs, and
// assignString over whatever the caller's variable held.
#include "idl_interface/string_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "host/session.h"
#include "host_fixture.h"
#include "idl_interface/exceptions.h"
#include "idl_interface/field_access.h"
#include "host/testing/recorder.h"

namespace {

using IDLInterface::assignString;
using IDLInterface::getString;
using IDLInterface::IDLInterfaceException;
using IDLInterface::setString;
using IDLInterface::VariableRef;

using sonarel_test::messageOf;

class StringAccess : public testing::Test {
 protected:
  sonarel_test::HostVariables vars;
};

TEST_F(StringAccess, HostStringsReadBack) {
  EXPECT_EQ(getString(VariableRef(vars.string("song.ogg"))), "song.ogg");
  EXPECT_EQ(getString(VariableRef(vars.string(""))), "");
}

struct RawString {
  const char* what;
  std::int32_t length;
  const char* text;  // null: the text pointer is never read
  // The size is explicit because a NUL inside the text would cut short any measured length. It
  // counts the terminator too: "abc\0def" is 7 characters plus one, so 8.
  std::size_t textBytes;
  std::string expected;
};

class RawStrings : public testing::TestWithParam<RawString> {};

// The length only tells the empty string apart; the text ends at its first NUL.
TEST_P(RawStrings, ReadUpToTheFirstNul) {
  // The two-argument constructor keeps embedded NULs. The descriptor below points into this
  // string, so it must outlive the getString call.
  std::string storage(GetParam().text ? std::string(GetParam().text, GetParam().textBytes) : std::string());
  IDL_VARIABLE v{IDL_TYP_STRING, 0, 0, {}};
  // With no text, the pointer is a small nonzero address that cannot normally be read, so code
  // that touched it for a length of 0 would crash instead of passing unnoticed.
  v.value.str = IDL_STRING{GetParam().length, 0,
                            GetParam().text ? storage.data() : reinterpret_cast<char*>(std::uintptr_t{8})};
  EXPECT_EQ(getString(VariableRef(&v)), GetParam().expected);
}

// LengthZeroWithText shows that a zero length wins over readable text, and LeadingNul that a
// length of 3 still reads as empty when the first byte is NUL.
INSTANTIATE_TEST_SUITE_P(Texts, RawStrings,
                         testing::Values(RawString{"LengthZero", 0, nullptr, 0, ""},
                                         RawString{"LengthZeroWithText", 0, "ignored", 8, ""},
                                         RawString{"EmbeddedNul", 7, "abc\0def", 8, "abc"},
                                         RawString{"LeadingNul", 3, "\0xy", 4, ""},
                                         RawString{"Plain", 5, "hello", 6, "hello"}),
                         [](const testing::TestParamInfo<RawString>& info) { return std::string(info.param.what); });

// A string inside structure data can sit at any address.
TEST_F(StringAccess, ReadsAStringAtAnUnalignedAddress) {
  // The buffer is aligned to 8, so starting one byte in guarantees an odd address, and the extra
  // byte makes room for the shift. The descriptor is copied in with memcpy because a direct store
  // there would be misaligned.
  alignas(8) std::uint8_t bytes[sizeof(IDL_STRING) + 1] = {};
  char text[] = "odd";
  const IDL_STRING str{3, 0, text};
  std::memcpy(bytes + 1, &str, sizeof str);
  IDL_VARIABLE descriptor{IDL_TYP_STRING, 0, 0, {}};
  // The descriptor's own value is all zero and would read as an empty string, so getting "odd"
  // proves that the text is found through the separate data pointer.
  EXPECT_EQ(getString(VariableRef(&descriptor, bytes + 1)), "odd");
}

struct Refusal {
  const char* what;
  // A factory, not a ready variable, because parameters are created before the fixture whose
  // HostVariables must supply the variable.
  std::function<IDL_VARIABLE*(sonarel_test::HostVariables&)> make;
  std::string message;
};

class Refused : public testing::TestWithParam<Refusal> {
 protected:
  sonarel_test::HostVariables vars;
};

// Every check runs before any write: a refused setString leaves the variable as it was.
TEST_P(Refused, GetAndSetRefuseAndLeaveTheVariable) {
  IDL_VARIABLE* v = GetParam().make(vars);
  IDL_VARIABLE before = *v;
  // Recording starts after the variable is made, so the host calls that build it are not counted.
  host::testing::Recorder recorder;
  EXPECT_EQ(messageOf([&] { getString(VariableRef(v)); }), GetParam().message);
  EXPECT_EQ(messageOf([&] { setString("new", VariableRef(v)); }), GetParam().message);
  EXPECT_TRUE(recorder.calls().empty()) << "refused before any host call";
  EXPECT_EQ(v->type, before.type);
  EXPECT_EQ(v->flags, before.flags);
  // A union has no comparison operator, so its bytes are compared. For the array cases this covers
  // the pointer to the array block, not the elements.
  EXPECT_EQ(std::memcmp(&v->value, &before.value, sizeof v->value), 0);
}

// The messages are compared exactly, including the spelling "scaler". StringArray is the one case
// that passes the type check, so it alone reports the shape.
INSTANTIATE_TEST_SUITE_P(
    Variables, Refused,
    testing::Values(
        Refusal{"Long", [](auto& vars) { return vars.integer(IDL_TYP_LONG, 7); }, "Expected a string"},
        Refusal{"Undefined", [](auto& vars) { return vars.undefined(); }, "Expected a string"},
        // Type before shape: a byte array is not a string, a string array not a scalar.
        Refusal{"ByteArray", [](auto& vars) { return vars.array(IDL_TYP_BYTE, 4); }, "Expected a string"},
        Refusal{"StringArray", [](auto& vars) { return vars.array(IDL_TYP_STRING, 2); },
                "Expected a scaler but got an array"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });

TEST_F(StringAccess, TheByteArrayTagIsNotAString) {
  const VariableRef instance = IDLInterface::selfInstance(vars.sonarelObject());
  const VariableRef audiere = IDLInterface::getField(instance, "AUDIEREOBJECT");
  EXPECT_EQ(messageOf([&] { getString(audiere); }), "Expected a string");
  // The reference leads into the object's instance data, so a stray write would damage the field
  // itself; the saved bytes reveal that.
  std::uint8_t before[4];
  std::memcpy(before, audiere.data, 4);
  EXPECT_EQ(messageOf([&] { setString("x", audiere); }), "Expected a string");
  EXPECT_EQ(std::memcmp(before, audiere.data, 4), 0);
}

TEST_F(StringAccess, SetStringStoresAHostCopy) {
  IDL_VARIABLE* v = vars.string("before");
  {
    std::string text = "after, longer than before";
    setString(text, VariableRef(v));
    // Overwriting the characters before reading back makes a borrowed pointer visible: the
    // variable would then show a run of x instead of the text.
    text.assign(text.size(), 'x');  // the caller's text goes away right after the call
  }
  EXPECT_EQ(host::stringOf(v), "after, longer than before");
  setString("", VariableRef(v));
  EXPECT_EQ(v->value.str.slen, 0);
  EXPECT_EQ(getString(VariableRef(v)), "");
}

struct AssignCase {
  const char* what;
  std::function<IDL_VARIABLE*(sonarel_test::HostVariables&)> make;
};

class AssignString : public testing::TestWithParam<AssignCase> {
 protected:
  sonarel_test::HostVariables vars;
};

// Unlike setString, assignString accepts a scalar of any type listed below and replaces it. It
// takes a temporary, stores the text in it and copies it over the variable, and that copy must
// consume the temporary or each call would leak one.
TEST_P(AssignString, LeavesAScalarStringOfExactlyTheText) {
  for (const std::string& text : {std::string("Abbey Road"), std::string()}) {
    // Each text gets a fresh variable; otherwise the second pass would start from the string left
    // by the first and not from the case's own type.
    IDL_VARIABLE* v = GetParam().make(vars);
    const std::size_t temporaries = host::liveTemporaries();
    host::testing::Recorder recorder;
    assignString(VariableRef(v), text);
    EXPECT_EQ(recorder.operations(), (std::vector<std::string>{"IDL_Gettmp", "IDL_StrStore", "IDL_VarCopy"}));
    EXPECT_EQ(host::liveTemporaries(), temporaries) << "the temporary is consumed";
    EXPECT_EQ(v->type, IDL_TYP_STRING);
    EXPECT_EQ(v->flags & IDL_V_NOT_SCALAR, 0);
    EXPECT_EQ(v->flags & IDL_V_TEMP, 0) << "the caller's variable stays named";
    // The result is read through the host's helper as well as getString, so both views of the
    // variable have to agree.
    EXPECT_EQ(host::stringOf(v), text);
    EXPECT_EQ(getString(VariableRef(v)), text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Over, AssignString,
    testing::Values(AssignCase{"Undefined", [](auto& vars) { return vars.undefined(); }},
                    AssignCase{"Long", [](auto& vars) { return vars.integer(IDL_TYP_LONG, -12); }},
                    AssignCase{"Byte", [](auto& vars) { return vars.integer(IDL_TYP_BYTE, 200); }},
                    AssignCase{"String", [](auto& vars) { return vars.string("an older, longer text"); }},
                    AssignCase{"EmptyString", [](auto& vars) { return vars.string(""); }}),
    [](const testing::TestParamInfo<AssignCase>& info) { return std::string(info.param.what); });

// The variable holds LONG elements, yet the complaint is about its shape, since assignString does
// not demand a string beforehand.
TEST_F(StringAccess, AssignStringRefusesAnArrayAndLeavesIt) {
  IDL_VARIABLE* v = vars.array(IDL_TYP_LONG, 3);
  // The saved descriptor shares the array block with the variable, so comparing pointers cannot
  // reveal changed elements. This marker byte is checked at the end for that purpose.
  v->value.arr->data[0] = 5;
  const IDL_VARIABLE before = *v;
  host::testing::Recorder recorder;
  EXPECT_EQ(messageOf([&] { assignString(VariableRef(v), "text"); }), "Expected a scaler but got an array");
  EXPECT_TRUE(recorder.calls().empty()) << "refused before any host call";
  EXPECT_EQ(v->type, IDL_TYP_LONG);
  EXPECT_EQ(v->flags, before.flags);
  EXPECT_EQ(v->value.arr, before.value.arr);
  EXPECT_EQ(v->value.arr->n_elts, 3);
  EXPECT_EQ(v->value.arr->data[0], 5);
}

}  // namespace
