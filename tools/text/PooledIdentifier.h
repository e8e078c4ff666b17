#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The Identifier of a name given as C text, as juce::Identifier (name) makes it, found
    without asking JUCE's string pool again when the same text was asked for before.

    Every interface component and script object registers dozens of method and property
    names in its constructor, each one a literal; each juce::Identifier made from text takes
    the pool's lock and a binary search over every pooled string. This keeps the
    identifiers made here in a table keyed by the text's address, and checks the text too,
    so a buffer that later holds another name is looked up afresh and never answers with a
    stale identifier. When the table is full the pool is asked as before.

    Threads: any thread (the table is guarded by a lock held for the lookup only). */
juce::Identifier pooledIdentifier (const char* name);

} // namespace quor
