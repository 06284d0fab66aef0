// Plays the host's part on a built keyword processor: clears the result buffer and gives
// keywords, writing values and specified flags at the offsets of the table rows.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "idl_interface/keyword_processor.h"

namespace sonarel_test {

inline const IDL_KW_PAR* rowOf(const IDLInterface::IDLKeywordProcessor& processor,
                                           const std::string& keyword) {
  for (const IDL_KW_PAR* row = processor.table; row->keyword != nullptr; ++row)
    if (keyword == row->keyword) return row;
  return nullptr;
}

inline std::size_t bufferSize(const IDLInterface::IDLKeywordProcessor& processor) {
  std::size_t size = 4;
  for (const IDL_KW_PAR* row = processor.table; row->keyword != nullptr; ++row)
    size = static_cast<std::size_t>(IdlKwOffset(row->specified)) + 4;
  return size;
}

template <typename T>
void writeAt(std::uint8_t* buffer, std::int32_t offset, const T& value) {
  std::memcpy(buffer + offset, &value, sizeof value);
}

// The state after a call that gave no keyword: free flag 0, every specified flag 0.
inline void clearBuffer(IDLInterface::IDLKeywordProcessor& processor) {
  std::memset(processor.buffer, 0, bufferSize(processor));
}

inline void setFreeFlag(IDLInterface::IDLKeywordProcessor& processor, std::int32_t flag) {
  writeAt(processor.buffer, 0, flag);
}

template <typename T>
void give(IDLInterface::IDLKeywordProcessor& processor, const std::string& keyword, const T& value) {
  const IDL_KW_PAR* row = rowOf(processor, keyword);
  writeAt(processor.buffer, static_cast<std::int32_t>(IdlKwOffset(row->value)), value);
  writeAt(processor.buffer, static_cast<std::int32_t>(IdlKwOffset(row->specified)), std::int32_t{1});
}

}  // namespace sonarel_test
