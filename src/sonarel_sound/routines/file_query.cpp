// SONAREL_QUERY: 1 and a SONAREL_FILE_INFO structure describing a sound file, or 0 for a file
// that holds no sound the library reads (a question: no error). The file is opened, not decoded.
#include <cstring>

#include "arguments/file_arguments.h"
#include "audiere_files.h"
#include "files/file_frames.h"
#include "files/file_tags.h"
#include "routines/file_routines.h"

namespace sonarel_sound {
namespace {

const IDL_STRUCT_TAG_DEF kInfoTags[] = {
    {"FILENAME", nullptr, IdlTagType(IDL_TYP_STRING), 0}, {"FORMAT", nullptr, IdlTagType(IDL_TYP_STRING), 0},
    {"RATE", nullptr, IdlTagType(IDL_TYP_LONG), 0},       {"CHANNELS", nullptr, IdlTagType(IDL_TYP_LONG), 0},
    {"FRAMES", nullptr, IdlTagType(IDL_TYP_LONG64), 0},   {"DURATION", nullptr, IdlTagType(IDL_TYP_DOUBLE), 0},
    {"TITLE", nullptr, IdlTagType(IDL_TYP_STRING), 0},    {"ARTIST", nullptr, IdlTagType(IDL_TYP_STRING), 0},
    {"ALBUM", nullptr, IdlTagType(IDL_TYP_STRING), 0},    {nullptr, nullptr, nullptr, 0},
};

// The open file, held in static storage while the host is called (see file_read.cpp).
audiere::SampleSourcePtr held;

template <class T>
void storeNumber(IDL_StructDefPtr sdef, char* data, const char* tag, T value) {
  std::memcpy(data + IDL_StructTagInfoByName(sdef, tag, IDL_MSG_LONGJMP, nullptr), &value, sizeof value);
}

void storeText(IDL_StructDefPtr sdef, char* data, const char* tag, const char* text) {
  IDL_StrStore(reinterpret_cast<IDL_STRING*>(data + IDL_StructTagInfoByName(sdef, tag, IDL_MSG_LONGJMP, nullptr)), text);
}

}  // namespace

IDL_VPTR sonarelQuery(int argc, IDL_VPTR argv[], char*) {
  held = nullptr;
  const char* file = fileNameArgument(argv[0]);
  held = audiere::OpenSoundFile(file, nullptr);
  if (!held) return IDL_GettmpInt(0);
  if (argc > 1) {
    const FileShape shape = shapeOf(*held);
    // Defined at the first question (no static initialiser: a host call in one could unwind
    // through the initialisation guard); a reloaded module gets the same definition back.
    static IDL_StructDefPtr sdef = nullptr;
    if (!sdef) sdef = IDL_MakeStruct("SONAREL_FILE_INFO", kInfoTags);
    if (!sdef) {
      held = nullptr;
      MessageText error;
      formatMessage(error, "Unable to define the structure SONAREL_FILE_INFO.");
      raiseMessage(error);
    }
    IDL_VPTR info = nullptr;
    char* data = IDL_MakeTempStructVector(sdef, 1, &info, IDL_TRUE);
    storeText(sdef, data, "FILENAME", file);
    storeText(sdef, data, "FORMAT", audiere::GetFormatName(file));
    storeNumber<IDL_LONG>(sdef, data, "RATE", shape.rate);
    storeNumber<IDL_LONG>(sdef, data, "CHANNELS", shape.channels);
    storeNumber<IDL_LONG64>(sdef, data, "FRAMES", shape.length);
    storeNumber<double>(sdef, data, "DURATION", shape.length >= 0 ? static_cast<double>(shape.length) / shape.rate : -1.0);
    for (const ReportedTag& tag : kReportedTags) storeText(sdef, data, tag.name, firstTag(*held, tag.key));
    IDL_VarCopy(info, argv[1]);
  }
  held = nullptr;
  return IDL_GettmpInt(1);
}

}  // namespace sonarel_sound
