#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{

ProcessorWithScriptingContent::~ProcessorWithScriptingContent()
{
    masterReference.clear();
}

} // namespace quor
