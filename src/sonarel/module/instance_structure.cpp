#include "instance_structure.h"

#include <cstdint>

#include "host_operations.h"

namespace sonarel {

void defineInstanceStructure() {
  // Local data: the host copies what it keeps from the tag table during the call.
  std::int32_t audiereObjectDims[] = {1, 4};  // one dimension of four bytes
  const idl::TagDef tags[] = {
      {"AUDIEREOBJECT", audiereObjectDims, idl::TYP_BYTE, 0},
      {"ARTIST", nullptr, idl::TYP_STRING, 0},
      {"FILENAME", nullptr, idl::TYP_STRING, 0},
      {"TITLE", nullptr, idl::TYP_STRING, 0},
      {"ALBUM", nullptr, idl::TYP_STRING, 0},
      {nullptr, nullptr, 0, 0},
  };
  idl::DefineStructure("SONAREL", tags);
}

}  // namespace sonarel
