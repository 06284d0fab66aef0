/*
 * Loads the modules into the host and drives a SONAREL object by name through the host's
 * dispatcher. Arguments travel as temporary host variables, which the methods here free whether
 * the call returns or throws. The object's reference stays in one variable from construction to
 * destruction, and each call passes it as self.
 */
#include "module_session.h"

#include <cstdlib>
#include <stdexcept>

namespace bench {

void loadSonarel() {
  // The final 1 overwrites an inherited value, so a caller wanting another device must set it
  // after this call.
  setenv("AUDIERE_DEVICE", "null", 1);
  if (!host::loadModule(std::string(SONAREL_MODULE_DIR) + "/sonarel.so", "sonarel"))
    throw std::runtime_error("cannot load " SONAREL_MODULE_DIR "/sonarel.so");
}

void loadSonarelSound() {
  if (!host::loadModule(std::string(SONAREL_MODULE_DIR) + "/sonarel_sound.so", "sonarel_sound"))
    throw std::runtime_error("cannot load " SONAREL_MODULE_DIR "/sonarel_sound.so");
}

SonarelObject::SonarelObject(const std::string& file) : reference_(host::newVariable()) {
  IDL_VARIABLE* name = host::newVariable();
  host::setString(name, file);
  IDL_VARIABLE* args[] = {name};
  try {
    IDL_VARIABLE* created = host::newObject("SONAREL", args);
    host::copyValue(created, reference_);
    host::freeVariable(created);
  } catch (...) {
    host::freeVariable(name);
    // No destructor runs when a constructor throws, so the reference variable is freed here too.
    host::freeVariable(reference_);
    throw;
  }
  host::freeVariable(name);
}

SonarelObject::~SonarelObject() {
  // The heap identifier is read out of the variable, so the object goes before the variable does.
  host::destroyObject(reference_->value.hvid);
  host::freeVariable(reference_);
}

void SonarelObject::call(const std::string& method, const std::vector<double>& numbers) {
  std::vector<IDL_VARIABLE*> args;
  for (double n : numbers) {
    args.push_back(host::newVariable());
    host::setFloat(args.back(), IDL_TYP_DOUBLE, n);
  }
  try {
    IDL_VARIABLE* result = host::callMethod(reference_, method, false, args);
    if (result) host::freeVariable(result);
  } catch (...) {
    for (IDL_VARIABLE* a : args) host::freeVariable(a);
    throw;
  }
  for (IDL_VARIABLE* a : args) host::freeVariable(a);
}

void SonarelObject::loadFile(const std::string& file) {
  IDL_VARIABLE* name = host::newVariable();
  host::setString(name, file);
  IDL_VARIABLE* args[] = {name};
  try {
    host::callMethod(reference_, "LOADFILE", false, args);
  } catch (...) {
    host::freeVariable(name);
    throw;
  }
  host::freeVariable(name);
}

bool SonarelObject::isPlaying() {
  IDL_VARIABLE* result = host::callMethod(reference_, "ISPLAYING", true, {});
  // A null result counts as not playing and is never converted.
  const bool playing = result && IDL_DoubleScalar(result) != 0.0;
  if (result) host::freeVariable(result);
  return playing;
}

}  // namespace bench
