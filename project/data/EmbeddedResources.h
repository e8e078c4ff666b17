#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The product data built into the library, by resource type number. The blocks are
    generated at build time from the readable sources next to this header (module tree,
    interface script, network, user presets, pool data) and the product fonts:
    - ImagePool, SampleMapPool, MidiFilePool: the pool data-file layout with no items
      (little-endian int64 frame length, then a zstd frame without dictionary holding an
      empty "PoolData" tree);
    - UserPresets: one zstd frame (user-preset dictionary) of the "UserPresets" tree;
    - ExternalFiles: one zstd frame (script dictionary) of the "ExternalFiles" tree;
    - ModuleTree: one zstd frame (preset dictionary) of the root "Processor" tree.
    There is no embedded audio-file pool. */
enum EmbeddedResourceType
{
    ImagePool = 1,
    SampleMapPool = 2,
    MidiFilePool = 3,
    UserPresets = 4,
    ExternalFiles = 6,
    ModuleTree = 8
};

/** A new stream over the block of the type, reading the library's bytes in place (no
    copy); the caller owns it. nullptr for every type without a block (0, 5, 7, 9 ...).
    Any thread: the blocks are constant. */
juce::MemoryInputStream* getEmbeddedResourceStream (unsigned int type);

} // namespace quor
