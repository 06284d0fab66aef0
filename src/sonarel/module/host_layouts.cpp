// The documented i386 byte layouts of every record the module hands the host, beyond the sizes
// pinned beside the declarations. On x86-64 the same field rules give pointer-width fields.
#include <cstddef>

#include "host_operations.h"

namespace idl {

#if defined(__i386__)
static_assert(offsetof(RoutineEntry, entry) == 0 && offsetof(RoutineEntry, name) == 4 &&
              offsetof(RoutineEntry, min_args) == 8 && offsetof(RoutineEntry, max_args) == 10 &&
              offsetof(RoutineEntry, flags) == 12 && offsetof(RoutineEntry, extra) == 16);
static_assert(offsetof(MessageEntry, name) == 0 && offsetof(MessageEntry, format) == 4);
static_assert(offsetof(TagDef, name) == 0 && offsetof(TagDef, dims) == 4 && offsetof(TagDef, type) == 8 &&
              offsetof(TagDef, flags) == 12);
static_assert(offsetof(KeywordTableEntry, keyword) == 0 && offsetof(KeywordTableEntry, type) == 4 &&
              offsetof(KeywordTableEntry, mask) == 6);
static_assert(offsetof(String, slen) == 0 && sizeof(Variable*) == 4);
#endif

// Pointer width everywhere else; fields keep their order and integer widths.
static_assert(sizeof(RoutineAddress) == sizeof(void*) && sizeof(std::int32_t) == 4);
static_assert(offsetof(RoutineEntry, min_args) == 2 * sizeof(void*) &&
              offsetof(RoutineEntry, max_args) == offsetof(RoutineEntry, min_args) + 2 &&
              offsetof(RoutineEntry, flags) == offsetof(RoutineEntry, min_args) + 4 &&
              offsetof(RoutineEntry, extra) == offsetof(RoutineEntry, min_args) + 8);
static_assert(offsetof(TagDef, type) == 2 * sizeof(void*) && offsetof(TagDef, flags) == offsetof(TagDef, type) + 4);
static_assert(offsetof(KeywordTableEntry, type) == sizeof(void*) &&
              offsetof(KeywordTableEntry, mask) == sizeof(void*) + 2 &&
              offsetof(KeywordTableEntry, flags) == sizeof(void*) + 4 &&
              offsetof(KeywordTableEntry, specified) == sizeof(void*) + 8 &&
              offsetof(KeywordTableEntry, value) == sizeof(void*) + 12);
static_assert(offsetof(String, s) == 8);

}  // namespace idl
