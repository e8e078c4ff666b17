#include "core/processors/PooledAudioFileDataProvider.h"

namespace quor
{

MultiChannelAudioBuffer::SampleReference::Ptr PooledAudioFileDataProvider::loadFile (const juce::String& reference)
{
    if (reference.isEmpty())
        return nullptr;

    const auto file = parseFileReference (reference);

    if (file == juce::File())
        return new MultiChannelAudioBuffer::SampleReference (false, reference);

    return loadAbsoluteFile (file, reference);
}

juce::File PooledAudioFileDataProvider::parseFileReference (const juce::String& reference)
{
    const auto path = reference.replaceCharacter ('\\', '/');

    if (juce::File::isAbsolutePath (path))
        return juce::File (path);

    if (juce::StringArray::fromTokens (path, "/", "").contains (".."))
        return {};

    return getRootDirectory().getChildFile (path);
}

} // namespace quor
