/*
 * Over-allocates zeroed raw arrays, returns a 16-byte aligned address inside each, and keeps them
 * all in a list.
 */
#include "scripting_base/builtins/fixobj/Allocator.h"

namespace quor::fixobj
{

juce::uint8* Allocator::allocate (size_t numBytes)
{
    Block b;
    b.raw.reset (new juce::uint8[numBytes + 16]());
    b.numBytes = numBytes;
    // Between 1 and 16: a raw address ending in 8 moves by 8, an aligned one by 16, which the
    // spare bytes cover.
    b.offset = 16 - (size_t) (reinterpret_cast<juce::pointer_sized_uint> (b.raw.get()) % 16);

    auto* address = b.raw.get() + b.offset;
    blocks.push_back (std::move (b));
    return address;
}

size_t Allocator::getBlockSize (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) blocks.size()) ? blocks[(size_t) index].numBytes : 0;
}

} // namespace quor::fixobj
