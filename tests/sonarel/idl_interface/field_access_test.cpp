// A method's instance structure and its fields, on the module's own SONAREL definition.
#include "idl_interface/field_access.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "host/session.h"
#include "host_fixture.h"
#include "idl_interface/exceptions.h"
#include "idl_interface/string_access.h"
#include "host/testing/recorder.h"

namespace {

using IDLInterface::getField;
using IDLInterface::IDLInterfaceException;
using IDLInterface::VariableRef;

using sonarel_test::messageOf;

class FieldAccess : public testing::Test {
 protected:
  // The host's own answer for a tag: offset in one element and its descriptor.
  std::ptrdiff_t hostOffset(const VariableRef& instance, const char* tag, IDL_VARIABLE** descriptor) {
    // Asks the host directly, without getField, so the expected offset does not depend on the code
    // under test. A negative result means there is no such tag.
    return IDL_StructTagInfoByName(instance.variable->value.s.sdef, tag, IDL_MSG_INFO, descriptor);
  }

  // Owns the variables and objects of one test; a VariableRef only points into them and must not
  // outlive it.
  sonarel_test::HostVariables vars;
};

TEST_F(FieldAccess, SelfInstanceIsTheObjectsStructure) {
  IDL_VARIABLE* self = vars.sonarelObject();
  const VariableRef instance = IDLInterface::selfInstance(self);
  ASSERT_NE(instance.variable, nullptr);
  EXPECT_EQ(instance.variable, IdlObjectInstance(self));
  EXPECT_EQ(instance.variable->type, IDL_TYP_STRUCT);
  // A reference pairs a descriptor with a data pointer, and here the data is the start of the
  // structure's own storage.
  EXPECT_EQ(instance.data, instance.variable->value.s.arr->data);
}

// Pairs the caller's spelling with the tag the host stores, and with the type and array flag its
// descriptor must show.
struct FieldCase {
  const char* asked;
  const char* tag;
  IdlTypeCode type;
  bool array;
};

class Fields : public FieldAccess, public testing::WithParamInterface<FieldCase> {};

// Any spelling finds the upper-case tag, at the structure's data plus the tag's offset.
TEST_P(Fields, FoundByUpperCasedName) {
  const VariableRef instance = IDLInterface::selfInstance(vars.sonarelObject());
  IDL_VARIABLE* descriptor = nullptr;
  const std::ptrdiff_t offset = hostOffset(instance, GetParam().tag, &descriptor);
  ASSERT_GE(offset, 0);
  // Created after hostOffset, whose own lookup would otherwise be recorded as a second operation.
  host::testing::Recorder recorder;
  const VariableRef field = getField(instance, GetParam().asked);
  // One quiet lookup (action 4) under the upper-cased name.
  ASSERT_EQ(recorder.operations(), std::vector<std::string>{"IDL_StructTagInfoByName"});
  // For the spelling Artist the recorded arguments are SONAREL, "ARTIST" in quotes, and 4.
  EXPECT_EQ(recorder.calls()[0].arguments,
            (std::vector<std::string>{"SONAREL", std::string("\"") + GetParam().tag + "\"", "4"}));
  // The very descriptor the host returned, not a copy of it.
  EXPECT_EQ(field.variable, descriptor);
  EXPECT_EQ(field.variable->type, GetParam().type);
  EXPECT_EQ((field.variable->flags & IDL_V_ARR) != 0, GetParam().array);
  EXPECT_EQ(field.data, instance.data + offset);
}

// The index keeps the test names unique where two spellings share a tag, as in FILENAME_0 and
// FILENAME_1.
INSTANTIATE_TEST_SUITE_P(
    Spellings, Fields,
    testing::Values(FieldCase{"FILENAME", "FILENAME", IDL_TYP_STRING, false},
                    FieldCase{"filename", "FILENAME", IDL_TYP_STRING, false},
                    FieldCase{"Artist", "ARTIST", IDL_TYP_STRING, false},
                    FieldCase{"title", "TITLE", IDL_TYP_STRING, false},
                    FieldCase{"ALBUM", "ALBUM", IDL_TYP_STRING, false},
                    // The byte array sits inside the structure: its first element, not its own block.
                    FieldCase{"audiereObject", "AUDIEREOBJECT", IDL_TYP_BYTE, true}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.tag) + "_" + std::to_string(info.index); });

TEST_F(FieldAccess, FieldsOfTwoObjectsAreTheirOwn) {
  const VariableRef first = IDLInterface::selfInstance(vars.sonarelObject());
  const VariableRef second = IDLInterface::selfInstance(vars.sonarelObject());
  // Both objects are built on the one SONAREL definition, so it is the data pointer that must keep
  // their values apart. Writing and reading use different spellings to show that both reach the
  // same field.
  IDLInterface::setString("one.wav", getField(first, "FILENAME"));
  IDLInterface::setString("two.wav", getField(second, "filename"));
  EXPECT_EQ(IDLInterface::getString(getField(first, "FileName")), "one.wav");
  EXPECT_EQ(IDLInterface::getString(getField(second, "FILENAME")), "two.wav");
  EXPECT_EQ(IDLInterface::getString(getField(first, "ARTIST")), "") << "a new object's strings are empty";
}

TEST_F(FieldAccess, MissingFieldKeepsTheCallersSpelling) {
  const VariableRef instance = IDLInterface::selfInstance(vars.sonarelObject());
  EXPECT_EQ(messageOf([&] { getField(instance, "fileName2"); }), "Couldn't find field fileName2 in structure");
  // An empty name is reported like any other missing one, which leaves two spaces in the text.
  EXPECT_EQ(messageOf([&] { getField(instance, ""); }), "Couldn't find field  in structure");
}

// The one operation that reports through the host: action 2 ends the routine, nothing is thrown.
TEST_F(FieldAccess, SelfInstanceOfANonObjectGoesToTheHost) {
  std::ostringstream printed;
  host::setMessageStream(&printed);
  for (IDL_VARIABLE* self : {vars.string("obj"), vars.integer(IDL_TYP_LONG, 1), vars.undefined()}) {
    // A new recorder for each value, so that each pass sees exactly its own single host call.
    host::testing::Recorder recorder;
    bool returned = false;
    bool threw = false;
    try {
      host::guarded("SONAREL::PLAY", [&] {
        try {
          // Control does not come back from here: the host unwinds through guarded and arrives
          // below as CallFailed, so both flags stay false.
          IDLInterface::selfInstance(self);
        } catch (const IDLInterfaceException&) {
          // Catches only the access layer's own exception, to tell an error thrown there from one
          // reported by the host.
          threw = true;
        }
        returned = true;
      });
      ADD_FAILURE() << "the host did not end the routine";
    } catch (const host::CallFailed& e) {
      EXPECT_NE(std::string(e.what()).find("SONAREL::PLAY"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(returned);
    EXPECT_FALSE(threw);
    ASSERT_EQ(recorder.operations(), std::vector<std::string>{"IDL_MessageVE_REQOBJREF"});
    // The last argument is the action code.
    EXPECT_EQ(recorder.calls()[0].arguments.back(), "2");
  }
  // The host holds a pointer to the local stream, so it is withdrawn before that stream goes out
  // of scope.
  host::setMessageStream(nullptr);
  EXPECT_NE(printed.str().find("% SONAREL::PLAY: Object reference required"), std::string::npos) << printed.str();
}

TEST_F(FieldAccess, OnlyStructuresHaveFields) {
  host::testing::Recorder recorder;
  // The tag asked for exists in SONAREL, so only the type of the variable can be the reason for
  // refusal. The string array shows that being an array is not enough.
  for (IDL_VARIABLE* v : {vars.string("FILENAME"), vars.integer(IDL_TYP_LONG, 3), vars.undefined(),
                           vars.array(IDL_TYP_STRING, 2)}) {
    SCOPED_TRACE(int(v->type));
    EXPECT_EQ(messageOf([&] { getField(VariableRef(v), "FILENAME"); }), "Expected a structure");
  }
  // Covers all four values above, since the recorder was created before the loop.
  EXPECT_EQ(recorder.count("IDL_StructTagInfoByName"), 0u) << "the type test comes first";
  // An object reference is not its structure.
  EXPECT_EQ(messageOf([&] { getField(VariableRef(vars.sonarelObject()), "FILENAME"); }), "Expected a structure");
}

}  // namespace
