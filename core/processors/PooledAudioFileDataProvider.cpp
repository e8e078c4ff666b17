#include "core/processors/PooledAudioFileDataProvider.h"
#include "tools/text/ParserTextCheck.h"

#include "compression/pools/PoolCollection.h"
#include "compression/pools/PoolHost.h"
#include "core/main_controller/MainController.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"

namespace quor
{

namespace
{
// The audio-file editors take every file the engine's providers read, ".vorc" included. Set
// before main() runs, so no editor ever reads it while it changes.
const bool editorsTakeLosslessFiles = []
{
    MultiChannelAudioBufferDisplay::setFormatRegistration (vorc::QuorLosslessAudioFormat::registerWithBasicFormats);
    return true;
}();
} // namespace

MultiChannelAudioBuffer::SampleReference::Ptr PooledAudioFileDataProvider::loadFile (const juce::String& reference)
{
    if (reference.isEmpty())
        return nullptr;

    if (auto pooled = loadFromPool (reference))
        return pooled;

    const auto file = parseFileReference (reference);

    if (file == juce::File())
        return new MultiChannelAudioBuffer::SampleReference (false, reference);

    return loadAbsoluteFile (file, reference);
}

MultiChannelAudioBuffer::SampleReference::Ptr PooledAudioFileDataProvider::loadFromPool (const juce::String& reference)
{
    auto* pools = mainController != nullptr ? mainController->getResourcePools() : nullptr;
    auto* host = mainController != nullptr ? mainController->getResourcePoolHost() : nullptr;

    // Only wildcard references ("{PROJECT_FOLDER}...", "{EXP::...}") name pool entries.
    if (pools == nullptr || host == nullptr || ! reference.startsWithChar ('{'))
        return nullptr;

    const PoolReference poolReference (host, reference, FileHandlerBase::AudioFiles);
    auto entry = pools->getAudioSampleBufferPool().loadFromReference (poolReference, LoadStrong);
    const auto* audio = entry.getData();

    if (audio == nullptr || audio->getNumChannels() == 0)
        return new MultiChannelAudioBuffer::SampleReference (false, reference);

    // A copy: the pool's samples are shared with every other user of the entry.
    MultiChannelAudioBuffer::SampleReference::Ptr result (new MultiChannelAudioBuffer::SampleReference (true, reference));
    result->buffer.makeCopyOf (*audio);
    result->sampleRate = parser_text::toDouble (entry.getAdditionalData().getProperty ("SampleRate", 0.0));
    return result;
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
