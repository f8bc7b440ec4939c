#include "kv/StructureInput.h"

namespace kv {

// Out of line, so the records' type information lives in this library.
StructureInstanceInput::~StructureInstanceInput() = default;

} // namespace kv
