// SONAREL_WRITE: an array as a WAV, FLAC or Ogg Vorbis file, chosen by the name's extension,
// written by the audio library into a temporary file renamed over the name when complete.
// Every host call that can end the routine comes before the library's work or after it, never
// while the converted copy or the writer is held.
#include <cmath>
#include <new>
#include <string>

#include "arguments/argument_checks.h"
#include "arguments/file_arguments.h"
#include "arguments/sample_data.h"
#include "arguments/sound_error.h"
#include "audiere_files.h"
#include "idl_interface/keyword_processor.h"
#include "routines/file_routines.h"

namespace sonarel_sound {
namespace {

constexpr double kLowestRate = 1000;
constexpr double kHighestRate = 384000;

// typeName searches these rows, and a type without one yields an empty string, which would leave
// the name blank in the refusals of encodingOf.
constexpr struct {
  audiere::SoundFileType type;
  const char* name;
} kTypeNames[] = {{audiere::SFT_WAV, "WAV"}, {audiere::SFT_FLAC, "FLAC"}, {audiere::SFT_OGG_VORBIS, "Ogg Vorbis"}};

const char* typeName(audiere::SoundFileType type) {
  for (const auto& t : kTypeNames)
    if (t.type == type) return t.name;
  return "";
}

// What the keywords ask for, checked against the file's type; false with the message.
struct WriteRequest {
  // Filled in steps: SoundFileTypeOf sets the type, sonarelWrite the sample rate, encodingOf the
  // encoding and quality. Channels and tags go only into writeFile's own copy.
  audiere::SoundFileSettings settings;
  bool scale = false;
};

// The type must be set before this runs, as each check and the default encoding depend on it. A
// false result comes with a filled error, and sonarelWrite looks at the error alone.
bool encodingOf(const IDLInterface::IDLKeywordProcessor& keywords, WriteRequest& request, MessageText& error) {
  const auto given = [&](const char* name) -> IDL_VPTR {
    return keywords.isSpecified(name) ? keywords.keywordVariable(name).variable : nullptr;
  };
  audiere::SoundFileSettings& s = request.settings;
  const bool isFloat = keywordSet(given("FLOAT"));
  // BITS and QUALITY count as soon as they are given, whatever their value, so QUALITY=0 is a real
  // setting and BITS=0 is refused below. FLOAT and SCALE go through keywordSet instead.
  IDL_VPTR bits = given("BITS");
  IDL_VPTR quality = given("QUALITY");
  request.scale = keywordSet(given("SCALE"));
  const char* type = typeName(s.type);
  // The comma operator fills the message first and then returns false. This test comes before the
  // type checks, so FLOAT with BITS on a .flac name is reported as a conflict.
  if (isFloat && bits) return formatMessage(error, "Conflicting keywords: FLOAT and BITS."), false;
  if (isFloat && s.type != audiere::SFT_WAV) return formatMessage(error, "FLOAT writes WAV files only, not %s.", type), false;
  if (bits && s.type == audiere::SFT_OGG_VORBIS)
    return formatMessage(error, "BITS is for WAV and FLAC files, not %s.", type), false;
  if (quality && s.type != audiere::SFT_OGG_VORBIS)
    return formatMessage(error, "QUALITY is for Ogg Vorbis files only, not %s.", type), false;
  // Past the checks above isFloat implies WAV, so this picks Vorbis for Ogg, float for WAV with
  // FLOAT, and 16-bit PCM for the rest until BITS replaces it.
  s.encoding = s.type == audiere::SFT_OGG_VORBIS ? audiere::SFE_VORBIS : isFloat ? audiere::SFE_FLOAT : audiere::SFE_PCM_16;
  if (bits) {
    // Infinite bounds leave the refusal of a wrong size to the next line, with its own wording:
    // BITS=20 gives "BITS must be 16 or 24, not 20." The comparison is made on the double, so 16.5
    // is refused and not cut to 16.
    const double n = scalarInRange(bits, "BITS", -HUGE_VAL, HUGE_VAL, "");
    if (n != 16 && n != 24) return formatMessage(error, "BITS must be 16 or 24, not %g.", n), false;
    s.encoding = n == 24 ? audiere::SFE_PCM_24 : audiere::SFE_PCM_16;
  }
  if (quality) s.quality = static_cast<float>(scalarInRange(quality, "QUALITY", 0, 1, ""));
  return true;
}

// Converts and writes, holding the copy and the writer; nothing here calls the host.
bool writeFile(const char* file, const IDL_VARIABLE& data, const SampleShape& shape, const WriteRequest& request,
               const IDLInterface::IDLKeywordProcessor& keywords, Irregular& irregular, MessageText& error) {
  try {
    const Frames frames = toFrames(data.value.arr->data, data.type, shape, request.scale, "DATA", &irregular);
    // Owns the tag text that the settings point into. Being declared before the writer, it is
    // destroyed after it, so the pointers stay good for the writer's whole life.
    std::string tags[3];
    audiere::SoundFileSettings settings = request.settings;
    settings.channels = frames.channels;
    const char** fields[] = {&settings.title, &settings.artist, &settings.album};
    const char* names[] = {"TITLE", "ARTIST", "ALBUM"};
    for (int i = 0; i < 3; ++i)
      if (keywords.isSpecified(names[i])) *fields[i] = (tags[i] = keywords.keywordString(names[i])).c_str();
    audiere::FileProblem problem;
    audiere::SoundFileWriterPtr writer = audiere::CreateSoundFile(file, settings, &problem);
    // The chain stops at the first failure: no write without a writer, and no commit after a write
    // that failed.
    const bool written = writer && writer->write(frames.samples.data(), frames.frameCount()) && writer->commit();
    // With no writer, the reason is the one CreateSoundFile left in problem; with one, the
    // writer's own reason replaces it before the message is formatted.
    if (writer) problem = writer->getProblem();
    if (!written) formatMessage(error, "Unable to write sound file %s: %s.", file, problem.reason);
    return written;
  } catch (const std::bad_alloc&) {
    // Only formatted here: the caller raises it after this function has returned and its buffers
    // are gone.
    formatMessage(error, "Unable to allocate memory for the samples of %s.", file);
    return false;
  }
}

void sayIrregular(const Irregular& irregular) {
  MessageText line;
  if (irregular.clipped > 0) {
    formatMessage(line, "%lld sample%s outside -1..1 %s clipped.", static_cast<long long>(irregular.clipped),
                  irregular.clipped == 1 ? "" : "s", irregular.clipped == 1 ? "was" : "were");
    IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_INFO, line.text);
  }
  if (irregular.nan > 0) {
    // The suffix carries the verb too: 1 gives "1 NaN sample was written as 0.", 2 gives "2 NaN
    // samples were written as 0."
    formatMessage(line, "%lld NaN sample%s written as 0.", static_cast<long long>(irregular.nan),
                  irregular.nan == 1 ? " was" : "s were");
    IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_INFO, line.text);
  }
}

}  // namespace

void sonarelWrite(int argc, IDL_VPTR argv[], char* argk) {
  // Static, so that it outlasts a call that the host ends without running destructors.
  static IDLInterface::KeywordStorage keptKeywords;
  IDLInterface::IDLKeywordProcessor keywords(keptKeywords);
  for (const char* name : {"ALBUM", "ARTIST", "TITLE"}) keywords.addStringKeyword(name);
  for (const char* name : {"BITS", "FLOAT", "QUALITY", "SCALE"}) keywords.addVariableKeyword(name);
  keywords.buildTable();
  IDL_KWProcessByOffset(argc, argv, argk, keywords.table, nullptr, 1, keywords.buffer);
  const char* file = fileNameArgument(argv[0]);

  MessageText error;
  WriteRequest request;
  SampleShape shape;
  try {
    // The type comes first because encodingOf reads it; an unknown extension skips the other
    // checks.
    if (!audiere::SoundFileTypeOf(file, request.settings.type)) {
      formatMessage(error, "Unknown sound file type: %s (SONAREL_WRITE writes .wav, .flac and .ogg files).", file);
    } else {
      requireSampleArray(argv[1], "DATA");
      shape = sampleShape(*argv[1]->value.arr, "DATA");
      request.settings.sampleRate =
          static_cast<int>(std::lround(scalarInRange(argv[2], "RATE", kLowestRate, kHighestRate, " Hz")));
      encodingOf(keywords, request, error);
    }
  } catch (const SoundError& refused) {
    formatMessage(error, "%s", refused.what());
  }
  // Raised outside the try block, when the caught SoundError has already been destroyed.
  if (!error.empty()) raiseMessage(error);

  Irregular irregular;
  if (!writeFile(file, *argv[1], shape, request, keywords, irregular, error)) raiseMessage(error);
  sayIrregular(irregular);
}

}  // namespace sonarel_sound
