#pragma once

#include "scripting_base/api/ApiClass.h"

namespace quor
{
class Modulation;
class Modulator;
}

namespace quor::ScriptingApi
{

/** "Modulator": what a script modulator's script does to its own module: setIntensity
    (the modulation depth, ramped by the modulation's smoothing) and setBypassed (the
    processor's bypass, notifying nothing when the state is unchanged). Neither checks its
    argument: any value is converted (a number, a truth value).

    The envelope, time-variant and voice-start script modulators make one with themselves
    and register it; it lives as long as their script engine, which never outlives them.

    Threads: the thread that runs the script (the audio thread for the voice and block
    callbacks); it takes no lock of its own.
*/
class ModulatorApi : public ApiClass
{
public:
    explicit ModulatorApi (Modulator* modulatorToUse);
    ~ModulatorApi() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Modulator"); return id; }

    void setIntensity (double newIntensity);
    void setBypassed (bool shouldBeBypassed);

private:
    Modulator* const modulator;
    Modulation* const modulation;
};

} // namespace quor::ScriptingApi
