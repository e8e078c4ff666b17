#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** What a user preset needs of the front interface script's content: the id of the
    processor that holds it, the tree of its stored controls, and the restore of those
    controls from a preset's child.

    The front interface script processor implements it (FrontInterfaceContent); tests give
    the handler contents of their own.

    Thread contract: createPresetTree on the saving thread; restoreFromPresetTree on the
    loading thread while the audio is silent. May throw a juce::String from a restore
    (a script error); the handler then skips the rest of the interface restore.
*/
class PresetInterfaceContent
{
public:
    virtual ~PresetInterfaceContent() { masterReference.clear(); }

    /** The id of the interface processor; a preset stores it as its interface child's "Processor". */
    virtual juce::String getInterfaceProcessorId() const = 0;

    /** The content's save tree: one child per stored control, each with its "value". */
    virtual juce::ValueTree createPresetTree() const = 0;

    /** Restores the controls from the preset child whose "Processor" is this processor's id. */
    virtual void restoreFromPresetTree (const juce::ValueTree& presetChild) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetInterfaceContent)
};

} // namespace quor
