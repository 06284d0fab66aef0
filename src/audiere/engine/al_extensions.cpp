/*
 * Fills one process-wide table of OpenAL entry points on the first call and hands every caller the
 * same table, after the settings OpenAL starts with have been applied.
 */
#include "engine/al_extensions.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/parameter_keys.h"
#include "outputs/openal_backends.h"
#include "outputs/openal_latency.h"
#include "outputs/output_quieting.h"

namespace audiere {
namespace {

constinit std::once_flag looked;
constinit AlExtensions extensions;

template <typename F>
void lookUp(F& fn, const char* name) {
  // A name OpenAL does not know leaves fn null, so callers test the pointer before using it.
  fn = reinterpret_cast<F>(alcGetProcAddress(nullptr, name));
}

}  // namespace

const AlExtensions& alExtensions(bool forSystemOutput) {
  // Only the first call's forSystemOutput counts: after alExtensions(), a later alExtensions(true)
  // changes nothing. Concurrent first callers wait here until the table is full.
  std::call_once(looked, [forSystemOutput] {
    quietenOutputLibraries();
    chooseOpenAlBackends(forSystemOutput);
    std::string unused;  // OpenDevice has told the user what AUDIERE_PARAMETERS holds wrongly
    applyOpenAlLatency(checkedParameters(std::getenv("AUDIERE_PARAMETERS"), unused).get("latency"));
    // Lookups follow the setup above because OpenAL Soft reads its configuration once.
    lookUp(extensions.loopbackOpenDevice, "alcLoopbackOpenDeviceSOFT");
    lookUp(extensions.isRenderFormatSupported, "alcIsRenderFormatSupportedSOFT");
    lookUp(extensions.renderSamples, "alcRenderSamplesSOFT");
    lookUp(extensions.setThreadContext, "alcSetThreadContext");
    lookUp(extensions.getThreadContext, "alcGetThreadContext");
    lookUp(extensions.pauseDevice, "alcDevicePauseSOFT");
    lookUp(extensions.resumeDevice, "alcDeviceResumeSOFT");
    lookUp(extensions.getInteger64, "alcGetInteger64vSOFT");
    extensions.getStringi = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
  });
  return extensions;
}

}  // namespace audiere
