#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The property ids of a sample in a sample map, in their fixed order:
    "ID", "FileName", "Root", "HiKey", "LoKey", "LoVel", "HiVel", "RRGroup",
    "Volume", "Pan", "Normalized", "Pitch", "SampleStart", "SampleEnd",
    "SampleStartMod", "LoopStart", "LoopEnd", "LoopXFade", "LoopEnabled",
    "ReleaseStart", "LowerVelocityXFade", "UpperVelocityXFade", "SampleState",
    "Reversed", "NumQuarters". Returns a copy. */
juce::Array<juce::Identifier> getStaticStringList();

} // namespace quor
