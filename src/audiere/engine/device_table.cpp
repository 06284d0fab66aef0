/*
 * Finds the factory of an output by device name, scanning a constant table without regard to case,
 * so WAV matches wav; the entry returned stays valid for as long as the library is loaded.
 */
#include "engine/device_table.h"

#include <strings.h>

#include <iterator>

#include "outputs/failing_output.h"
#include "outputs/null_output.h"
#include "outputs/system_output.h"
#include "outputs/wav_output.h"

namespace audiere {
namespace {

constexpr DeviceEntry kDevices[] = {
    {"openal", makeSystemOutput},
    {"null", makeNullOutput},
    {"wav", makeWavOutput},
    {"fail", makeFailingOutput},
};

}  // namespace

const DeviceEntry* findDevice(const std::string& name) {
  for (const DeviceEntry& entry : kDevices)
    if (strcasecmp(entry.name, name.c_str()) == 0) return &entry;
  return nullptr;
}

}  // namespace audiere
