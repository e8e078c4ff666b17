#pragma once

#include "tools/helpers/RestorableObject.h"

namespace quor
{

/** The sampler's time-stretch settings, read and written by scripts as a JSON
    object and stored in the sampler's tree as a "TimestretchOptions" child.

    The sampler class exposes it as ModulatorSampler::TimestretchOptions. A plain
    value; the sampler decides what a mode of -1 (an unknown mode name) means.
*/
struct TimestretchOptions : public RestorableObject
{
    enum Mode
    {
        Disabled = 0,
        VoiceStart,
        TimeVariant,
        TempoSynced,
        numModes
    };

    int mode = Disabled;          ///< index into getModeNames(), or -1
    double tonality = 0.0;        ///< 0 .. 1
    bool skipLatency = false;
    double numQuarters = 0.0;
    juce::Identifier preferredEngine;

    /** "Disabled", "VoiceStart", "TimeVariant", "TempoSynced". */
    static const juce::StringArray& getModeNames();

    /** "TimestretchOptions". */
    static juce::Identifier getTreeType();

    /** "Tonality", "SkipLatency", "Mode", "NumQuarters", "PreferredEngine". */
    juce::var toJSON() const;

    /** Missing properties take their defaults; a mode name that is not in the
        list stores -1. */
    void fromJSON (const juce::var& json);

    juce::ValueTree saveToValueTree() const override;

    /** A tree of another type resets every field. */
    void loadFromValueTree (const juce::ValueTree& v) override;
};

} // namespace quor
