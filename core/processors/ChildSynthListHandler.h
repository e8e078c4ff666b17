#pragma once

#include "core/processors/Chain.h"
#include "core/processors/ModulatorSynth.h"

namespace quor
{

/** The handler of a module that holds its child synths in a list (the root chain, a synth
    group): the look-up of the children, written once. The derived handler adds, removes and
    clears them under its owner's locks; the look-up reads the list as the owner's thread
    contract allows (the message thread, or the audio thread under the audio lock). */
class ChildSynthListHandler : public Chain::Handler
{
public:
    /** The list may be a member of the owner that is constructed after the handler. */
    explicit ChildSynthListHandler (const juce::OwnedArray<ModulatorSynth>& childList) : children (childList) {}

    /** The child at the index; null outside the list. */
    Processor* getProcessor (int processorIndex) override { return children[processorIndex]; }
    const Processor* getProcessor (int processorIndex) const override { return children[processorIndex]; }
    int getNumProcessors() const override { return children.size(); }

private:
    const juce::OwnedArray<ModulatorSynth>& children;
};

} // namespace quor
