#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

class ProcessorWithScriptingContent;

/** Stand-in for the script interface display (built elsewhere): the least the floating tiles
    need of it. It belongs to one script processor's content, fills the panel that shows it,
    and marks the component tree below it as part of a script interface (tiles inside one show
    no close button and paint in their panel's colour). It draws nothing of its own. */
class ScriptContentComponent : public juce::Component
{
public:
    explicit ScriptContentComponent (ProcessorWithScriptingContent* p) : processor (p) { setName ("ScriptContentComponent"); }

    ProcessorWithScriptingContent* getScriptProcessor() const noexcept { return processor; }

private:
    ProcessorWithScriptingContent* processor;
};

} // namespace quor
