#pragma once

#include "compression/pools/SharedPoolBase.h"

namespace quor
{

/** The resource pools of a project (or of one expansion pack): one pool per
    folder kind, reachable by kind or by type. Audio files (0), images (1),
    sample maps (2), MIDI files (3) and, when asked for, texts (10); the sampler's
    sound pool (5) belongs to the sampler and is not made here.

    The image pool shares decoded images across the process; the audio pool only
    on the AUv3 device types, where several instances share one process and
    little memory.

    Thread contract: created and destroyed on the message thread; the pools
    follow SharedPoolBase.
*/
class PoolCollection
{
public:
    PoolCollection (PoolHost& host, const FileHandlerBase& fileHandler, bool createTextPool);
    ~PoolCollection();

    /** The pool of a folder kind, or null for kinds without one. */
    PoolBase* getPoolBase (int folderType) const;

    AudioSampleBufferPool& getAudioSampleBufferPool() const;
    ImagePool& getImagePool() const;
    SampleMapPool& getSampleMapPool() const;
    MidiFilePool& getMidiFilePool() const;

    /** Null unless the collection was made with a text pool. */
    AdditionalDataPool* getAdditionalDataPool() const;

private:
    std::array<std::unique_ptr<PoolBase>, FileHandlerBase::numSubDirectories> pools;

    JUCE_DECLARE_NON_COPYABLE (PoolCollection)
};

} // namespace quor
