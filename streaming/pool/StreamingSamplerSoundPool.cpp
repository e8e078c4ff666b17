/*
 * Registers the audio formats at construction and keeps an open-handle count that several threads
 * may change at once.
 */
#include "streaming/pool/StreamingSamplerSoundPool.h"

#include "lossless_codec/codec/QuorLosslessAudioFormat.h"

namespace quor
{

StreamingSamplerSoundPool::StreamingSamplerSoundPool()
{
    vorc::QuorLosslessAudioFormat::registerWithBasicFormats (formats);
}

StreamingSamplerSoundPool::~StreamingSamplerSoundPool()
{
    formats.clearFormats();
}

void StreamingSamplerSoundPool::increaseNumOpenFileHandles()
{
    numOpenFileHandles.fetch_add (1);
}

void StreamingSamplerSoundPool::decreaseNumOpenFileHandles()
{
    auto current = numOpenFileHandles.load();

    // A failed exchange reloads current, so two threads decreasing from 1 end at 0, not at -1.
    while (current > 0 && ! numOpenFileHandles.compare_exchange_weak (current, current - 1))
    {
    }
}

} // namespace quor
