#pragma once

#include "quor_test/AudioFixtures.h"

#include "HostedPlugin.h"
#include "ProductParameters.h"

#include "quor_test/TemporaryAppData.h"

#include <memory>

namespace acceptance
{

/** The sample rate a plug-in under test runs at unless a test asks for another. */
constexpr double defaultSampleRate = 48000.0;

/** The built VST3 bundle (or a copy of it at the path given) loaded in this process
    through JUCE's VST3 hosting, the way a DAW loads it (the same classes as quor-host). Each instance gets its own temporary
    application-data folder. Message thread only. */
class PluginUnderTest
{
public:
    explicit PluginUnderTest (double sampleRate = defaultSampleRate, int blockSize = 512, const juce::String& bundlePath = QUOR_VST3_BUNDLE);
    ~PluginUnderTest();

    juce::AudioPluginInstance& instance() const { return hosted->getInstance(); }

    /** The host's own view of the instance, as quor-host drives it. */
    quor::host::HostedPlugin& host() const { return *hosted; }

    /** The host parameter of an interface control, found by the id a VST3 host sees for
        it (derived from the control's id); nullptr when there is none. */
    juce::AudioProcessorParameter* parameter (const juce::String& controlId) const;

    /** The parameters a DAW offers for automation (HostedPlugin::getAutomatableParameters). */
    juce::Array<juce::AudioProcessorParameter*> automatableParameters() const { return hosted->getAutomatableParameters(); }

    /** True when a host finds a parameter for each of the 22 controls. */
    bool hasEveryProductParameter() const;

    /** Sets a control by its plain value (dB, percent, index, 0/1), as a host does. */
    void setPlain (const juce::String& controlId, float plainValue);

    /** Negotiates the bus layout (1 or 2 channels) and prepares, as a host does. Nothing
        more: the plug-in runs the control callbacks that the changes made before queued when
        it is prepared, so a host renders right away on the thread that set them. */
    void prepare (double sampleRate, int blockSize, int numChannels = 2);

    /** Runs the input through processBlock (or the host's bypass) in blocks of the given
        size and returns what came out, sample for sample, with no latency compensation. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, int blockSize, bool hostBypass = false);

    /** The state a host stores (JUCE's hosting container around the plug-in's bytes). */
    juce::MemoryBlock saveHostState() const;
    void restoreHostState (const juce::MemoryBlock& state);

    /** A .vstpreset file of the instance as JUCE's VST3 hosting writes one, and the loading of
        one (the component's state reaches the plug-in through a stream of unknown size, where a
        host state's stream knows its size). False when the file was refused. */
    juce::MemoryBlock savePresetFile() const;
    bool loadPresetFile (const juce::MemoryBlock& preset);

private:
    std::unique_ptr<quor::test::TemporaryAppData> appData;
    std::unique_ptr<quor::host::HostedPlugin> hosted;
};

/** The id a VST3 host gets for a parameter whose plug-in id is the text given: JUCE's
    wrapper hashes the text and clears the sign bit. */
juce::String vst3ParameterId (const juce::String& pluginParameterId);

/** The bytes the plug-in itself wrote into a host's state (JUCE's hosting container and
    the wrapper's private trailer removed). Empty when the container holds none. */
juce::MemoryBlock pluginBytesOf (const juce::MemoryBlock& hostState);

/** A host state whose component part is exactly these bytes: what a host hands back to
    the plug-in when a project file carries them. */
juce::MemoryBlock hostStateWith (const juce::MemoryBlock& pluginBytes);

/** Largest absolute difference of two buffers over a range; infinity when a value is
    not finite or the shapes differ. */
float largestDifference (const juce::AudioBuffer<float>& a, int startA, const juce::AudioBuffer<float>& b, int startB, int numSamples);

using quor::test::measure::allFinite;

/** A 997 Hz sine of the given peak with a little noise, the right channel shifted in
    phase, so both channels differ. */
juce::AudioBuffer<float> musicLikeSignal (int numSamples, double sampleRate, float peak);

/** An address in the code of the bundle's library, which the plug-in under test has loaded
    (for a lock counter that counts the bundle's own locks); null when it is not loaded. */
const void* bundleCode();

} // namespace acceptance
