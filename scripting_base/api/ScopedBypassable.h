#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** A script object that `.bypass (object)` can silence for the length of a block: the
    script broadcaster implements it. The statement keeps it weakly, so a broadcaster
    that goes away while the block runs is simply not restored.

    Threads: called on the thread that runs the block.
*/
class ScopedBypassable
{
public:
    virtual ~ScopedBypassable() = default;

    virtual bool isBypassed() const = 0;
    virtual void setBypassed (bool shouldBeBypassed) = 0;

    /** Sends the last message again; synchronous true sends it on the calling thread. */
    virtual void resendLastMessage (bool synchronous) = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScopedBypassable)
};

} // namespace quor
