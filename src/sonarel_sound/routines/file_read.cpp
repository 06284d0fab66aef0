// SONAREL_READ: a sound file's frames as a FLOAT or DOUBLE array, all of them or RANGE=, with the
// rate and tags in output variables. What the call holds while it calls the host (the open
// file, frames gathered before their number was known) lives in static storage, released at
// the start and end of every call, so that an error that unwinds through the call loses none.
#include <cstring>
#include <iterator>

#include "arguments/argument_checks.h"
#include "arguments/file_arguments.h"
#include "audiere_files.h"
#include "files/file_frames.h"
#include "files/file_tags.h"
#include "idl_interface/keyword_processor.h"
#include "routines/file_routines.h"

namespace sonarel_sound {
namespace {

struct ReadHold {
  audiere::SampleSourcePtr source;
  FrameBlocks blocks;
  void clear() {
    source = nullptr;
    blocks.clear();
  }
};

// A temporary array for frames of channels; a mono file gives one dimension, as READ_WAV does.
char* frameArray(SampleWidth width, int channels, std::int64_t frames, IDL_VPTR* result) {
  IDL_MEMINT dims[2] = {channels, static_cast<IDL_MEMINT>(frames)};
  const int type = width == SampleWidth::Double ? IDL_TYP_DOUBLE : IDL_TYP_FLOAT;
  return channels == 1 ? IDL_MakeTempArray(type, 1, dims + 1, IDL_ARR_INI_NOP, result)
                       : IDL_MakeTempArray(type, 2, dims, IDL_ARR_INI_NOP, result);
}

std::size_t bytesOf(SampleWidth width) { return width == SampleWidth::Double ? sizeof(double) : sizeof(float); }

}  // namespace

IDL_VPTR sonarelRead(int argc, IDL_VPTR argv[], char* argk) {
  static IDLInterface::KeywordStorage keptKeywords;
  static ReadHold hold;
  hold.clear();
  IDLInterface::IDLKeywordProcessor keywords(keptKeywords);
  for (const ReportedTag& tag : kReportedTags) keywords.addOutputKeyword(tag.name);
  keywords.addVariableKeyword("DOUBLE");
  keywords.addVariableKeyword("RANGE");
  keywords.buildTable();
  IDL_KWProcessByOffset(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);
  const char* file = fileNameArgument(argv[0]);

  // The keyword variables first: no temporary of the lookups lives on while the host is called.
  IDL_VPTR rangeGiven = keywords.isSpecified("RANGE") ? keywords.keywordVariable("RANGE").variable : nullptr;
  IDL_VPTR doubleGiven = keywords.isSpecified("DOUBLE") ? keywords.keywordVariable("DOUBLE").variable : nullptr;
  IDL_VPTR tagGiven[std::size(kReportedTags)] = {};
  for (std::size_t i = 0; i < std::size(kReportedTags); ++i)
    if (keywords.isSpecified(kReportedTags[i].name)) tagGiven[i] = keywords.keywordVariable(kReportedTags[i].name).variable;

  MessageText error;
  FrameRange range;
  const bool ranged = rangeGiven != nullptr;
  if (ranged && !frameRangeOf(rangeGiven, range, error)) raiseMessage(error);
  const SampleWidth width = keywordSet(doubleGiven) ? SampleWidth::Double : SampleWidth::Float;

  audiere::FileProblem problem;
  hold.source = audiere::OpenSoundFile(file, &problem);
  if (!hold.source) {
    formatMessage(error, "Unable to read sound file %s: %s.", file, problem.reason);
    raiseMessage(error);
  }
  audiere::SampleSource& source = *hold.source;
  const FileShape shape = shapeOf(source);
  // A file whose length only the end tells may have been sought past its end: no count then.
  const auto outside = [&](std::int64_t frames) {
    if (shape.length >= 0)
      formatMessage(error, "RANGE [%lld, %lld] lies outside the %lld frames of %s.", static_cast<long long>(range.first),
                    static_cast<long long>(range.last), static_cast<long long>(frames), file);
    else
      formatMessage(error, "RANGE [%lld, %lld] goes past the end of %s.", static_cast<long long>(range.first),
                    static_cast<long long>(range.last), file);
  };
  if (ranged && shape.length >= 0 && range.last >= shape.length) outside(shape.length);
  if (error.empty() && ranged && moveTo(source, shape.channels, range.first) < range.first) outside(shape.length);

  IDL_VPTR result = nullptr;
  const std::int64_t wanted = ranged ? range.last - range.first + 1 : shape.length;
  if (error.empty() && wanted >= 0) {
    // The number is known: the frames go straight into the array.
    char* data = wanted > 0 ? frameArray(width, shape.channels, wanted, &result) : nullptr;
    const std::int64_t got = data ? readFrames(source, shape.channels, wanted, data, width) : 0;
    if (got < wanted && ranged) {
      outside(shape.length);
    } else if (got < wanted && got > 0) {
      // Fewer than the decoder said it holds: the array is made again for what came.
      IDL_VPTR shorter = nullptr;
      char* kept = frameArray(width, shape.channels, got, &shorter);
      std::memcpy(kept, data, static_cast<std::size_t>(got) * static_cast<std::size_t>(shape.channels) * bytesOf(width));
      IDL_Deltmp(result);
      result = shorter;
    } else if (got == 0) {
      formatMessage(error, "%s holds no frames.", file);
    }
  } else if (error.empty()) {
    // Only reading to the end tells how many there are.
    hold.blocks.readToEnd(source, shape.channels, INT64_MAX);
    if (hold.blocks.frames() == 0) {
      formatMessage(error, "%s holds no frames.", file);
    } else {
      char* data = frameArray(width, shape.channels, hold.blocks.frames(), &result);
      hold.blocks.copyTo(hold.blocks.frames(), data, width);
    }
  }
  if (!error.empty()) {
    if (result) IDL_Deltmp(result);
    hold.clear();
    raiseMessage(error);
  }
  hold.blocks.clear();

  if (argc > 1) IDL_VarCopy(IDL_GettmpLong(shape.rate), argv[1]);
  for (std::size_t i = 0; i < std::size(kReportedTags); ++i)
    if (tagGiven[i]) IDL_VarCopy(IDL_StrToSTRING(firstTag(source, kReportedTags[i].key)), tagGiven[i]);
  hold.clear();
  return result;
}

}  // namespace sonarel_sound
