/*
 * Chooses which sampler sound a waveform component shows and writes drags of its play range back
 * into that sound. Sound changes arrive by two routes: voice following, driven by sampler change
 * messages and timer ticks, and a fixed index, shown again on sample map events. Both end in
 * show(), which keeps the shown sound and the waveform in step. Property changes of that sound
 * only refresh the areas, while a drag travels the other way through rangeChanged().
 */
#include "frontend/panels/SamplerWaveformWrapperMode.h"

#include "core/main_controller/MainController.h"
#include "modules/sampler/ModulatorSamplerVoice.h"
#include "modules/sampler/SampleMap.h"

namespace quor
{

using Ids = ModulatorSamplerSound::Ids;

SamplerWaveformWrapperMode::SamplerWaveformWrapperMode (ModulatorSampler& s, SamplerSoundWaveform& w)
    : OtherListener (s, 4),
      SimpleTimer (s.getMainController() != nullptr ? s.getMainController()->getGlobalUIUpdater() : nullptr),
      sampler (&s),
      waveform (&w)
{
    s.addSampleMapListener (this);
    w.addAreaListener (this);

    // Shows the sound of an already started voice at once instead of waiting for the next tick or
    // change message.
    if (auto* voice = dynamic_cast<ModulatorSamplerVoice*> (s.getLastStartedVoice()))
        show (voice->getCurrentSamplerSound());
}

SamplerWaveformWrapperMode::~SamplerWaveformWrapperMode()
{
    // The timer stops first, so no tick looks for a sound while the listeners are being taken off.
    stop();

    if (auto* w = waveform.getComponent())
        w->removeAreaListener (this);

    // Either side may be gone by now, so each is unregistered only if its weak pointer still
    // resolves.
    if (auto* s = dynamic_cast<ModulatorSampler*> (sampler.get()))
        s->removeSampleMapListener (this);
}

void SamplerWaveformWrapperMode::registerFactory()
{
    ScriptCreatedComponentWrappers::AudioWaveformWrapper::SamplerMode::setFactory (&makeForModule);
}

std::unique_ptr<ScriptCreatedComponentWrappers::AudioWaveformWrapper::SamplerMode>
    SamplerWaveformWrapperMode::makeForModule (Processor* module, const juce::String& name, std::unique_ptr<AudioDisplayComponent>& widget)
{
    auto* s = dynamic_cast<ModulatorSampler*> (module);

    if (s == nullptr)
        return nullptr;

    auto w = std::make_unique<SamplerSoundWaveform> (s);
    w->setName (name);
    w->getSampleArea (SamplerSoundWaveform::PlayArea)->setAreaEnabled (true);
    w->setInterfaceMode (true);
    // The mode takes its pointer before ownership moves to widget; moving a unique_ptr leaves the
    // object at the same address, so that pointer stays valid.
    auto mode = std::make_unique<SamplerWaveformWrapperMode> (*s, *w);
    widget = std::move (w);
    return mode;
}

void SamplerWaveformWrapperMode::setSoundIndex (int n)
{
    followLastSound = n == -1;
    soundIndex = n;
    // Acts only for -1. With another index it returns at once, and the sound appears through
    // showSound() or the next sample map event.
    followLastStartedSound();
}

void SamplerWaveformWrapperMode::showSound (int n)
{
    // Held under the sound lock: the loading thread may replace the map meanwhile.
    auto* s = dynamic_cast<ModulatorSampler*> (sampler.get());
    // A negative index or a deleted sampler gives null, which empties the display.
    const auto sound = s != nullptr && n >= 0 ? s->getSamplerSoundHeld (n) : nullptr;
    show (sound.get());
}

void SamplerWaveformWrapperMode::show (ModulatorSamplerSound* sound)
{
    shownSound = sound;

    if (auto* w = waveform.getComponent())
        w->setSoundToDisplay (sound);
}

void SamplerWaveformWrapperMode::followLastStartedSound()
{
    if (! followLastSound)
        return;

    auto* s = dynamic_cast<ModulatorSampler*> (sampler.get());
    auto* voice = s != nullptr ? dynamic_cast<ModulatorSamplerVoice*> (s->getLastStartedVoice()) : nullptr;
    auto* sound = voice != nullptr ? voice->getCurrentSamplerSound() : nullptr;

    // A voice without a sound leaves the last one on display, and an unchanged sound is skipped so
    // that timer ticks don't reload the waveform.
    if (sound != nullptr && sound != shownSound.get())
        show (sound);
}

void SamplerWaveformWrapperMode::showIndexedSoundAgain()
{
    if (soundIndex != -1)
        showSound (soundIndex);
}

void SamplerWaveformWrapperMode::samplePropertyWasChanged (ModulatorSynthSound* sound, const juce::Identifier& id, const juce::var&)
{
    static const juce::Identifier rangeIds[] = { Ids::SampleStart, Ids::SampleEnd, Ids::SampleStartMod, Ids::LoopEnabled,
                                                 Ids::LoopStart, Ids::LoopEnd, Ids::LoopXFade, Ids::ReleaseStart };

    if (sound == nullptr || sound != static_cast<ModulatorSynthSound*> (shownSound.get()))
        return;

    // Passing null skips no area, so all of them are read again from the properties.
    if (std::find (std::begin (rangeIds), std::end (rangeIds), id) != std::end (rangeIds))
        if (auto* w = waveform.getComponent())
            w->updateRanges (nullptr);
}

void SamplerWaveformWrapperMode::rangeChanged (AudioDisplayComponent* display, int changedArea)
{
    auto* w = waveform.getComponent();

    if (w == nullptr || display != w || shownSound == nullptr || changedArea != SamplerSoundWaveform::PlayArea)
        return;

    // The loop first (the sound keeps SampleStart at or before LoopStart), then the range,
    // as one undoable step.
    auto& sound = *shownSound;
    // Copied before anything is written, because a property change can come back through
    // samplePropertyWasChanged() and reset the area from the sound.
    const auto r = w->getSampleArea (SamplerSoundWaveform::PlayArea)->getSampleRange();
    std::vector<std::pair<juce::Identifier, int>> changes;

    if ((bool) sound.getSampleProperty (Ids::LoopEnabled))
    {
        const int oldStart = (int) sound.getSampleProperty (Ids::LoopStart);
        const int oldEnd = (int) sound.getSampleProperty (Ids::LoopEnd);
        // With a loop of 1000 to 5000 and a range dragged to 2000 to 4000, the start becomes 2000
        // and the end min (4000, 5000) = 4000.
        const int loopStart = juce::jmax (oldStart, r.getStart());
        changes.push_back ({ Ids::LoopStart, loopStart });
        changes.push_back ({ Ids::LoopEnd, juce::jmax (loopStart, juce::jmin (r.getEnd(), juce::jmax (oldStart, oldEnd))) });
    }

    changes.push_back ({ Ids::SampleStart, r.getStart() });
    changes.push_back ({ Ids::SampleEnd, r.getEnd() });

    SamplerSoundWaveform::PropertyWriter::writeAsOneStep (sound, changes);
    // The areas now follow what the sound holds after the write, including the loop that moved
    // with the range.
    w->updateRanges (nullptr);
}

} // namespace quor
