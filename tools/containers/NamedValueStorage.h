#pragma once

#include <juce_core/juce_core.h>

#include <type_traits>

namespace quor
{

/** The array a juce::NamedValueSet keeps its names and values in, in their order, for what the
    set does not offer: adding a name known to be new without the set's comparison of it with
    every name it holds, keeping the array's room when it is emptied. The set holds nothing but
    that array, and an object of standard layout shares its address with its first member, so
    the array is reached through the set's address.

    The caller keeps the set's one rule: no name twice. Threads: as the set. */
inline juce::Array<juce::NamedValueSet::NamedValue>& storageOf (juce::NamedValueSet& set) noexcept
{
    using Storage = juce::Array<juce::NamedValueSet::NamedValue>;
    static_assert (std::is_standard_layout_v<juce::NamedValueSet> && std::is_standard_layout_v<Storage>
                   && sizeof (juce::NamedValueSet) == sizeof (Storage));

    return *reinterpret_cast<Storage*> (&set);
}

} // namespace quor
