#include "instance_structure.h"

#include <cstdint>

#include "idl_c_api.h"

namespace sonarel {

void defineInstanceStructure() {
  // Local data: the host copies what it keeps from the tag table during the call.
  IDL_MEMINT audiereObjectDims[] = {1, 4};  // one dimension of four bytes
  const IDL_STRUCT_TAG_DEF tags[] = {
      {"AUDIEREOBJECT", audiereObjectDims, IdlTagType(IDL_TYP_BYTE), 0},
      {"ARTIST", nullptr, IdlTagType(IDL_TYP_STRING), 0},
      {"FILENAME", nullptr, IdlTagType(IDL_TYP_STRING), 0},
      {"TITLE", nullptr, IdlTagType(IDL_TYP_STRING), 0},
      {"ALBUM", nullptr, IdlTagType(IDL_TYP_STRING), 0},
      {nullptr, nullptr, nullptr, 0},
  };
  IDL_MakeStruct("SONAREL", tags);
}

}  // namespace sonarel
