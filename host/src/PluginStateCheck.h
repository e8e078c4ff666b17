#pragma once

#include <juce_core/juce_core.h>

namespace quor::host
{
/** The largest state file the host reads. */
constexpr juce::int64 maxPluginStateBytes = 256 * 1024 * 1024;

/** Why the bytes are no state that JUCE's VST3 hosting hands to a plug-in whole; empty when
    they are one. A state file comes from outside (any file a user names), and JUCE's hosting
    trusts it: it parses its XML with a parser that can hang, reads past the end of a text
    without its NUL, and reserves what a part claims. Bytes are a state only as JUCE's writer
    makes them (the header, the claimed text, its NUL, nothing after): JUCE's reader would take
    the first of two states, or a state with other bytes after it, and drop the rest unseen.

    Thread contract: stateless; any thread. */
juce::String whyNotAState (const juce::MemoryBlock& state);
} // namespace quor::host
