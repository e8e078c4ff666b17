#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

class Processor;

/** Builds a module of the type inside a chain of the parent: the parent's child at the
    chain index, or the parent itself for -1. Returns null (and creates nothing) when that
    processor is not a chain, or its factory does not offer the type (unlisted, or refused
    by the chain's constrainer). A new synth outside a synth group gets its default gain
    envelope; the module is added at the end of the chain, and it and the modules in its
    chains get ids unique in the tree (the type id first; chains keep their names). Callers rename it afterwards.
    Thread contract: message, scripting or loading thread (the chain's handler takes the
    tree locks while the chain is live); never the audio thread. */
Processor* createModuleInChain (Processor* parent, const juce::String& typeId, int chainIndex);

} // namespace quor
