#pragma once

#include "core/main_controller/automation/MacroControlBroadcaster.h"
#include "nodeflow/core/InvertibleParameterRange.h"
#include "nodeflow/routing/GlobalRoutingManager.h"

namespace quor
{

class MainController;
class Processor;

/** The cable targets a script's cable reference connects to the module tree. The cable
    owns them (Cable::addOwnedTarget); they hold what they drive weakly and ignore values
    once it is gone.

    Threads: sendValue runs on whatever thread sends into the cable, the audio thread
    included: it never allocates or locks (the macro and the attribute setters are
    lock-free). Several threads sending into one cable at once share the target's plain
    state: the last value wins, as it does for the cable itself.
*/

/** Drives one macro control of the master chain: the cable's value, clamped to 0..1,
    times 127; with filterRepetitions a value equal to the last one passed on is dropped. */
class MacroCableTarget : public nodeflow::routing::GlobalRoutingManager::CableTargetBase
{
public:
    MacroCableTarget (MainController* mc, int macroIndex, bool filterRepetitions);

    void sendValue (double v) override;
    juce::String getTargetId() const override { return "Macro " + juce::String (macroIndex + 1); }
    juce::Path getTargetIcon() const override;

    int getMacroIndex() const noexcept { return macroIndex; }

private:
    MacroControlBroadcaster::MacroControlData* findMacro();

    juce::WeakReference<MainController> controller;
    const int macroIndex;
    const bool filterRepetitions;
    float lastValue = -1.0f;
    juce::WeakReference<MacroControlBroadcaster::MacroControlData> macro;
};

/** Drives one attribute of a module: the cable's value through the target's own range
    (inverted when its minimum was above its maximum), optionally ramped: with a smoothing
    time, each value received moves the applied value one step of the ramp toward it (the
    module hears the value one step behind). */
class ProcessorParameterTarget : public nodeflow::routing::GlobalRoutingManager::CableTargetBase
{
public:
    ProcessorParameterTarget (Processor* module, int attributeIndex, const nodeflow::InvertibleParameterRange& range, double smoothingTimeMs);

    void sendValue (double v) override;
    juce::String getTargetId() const override { return targetId; }
    juce::Path getTargetIcon() const override;

    bool refersTo (const Processor* p, int index) const noexcept;
    bool refersTo (const Processor* p) const noexcept;

private:
    juce::WeakReference<Processor> module;
    const int attributeIndex;
    const nodeflow::InvertibleParameterRange range;
    const juce::String targetId;

    double currentValue = 0.0, targetValue = 0.0, stepDelta = 0.0, stepFactor = 0.0;
    int numSteps = 0, stepsToGo = 0;
};

namespace cable_icons
{
/** The two icons the routing viewer shows for script and module targets. */
juce::Path createScriptIcon();
juce::Path createModuleIcon();
} // namespace cable_icons

} // namespace quor
