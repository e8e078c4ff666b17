#include "scripting/api_objects/ProcessorStateText.h"

#include "core/processors/Processor.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/valuetree/ValueConversions.h"

namespace quor
{

namespace
{
ScriptingApi::Content* getContentOf (Processor* p)
{
    auto* script = dynamic_cast<ProcessorWithScriptingContent*> (p);
    return script != nullptr ? script->getScriptingContent() : nullptr;
}
} // namespace

juce::String exportProcessorAsBase64 (Processor* p, bool scriptControlsOnly)
{
    if (p == nullptr)
        return {};

    if (! scriptControlsOnly)
        return valueTreeToBase64 (p->saveToValueTree());

    auto* content = getContentOf (p);
    return content != nullptr ? valueTreeToBase64 (content->saveToValueTree()) : juce::String();
}

juce::Result restoreProcessorFromBase64 (Processor* p, const juce::String& text, bool scriptControlsOnly)
{
    if (p == nullptr)
        return juce::Result::fail ("no module");

    auto* content = scriptControlsOnly ? getContentOf (p) : nullptr;

    if (scriptControlsOnly && content == nullptr)
        return juce::Result::fail ("restoreScriptControls can only be used on Script Processors");

    const auto tree = valueTreeFromBase64 (text);

    if (! tree.isValid())
        return juce::Result::fail ("Can't load module state");

    if (content != nullptr)
        return content->restoreFromPresetTree (tree);

    const auto ownId = p->getId();
    const auto storedId = tree.getProperty ("ID").toString();

    // The restore may read the id it is given; the module still ends with its own.
    if (storedId.isNotEmpty())
        p->setId (storedId);

    p->loadFromValueTree (tree);
    p->setId (ownId);
    return juce::Result::ok();
}

} // namespace quor
