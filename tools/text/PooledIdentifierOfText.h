#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The Identifier of a name held in a String, as juce::Identifier (name) makes it, found in a
    per-process table keyed by the name's characters (a hash of its text, checked against
    the identifier's own text) instead of the pool's lock and binary search over every
    pooled string. For names read at run time, like the identifiers a script's parse meets,
    which come in a new String each time (pooledIdentifier (const char*) serves literals,
    keyed by their address). The table (an IdentifierTable) grows with the names in use, up to
    262,144 of them, and lets go of names nobody holds any more; past that the pool is asked
    as before. Defined beside it, in
    PooledIdentifier.cpp.

    Threads: any thread (the table is guarded by a lock held for the lookup only). */
juce::Identifier pooledIdentifier (const juce::String& name);

} // namespace quor
