#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace quor::fixobj
{

/** The memory of one fixed-layout factory and of everything it creates: a list of zeroed
    blocks, each 16-byte aligned, handed out once and never returned one by one. All
    blocks go when the allocator goes, which is when the factory, its member items and
    every object and container made from it are gone (each holds the allocator).

    Threads: blocks are taken when a script creates an object or container, on the thread
    that runs that script; no lock (the reference count is the only atomic).
*/
class Allocator : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Allocator>;

    Allocator() = default;

    /** A zeroed, 16-byte aligned address with at least numBytes bytes behind it (one
        block of numBytes + 16 bytes, kept until the allocator goes). */
    juce::uint8* allocate (size_t numBytes);

    int getNumBlocks() const noexcept { return (int) blocks.size(); }

    /** The size a block was asked for (0 outside the blocks). */
    size_t getBlockSize (int index) const noexcept;

private:
    struct Block
    {
        std::unique_ptr<juce::uint8[]> raw;
        size_t numBytes = 0;
        size_t offset = 0; // from the raw address to the first 16-byte aligned one
    };

    std::vector<Block> blocks;

    JUCE_DECLARE_NON_COPYABLE (Allocator)
};

} // namespace quor::fixobj
