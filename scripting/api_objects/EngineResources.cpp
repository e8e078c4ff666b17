/*
 * Connects scripts to the controller's font handler and audio-file pool. Each method fetches the
 * controller anew from the owner processor and has its own result for when there is none: no
 * change, a zero width, an error or an empty list. Font changes are moved to the message thread,
 * while pool access runs on the calling thread.
 */
#include "scripting/api_objects/ScriptingApiEngine.h"

#include "compression/pools/PoolCollection.h"
#include "compression/pools/PoolHost.h"
#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "tools/complex_data/VariantBuffer.h"

namespace quor::ScriptingApi
{

void Engine::setGlobalFont (juce::String fontName)
{
    auto* owner = getOwnerProcessor();

    if (api_owner::getMainController (owner) == nullptr)
        return;

    // The global font is read by the interface on the message thread: it changes there.
    juce::WeakReference<Processor> processor (api_owner::asProcessor (owner));

    // Checks the weak reference only when it runs, since the processor may be deleted while the
    // call waits in the queue. From the message thread the font has changed on return; from other
    // threads it changes some time later.
    auto apply = [processor, fontName]
    {
        if (auto* p = processor.get())
            p->getMainController()->getFontHandler().setGlobalFont (fontName);
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        apply();
    else
        juce::MessageManager::callAsync (std::move (apply));
}

float Engine::getStringWidth (juce::String text, juce::String fontName, float fontSize, float fontSpacing) const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    return mc != nullptr ? mc->getFontHandler().getStringWidth (text, fontName, fontSize, fontSpacing) : 0.0f;
}

juce::var Engine::loadAudioFileIntoBufferArray (juce::String audioFileReference)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    auto* pools = mc != nullptr ? mc->getResourcePools() : nullptr;
    auto* host = mc != nullptr ? mc->getResourcePoolHost() : nullptr;

    if (pools == nullptr || host == nullptr)
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "loadAudioFileIntoBufferArray: this engine has no audio-file pool");
        return {};
    }

    // The host is needed to build the reference and the pools to load it, hence the check for both
    // above. `audio` points into what `entry` refers to, so `entry` must stay in scope until the
    // channels are copied.
    const PoolReference reference (host, audioFileReference, FileHandlerBase::AudioFiles);
    auto entry = pools->getAudioSampleBufferPool().loadFromReference (reference, LoadStrong);
    auto* audio = entry.getData();

    if (audio == nullptr || audio->getNumChannels() == 0)
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "loadAudioFileIntoBufferArray: " + audioFileReference.substring (0, 500) + " " + reference.describeUnread());
        return {};
    }

    // Copies, not views: the pool's samples are shared with the audio thread and every other
    // user of the entry, so a script writing into its buffers must not reach them.
    juce::Array<juce::var> channels;

    for (int c = 0; c < audio->getNumChannels(); ++c)
    {
        // The var added below takes over this reference-counted buffer. A stereo file of 1000
        // samples gives an array of two buffers with 1000 samples each.
        auto* buffer = new VariantBuffer (audio->getNumSamples());

        // A file with channels but no samples yields empty buffers; the test keeps element 0 of
        // such a buffer from being addressed.
        if (audio->getNumSamples() > 0)
            juce::FloatVectorOperations::copy (&(*buffer)[0], audio->getReadPointer (c), audio->getNumSamples());

        channels.add (juce::var (buffer));
    }

    return channels;
}

juce::var Engine::loadAudioFilesIntoPool()
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    auto* pools = mc != nullptr ? mc->getResourcePools() : nullptr;
    juce::Array<juce::var> references;

    // An empty array rather than undefined, so a script can loop over the result without testing
    // it.
    if (pools == nullptr)
        return references;

    // Calls no load itself: it lists the references the pool reports, leaving out empty strings
    // and repeats.
    for (const auto& r : pools->getAudioSampleBufferPool().getListOfAllReferences())
        if (r.getReferenceString().isNotEmpty())
            references.addIfNotAlreadyThere (r.getReferenceString());

    return references;
}

} // namespace quor::ScriptingApi
