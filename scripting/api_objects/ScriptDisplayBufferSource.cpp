#include "scripting/api_objects/ScriptDisplayBufferSource.h"

#include "core/processors/Processor.h"
#include "nodeflow/data/ExternalData.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ScriptRingBuffer.h"

namespace quor::ScriptingObjects
{

ScriptDisplayBufferSource::ScriptDisplayBufferSource (ProcessorWithScriptingContent* owner, Processor* holderModule)
    : ConstScriptingObject (owner, 0),
      module (holderModule)
{
    api_wrapper::add<&ScriptDisplayBufferSource::getDisplayBuffer> (*this, "getDisplayBuffer");
}

ScriptDisplayBufferSource::~ScriptDisplayBufferSource() = default;

juce::var ScriptDisplayBufferSource::getDisplayBuffer (int index)
{
    auto* p = module.get();
    auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (p);

    if (holder == nullptr)
        return {};

    const int count = holder->getNumDataObjects ((int) sigex::ExternalData::DataType::DisplayBuffer);

    if ((unsigned int) index < (unsigned int) count)
        return juce::var (new ScriptRingBuffer (getOwnerProcessor(), index, p));

    raiseScriptError ("Can't find buffer at index " + juce::String (index));
    return {};
}

} // namespace quor::ScriptingObjects
