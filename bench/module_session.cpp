/*
 * Loads the two modules into the host and wraps one SONAREL object. The wrapper owns a host
 * variable holding the object reference, and its methods go through the host's dispatcher with
 * that variable as self. Argument variables are made for each call and freed on both the normal
 * and the throwing path. loadSonarel has to run before an object is made.
 */
#include "module_session.h"

#include <cstdlib>
#include <stdexcept>

namespace bench {

void loadSonarel() {
  // Overwrites any value already set, so a caller wanting another device must set the variable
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
  idl::Variable* name = host::newVariable();
  host::setString(name, file);
  idl::Variable* args[] = {name};
  try {
    idl::Variable* created = host::newObject("SONAREL", args);
    host::copyValue(created, reference_);
    host::freeVariable(created);
  } catch (...) {
    host::freeVariable(name);
    // The destructor does not run when a constructor throws, so the reference has to be freed here
    // too.
    host::freeVariable(reference_);
    throw;
  }
  host::freeVariable(name);
}

SonarelObject::~SonarelObject() {
  // The object goes first, because its heap id is read from the variable freed next.
  host::destroyObject(reference_->value.hvid);
  host::freeVariable(reference_);
}

void SonarelObject::call(const std::string& method, const std::vector<double>& numbers) {
  std::vector<idl::Variable*> args;
  for (double n : numbers) {
    args.push_back(host::newVariable());
    host::setFloat(args.back(), idl::TYP_DOUBLE, n);
  }
  try {
    idl::Variable* result = host::callMethod(reference_, method, false, args);
    // The result is checked for null before it is freed, since a procedure returns no value.
    if (result) host::freeVariable(result);
  } catch (...) {
    for (idl::Variable* a : args) host::freeVariable(a);
    throw;
  }
  for (idl::Variable* a : args) host::freeVariable(a);
}

void SonarelObject::loadFile(const std::string& file) {
  idl::Variable* name = host::newVariable();
  host::setString(name, file);
  idl::Variable* args[] = {name};
  try {
    host::callMethod(reference_, "LOADFILE", false, args);
  } catch (...) {
    host::freeVariable(name);
    throw;
  }
  host::freeVariable(name);
}

bool SonarelObject::isPlaying() {
  idl::Variable* result = host::callMethod(reference_, "ISPLAYING", true, {});
  const bool playing = result && idl::ToDouble(result) != 0.0;
  if (result) host::freeVariable(result);
  return playing;
}

}  // namespace bench
