#pragma once

#include "scripting/api_objects/ScriptModuleReferenceBase.h"

namespace quor
{
class Modulator;
class Modulation;
}

namespace quor::ScriptingObjects
{

/** "Modulator": a script's reference to one modulator (or modulation chain) of the tree.

    Besides the shared attribute, bypass and state methods it sets the intensity in the
    scale of the modulator's mode (gain 0...1; pitch -12...12 semitones, stored divided by
    12; every other mode -1...1), the bipolar flag, connects global-modulator receivers,
    views a table modulator as a "TableProcessor" and gives subscript access to the
    attributes by id: m["Id"] reads and writes that attribute; an id the module does not
    have reads undefined and writes nothing.

    Threads: the thread of the calling script. The intensity is written under the audio
    lock, which the renderer holds while it reads it (on the audio thread itself without it).
*/
class ScriptingModulator : public ScriptModuleReferenceBase,
                           public AssignableObject
{
public:
    ScriptingModulator (ProcessorWithScriptingContent* owner, Modulator* modulator);
    ~ScriptingModulator() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Modulator"); return id; }
    juce::String getDebugValue() const override;

    void setIntensity (float newIntensity);
    double getIntensity() const;
    void setIsBipolar (bool shouldBeBipolar);
    bool isBipolar() const;
    double getCurrentLevel() const;
    juce::var asTableProcessor();
    bool connectToGlobalModulator (juce::String globalModulationContainerId, juce::String modulatorId);
    juce::String getGlobalModulatorId() const;

    /** The intensity a value stores in the mode (mode 0 gain, 1 pitch, others -1...1). */
    static float limitIntensity (int mode, float value) noexcept;

    // AssignableObject
    juce::var getAssignedValue (int index) const override;
    void assign (int index, juce::var newValue) override;
    int getCachedIndex (const juce::var& indexExpression) const override;

private:
    Modulation* getModulation() const;
};

} // namespace quor::ScriptingObjects
