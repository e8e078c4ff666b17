#pragma once

#include "components/script_display/ComplexDataWrappers.h"
#include "frontend/panels/SamplerSoundWaveform.h"
#include "tools/events/PooledUIUpdater.h"

namespace quor
{

/** The sampler mode of a script audio waveform: keeps the sampler's sound waveform on the
    right sound. With sound index -1 it follows the sound of the sampler's last started voice
    (checked on the sampler's change messages and on the pooled interface timer); with another
    index it shows that sound again whenever the sample map changes (loaded, cleared, sounds
    added or removed). It refreshes the areas when a range property of the shown sound
    changes. After a drag of the play range it writes, as one undoable step through the
    sound's property setter, first the loop kept inside the range (with looping on: LoopStart
    not before SampleStart, LoopEnd not before LoopStart), then SampleStart and SampleEnd, so
    the sound's own rule (SampleStart at or before LoopStart) lets a start past the old loop
    start through.

    registerFactory() hands its factory to the wrapper area; the waveform it makes has range
    editing of the play range on and no mouse-move feedback (interface mode).

    Message thread only. The sampler and the waveform are held weakly; the shown sound by
    reference count.
*/
class SamplerWaveformWrapperMode : public ScriptCreatedComponentWrappers::AudioWaveformWrapper::SamplerMode,
                                   public Processor::OtherListener,
                                   public ScriptableSampler::SampleMapListener,
                                   public AudioDisplayComponent::Listener,
                                   public PooledUIUpdater::SimpleTimer
{
public:
    SamplerWaveformWrapperMode (ModulatorSampler& sampler, SamplerSoundWaveform& waveform);
    ~SamplerWaveformWrapperMode() override;

    /** Hands makeForModule to the wrapper area as its sampler-mode factory (start-up). */
    static void registerFactory();

    /** For a sampler module: its waveform (named, play range editable, interface mode) into
        widget, and the mode that keeps it on the right sound; null and no widget otherwise. */
    static std::unique_ptr<ScriptCreatedComponentWrappers::AudioWaveformWrapper::SamplerMode>
        makeForModule (Processor* module, const juce::String& name, std::unique_ptr<AudioDisplayComponent>& widget);

    void setSoundIndex (int n) override;
    void showSound (int n) override;

    bool isFollowingLastSound() const noexcept { return followLastSound; }
    ModulatorSamplerSound* getShownSound() const noexcept { return shownSound.get(); }

    void otherChange (Processor*) override { followLastStartedSound(); }
    void timerCallback() override { followLastStartedSound(); }

    void sampleMapWasChanged (const PoolReference&) override { showIndexedSoundAgain(); }
    void sampleAmountChanged() override { showIndexedSoundAgain(); }
    void sampleMapCleared() override { showIndexedSoundAgain(); }
    void samplePropertyWasChanged (ModulatorSynthSound* sound, const juce::Identifier& id, const juce::var&) override;

    void rangeChanged (AudioDisplayComponent* display, int changedArea) override;

private:
    void followLastStartedSound();
    void showIndexedSoundAgain();
    void show (ModulatorSamplerSound* sound);

    juce::WeakReference<Processor> sampler;
    juce::Component::SafePointer<SamplerSoundWaveform> waveform;
    int soundIndex = -1;
    bool followLastSound = true;
    ModulatorSamplerSound::Ptr shownSound;
};

} // namespace quor
