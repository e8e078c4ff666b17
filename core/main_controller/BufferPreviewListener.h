#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

/** Told when the controller's preview buffer starts or stops playing.

    Thread contract: called on the thread that changed the preview (message thread, or the
    loading thread for a long buffer) while the controller's preview-listener lock is held;
    a listener must not add or remove preview listeners from inside the callback.
*/
class BufferPreviewListener
{
public:
    virtual ~BufferPreviewListener();

    virtual void previewStateChanged (bool isPlaying, const juce::AudioSampleBuffer& previewBuffer) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (BufferPreviewListener)
};

} // namespace quor
