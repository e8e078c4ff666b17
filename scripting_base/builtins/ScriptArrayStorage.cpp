#include "scripting_base/builtins/ScriptArrayStorage.h"

#include <algorithm>

namespace quor
{

namespace script_array_storage_detail
{
    using Storage = juce::ArrayBase<juce::var, juce::DummyCriticalSection>;
    using StorageMember = Storage juce::Array<juce::var>::*;

    Storage& storageOf (juce::Array<juce::var>& array) noexcept;
    const Storage& storageOf (const juce::Array<juce::var>& array) noexcept;

    /** Names juce::Array's private storage member: access checking does not apply to the
        arguments of an explicit instantiation, and the friends it defines reach the member
        through the pointer it was given. The member's type is part of the pointer's type, so
        a JUCE whose array keeps its elements otherwise does not compile here. */
    template <StorageMember member>
    struct StorageAccess
    {
        friend Storage& storageOf (juce::Array<juce::var>& array) noexcept { return array.*member; }
        friend const Storage& storageOf (const juce::Array<juce::var>& array) noexcept { return array.*member; }
    };

    template struct StorageAccess<&juce::Array<juce::var>::values>;
}

void ScriptArrayStorage::removeRange (juce::Array<juce::var>& array, int startIndex, int numToRemove)
{
    auto& storage = script_array_storage_detail::storageOf (array);
    const auto size = storage.size();
    const auto start = juce::jlimit (0, size, startIndex);
    const auto end = (int) juce::jlimit ((juce::int64) start, (juce::int64) size, (juce::int64) startIndex + numToRemove);

    if (end > start)
        storage.removeElements (start, end - start);
}

juce::var ScriptArrayStorage::removeLast (juce::Array<juce::var>& array)
{
    auto& storage = script_array_storage_detail::storageOf (array);

    if (storage.size() == 0)
        return {};

    auto last = std::move (storage[storage.size() - 1]);
    storage.removeElements (storage.size() - 1, 1);
    return last;
}

void ScriptArrayStorage::takeSortedCopy (juce::Array<juce::var>& array, juce::Array<juce::var>& sorted)
{
    if (sorted.size() == array.size())
        std::swap_ranges (array.begin(), array.end(), sorted.begin());
    else
        array.swapWith (sorted);
}

int ScriptArrayStorage::getCapacity (const juce::Array<juce::var>& array) noexcept
{
    return script_array_storage_detail::storageOf (array).capacity();
}

} // namespace quor
