/*
 * Builds one pool per folder kind into an array indexed by that kind, and hands them out untyped
 * by index or through typed getters. The constructor fills the slots before it sets the cache
 * flags, because the getters it uses for that dereference their slot. Slots without a pool stay
 * null.
 */
#include "compression/pools/PoolCollection.h"

namespace quor
{

PoolCollection::PoolCollection (PoolHost& host, const FileHandlerBase& fileHandler, bool createTextPool)
{
    pools[FileHandlerBase::AudioFiles] = std::make_unique<AudioSampleBufferPool> (host, fileHandler);
    pools[FileHandlerBase::Images] = std::make_unique<ImagePool> (host, fileHandler);
    pools[FileHandlerBase::SampleMaps] = std::make_unique<SampleMapPool> (host, fileHandler);
    pools[FileHandlerBase::MidiFiles] = std::make_unique<MidiFilePool> (host, fileHandler);

    if (createTextPool)
        pools[FileHandlerBase::AdditionalSourceCode] = std::make_unique<AdditionalDataPool> (host, fileHandler);

    const auto deviceType = host.getDeviceType();
    const bool isPluginOnMobile = deviceType == 2 || deviceType == 4;   // "iPadAUv3", "iPhoneAUv3"

    getImagePool().setUseSharedCache (true);
    getAudioSampleBufferPool().setUseSharedCache (isPluginOnMobile);
}

PoolCollection::~PoolCollection()
{
    // Frees the pools in ascending folder kind, whereas the array's own destruction would run from
    // the last slot to the first.
    for (auto& p : pools)
        p.reset();
}

PoolBase* PoolCollection::getPoolBase (int folderType) const
{
    return juce::isPositiveAndBelow (folderType, (int) pools.size()) ? pools[(size_t) folderType].get() : nullptr;
}

AudioSampleBufferPool& PoolCollection::getAudioSampleBufferPool() const
{
    // The cast is unchecked and relies on the constructor having put this type in this slot.
    return *static_cast<AudioSampleBufferPool*> (pools[FileHandlerBase::AudioFiles].get());
}

ImagePool& PoolCollection::getImagePool() const
{
    return *static_cast<ImagePool*> (pools[FileHandlerBase::Images].get());
}

SampleMapPool& PoolCollection::getSampleMapPool() const
{
    return *static_cast<SampleMapPool*> (pools[FileHandlerBase::SampleMaps].get());
}

MidiFilePool& PoolCollection::getMidiFilePool() const
{
    return *static_cast<MidiFilePool*> (pools[FileHandlerBase::MidiFiles].get());
}

AdditionalDataPool* PoolCollection::getAdditionalDataPool() const
{
    // Casting an empty slot gives null, so callers must check the result.
    return static_cast<AdditionalDataPool*> (pools[FileHandlerBase::AdditionalSourceCode].get());
}

} // namespace quor
