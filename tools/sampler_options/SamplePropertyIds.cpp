/*
 * Builds the list of sample property ids once, on the first call, and hands each caller its own
 * array, so changing a result leaves the list intact.
 */
#include "SamplePropertyIds.h"

namespace quor
{

juce::Array<juce::Identifier> getStaticStringList()
{
    static const juce::Array<juce::Identifier> ids {
        "ID", "FileName", "Root", "HiKey", "LoKey", "LoVel", "HiVel", "RRGroup", "Volume", "Pan",
        "Normalized", "Pitch", "SampleStart", "SampleEnd", "SampleStartMod", "LoopStart", "LoopEnd",
        "LoopXFade", "LoopEnabled", "ReleaseStart", "LowerVelocityXFade", "UpperVelocityXFade",
        "SampleState", "Reversed", "NumQuarters"
    };

    return ids;
}

} // namespace quor
