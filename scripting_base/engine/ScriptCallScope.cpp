#include "scripting_base/engine/ScriptCallScope.h"

namespace quor
{

ScriptCallScope::~ScriptCallScope() = default;

} // namespace quor
