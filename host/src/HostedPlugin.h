#pragma once

#include "CommandLine.h"
#include "PluginStateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quor::host
{

/** One VST3 plug-in instance loaded from a bundle, driven the way a DAW drives it. */
class HostedPlugin
{
public:
    /** Loads the first plug-in of the bundle. Throws HostError with the reason when
        the bundle is missing or cannot be loaded. */
    HostedPlugin (const juce::String& bundlePath, double sampleRate, int blockSize);
    ~HostedPlugin();

    juce::AudioPluginInstance& getInstance() const noexcept { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    /** Sets a stereo layout and prepares for playback, as a host does before it plays: the
        latency the plug-in reports is what the host compensates from then on. */
    void prepareStereo (double sampleRate, int blockSize);

    /** Prints identity, the accepted bus layouts (asked first), the latency after preparing
        for stereo playback at 48 kHz in blocks of 512 (what a host compensates; the
        instance is left prepared), and the parameters. */
    void printInfo (std::ostream& out);

    /** The parameters a DAW offers for automation, in order: JUCE's VST3 wrapper adds, for a
        plug-in with a MIDI input, one non-automatable parameter per MIDI channel and
        controller (the way VST3 hosts deliver controllers), which these leave out. */
    juce::Array<juce::AudioProcessorParameter*> getAutomatableParameters() const;

    /** The parameter whose name (or id) matches exactly. Throws when none does. */
    juce::AudioProcessorParameter& findParameter (const juce::String& nameOrId) const;

    /** Applies "Name=value" (normalised 0..1) settings, then "Name=text" ones, each text read
        by the plug-in. Throws on an unknown name, a value that is not a number or one outside
        0..1, or a text the plug-in refuses (that parameter keeps its value). */
    void applySettings (const std::vector<juce::String>& normalisedSettings,
                        const std::vector<juce::String>& textSettings);

    void saveState (const juce::File& file) const;
    /** Reads a state file (a regular file of at most maxStateFileBytes) into the plug-in.
        Throws HostError with the reason, the plug-in untouched, when the file is no state in
        the form a VST3 host saves (saveState's) or the plug-in refuses the state it holds. */
    void restoreState (const juce::File& file);

    static constexpr juce::int64 maxStateFileBytes = maxPluginStateBytes;

private:
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

/** Writes bytes to a file through SiblingFileWriter, so an existing file is replaced only when
    the whole write succeeded, and only when it is a regular file. Throws HostError on failure. */
void writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer);

} // namespace quor::host
