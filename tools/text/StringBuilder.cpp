/*
 * Grows one text in place: each append reserves room through ensureSpaceFor, copies behind the
 * current end and writes the terminating zero again. The data pointer names either the inline
 * bytes or the heap block and can move whenever the capacity changes, so a pointer from getData()
 * or getEnd() must be fetched again after that. Code that writes at getEnd() itself has to reserve
 * first, then write, then call advance().
 */
#include "tools/text/StringBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quor
{

StringBuilder::StringBuilder() noexcept : data (inlineStorage) {}

void StringBuilder::setCapacity (uint64_t newCapacity, bool keepContent)
{
    if (newCapacity == capacity)
        return;

    // The bound is the capacity, not the length, so bytes written at getEnd() but not yet counted
    // move along too.
    const auto numToKeep = keepContent ? std::min (capacity, newCapacity) : 0;

    if (newCapacity >= inlineSize)
    {
        std::unique_ptr<char[]> block (new char[newCapacity]());
        // data still names the old storage, so this copy must run before the move below frees an
        // old heap block.
        std::memcpy (block.get(), data, numToKeep);
        heapBlock = std::move (block);
        data = heapBlock.get();
    }
    else if (heapBlock != nullptr)
    {
        std::memcpy (inlineStorage, heapBlock.get(), numToKeep);
        std::memset (inlineStorage + numToKeep, 0, inlineSize - numToKeep);
        heapBlock.reset();
        data = inlineStorage;
    }
    else if (! keepContent)
    {
        std::memset (inlineStorage, 0, inlineSize);
    }

    capacity = newCapacity;

    // Keep the text terminated inside the storage when it shrank below the text.
    length = keepContent ? std::min (length, capacity > 0 ? capacity - 1 : 0) : 0;
    // Shrinking from 100 to 10 with 50 bytes of text leaves length 9 and the zero at index 9.
    data[length] = 0;
}

void StringBuilder::ensureSpaceFor (uint64_t numBytes)
{
    // The extra byte holds the zero: 60 bytes plus 3 need 64, which already selects the heap.
    const auto needed = length + numBytes + 1;

    if (capacity < needed)
        setCapacity (needed, true);
}

void StringBuilder::advance (uint64_t numBytes)
{
    ensureSpaceFor (numBytes);
    length += numBytes;
    data[length] = 0;
}

StringBuilder& StringBuilder::append (const char* text, uint64_t numBytes)
{
    ensureSpaceFor (numBytes);
    std::memcpy (data + length, text, numBytes);
    length += numBytes;
    data[length] = 0;
    return *this;
}

StringBuilder& StringBuilder::append (const char* text)
{
    return text != nullptr ? append (text, std::strlen (text)) : *this;
}

StringBuilder& StringBuilder::append (const dispatch::HashedCharPtr& id)
{
    return append (id.getText(), id.length());
}

StringBuilder& StringBuilder::append (int number)
{
    char digits[16];
    const int n = std::snprintf (digits, sizeof (digits), "%d", number);
    return append (digits, static_cast<uint64_t> (n));
}

void StringBuilder::clear() noexcept
{
    heapBlock.reset();
    std::memset (inlineStorage, 0, inlineSize);
    data = inlineStorage;
    capacity = 0;
    length = 0;
}

juce::String StringBuilder::toString() const
{
    return juce::String::fromUTF8 (data, static_cast<int> (length));
}

} // namespace quor
