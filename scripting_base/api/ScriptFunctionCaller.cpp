#include "scripting_base/api/ScriptFunctionCaller.h"

namespace quor
{

ScriptFunctionCaller::~ScriptFunctionCaller()
{
    masterReference.clear();
}

} // namespace quor
