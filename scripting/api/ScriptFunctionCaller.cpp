/*
 * Clears the master reference on destruction, so remaining weak references read null.
 */
#include "scripting/api/ScriptFunctionCaller.h"

namespace quor
{

ScriptFunctionCaller::~ScriptFunctionCaller()
{
    masterReference.clear();
}

} // namespace quor
