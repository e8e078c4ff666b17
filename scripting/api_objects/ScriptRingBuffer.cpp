#include "scripting/api_objects/ScriptRingBuffer.h"

#include "core/processors/Processor.h"
#include "nodeflow/data/ExternalData.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "tools/complex_data/SimpleRingBuffer.h"

namespace quor::ScriptingObjects
{

using api_wrapper::Fallback;

ScriptRingBuffer::ScriptRingBuffer (ProcessorWithScriptingContent* owner, int bufferIndex, Processor* holderModule)
    : ConstScriptingObject (owner, 0),
      index (bufferIndex),
      module (holderModule)
{
    api_wrapper::addFallback (*this, "getReadBuffer", 0, Fallback::voidValue);
    api_wrapper::addFallback (*this, "createPath", 3, Fallback::voidValue);
    api_wrapper::addFallback (*this, "getResizedBuffer", 2, Fallback::voidValue);
    api_wrapper::addFallback (*this, "setRingBufferProperties", 1, Fallback::undefinedValue);
    api_wrapper::addFallback (*this, "copyReadBuffer", 1, Fallback::undefinedValue);
    api_wrapper::add<&ScriptRingBuffer::setActive> (*this, "setActive");
}

ScriptRingBuffer::~ScriptRingBuffer() = default;

SimpleRingBuffer* ScriptRingBuffer::getRingBuffer() const
{
    auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (module.get());

    if (holder == nullptr || ! juce::isPositiveAndBelow (index, holder->getNumDataObjects ((int) sigex::ExternalData::DataType::DisplayBuffer)))
        return nullptr;

    return holder->getDisplayBuffer (index);
}

void ScriptRingBuffer::setActive (bool shouldBeActive)
{
    if (auto* rb = getRingBuffer())
        rb->setActive (shouldBeActive);
}

} // namespace quor::ScriptingObjects
