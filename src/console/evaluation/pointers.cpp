// Pointers: PTR_NEW makes a heap variable, *p reaches it (and assigns to it), PTR_FREE and
// HEAP_FREE end it.
#include "format.h"
#include "interpreter.h"

namespace console {

Value Interpreter::newPointer(const Value* initial) {
  if (heap_.size() >= (options_.fuzzing ? 1000u : 10000000u)) throw Error("PTR_NEW: Unable to allocate memory.");
  const std::uint32_t id = nextHeapId_++;
  heap_[id] = std::make_shared<Value>(initial ? *initial : Value{});
  return Value::pointer(id);
}

Slot Interpreter::heapSlot(const Value& pointer, const std::string& shown) {
  if (pointer.type != Type::Pointer || pointer.array)
    throw Error("Pointer type required in this context: " + shown + ".");
  const auto id = static_cast<std::uint32_t>(pointer.ints[0]);
  if (id == 0) throw Error("Unable to dereference NULL pointer: " + shown + ".");
  const auto it = heap_.find(id);
  if (it == heap_.end()) throw Error("Invalid pointer: " + shown + ".");
  return it->second;
}

}  // namespace console
