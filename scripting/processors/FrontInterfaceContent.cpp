/*
 * Passes preset saving and loading on to the processor's script content, which is looked up afresh
 * at each call.
 */
#include "scripting/processors/FrontInterfaceContent.h"

#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

namespace quor
{

juce::String FrontInterfaceContent::getInterfaceProcessorId() const
{
    return processor.getId();
}

juce::ValueTree FrontInterfaceContent::createPresetTree() const
{
    auto* content = processor.getScriptingContent();
    // Without content this gives an invalid tree, whereas a restore without content throws.
    return content != nullptr ? content->saveToValueTree() : juce::ValueTree();
}

void FrontInterfaceContent::restoreFromPresetTree (const juce::ValueTree& presetChild)
{
    auto* content = processor.getScriptingContent();

    if (content == nullptr)
        throw juce::String ("the interface has no content");

    // The handler marks the child with the processor id; the content reads only its controls.
    auto controls = presetChild.createCopy();
    // createCopy is deep, so the caller's preset keeps this property.
    controls.removeProperty ("Processor", nullptr);

    const auto r = content->restoreFromPresetTree (controls);

    // The thrown type is juce::String, which a catch of std::exception misses.
    if (r.failed())
        throw r.getErrorMessage();
}

} // namespace quor
