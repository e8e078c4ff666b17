#pragma once

#include "tools/dispatch/HashedCharPtr.h"

#include <cstdint>
#include <memory>

namespace quor
{

/** A byte buffer for building texts without juce::String reallocations.

    Capacities below 64 bytes use 64 bytes of inline storage; larger ones a heap block.
    The text is always zero-terminated at getLength(). Every append grows the capacity to
    exactly the needed size (length + added + 1), keeping the content.
    Not thread-safe: one owner builds its text.
*/
class StringBuilder
{
public:
    static constexpr uint64_t inlineSize = 64;

    StringBuilder() noexcept;
    ~StringBuilder() = default;

    StringBuilder (const StringBuilder&) = delete;
    StringBuilder& operator= (const StringBuilder&) = delete;

    /** Moves the storage to the inline bytes (below 64) or a new heap block (64 and more),
        copying the content when asked (else the new storage is zero-filled). A text longer
        than the new capacity is cut to fit with its terminating zero. */
    void setCapacity (uint64_t newCapacity, bool keepContent);

    /** Raises the capacity to length + n + 1 when it is smaller, keeping the content. */
    void ensureSpaceFor (uint64_t numBytes);

    /** After n bytes were written behind the text (at getEnd()): counts them and terminates. */
    void advance (uint64_t numBytes);

    StringBuilder& append (const char* text);
    StringBuilder& append (const char* text, uint64_t numBytes);
    StringBuilder& append (const dispatch::HashedCharPtr& id);
    StringBuilder& append (int number);

    /** Frees the heap block and returns to an empty text in the inline storage. */
    void clear() noexcept;

    const char* getData() const noexcept { return data; }
    char* getEnd() noexcept { return data + length; }
    uint64_t getLength() const noexcept { return length; }
    uint64_t getCapacity() const noexcept { return capacity; }
    bool isUsingHeap() const noexcept { return data != inlineStorage; }

    juce::String toString() const;

private:
    char* data;
    uint64_t capacity = 0;
    char inlineStorage[inlineSize] = {};
    std::unique_ptr<char[]> heapBlock;
    uint64_t length = 0;
};

} // namespace quor
