/*
 * Plays sample maps as a synth: settings arrive through setAttributeDirect or loadFromValueTree,
 * and work on sounds and buffers goes mainly through callOnLoadingThread, which runs it at once or
 * queues it for the sample loading thread. At a note-on, preHandleEvent fixes the group choice,
 * soundCanBePlayed filters sounds by it and startSynthVoice gives the voice its start value.
 * Shared state is split between the sound lock (sound list), the synth lock (voice list) and
 * atomics (many of the settings). Preload changes are tested against the pool's memory limit
 * before they are applied, and reallocateVoiceBuffers derives buffer sizes and the memory figure
 * again.
 */
#include "modules/sampler/ModulatorSampler.h"
#include "tools/text/ParserTextCheck.h"

#include "compression/pools/FileHandlerBase.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "modules/sampler/GroupedRoundRobinCollector.h"
#include "modules/sampler/ModulatorSamplerVoice.h"
#include "modules/sampler/SoundWarnings.h"
#include "node_network/nodes/core/StretchTempoSyncer.h"

#include <cmath>
#include <set>

namespace quor
{

/** The sampler's view of the debug log for the streaming layer. */
class ModulatorSampler::Logger : public StreamingLogger
{
public:
    explicit Logger (ModulatorSampler& s) : sampler (s), ref { &s, s.getId() } {}

    void logMessage (const juce::String& message) override { sampler.getMainController()->getDebugLogger().logMessage (message); }

    // Sends the failure on with the processor reference prepared in the constructor; the last two
    // arguments are fixed, so no measured value travels with the report.
    void logFailure (int code) noexcept override
    {
        sampler.getMainController()->getDebugLogger().logFailure (ref, toLocation (code), false, 0.0);
    }

    bool checkSampleData (int code, int channel, const float* data, int numSamples) noexcept override
    {
        return sampler.getMainController()->getDebugLogger().checkSampleData (ref, toLocation (code), channel == 0, data, numSamples);
    }

private:
    // VoiceStart maps to SampleStart and every other code to SampleRendering, so a new streaming
    // code is reported as a rendering problem until it gets its own case here.
    static DebugLogger::Location toLocation (int code) noexcept
    {
        return code == VoiceStart ? DebugLogger::SampleStart : DebugLogger::SampleRendering;
    }

    ModulatorSampler& sampler;
    DebugLogger::ProcessorRef ref;
};

/** Applies the channels' enabled flags to the microphone purge marks on the message thread,
    retrying every 100 ms while the sound pool is busy. */
class ModulatorSampler::AsyncPurger : public juce::AsyncUpdater,
                                      public juce::Timer
{
public:
    explicit AsyncPurger (ModulatorSampler& s) : sampler (s) {}
    // Both sources have to stop, as either could still call into the sampler: a pending update
    // directly, a running timer by triggering another update.
    ~AsyncPurger() override { cancelPendingUpdate(); stopTimer(); }

    void timerCallback() override
    {
        // Makes the retry a single shot. Without the stop the timer would fire again every 100 ms,
        // even after the flags were applied.
        stopTimer();
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        if (sampler.getSampleMap()->getSoundPool().isBusy())
        {
            startTimer (100);
            return;
        }

        // The flags go first: a channel that was enabled again must lose its purge mark before the
        // preloads are sized, since preloadSound gives a purged stream a size of 0.
        sampler.applyMicPurgeFlags();
        sampler.refreshPreloadSizes();
    }

private:
    ModulatorSampler& sampler;
};

/** The tempo data of tempo-synced stretching: per voice the stretch player's tempo syncer
    (the tempo, length and quarter notes of the sample the voice started; no tempo until a
    start prepares it), and the host tempo, heard as a tempo listener of the main controller
    while the mode is "TempoSynced". The entries are never registered anywhere: a voice start
    tells its entry the host tempo and prepares it (audio thread; atomics only). */
struct ModulatorSampler::TempoSync : public TempoListener
{
    void tempoChanged (double newTempo) override
    {
        // Zero, negative and non-finite tempos are dropped and the last good one stays, because
        // this value is the numerator of the ratio in getCurrentTimestretchRatio.
        if (newTempo > 0.0 && std::isfinite (newTempo))
            hostTempo.store (newTempo);
    }

    // One entry per possible voice index, so a start on one voice leaves the tempo data of the
    // others alone.
    std::array<nodeflow::core::stretch_tempo_syncer, ModulatorSynth::maxVoices> entries;
    std::atomic<double> hostTempo { 120.0 };
    // Changed only by applyTimestretchOptionsToVoices. It lets a second call with an unchanged
    // mode skip the registration, so adding and removing the listener stay paired there.
    bool listening = false;
};

namespace sampler_detail
{
const char* const parameterIds[] = { "PreloadSize", "BufferSize", "VoiceAmount", "RRGroupAmount", "SamplerRepeatMode",
                                     "PitchTracking", "OneShot", "CrossfadeGroups", "Purged", "Reversed",
                                     "UseStaticMatrix", "LowPassEnvelopeOrder", "Timestretching" };

const char* const editorStates[] = { "SampleStartChainShown", "SettingsShown", "WaveformShown", "MapPanelShown", "TableShown",
                                     "MidiSelectActive", "CrossfadeTableShown", "BigSampleMap", "ChannelShown" };

// The floor of -100 dB keeps a gain of zero finite: 1.0 gives 0, 0.5 gives about -6.02, and both 0
// and 0.000001 (which would be -120) give -100. loadFromValueTree reads -100 or less back as gain
// 0.
float levelToDecibels (float gain)
{
    return gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
}

juce::String gainText (float v)
{
    return juce::String (levelToDecibels (v), 1) + " dB";
}

/** Rounds halves to the even neighbour (15 / 6 = 2.5 gives 2). */
int roundHalfEven (double v)
{
    // nearbyint follows the current floating-point rounding mode, so halves go to the even
    // neighbour as long as the default mode is set.
    return (int) std::nearbyint (v);
}

bool isFinite (float v) noexcept { return std::isfinite (v); }
} // namespace sampler_detail

StreamingLogger* ModulatorSampler::getStreamingLogger() noexcept { return logger.get(); }

//==============================================================================
void ModulatorSampler::RRGroupMap::addSound (ModulatorSamplerSound* sound)
{
    // Purged sounds, and below them sounds with a null or missing microphone sample, leave no
    // mark, so the map shows only groups whose samples are present.
    if (sound == nullptr || sound->isPurged())
        return;

    for (int i = 0; i < sound->getNumMultiMicSamples(); ++i)
        if (auto* s = sound->getReferenceToSound (i); s == nullptr || s->isMissing())
            return;

    // Cells are bytes, so the group is limited to 255: group 300 is recorded as 255.
    const auto group = (juce::uint8) juce::jlimit (0, 255, sound->getRRGroup());
    const auto lo = (int) sound->getSampleProperty (ModulatorSamplerSound::Ids::LoKey);
    const auto hi = (int) sound->getSampleProperty (ModulatorSamplerSound::Ids::HiKey);
    const auto loVel = (int) sound->getSampleProperty (ModulatorSamplerSound::Ids::LoVel);
    const auto hiVel = (int) sound->getSampleProperty (ModulatorSamplerSound::Ids::HiVel);

    for (int k = lo; k <= hi; ++k)
        for (int v = loVel; v <= hiVel; ++v)
        {
            // One row per key, one column per velocity: key 60 at velocity 100 is cell 60 * 128 +
            // 100 = 7780. Taking the maximum makes the order of adding irrelevant: groups 3 and 1
            // on one cell leave 3.
            auto& cell = cells[(size_t) (k * 128 + v)];
            cell = juce::jmax (cell, group);
        }
}

int ModulatorSampler::RRGroupMap::getMaxGroup (int key, int velocity) const noexcept
{
    // The unsigned cast turns a negative number into a huge one, so a single comparison rejects
    // both -1 and 128. The answer -1 cannot be mistaken for a group, as a cell holds 0 to 255.
    if ((unsigned) key > 127u || (unsigned) velocity > 127u)
        return -1;

    return cells[(size_t) (key * 128 + velocity)];
}

//==============================================================================
ModulatorSampler::ModulatorSampler (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      LookupTableProcessor (mc, 8)
{
    logger = std::make_unique<Logger> (*this);
    tempoSync = std::make_unique<TempoSync>();

    for (auto& k : keyVelocities)
        k.store (0);

    for (auto& g : groupGains)
        g.store (1.0f);

    eventSlotsFullMessage = id + ": the " + juce::String (maxEventGroupStates)
                          + " group slots of this block are used; the group setting for a further event is refused";
    soundStackFullMessage = id + ": more sounds match a note-on than the synth can start at once; the rest are not started";

    sampleMap = std::make_unique<SampleMap> (*this);
    purger = std::make_unique<AsyncPurger> (*this);

    // These two records get the indexes 2 and 3. The lookups below and startSynthVoice use the
    // numbers directly, so the order of the calls must stay as it is.
    addModulationChainRecord ("Sample Start", Modulation::GainMode);
    addModulationChainRecord ("Group Fade", Modulation::GainMode);
    wireGainAndPitchChains();
    sampleStartChain = getModulationChain (2)->getChain();
    groupFadeChain = getModulationChain (3)->getChain();
    setGain (1.0f);

    for (auto* p : sampler_detail::parameterIds)
        parameterNames.add (p);

    updateParameterSlots();

    for (auto* s : sampler_detail::editorStates)
        editorStateIdentifiers.add (s);

    setEditorState (12, true);
    setEditorState (16, true);

    for (int i = 0; i < 8; ++i)
        if (auto* t = getTable (i))
            t->setYTextConverter (sampler_detail::gainText);

    // Has to come after the sample map is made, because the job ends in reallocateVoiceBuffers,
    // which reads it. The job may run here or later on the loading thread, so the voices need not
    // exist yet when the constructor returns.
    setVoiceAmount (numVoices);
    mc->getSampleManager().registerSampler (this);
}

ModulatorSampler::~ModulatorSampler()
{
    // Clearing a master reference makes weak references to the object return null. This one goes
    // before the teardown begins, the other two after the sounds and the map are gone.
    ScriptableSampler::masterReference.clear();

    // Deferred functions bound to this sampler (map loads, voice set-ups) run on the loading
    // thread: none may start from here on, and one that runs is waited for.
    Dispatchable::BoundWork::revoke (*this);
    getMainController()->getSampleManager().unregisterSampler (this);
    // Called whatever the stretch mode is: the listener must be out of the main controller before
    // tempoSync is destroyed with the members.
    getMainController()->removeTempoListener (tempoSync.get());
    soundCollector.reset();
    purger.reset();
    abortIteration.store (true);
    // The sample map must still exist here: deleteAllSounds ends in reallocateVoiceBuffers, and
    // its write hold sends the held change message through the map. That is why the map is reset
    // only afterwards.
    deleteAllSounds();
    sampleMap.reset();
    SampleManager::SamplerHandle::masterReference.clear();
    masterReference.clear();
}

//==============================================================================
float ModulatorSampler::getAttribute (int index) const
{
    switch (index)
    {
        // Answered with the sampler's own limit, since the base class was given that limit times
        // getVoiceGroupMultiplier.
        case VoiceLimit:           return (float) samplerVoiceLimit.load();
        case PreloadSize:          return (float) preloadSize.load();
        case BufferSize:           return (float) bufferSize.load();
        case VoiceAmount:          return (float) voiceAmount.load();
        case RRGroupAmount:        return (float) rrGroupAmount.load();
        case SamplerRepeatMode:    return (float) repeatMode.load();
        case PitchTracking:        return pitchTrackingEnabled.load() ? 1.0f : 0.0f;
        case OneShot:              return oneShotEnabled.load() ? 1.0f : 0.0f;
        case CrossfadeGroups:      return crossfadeGroups.load() ? 1.0f : 0.0f;
        // Lazy loading wins over the purge flag: 2 means lazy, 1 purged, 0 loaded.
        // setAttributeDirect takes the same three values.
        case Purged:               return lazyLoad.load() ? 2.0f : (purged.load() ? 1.0f : 0.0f);
        case Reversed:             return reversed.load() ? 1.0f : 0.0f;
        case UseStaticMatrix:      return useStaticMatrix.load() ? 1.0f : 0.0f;
        // The step is scaled back by 6, so a value reads back as a multiple of 6: 15 is stored as
        // step 2 and returned as 12.
        case LowPassEnvelopeOrder: return (float) (lowPassOrderStep.load() * 6);
        case Timestretching:       return -1.0f;
        // Indexes from 0 up to PreloadSize belong to the base class; negative and unknown ones
        // give -1.
        default:                   return index < PreloadSize && index >= 0 ? ModulatorSynth::getAttribute (index) : -1.0f;
    }
}

float ModulatorSampler::getDefaultValue (int index) const
{
    if (index >= PreloadSize && index < numModulatorSamplerParameters)
        return 0.0f;

    return ModulatorSynth::getDefaultValue (index);
}

void ModulatorSampler::setAttributeDirect (int index, float newValue)
{
    // Non-finite values keep the current setting.
    if (! sampler_detail::isFinite (newValue))
        return;

    switch (index)
    {
        case VoiceLimit:        setVoiceLimit ((int) newValue); break;
        case PreloadSize:       setPreloadSize ((int) newValue); break;
        case BufferSize:
            // Kept within 64 and 1048576, and stored before the job is asked for, because
            // refreshLoaderBuffers reads it through getLoaderBufferSize.
            bufferSize.store (juce::jlimit (64, 1 << 20, (int) newValue));
            callOnLoadingThread ([] (ModulatorSampler& s) { s.refreshLoaderBuffers(); return true; }, false);
            break;
        case VoiceAmount:       setVoiceAmount ((int) newValue); break;
        case RRGroupAmount:     setRRGroupAmount ((int) newValue); break;
        case SamplerRepeatMode: repeatMode.store ((int) newValue); break;
        case PitchTracking:     pitchTrackingEnabled.store (newValue > 0.5f); break;
        case OneShot:           oneShotEnabled.store (newValue > 0.5f); break;
        case CrossfadeGroups:
            crossfadeGroups.store (newValue > 0.5f);
            // Sets the unchanged limit again, since getVoiceGroupMultiplier enters the base
            // class's limit only at the moment it is set. setRRGroupAmount and setNumChannels do
            // the same.
            setVoiceLimit (samplerVoiceLimit.load());
            break;
        case Purged:
        {
            const auto v = juce::roundToInt (newValue);

            if (v == 2)
            {
                // The purge state is lifted without a job of its own, because turning lazy loading
                // on asks for one that refreshes preloads and buffers for both changes.
                setSamplesPurged (false, false);
                setLazyLoad (true, true);
            }
            else
            {
                if (lazyLoad.load())
                {
                    // Stores the opposite of what is wanted, so that setSamplesPurged does not
                    // return early for an unchanged state. Leaving lazy mode with 0 stores true
                    // here and then unpurges; with 1 it stores false and then purges. Either way
                    // the job that sizes the preloads runs.
                    purged.store (v != 1);
                    lazyLoad.store (false);
                }

                setSamplesPurged (v == 1, true);
            }
            break;
        }
        case Reversed:          setSamplesReversed (newValue > 0.5f); break;
        case UseStaticMatrix:   useStaticMatrix.store (newValue > 0.5f); break;
        case LowPassEnvelopeOrder:
        {
            // Stored as value / 6, halves to the even step; the filter's order is kept in 1..5.
            lowPassOrderStep.store (juce::jlimit (0, 1000, sampler_detail::roundHalfEven (newValue / 6.0)));
            // The audio lock keeps the filter from being swapped by swapEnvelopeFilter while its
            // order is set. Without a filter the stored step is enough, as rebuildEnvelopeFilter
            // applies it to the one it makes.
            const juce::ScopedLock sl (getMainController()->getAudioLockSection());

            if (envelopeFilter != nullptr)
                envelopeFilter->setOrder (lowPassOrderStep.load());
            break;
        }
        // Writing has no effect here and reading gives -1; stretching is controlled through
        // setTimestretchOptions and setTimestretchRatio.
        case Timestretching:    break;
        default:
            if (index >= 0 && index < PreloadSize)
                ModulatorSynth::setAttributeDirect (index, newValue);
            break;
    }
}

Processor* ModulatorSampler::getChildProcessor (int processorIndex)
{
    switch (processorIndex)
    {
        case SampleStartModulation: return sampleStartChain;
        case CrossFadeModulation:   return groupFadeChain;
        default:                    return ModulatorSynth::getChildProcessor (processorIndex);
    }
}

const Processor* ModulatorSampler::getChildProcessor (int processorIndex) const
{
    return const_cast<ModulatorSampler*> (this)->getChildProcessor (processorIndex);
}

void ModulatorSampler::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    // A repeated prepare with the same block size skips the walk over the sounds, and a size of 0
    // or less is not remembered.
    if (samplesPerBlock > 0 && samplesPerBlock != lastBlockSize)
    {
        lastBlockSize = samplesPerBlock;
        reallocateVoiceBuffers();
    }

    // A null filter, as deleteAllSounds leaves it, stays null; only an existing one is rebuilt for
    // the new rate and block size.
    if (envelopeFilter != nullptr)
        rebuildEnvelopeFilter();
}

void ModulatorSampler::rebuildEnvelopeFilter()
{
    // The new filter is made and prepared while the old one is still in place, so the audio lock
    // is needed only for the pointer swap.
    auto next = std::make_unique<SamplerEnvelopeFilter>();

    if (getSampleRate() > 0.0)
        next->prepare (getSampleRate(), juce::jmax (1, getLargestBlockSize()), 2);

    next->setOrder (lowPassOrderStep.load());
    swapEnvelopeFilter (next);
}

void ModulatorSampler::swapEnvelopeFilter (std::unique_ptr<SamplerEnvelopeFilter>& other)
{
    {
        // An empty pointer may be passed to remove the filter, as deleteAllSounds does. On return
        // the caller's pointer is empty in every case.
        const juce::ScopedLock sl (getMainController()->getAudioLockSection());
        std::swap (envelopeFilter, other);
    }

    // The filter that was running goes outside the lock.
    other.reset();
}

//==============================================================================
void ModulatorSampler::setVoiceLimit (int newVoiceLimit)
{
    // A limit below 2 becomes 2. The base class gets the product: a limit of 16 with a multiplier
    // of 3 is passed on as 48, while samplerVoiceLimit keeps 16.
    samplerVoiceLimit.store (juce::jmax (2, newVoiceLimit));
    ModulatorSynth::setVoiceLimit (samplerVoiceLimit.load() * getVoiceGroupMultiplier());
}

void ModulatorSampler::setVoiceAmount (int count)
{
    // In a group the group's voice count replaces the argument, so a different request has no
    // effect there.
    if (auto* g = getGroup())
        count = g->getNumVoices();

    count = juce::jlimit (0, maxVoiceAmount, count);

    if (count == voiceAmount.load())
        return;

    voiceAmount.store (count);

    // A limit above the new count is pulled down with it: going from 64 to 32 voices turns a limit
    // of 64 into 32. Raising the count leaves the limit alone.
    if (getAttribute (VoiceLimit) > (float) count)
    {
        setAttribute (VoiceLimit, (float) count, dispatch::DispatchType::async);
    }

    callOnLoadingThread ([] (ModulatorSampler& s) { s.recreateVoices(); return true; }, false);
}

void ModulatorSampler::recreateVoices()
{
    // The old voices go and the new ones come in one step under the audio lock and the
    // synth's voice lock, so that no reader of the voices on another thread (a sample-map load
    // on the message thread) sees the list while it changes. A voice takes its index from the
    // list's size when it is made, so each is made right before it is added.
    const int channels = numChannels.load();

    {
        // The audio lock is taken before the synth lock and both cover the whole rebuild.
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock);
        const juce::ScopedLock voiceLock (getSynthLock());
        deleteAllVoices();

        for (int i = 0; i < voiceAmount.load(); ++i)
        {
            // The channel count decides the type of the voice, so a change of channels needs new
            // voices even when their number stays the same.
            ModulatorSamplerVoice* v = channels == 1 ? new ModulatorSamplerVoice (this)
                                                     : new MultiMicModulatorSamplerVoice (this, channels);
            v->setLoaderBufferSize (getLoaderBufferSize());
            v->setNonRealtime (getMainController()->getSampleManager().isNonRealtime());
            v->setStreamingBufferDataType (true);

            // New voices have missed earlier setting changes, so lazy loading and the stretch
            // options are handed to each of them again here.
            if (lazyLoad.load())
                v->createPurgeJob();

            if (stretchMode.load() != TimestretchOptions::Disabled)
                v->setTimestretchOptions (getTimestretchOptions());

            addSynthVoice (v);

            // Voices made before the sampler has a sample rate are not prepared at this point.
            if (getSampleRate() > 0.0)
                v->prepareToPlay (getSampleRate(), getLargestBlockSize());
        }
    }

    setKillFadeTime (getKillFadeTime());
    reallocateVoiceBuffers();
}

ModulatorSamplerVoice* ModulatorSampler::getSamplerVoice (int index) const
{
    return dynamic_cast<ModulatorSamplerVoice*> (getVoice (index));
}

void ModulatorSampler::setNumChannels (int count)
{
    numChannels.store (juce::jlimit (1, maxNumChannels, count));
    const int n = numChannels.load();

    // A static matrix keeps its connections. Otherwise each microphone channel is a stereo pair:
    // with two destinations the sources 0, 1, 2, 3 go to 0, 1, 0, 1, and with another number
    // source i goes to destination i.
    if (! useStaticMatrix.load())
    {
        auto& m = getMatrix();
        m.setNumSourceChannels (2 * n);
        m.resetToDefault();

        for (int i = 0; i < 2 * n; ++i)
            m.addConnection (i, m.getNumDestinationChannels() == 2 ? i % 2 : i);
    }

    // Forces a rebuild of the voices with an unchanged count. setVoiceAmount returns early for an
    // equal count, and it limits counts to 0 or more, so the -1 stored here cannot match.
    const int old = voiceAmount.load();
    voiceAmount.store (-1);
    setVoiceAmount (old);
    setVoiceLimit (samplerVoiceLimit.load());

    for (int i = 0; i < maxNumChannels; ++i)
    {
        auto& c = channelData[(size_t) i];
        c.enabled = c.enabled && i <= n;
        c.suffix = {};
        c.level = c.enabled ? 1.0f : 0.0f;
    }
}

void ModulatorSampler::setChannelSuffixes (const juce::StringArray& suffixes)
{
    if (suffixes.isEmpty())
        return;

    // Must run before the suffixes are written, because setNumChannels clears them. It also limits
    // the count, and the loop below drops suffixes beyond maxNumChannels.
    setNumChannels (suffixes.size());

    for (int i = 0; i < juce::jmin (maxNumChannels, suffixes.size()); ++i)
        channelData[(size_t) i].suffix = suffixes[i];

    sendOtherChangeMessage (4, dispatch::DispatchType::async);
}

void ModulatorSampler::purgeMicPosition (int channelIndex, bool shouldBePurged)
{
    if (! juce::isPositiveAndBelow (channelIndex, maxNumChannels))
        return;

    auto& c = channelData[(size_t) channelIndex];

    if (c.enabled == ! shouldBePurged)
        return;

    // Only the flag changes here; the purger carries it over to the sounds on the message thread.
    // Several calls made before that are handled by a single update.
    c.enabled = ! shouldBePurged;
    purger->triggerAsyncUpdate();
}

void ModulatorSampler::applyMicPurgeFlags()
{
    // A walk under the sound lock: this runs on the message thread while the loading thread
    // may replace the sounds.
    forEachSound ([this] (ModulatorSamplerSound& s) {
        // Fully purged sounds are left out of the channel marks. A microphone index past the last
        // flag uses the flag of the last channel.
        if (! s.isPurged())
            for (int j = 0; j < s.getNumMultiMicSamples(); ++j)
                s.setChannelPurged (j, ! channelData[(size_t) juce::jmin (j, maxNumChannels - 1)].enabled);

        return true;
    });
}

//==============================================================================
int ModulatorSampler::getNumActiveVoices() const
{
    // Counts a voice once per enabled channel: 3 playing voices with 2 enabled channels count as
    // 6, and with no channel enabled the result is 0 even while voices play.
    if (purged.load())
        return 0;

    int enabled = 0;

    for (int i = 0; i < numChannels.load(); ++i)
        enabled += channelData[(size_t) i].enabled ? 1 : 0;

    return ModulatorSynth::getNumActiveVoices() * enabled;
}

void ModulatorSampler::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, const QuorEventBuffer& parentEvents)
{
    // Nothing is rendered while purged and the output buffer is left as it came, but the group
    // state of the block still has to be closed, hence endGroupBlock on both paths.
    if (purged.load())
    {
        endGroupBlock();
        return;
    }

    // A ratio changed during a note reaches the playing voices at the next block.
    if (stretchMode.load() == TimestretchOptions::TimeVariant)
    {
        // Read once, so that all voices of the block get the same ratio even if
        // setTimestretchRatio is called meanwhile.
        const auto ratio = getCurrentTimestretchRatio();

        for (int i = 0; i < getNumVoices(); ++i)
            if (auto* v = getSamplerVoice (i); v != nullptr && v->isVoiceActiveFlag())
                v->setTimestretchRatio (ratio);
    }

    ModulatorSynth::renderNextBlock (outputBuffer, parentEvents);
    endGroupBlock();
}

void ModulatorSampler::preHandleEvent (const QuorEvent& e)
{
    // The group choice is copied into selectionState before the base class handles the event.
    // soundCanBePlayed reads this copy, so every sound tested for the note-on is judged by the
    // same state, even if the group is changed meanwhile.
    if (e.isNoteOn())
    {
        if (autoAdvanceGroups.load())
        {
            // With a group amount of 3 the current group runs 1, 2, 3, 1. The bound of 255 holds
            // for larger amounts. It advances once per note-on event, however many sounds then
            // start.
            const auto next = groupState.currentGroup.load() + 1;
            groupState.currentGroup.store (next > rrGroupAmount.load() || next > 255 ? 1 : next);
            selectionState = groupState.load();
        }
        else
        {
            // The event's own slot of this block, if it has one, chooses its sounds.
            selectionState = groupState.load();

            for (int i = 0; i < numEventGroupStates; ++i)
            {
                // The first slot with the event's id wins; an event without one keeps the
                // sampler-wide state loaded above.
                if (eventGroupStates[(size_t) i].eventId == (int) e.getEventId())
                {
                    selectionState = eventGroupStates[(size_t) i].state;
                    break;
                }
            }
        }

        lastStartedGroup = selectionState.currentGroup;
    }

    if (e.isNoteOn() || e.isNoteOff())
    {
        // The transposed key is marked and held within 0 and 127: note 120 with a transposition of
        // 12 marks key 127. A note-off clears the same key only if it carries the same
        // transposition as its note-on.
        const auto note = juce::jlimit (0, 127, e.getNoteNumber() + e.getTransposeAmount());
        keyVelocities[(size_t) note].store (e.isNoteOn() ? e.getVelocity() : 0);
    }

    ModulatorSynth::preHandleEvent (e);
}

bool ModulatorSampler::soundCanBePlayed (ModulatorSynthSound* sound, int midiChannel, int midiNoteNumber, float velocity)
{
    if (! ModulatorSynth::soundCanBePlayed (sound, midiChannel, midiNoteNumber, velocity))
        return false;

    // The static cast relies on the list holding only ModulatorSamplerSounds, which is the type
    // addSoundToList takes.
    auto* s = static_cast<ModulatorSamplerSound*> (sound);
    const auto& state = selectionState;
    const auto group = s->getRRGroup();

    if (! state.useCurrentGroup)
    {
        // Here several groups can be enabled at once. Groups above 63 are refused before
        // isGroupEnabled is asked, so they cannot sound in this mode.
        if (group > 63 || ! state.isGroupEnabled (group))
            return false;
    }
    else if (! crossfadeGroups.load() && group != (int) state.currentGroup)
    {
        // Reached for a sound outside the current group. With crossfading on the test is skipped,
        // so matching sounds of different groups start together.
        return false;
    }

    // In lazy mode the effective preload size is 0 and the sound is accepted without a look at its
    // streams.
    if (lazyLoad.load())
        return true;

    // One channel that is present, unpurged and not empty is enough; the sound is refused only
    // when no channel qualifies.
    for (int i = 0; i < s->getNumMultiMicSamples(); ++i)
        if (auto* stream = s->getReferenceToSound (i); stream != nullptr && ! s->isChannelPurged (i) && stream->getSampleLength() > 0)
            return true;

    return false;
}

void ModulatorSampler::startSynthVoice (int voiceIndex, const QuorEvent& e)
{
    ModulatorSynth::startSynthVoice (voiceIndex, e);

    auto* v = getSamplerVoice (voiceIndex);

    if (v == nullptr)
        return;

    // The counter grows with each start, which gives handleRetriggeredNote an age to compare. The
    // voice index alone says nothing about age, as voices are reused.
    if (juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount))
        voiceStartOrder[(size_t) voiceIndex] = ++startCounter;

    // Without an active Sample Start chain the event's own start offset is passed with its sign
    // turned, so an offset of 200 arrives as -200. Otherwise the chain's value for this voice is
    // used and the offset is not.
    if (sampleStartChain->isBypassed() || sampleStartChain->getHandler()->getNumProcessors() == 0)
        v->setSampleStartModValue (-(float) e.getStartOffset());
    else
        v->setSampleStartModValue (getModulationChain (2)->getConstantVoiceValue (voiceIndex));
}

void ModulatorSampler::startVoiceTimestretch (ModulatorSamplerVoice& v, const ModulatorSamplerSound& sound) noexcept
{
    const auto mode = stretchMode.load();

    if (mode == TimestretchOptions::Disabled)
        return;

    if (mode == TimestretchOptions::TempoSynced)
    {
        // The entry is prepared first because the ratio in the next step is computed from it; the
        // other way round the voice would start with the tempo of the sample it played before.
        prepareTempoSync (v.getVoiceIndex(), sound);
        v.setTimestretchRatio (getCurrentTimestretchRatio (v.getVoiceIndex()));
    }
    else
    {
        v.setTimestretchRatio (getCurrentTimestretchRatio());
    }
}

//==============================================================================
void ModulatorSampler::setTimestretchOptions (const TimestretchOptions& options)
{
    {
        // getTimestretchOptions takes the same lock, so a reader gets the old or the new set and
        // not a mixture. Only the tonality is limited here, to 0..1; the number of quarters is
        // stored as given.
        const juce::SpinLock::ScopedLockType sl (optionsLock);
        timestretchOptions.mode = options.mode;
        timestretchOptions.tonality = juce::jlimit (0.0, 1.0, options.tonality);
        timestretchOptions.skipLatency = options.skipLatency;
        timestretchOptions.numQuarters = options.numQuarters;
        timestretchOptions.preferredEngine = options.preferredEngine;
    }

    // These atomics let voice starts read the mode and the quarters without the spin lock.
    stretchMode.store (options.mode);
    // A negative or non-finite count becomes 0, which means "no count" to prepareTempoSync.
    optionsQuarters.store (std::isfinite (options.numQuarters) ? juce::jmax (0.0, options.numQuarters) : 0.0);

    // The mode is visible at once while this job may still wait. Until it has set tempoSyncActive,
    // getCurrentTimestretchRatio answers with the fixed ratio, also in the tempo-synced mode.
    callOnLoadingThread ([] (ModulatorSampler& s) { s.applyTimestretchOptionsToVoices(); return true; }, true);
}

ModulatorSampler::TimestretchOptions ModulatorSampler::getTimestretchOptions() const
{
    const juce::SpinLock::ScopedLockType sl (optionsLock);
    return timestretchOptions;
}

void ModulatorSampler::applyTimestretchOptionsToVoices()
{
    const auto options = getTimestretchOptions();
    const bool synced = options.mode == TimestretchOptions::TempoSynced;
    tempoSyncActive.store (synced);

    if (synced != tempoSync->listening)
    {
        tempoSync->listening = synced;

        if (synced)
            getMainController()->addTempoListener (tempoSync.get());
        else
            getMainController()->removeTempoListener (tempoSync.get());
    }

    // The voice list may be replaced by recreateVoices, so the walk holds the synth lock. The
    // options were copied before, and the spin lock is not held here.
    const juce::ScopedLock voiceLock (getSynthLock());

    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* v = getSamplerVoice (i))
            v->setTimestretchOptions (options);
}

void ModulatorSampler::setTimestretchRatio (double ratio) noexcept
{
    // The range is 1/16 to 2: a ratio of 3 becomes 2, 0 becomes 0.0625, and NaN or infinity
    // becomes 1.
    timestretchRatio.store (std::isfinite (ratio) ? juce::jlimit (0.0625, 2.0, ratio) : 1.0);
}

double ModulatorSampler::getHostTempo() const noexcept
{
    return tempoSync->hostTempo.load();
}

double ModulatorSampler::getVoiceSourceTempo (int voiceIndex) const noexcept
{
    // A result of 0 means "no tempo", which covers an index out of range as well as a voice that
    // no start has prepared.
    return juce::isPositiveAndBelow (voiceIndex, maxVoices) ? tempoSync->entries[(size_t) voiceIndex].getSampleTempo() : 0.0;
}

double ModulatorSampler::getVoiceQuarters (int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow (voiceIndex, maxVoices) ? tempoSync->entries[(size_t) voiceIndex].getNumBeats() : 0.0;
}

double ModulatorSampler::getCurrentTimestretchRatio (int voiceIndex) const noexcept
{
    if (stretchMode.load() == TimestretchOptions::Disabled)
        return 1.0;

    if (! tempoSyncActive.load())
        return timestretchRatio.load();

    // The ratio is host tempo divided by sample tempo, cut at 2. With the host at 120, a sample at
    // 160 gives 0.75, one at 60 gives 2, and one at 40 would give 3 and is cut to 2.
    const auto host = tempoSync->hostTempo.load();
    auto ratioFor = [host] (double sourceTempo) { return juce::jmin (2.0, host / sourceTempo); };

    if (juce::isPositiveAndBelow (voiceIndex, maxVoices))
    {
        // A valid voice without a tempo falls through to the default of 120 and does not borrow
        // another voice's tempo.
        if (const auto t = tempoSync->entries[(size_t) voiceIndex].getSampleTempo(); t > 0.0)
            return ratioFor (t);
    }
    else
    {
        // Without a valid voice index the first entry that has a tempo speaks for the whole
        // sampler, in the order of the voice indexes and not of the starts.
        for (auto& e : tempoSync->entries)
            if (const auto t = e.getSampleTempo(); t > 0.0)
                return ratioFor (t);
    }

    // No start has given a tempo yet: the sample's tempo counts as 120 beats per minute.
    return ratioFor (120.0);
}

void ModulatorSampler::prepareTempoSync (int voiceIndex, const ModulatorSamplerSound& sound) noexcept
{
    // Rate and length of the first microphone sample stand for the whole sound; without that
    // sample the entry keeps what it had.
    auto* first = sound.getReferenceToSound (0);

    if (first == nullptr || ! juce::isPositiveAndBelow (voiceIndex, maxVoices))
        return;

    auto quarters = sound.getNumQuarters();

    // The sound's own count comes first, then the one from the options; if both are 0 the syncer
    // has to work it out.
    if (quarters <= 0.0)
        quarters = optionsQuarters.load();

    // Without a count (0) the syncer takes the power of two quarters nearest to the sample's
    // length at the tempo it was told last: the host tempo, told here.
    auto& entry = tempoSync->entries[(size_t) voiceIndex];
    // Has to precede prepare, which may need this tempo. For example, a sample of 2.2 seconds at
    // 120 beats per minute lasts 4.4 quarters, and the nearest power of two is 4.
    entry.tempoChanged (tempoSync->hostTempo.load());
    // The length is passed as an int, so a longer sample is cut to the largest int and does not
    // wrap to a negative length.
    entry.prepare (first->getSampleRate(), (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), first->getSampleLength()), quarters);
}

void ModulatorSampler::handleNoteOff (const QuorEvent& e)
{
    // In one-shot mode the note-off ends here and the base class does not see it, so it releases
    // no voice.
    if (oneShotEnabled.load())
        return;

    // The flag kept by updateReleaseStartFlag spares the walk over the voices when no sound has a
    // release start. Voices are matched by event id, not by note number, so another event on the
    // same key is not affected.
    if (anyReleaseStart.load())
    {
        for (int i = 0; i < getNumVoices(); ++i)
        {
            auto* v = getSamplerVoice (i);

            if (v == nullptr || ! v->isVoiceActiveFlag() || v->getCurrentEvent().getEventId() != e.getEventId())
                continue;

            if (auto* s = v->getCurrentSamplerSound(); s != nullptr && s->getReferenceToSound (0)->hasReleaseStart())
                v->triggerReleaseStart();
        }
    }

    ModulatorSynth::handleNoteOff (e);
}

void ModulatorSampler::handleRetriggeredNote (ModulatorSynthVoice* voice)
{
    switch (repeatMode.load())
    {
        case KillPrevious:    voice->killVoice(); break;
        case ReleasePrevious: voice->stopNote (1.0f, true); break;
        case PlayOver:        break;
        case KeepLastTwo:
        {
            // Ends the voices of this note that started before the given one, which itself plays
            // on. With starts 5 and 8 sounding, the call for 8 ends 5 and the call for 5 ends
            // nothing, so together with the new note two remain.
            const auto note = voice->getCurrentlyPlayingNote();
            auto order = [this] (const ModulatorSynthVoice* v) {
                return juce::isPositiveAndBelow (v->getVoiceIndex(), maxVoiceAmount) ? voiceStartOrder[(size_t) v->getVoiceIndex()] : 0;
            };

            for (auto* other : getActiveVoices())
            {
                if (other != voice && other->getCurrentlyPlayingNote() == note
                    && order (other) < order (voice) && ! other->isBeingKilled())
                    other->killVoice();
            }
            break;
        }
        default: break;
    }
}

void ModulatorSampler::setNonRealtime (bool isNonRealtime)
{
    // Keeps recreateVoices from replacing the voices during the walk. Voices made later take the
    // setting from the sample manager instead.
    const juce::ScopedLock voiceLock (getSynthLock());

    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* v = getSamplerVoice (i))
            v->setNonRealtime (isNonRealtime);
}

//==============================================================================
ModulatorSampler::SoundReadHold::SoundReadHold (const ModulatorSampler& s) noexcept : lock (s.soundLock)
{
    // A thread that holds the write side would wait for itself if it asked for the read side, so
    // it passes without entering, as does any thread while the lock is off.
    passes = ! lock.isEnabled() || lock.writeAccessIsLockedByCurrentThread();

    if (passes)
        return;

    // The audio thread tries once; other threads wait for the hold.
    auto& k = const_cast<ModulatorSampler&> (s).getMainController()->getKillStateHandler();
    // A failed try on the audio thread leaves the hold refused, so code that can run there must
    // test ok() and manage without the list.
    entered = k.getCurrentThread() == KillStateHandler::AudioThread ? lock.tryEnterRead() : lock.enterRead();
}

ModulatorSampler::SoundReadHold::~SoundReadHold()
{
    // Releases only a read lock that was really taken; a hold that merely passed has nothing to
    // give back.
    if (entered)
        lock.exitRead();
}

bool ModulatorSampler::SoundListWrite::announce (ReadWriteSpinLock& lock) noexcept
{
    // A nested write, on a thread that already has the write lock, announces nothing, and neither
    // does a write while the lock is off.
    if (! lock.isEnabled() || lock.writeAccessIsLockedByCurrentThread())
        return false;

    // In the constructor's list this stands before the sample lock and the write hold, so the
    // pending write is marked before this thread starts to wait for either.
    lock.setWritePending (true);
    return true;
}

ModulatorSampler::SoundListWrite::HeldMessages::~HeldMessages()
{
    // Members are destroyed in reverse order. As the first one listed in the constructor, this
    // goes last, so the message is sent once both locks are released and a listener that reads the
    // list does not meet this hold. Nested holds send nothing.
    if (outermost)
        if (auto* map = sampler.getSampleMap())
            map->sendHeldSamplesChangedMessage();
}

ModulatorSampler::SoundListWrite::SoundListWrite (ModulatorSampler& s)
    : messages { s },
      sampler (s),
      announced (announce (s.soundLock)),
      sampleLock (s.getMainController(), LockHelpers::SampleLock),
      hold (s.soundLock)
{
    // Outermost is the hold that really took the lock, or any hold while the lock is off.
    messages.outermost = hold.entered || ! s.soundLock.isEnabled();

    // Counts outermost writes during which this thread does not hold the SampleLock; the write
    // itself goes on.
    if (hold.entered && ! LockHelpers::isLockedBySameThread (*s.getMainController(), LockHelpers::SampleLock))
        sampler.writesWithoutSampleLock.fetch_add (1);
}

ModulatorSampler::SoundListWrite::~SoundListWrite()
{
    // Only the outermost hold (or any, while the lock is off) ends a change of the list.
    if (hold.entered || ! sampler.soundLock.isEnabled())
        sampler.publishedSoundCount.store (sampler.getNumSounds());
}

int ModulatorSampler::getSoundCountForCaller() const noexcept
{
    // The writer sees the live list, other threads the count published at the end of the last
    // change, so a half-emptied list is not taken for its final size. The count is stored in the
    // destructor's body, when the members still hold the locks.
    return soundLock.writeAccessIsLockedByCurrentThread() ? getNumSounds() : publishedSoundCount.load();
}

void ModulatorSampler::countSoundListChange() noexcept
{
    // The first counter takes every change, the second those made without the write lock while the
    // lock is on. The second stays at 0 as long as changes happen inside a SoundListWrite.
    soundListChanges.fetch_add (1);

    if (soundLock.isEnabled() && ! soundLock.writeAccessIsLockedByCurrentThread())
        unguardedSoundListChanges.fetch_add (1);
}

void ModulatorSampler::addSoundToList (ModulatorSamplerSound* sound)
{
    // The three list functions expect the sound lock from a SoundListWrite in the caller and take
    // the synth lock themselves. The order is therefore sound lock first, then synth lock, as in
    // deleteAllSounds and deleteSound.
    countSoundListChange();
    const juce::ScopedLock synthLock (getSynthLock());
    addSound (sound);
}

void ModulatorSampler::removeSoundFromList (int index)
{
    countSoundListChange();
    const juce::ScopedLock synthLock (getSynthLock());
    removeSound (index);
}

void ModulatorSampler::clearSoundList()
{
    countSoundListChange();
    const juce::ScopedLock synthLock (getSynthLock());
    clearSounds();
}

ModulatorSamplerSound::Ptr ModulatorSampler::getSamplerSoundHeld (int index) const
{
    // The counted pointer is made while the hold lasts, so the sound stays alive after it even if
    // it is removed from the list. Null means a refused hold or an index out of range.
    const SoundReadHold hold (*this);
    return hold.ok() ? getSamplerSound (index) : nullptr;
}

bool ModulatorSampler::forEachSound (const std::function<bool (ModulatorSamplerSound&)>& f) const
{
    // The callback runs inside the hold and must not change the list. A result of false means that
    // the hold was refused or that the callback ended the walk; a caller that has to tell the two
    // apart needs a flag of its own.
    const SoundReadHold hold (*this);

    if (! hold.ok())
        return false;

    bool completed = true;

    for (int i = 0; i < getNumSounds(); ++i)
    {
        auto* s = dynamic_cast<ModulatorSamplerSound*> (getSound (i).get());

        if (s == nullptr)
            break;

        if (! f (*s))
        {
            completed = false;
            break;
        }
    }

    return completed;
}

bool ModulatorSampler::anySoundMatches (const std::function<bool (ModulatorSamplerSound&)>& predicate) const
{
    // A refused hold leaves this at false, so for the audio thread "no match" can also mean that
    // the list was being changed.
    bool found = false;
    forEachSound ([&] (ModulatorSamplerSound& s) {
        found = predicate (s);
        return ! found;
    });
    return found;
}

ModulatorSamplerSound* ModulatorSampler::getSamplerSound (int index) const
{
    // Takes no hold and gives out a plain pointer, so the caller must see to it that the sound
    // stays in the list while the pointer is used.
    if (! juce::isPositiveAndBelow (index, getNumSounds()))
        return nullptr;

    return dynamic_cast<ModulatorSamplerSound*> (getSound (index).get());
}

void ModulatorSampler::setRRGroupAmount (int groups)
{
    rrGroupAmount.store (juce::jmax (1, groups));

    forEachSound ([groups = rrGroupAmount.load()] (ModulatorSamplerSound& s) {
        s.setMaxRRGroupIndex (groups);
        return true;
    });

    // The volumes grow with the count (never shrink; new groups at 1) and are off until set.
    const auto wanted = juce::jmin (maxGroupGains, rrGroupAmount.load());

    // Going from 4 to 6 groups sets the gains 4 and 5 to 1. Going back to 4 sets none and leaves
    // numGroupGains at 6.
    for (int i = numGroupGains.load(); i < wanted; ++i)
        groupGains[(size_t) i].store (1.0f);

    numGroupGains.store (juce::jmax (numGroupGains.load(), wanted));
    groupGainsEnabled.store (false);

    setVoiceLimit (samplerVoiceLimit.load());

    if (auto* c = getSoundCollector())
        c->triggerAsyncUpdate();
}

void ModulatorSampler::updateRRGroupAmountFromSounds()
{
    // Starting at 1 makes an empty list end as one group, the smallest amount that
    // setRRGroupAmount keeps.
    int highest = 1;

    forEachSound ([&highest] (ModulatorSamplerSound& s) {
        highest = juce::jmax (highest, (int) s.getSampleProperty (ModulatorSamplerSound::Ids::RRGroup));
        return true;
    });

    // The interface hears the new count (attribute 7).
    setAttribute (RRGroupAmount, (float) highest, dispatch::DispatchType::async);
}

void ModulatorSampler::refreshRRMap()
{
    // addSound only raises cells, so without this step a group that no sound uses any more would
    // stay in the map.
    rrMap.clear();
    forEachSound ([this] (ModulatorSamplerSound& s) { rrMap.addSound (&s); return true; });
}

void ModulatorSampler::releaseKey (int noteNumber)
{
    keyVelocities[(size_t) juce::jlimit (0, 127, noteNumber)].store (0);
    displayPosition.store (-1.0);
}

//==============================================================================
void ModulatorSampler::supersedeLoads()
{
    beginLoadGeneration();
}

juce::uint32 ModulatorSampler::beginLoadGeneration() noexcept
{
    // One step: two supersedes at once each begin a generation of their own.
    return loadGeneration.fetch_add (1) + 1;
}

bool ModulatorSampler::isRunningSupersededJob() const noexcept
{
    // Outside a job there is nothing to supersede and the answer is false. A job asked for at
    // generation 4 counts as superseded once a load has raised the counter to 5.
    const auto* job = JobScope::find (*this);
    return job != nullptr && job->value != loadGeneration.load();
}

bool ModulatorSampler::callOnLoadingThread (const SamplerFunction& f, bool force)
{
    // The generation is read when the work is asked for and not when it starts, so a load begun in
    // between marks the queued job as superseded.
    return callOnLoadingThread (f, force, loadGeneration.load());
}

bool ModulatorSampler::callOnLoadingThread (const SamplerFunction& f, bool force, juce::uint32 generation)
{
    auto* mc = getMainController();
    auto& k = mc->getKillStateHandler();
    const auto thread = k.getCurrentThread();
    const bool holdsSampleLock = k.getLockHolderKind (LockHelpers::SampleLock) == thread;
    // With force the scripting thread does not qualify, so its call is queued even if it holds the
    // SampleLock.
    const bool threadAllowed = thread == KillStateHandler::SampleLoadingThread || (! force && thread == KillStateHandler::ScriptingThread);

    // Three cases run the function in place: the kill state handler is not active, an allowed
    // thread already holds the SampleLock, or the caller is a thread of the sample pool. Anything
    // else is queued.
    if (! k.isActive() || (threadAllowed && holdsSampleLock) || mc->getSampleManager().getGlobalSampleThreadPool().isCurrentThread())
    {
        // A job of its own also here: run from inside a superseded job it is asked for now,
        // and its errors are not the superseded job's.
        const JobScope scope (*this, generation);
        f (*this);
        // True says that the function has run, not that it succeeded: its own result is dropped on
        // this path, while in a queued job it decides between OK and NotExecuted.
        return true;
    }

    // The job can start after the sampler is gone, so it holds a weak reference and ends as
    // Cancelled when that is empty.
    juce::WeakReference<ModulatorSampler> weak (this);
    k.runOnThreadWhenSilent (this, [weak, f, generation] (Dispatchable*) {
        if (auto* s = weak.get())
        {
            const JobScope scope (*s, generation);
            return f (*s) ? Dispatchable::OK : Dispatchable::NotExecuted;
        }

        return Dispatchable::Cancelled;
    }, KillStateHandler::SampleLoadingThread);

    return false;
}

//==============================================================================
void ModulatorSampler::loadSampleMap (const PoolReference& reference)
{
    // A map that is already loaded is not loaded again. reloadSampleMap therefore clears the map
    // first, otherwise its load would end here.
    if (reference.getHashCode() == sampleMap->getReference().getHashCode() && sampleMap->getValueTree().getNumChildren() > 0)
        return;

    abortIteration.store (true);
    sampleMap->load (reference);
    abortIteration.store (false);
}

void ModulatorSampler::loadEmbeddedSampleMap (const juce::ValueTree& tree)
{
    // Copies of a ValueTree share their data. This keeps the tree alive for the job but does not
    // separate it from the caller's, so pass one that is not edited afterwards, as
    // loadFromValueTree does with createCopy.
    auto copy = tree;
    callOnLoadingThread ([copy] (ModulatorSampler& s) { s.getSampleMap()->loadUnsavedValueTree (copy); return true; }, false);
}

void ModulatorSampler::clearSoundsAndSampleMap()
{
    abortIteration.store (true);
    // One hold spans the sounds and the map, so a reader does not find the list emptied and the
    // old map still there. The hold inside deleteAllSounds is nested: publishing the count and
    // sending the held message wait for this one.
    const SoundListWrite write (*this);

    if (sampleMap != nullptr)
    {
        deleteAllSounds();
        sampleMap->clear (juce::dontSendNotification);
    }

    abortIteration.store (false);
}

bool ModulatorSampler::reloadSampleMap()
{
    const auto ref = sampleMap->getReference();

    // With neither a reference nor sounds there is nothing to load again. False from this function
    // means that the present sounds were left as they are.
    if (! ref.isValid() && getSoundCountForCaller() == 0)
        return false;

    // A file that has gone could not be read after the clearing, so this is tested while the
    // sounds are still loaded.
    if (ref.isValid() && ref.isAbsoluteFile() && ! ref.getFile().existsAsFile())
        return false;

    // The reload takes the new sounds' preloads while the old ones still count: refused
    // before anything is cleared, so that a map that no longer fits keeps playing.
    auto& pool = sampleMap->getSoundPool();
    const bool shared = pool.isSharingDuplicateSamples();

    if (const auto refusal = pool.refusePreloadGrowth (getReloadGrowth (shared)); refusal.isNotEmpty())
    {
        const auto text = "The sample map \"" + getCurrentSampleMapId() + "\" was not reloaded" + (shared ? "" : " without sharing") + ": " + refusal;
        getMainController()->getConsoleHandler().writeToConsole (text, 1, this);
        getMainController()->getDebugLogger().logMessage (text);
        return false;
    }

    // The sounds of the loads before are replaced: their late errors must not cover this
    // one's. The reload's job holds the generation its supersede began, so that a supersede
    // after it (another load asked for meanwhile) supersedes the reload too.
    const auto generation = beginLoadGeneration();

    if (ref.isValid())
    {
        // Clearing and loading are one job, so no other job of the loading thread comes between
        // them.
        callOnLoadingThread ([ref] (ModulatorSampler& s) {
            s.clearSoundsAndSampleMap();
            s.loadSampleMap (ref);
            return true;
        }, true, generation);

        return true;
    }

    // A map without a file (JSON, Base64, an unsaved tree) loads again from the tree it holds.
    callOnLoadingThread ([tree = copySampleMapTree()] (ModulatorSampler& s) {
        // The tree was copied when the reload was asked for, because this step clears the map it
        // came from.
        s.clearSoundsAndSampleMap();
        s.getSampleMap()->loadUnsavedValueTree (tree);
        return true;
    }, true, generation);

    return true;
}

void ModulatorSampler::deleteAllSounds()
{
    // One change of the list: no reader walks the sounds while they go.
    const SoundListWrite write (*this);

    // An empty list ends the call here, which leaves voices, filter and buffers untouched.
    if (getNumSounds() == 0)
        return;

    // Under the voice lock: the loading thread swaps the voice list under it (recreateVoices)
    // while a load on the message thread (before the audio runs) clears the sounds here.
    {
        const juce::ScopedLock voiceLock (getSynthLock());

        for (int i = 0; i < getNumVoices(); ++i)
        {
            if (auto* v = getSamplerVoice (i))
            {
                // The voice is stopped and reset first, and then its loaders are waited for.
                // Skipping the wait would let a background read go on in a sample that the steps
                // below remove.
                if (v->isVoiceActiveFlag())
                    v->clearVoiceState();

                v->getWrappedVoice().reset();
                v->waitForLoaders();
            }
        }
    }

    // The mark is set while the sounds are still in the list. A sound that is held elsewhere by a
    // counted pointer outlives the list and then carries the mark.
    for (int i = 0; i < getNumSounds(); ++i)
        if (auto* s = getSamplerSound (i))
            s->setDeletePending();

    clearCollectorSounds();
    clearSoundList();

    std::unique_ptr<SamplerEnvelopeFilter> none;
    swapEnvelopeFilter (none);

    reallocateVoiceBuffers();
    sendOtherChangeMessage (4, dispatch::DispatchType::async);
}

void ModulatorSampler::deleteSound (int index)
{
    // The sound is found and removed in one change of the list.
    const SoundListWrite write (*this);
    auto* sound = getSamplerSound (index);

    if (sound == nullptr)
        return;

    {
        const juce::ScopedLock voiceLock (getSynthLock());

        for (int i = 0; i < getNumVoices(); ++i)
        {
            // Only voices that play this sound are stopped; the others go on.
            if (auto* v = getSamplerVoice (i); v != nullptr && v->getCurrentSamplerSound() == sound)
            {
                v->clearVoiceState();
                v->waitForLoaders();
            }
        }
    }

    sound->setDeletePending();
    clearCollectorSounds();
    removeSoundFromList (index);

    // Deleting 500 sounds one by one would otherwise walk the remaining sounds 500 times. In a
    // batch this is left to setBatchChangePending (false), which does it once.
    if (! batchChangePending)
    {
        reallocateVoiceBuffers();
        sendOtherChangeMessage (4, dispatch::DispatchType::async);
    }
}

void ModulatorSampler::setBatchChangePending (bool isPending)
{
    // A batch has to be ended with false, or the buffers, the memory figure and the listeners stay
    // at the state before it.
    batchChangePending = isPending;

    if (! isPending)
    {
        reallocateVoiceBuffers();
        sendOtherChangeMessage (4, dispatch::DispatchType::async);
        sampleMap->getNotifier().setSamplesWereChanged();
        sampleMap->getNotifier().triggerAsyncUpdate();
    }
}

void ModulatorSampler::setReleaseStartOptions (StreamingHelpers::SharedReleaseStartOptions::Ptr options)
{
    // The map is told only about a different options object, while the samples are set every time,
    // so sounds added since the last call get it too.
    if (options.get() != sampleMap->getReleaseStartOptions().get())
        sampleMap->setReleaseStartOptions (options);

    forEachSound ([options] (ModulatorSamplerSound& s) {
        for (int i = 0; i < s.getNumMultiMicSamples(); ++i)
            s.getReferenceToSound (i)->setReleaseStartOptions (options);
        return true;
    });
}

//==============================================================================
int ModulatorSampler::getEffectivePreloadSize() const noexcept
{
    // Lazy loading gives 0 and a negative size gives -1 for whole samples; these two are not
    // scaled. Otherwise 8192 with a scale factor of 2 gives 16384.
    if (lazyLoad.load())
        return 0;

    const auto size = preloadSize.load();
    return size < 0 ? -1 : preloadScaleFactor.load() * size;
}

void ModulatorSampler::setPreloadSize (int newPreloadSize)
{
    callOnLoadingThread ([newPreloadSize] (ModulatorSampler& s) {
        // A size of 0 leaves the current one in place. loadFromValueTree uses this as its
        // fallback, so a tree without the property does not change the size.
        if (newPreloadSize != 0 && newPreloadSize != s.preloadSize.load())
        {
            // A size whose preloads would pass the memory limit is refused: the old one stays.
            const auto previous = s.preloadSize.exchange (newPreloadSize);

            // The new size had to be stored before this test, because getPreloadGrowth reads it
            // through getPreloadSizeFor. A refusal writes the old size back.
            if (s.checkPreloadGrowth ("preload size " + juce::String (newPreloadSize)))
                s.refreshPreloadSizes();
            else
                s.preloadSize.store (previous);
        }

        s.reallocateVoiceBuffers();
        return true;
    }, true);
}

void ModulatorSampler::setPreloadScaleFactor (int factor)
{
    callOnLoadingThread ([factor] (ModulatorSampler& s) {
        // A factor below 1 counts as 1. It is stored ahead of the test for the same reason as in
        // setPreloadSize. On success the loader buffers follow too, since getLoaderBufferSize
        // multiplies by it.
        const auto previous = s.preloadScaleFactor.exchange (juce::jmax (1, factor));

        if (! s.checkPreloadGrowth ("preload scale factor " + juce::String (factor)))
        {
            s.preloadScaleFactor.store (previous);
            return true;
        }

        s.refreshPreloadSizes();
        s.refreshLoaderBuffers();
        s.reallocateVoiceBuffers();
        return true;
    }, true);
}

void ModulatorSampler::runPendingPreload()
{
    // Catches up on preloads that refreshPreloadSizes put off while preloading was skipped.
    // applyPreloadSizes clears the pending mark unless its walk was cut short.
    callOnLoadingThread ([] (ModulatorSampler& s) { return s.applyPreloadSizes(); }, true);
}

void ModulatorSampler::setSamplesPurged (bool shouldBePurged, bool asynchronous)
{
    if (shouldBePurged == purged.load())
        return;

    getMainController()->getDebugLogger().logMessage ((shouldBePurged ? "**Purging samples** from " : "**Unpurging samples** from ") + getId());

    if (! asynchronous)
    {
        // Only the flag and the sounds are set on this path, without asking for new preloads or
        // buffers. The caller has to do that, as the Purged value 2 does through setLazyLoad.
        purged.store (shouldBePurged);
        forEachSound ([shouldBePurged] (ModulatorSamplerSound& s) { s.setPurged (shouldBePurged); return true; });
        return;
    }

    callOnLoadingThread ([shouldBePurged] (ModulatorSampler& s) {
        s.purged.store (shouldBePurged);

        for (int i = 0; i < s.getNumSounds(); ++i)
            if (auto* sound = s.getSamplerSound (i))
                sound->setPurged (shouldBePurged);

        // Samples whose preloads would pass the memory limit stay purged.
        if (! shouldBePurged && ! s.checkPreloadGrowth ("unpurged"))
        {
            // The sounds had to be unpurged for the test, because getPreloadGrowth counts a purged
            // stream with a size of 0. After a refusal all of them are therefore marked again.
            s.purged.store (true);

            for (int i = 0; i < s.getNumSounds(); ++i)
                if (auto* sound = s.getSamplerSound (i))
                    sound->setPurged (true);

            return true;
        }

        s.refreshPreloadSizes();
        s.reallocateVoiceBuffers();
        return true;
    }, true);
}

void ModulatorSampler::setLazyLoad (bool shouldLoadLazily, bool asynchronous)
{
    if (shouldLoadLazily == lazyLoad.load())
        return;

    // Stored at once, so soundCanBePlayed follows the new mode before the job has adapted preloads
    // and buffers. Without the asynchronous flag nothing but this value changes.
    lazyLoad.store (shouldLoadLazily);

    if (! asynchronous)
        return;

    callOnLoadingThread ([] (ModulatorSampler& s) {
        if (s.getNumSounds() > 0)
            s.refreshPreloadSizes();

        s.refreshLoaderBuffers();
        s.reallocateVoiceBuffers();
        return true;
    }, true);
}

void ModulatorSampler::setSamplesReversed (bool shouldBeReversed)
{
    if (shouldBeReversed == reversed.load())
        return;

    callOnLoadingThread ([shouldBeReversed] (ModulatorSampler& s) {
        // Set inside the job, unlike the lazy flag, so the Reversed attribute gives the old
        // direction until the job has run.
        s.reversed.store (shouldBeReversed);
        SoundWarnings refusals; // one line for all the sounds refused for one reason
        s.forEachSound ([shouldBeReversed, &refusals] (ModulatorSamplerSound& sound) { sound.setReversed (shouldBeReversed, refusals); return true; });
        refusals.write (s);
        s.reallocateVoiceBuffers();
        return true;
    }, true);
}

void ModulatorSampler::refreshPreloadSizes()
{
    if (getSoundCountForCaller() == 0)
        return;

    auto& manager = getMainController()->getSampleManager();

    if (manager.isPreloadingSkipped())
    {
        preloadPending.store (true);
        return;
    }

    callOnLoadingThread ([] (ModulatorSampler& s) { return s.applyPreloadSizes(); }, true);
}

int ModulatorSampler::getPreloadSizeFor (const ModulatorSamplerSound& sound) const noexcept
{
    // The engine's largest block: known before the sampler is prepared, and never exceeded.
    const auto size = getEffectivePreloadSize();
    const int blockSize = getMainController()->getMaximumBlockSize();

    // Whole samples (-1) and lazy loading (0) stay as they are.
    if (size <= 0 || blockSize <= 0)
        return size;

    // Above a ratio of 8 the preload must cover what one block reads plus a fifth. A block of 512
    // at ratio 10, if maxUptimeDelta allows it, needs 512 * 10 * 1.2 = 6144: a size of 4096 is
    // raised to that, 8192 stays.
    const auto ratio = juce::jmin (StreamingSamplerVoice::maxUptimeDelta, sound.getMaxPitchRatio());
    return ratio > 8.0 ? juce::jmax (size, (int) std::round (blockSize * ratio * 1.2)) : size;
}

juce::int64 ModulatorSampler::getReloadGrowth (bool shared) const
{
    std::set<const StreamingSamplerSound*> counted;
    juce::int64 held = 0, reloaded = 0;

    forEachSound ([&] (ModulatorSamplerSound& sound) {
        for (int i = 0; i < sound.getNumMultiMicSamples(); ++i)
        {
            if (auto* stream = sound.getReferenceToSound (i))
            {
                const auto bytes = stream->getMemoryUsage();
                // Two sounds using one stream of 1000 bytes hold 1000 bytes. With sharing the
                // reload takes 1000 as well, a growth of 0. Without sharing each use counts, which
                // makes 2000 and a growth of 1000.
                const bool first = counted.insert (stream).second;
                held += first ? bytes : 0;
                reloaded += (first || ! shared) ? bytes : 0;
            }
        }

        return true;
    });

    return reloaded - held;
}

juce::int64 ModulatorSampler::getPreloadGrowth() const
{
    const int channels = numChannels.load();
    std::set<const StreamingSamplerSound*> counted;
    juce::int64 growth = 0;

    forEachSound ([&] (ModulatorSamplerSound& sound) {
        const auto size = getPreloadSizeFor (sound);

        // The lower bound of 1 lets the loop look at channel 0 in any case; the null test covers a
        // sound that has no sample there.
        for (int i = 0; i < juce::jmax (1, juce::jmin (channels, sound.getNumMultiMicSamples())); ++i)
        {
            auto* stream = sound.getReferenceToSound (i);

            // The insertion stands last in the condition, so a stream skipped for a disabled
            // channel is not marked as counted and can still be counted through another sound.
            if (stream == nullptr || ! (channels == 1 || channelData[(size_t) i].enabled) || ! counted.insert (stream).second)
                continue;

            // Wanted bytes minus the bytes held now, so the sum is negative when preloads shrink.
            // Missing and purged streams are taken with size 0, just as preloadSound does.
            growth += stream->getPreloadBytesFor (stream->isMissing() || stream->isPurged() ? 0 : size) - stream->getPreloadMemory();
        }

        return true;
    });

    return growth;
}

bool ModulatorSampler::checkPreloadGrowth (const juce::String& what)
{
    // Without sounds there is nothing that could grow, so the change is allowed. Callers that
    // stored a setting before the test have to undo it when the result is false.
    if (getSoundCountForCaller() == 0 || sampleMap == nullptr)
        return true;

    const auto refusal = sampleMap->getSoundPool().refusePreloadGrowth (getPreloadGrowth());

    if (refusal.isEmpty())
        return true;

    const auto text = "The preload of " + getId() + " was not changed (" + what + "): " + refusal;
    getMainController()->getConsoleHandler().writeToConsole (text, 1, this);
    getMainController()->getDebugLogger().logMessage (text);
    return false;
}

bool ModulatorSampler::applyPreloadSizes()
{
    // Preloads that would pass the memory limit are refused whole: every sound keeps its own.
    if (! checkPreloadGrowth ("preload sizes"))
    {
        preloadPending.store (false);
        return false;
    }

    {
        // Playing voices may still read the preload buffers that are about to be replaced, so they
        // are stopped first.
        const juce::ScopedLock voiceLock (getSynthLock());

        for (int i = 0; i < getNumVoices(); ++i)
            if (auto* v = getSamplerVoice (i))
                if (v->isVoiceActiveFlag())
                    v->clearVoiceState();
    }

    const bool r = reversed.load();
    const int channels = numChannels.load();
    // At least 1, which keeps the division below defined. Two sounds with two channels report 0,
    // 0.25, 0.5 and 0.75.
    const int total = juce::jmax (1, getNumSounds() * channels);
    int counter = 0;
    bool allLoaded = true;
    auto& manager = getMainController()->getSampleManager();

    SoundWarnings refusals;

    const bool visited = forEachSound ([&] (ModulatorSamplerSound& sound) {
        // A stop request ends the walk and makes the function return false. The pending mark then
        // keeps its value, and the sounds already visited keep their new preloads.
        if (manager.shouldStopLoading())
            return false;

        sound.checkFileReference();

        for (int i = 0; i < juce::jmax (1, juce::jmin (channels, sound.getNumMultiMicSamples())); ++i)
        {
            manager.setPreloadProgress ((double) counter++ / (double) total);
            auto* stream = sound.getReferenceToSound (i);

            if (stream == nullptr)
                continue;

            // The call stands to the left of the &&, so it is made even after an earlier sample
            // has failed. A disabled channel is purged instead and does not count as a failure.
            if (channels == 1 || channelData[(size_t) i].enabled)
                allLoaded = preloadSound (stream, getPreloadSizeFor (sound)) && allLoaded; // a failure is reported; the walk goes on
            else
                stream->setPurged (true);
        }

        sound.setReversed (r, refusals);
        return true;
    });

    refusals.write (*this);

    if (! visited)
        return false;

    updateReleaseStartFlag();
    reallocateVoiceBuffers();
    preloadPending.store (false);
    sendOtherChangeMessage (4, dispatch::DispatchType::async);
    return allLoaded;
}

bool ModulatorSampler::preloadSound (StreamingSamplerSound* s, int size)
{
    if (s == nullptr)
        return false;

    const auto fileName = s->getFileReader().getFileName (true);

    try
    {
        s->setPreloadSize (s->isMissing() || s->isPurged() ? 0 : size, true);
        s->getFileReader().closeFileHandles();
        // A purged sample counts as done, a missing one that is not purged as failed, so a missing
        // file makes applyPreloadSizes return false without an exception.
        return ! s->isMissing() || s->isPurged();
    }
    catch (const StreamingSamplerSound::LoadingError& e)
    {
        const auto message = "Error at preloading sample " + fileName + ": " + e.errorDescription;
        getMainController()->getDebugLogger().logMessage (message);

        // A superseded load's error concerns sounds a newer load replaces: the overlay keeps
        // the newer message (a missing-sample report, or the newer load's own error).
        if (! isRunningSupersededJob())
            getMainController()->postOverlayMessage (12, message);

        // The log and this counter also take the failures of superseded jobs; only the overlay
        // message is withheld from them.
        numPreloadFailures.fetch_add (1);
        return false;
    }
}

void ModulatorSampler::updateReleaseStartFlag()
{
    // The walk ends at the first hit, and only the first microphone sample of each sound is asked.
    // An empty list clears the flag, which turns off the release start search in handleNoteOff.
    bool any = false;

    forEachSound ([&any] (ModulatorSamplerSound& s) {
        if (auto* first = s.getReferenceToSound (0); first != nullptr && first->hasReleaseStart())
            any = true;
        return ! any;
    });

    anyReleaseStart.store (any);
}

void ModulatorSampler::refreshLoaderBuffers()
{
    // Stops every playing voice, even if its buffer size stays the same. resizeLoaderBuffers
    // leaves voices alone that already have the right size.
    const juce::ScopedLock sl (getSynthLock());

    for (int i = 0; i < getNumVoices(); ++i)
    {
        auto* v = getSamplerVoice (i);

        if (v == nullptr)
            continue;

        if (v->isVoiceActiveFlag())
            v->clearVoiceState();

        v->setLoaderBufferSize (getLoaderBufferSize());

        if (lazyLoad.load())
            v->createPurgeJob();
        else
            v->deletePurgeJob();
    }
}

int ModulatorSampler::getLoaderBufferSize() const noexcept
{
    // The set size times the scale factor, so 4096 with factor 2 gives 8192. For ratios above 8 a
    // block must fit as well: 1024 at ratio 10 needs 12288. The ratio comes from
    // reallocateVoiceBuffers, which must store it before the loader buffers are resized.
    const auto base = bufferSize.load() * preloadScaleFactor.load();
    const auto ratio = juce::jmin (StreamingSamplerVoice::maxUptimeDelta, maxPitchRatio.load());
    const int blockSize = getLargestBlockSize();

    return ratio > 8.0 && blockSize > 0 ? juce::jmax (base, (int) std::round (blockSize * ratio * 1.2)) : base;
}

void ModulatorSampler::resizeLoaderBuffers()
{
    const auto size = getLoaderBufferSize();
    const juce::ScopedLock sl (getSynthLock());

    for (int i = 0; i < getNumVoices(); ++i)
    {
        auto* v = getSamplerVoice (i);

        // Voices of the right size play on, so a call that changes nothing is not heard.
        if (v == nullptr || v->getLoaderBufferSize() == size)
            continue;

        if (v->isVoiceActiveFlag())
            v->clearVoiceState();

        v->setLoaderBufferSize (size);
    }
}

void ModulatorSampler::reallocateVoiceBuffers (bool calledFromPurgeJob)
{
    const int blockSize = getLargestBlockSize();

    // Before the block size is known there is nothing to size, and the call does nothing.
    // prepareToPlay makes up for it when the first block size arrives.
    if (sampleMap == nullptr || blockSize <= 0)
        return;

    // Room for a ratio of 8: a block of 512 gives 4096. Larger ratios are handled further down,
    // once the sounds have been asked for theirs. The buffer only grows, so a smaller block size
    // later keeps the memory.
    const auto wanted = (int) std::round (blockSize * 8.0);

    // A call from a purge job leaves the audio buffers as they are and only brings the ratio and
    // the memory figure up to date.
    if (! calledFromPurgeJob && voiceBuffer.getNumSamples() < wanted)
        voiceBuffer.setSize (2, wanted, true, true, false);

    if (workBuffer.getNumChannels() != 2 || workBuffer.getNumSamples() < blockSize * 8)
        if (! calledFromPurgeJob)
            workBuffer.setSize (2, blockSize * 8, true, true, false);

    juce::int64 preloadBytes = 0;
    // Starts at the ratio that the basic buffer size covers, so maxPitchRatio is at least 8 after
    // this function even without sounds.
    double maxRatio = 8.0;
    const int channels = numChannels.load();
    const auto fastest = StreamingSamplerVoice::maxUptimeDelta;

    // A warning that many sounds share is one line with its count.
    SoundWarnings warnings;

    forEachSound ([&] (ModulatorSamplerSound& s) {
        for (int i = 0; i < juce::jmin (channels, s.getNumMultiMicSamples()); ++i)
            if (auto* stream = s.getReferenceToSound (i))
                preloadBytes += stream->getMemoryUsage();

        const auto ratio = s.getMaxPitchRatio();
        maxRatio = juce::jmax (maxRatio, ratio);

        // The mark on the sound keeps this warning to one report, although the function runs after
        // nearly any change of sounds or buffers.
        if (ratio > fastest && ! s.wasPitchRatioReported())
        {
            s.setPitchRatioReported();
            warnings.add (s.getPropertyAsString (ModulatorSamplerSound::Ids::FileName),
                          "its key range reaches a pitch ratio of " + juce::String (ratio, 1)
                              + ", voices stream it at a ratio of at most " + juce::String ((int) fastest));
        }

        return true;
    });

    warnings.write (*this);

    // Sounds always stream: the shared buffer and every voice's loader buffers hold what a
    // block reads at the largest ratio, which voices keep within maxUptimeDelta.
    maxPitchRatio.store (maxRatio);

    if (! calledFromPurgeJob)
    {
        const auto m = juce::jmin (maxRatio, fastest);

        if (m > 8.0)
        {
            // A block of 256 at ratio 12, if the limit allows it, gives 3686 (3686.4 rounded),
            // where the basic size was 2048.
            const auto grown = (int) std::round (blockSize * m * 1.2);

            if (voiceBuffer.getNumSamples() < grown)
                voiceBuffer.setSize (2, grown, true, true, false);
        }

        resizeLoaderBuffers();
    }

    // Loader memory per voice: one channel with a buffer of 4096 takes 16 * 4096 = 65536 bytes,
    // half of that for a monolith. With 64 voices this makes 4194304 bytes, to which the preloads
    // are added. The cast at the start keeps the product in 64 bits.
    const auto perVoice = (juce::int64) (sampleMap->isMonolith() ? 8 : 16) * channels * getLoaderBufferSize();
    int voices = 0;

    {
        // Held only for reading the count, as recreateVoices may be replacing the list on the
        // loading thread.
        const juce::ScopedLock voiceLock (getSynthLock());
        voices = getNumVoices();
    }

    memoryUsage.store (perVoice * voices + preloadBytes);

    sendOtherChangeMessage (4, dispatch::DispatchType::async);
    sampleMap->getSoundPool().SafeChangeBroadcaster::sendChangeMessage();
}

//==============================================================================
juce::ValueTree ModulatorSampler::saveToValueTree() const
{
    auto v = ModulatorSynth::saveToValueTree();

    // Values are saved in the form getAttribute reports, so lazy loading is kept as the Purged
    // value 2.
    auto put = [&v, this] (const char* key, int index) { v.setProperty (key, getAttribute (index), nullptr); };
    put ("PreloadSize", PreloadSize);
    put ("BufferSize", BufferSize);
    put ("VoiceAmount", VoiceAmount);
    put ("SamplerRepeatMode", SamplerRepeatMode);
    put ("RRGroupAmount", RRGroupAmount);
    put ("PitchTracking", PitchTracking);
    put ("OneShot", OneShot);
    put ("CrossfadeGroups", CrossfadeGroups);
    put ("Purged", Purged);
    put ("Reversed", Reversed);
    v.setProperty ("NumChannels", numChannels.load(), nullptr);
    put ("UseStaticMatrix", UseStaticMatrix);

    juce::ValueTree channels ("channels");

    for (int i = 0; i < numChannels.load(); ++i)
    {
        juce::ValueTree c ("channelData");
        c.setProperty ("enabled", channelData[(size_t) i].enabled, nullptr);
        c.setProperty ("level", sampler_detail::levelToDecibels (channelData[(size_t) i].level), nullptr);
        c.setProperty ("suffix", channelData[(size_t) i].suffix, nullptr);
        channels.addChild (c, -1, nullptr);
    }

    v.addChild (channels, -1, nullptr);

    for (int i = 0; i < 8; ++i)
    {
        auto* self = const_cast<ModulatorSampler*> (this);
        v.setProperty ("Group" + juce::String (i) + "Table", self->getTable (i) != nullptr ? self->getTable (i)->exportData() : juce::String(), nullptr);
    }

    // Left out while stretching is disabled; loadFromValueTree then finds no child and starts from
    // the initial options.
    if (stretchMode.load() != TimestretchOptions::Disabled)
        v.addChild (getTimestretchOptions().saveToValueTree(), -1, nullptr);

    const auto ref = sampleMap->getReference();
    const auto tree = sampleMap->getValueTree();

    // The whole map is embedded when a reference could not bring it back: it has samples but no
    // reference, or it has unsaved changes. Otherwise the reference string is enough.
    if ((! ref.isValid() && tree.getNumChildren() > 0) || sampleMap->hasUnsavedChanges())
        v.addChild (tree.createCopy(), -1, nullptr);
    else
        v.setProperty ("SampleMapID", ref.getReferenceString(), nullptr);

    return v;
}

void ModulatorSampler::loadFromValueTree (const juce::ValueTree& v)
{
    getMainController()->getSampleManager().setPreloadMessage ("Loading " + getId());

    // A missing property takes the fallback, which still passes the limits in setAttributeDirect:
    // the 0 for RRGroupAmount ends as 1 group.
    auto load = [&v, this] (const char* key, int index, float fallback) {
        setAttributeDirect (index, v.hasProperty (key) ? (float) parser_text::toDouble (v[key]) : fallback);
    };

    load ("PreloadSize", PreloadSize, 0.0f);
    load ("UseStaticMatrix", UseStaticMatrix, 0.0f);
    load ("BufferSize", BufferSize, 4096.0f);
    load ("PitchTracking", PitchTracking, 0.0f);
    load ("OneShot", OneShot, 0.0f);

    const auto channelsWanted = (int) v.getProperty ("NumChannels", 1);

    // Has to come before the channel data is read, because setNumChannels overwrites the flags,
    // levels and suffixes of the channels.
    if (channelsWanted != numChannels.load())
        setNumChannels (channelsWanted);

    const auto channels = v.getChildWithName ("channels");

    if (channels.isValid())
    {
        for (int i = 0; i < numChannels.load(); ++i)
        {
            auto c = channels.getChild (i);
            auto& d = channelData[(size_t) i];

            if (! c.isValid())
            {
                // A tree with fewer entries than channels leaves the remaining channels disabled,
                // at full level and without a suffix.
                d = ChannelData { false, 1.0f, {} };
                continue;
            }

            d.enabled = (bool) c["enabled"];
            const auto db = (float) parser_text::toDouble (c["level"]);
            // Reverses levelToDecibels: -6 dB gives about 0.501, and the floor of -100 dB gives a
            // gain of exactly 0.
            d.level = db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
            d.suffix = c["suffix"].toString();
        }
    }

    load ("VoiceAmount", VoiceAmount, (float) voiceAmount.load());
    load ("Reversed", Reversed, 0.0f);
    load ("SamplerRepeatMode", SamplerRepeatMode, 0.0f);
    load ("Purged", Purged, 0.0f);

    const auto embedded = v.getChildWithName ("samplemap");

    if (embedded.isValid())
    {
        // An embedded map wins over a SampleMapID, since it may hold changes that the referenced
        // map does not have.
        loadEmbeddedSampleMap (embedded.createCopy());
    }
    else if (v.hasProperty ("SampleMapID"))
    {
        const PoolReference ref (getMainController()->getResourcePoolHost(), v["SampleMapID"].toString(), FileHandlerBase::SampleMaps);

        // An invalid reference asks for no load, and the sounds that are present stay.
        if (ref.isValid())
        {
            callOnLoadingThread ([ref] (ModulatorSampler& s) { s.loadSampleMap (ref); return true; }, false);
        }
    }

    load ("CrossfadeGroups", CrossfadeGroups, 0.0f);
    load ("RRGroupAmount", RRGroupAmount, 0.0f);

    for (int i = 0; i < 8; ++i)
        if (auto* t = getTable (i))
            t->restoreData (v.getProperty ("Group" + juce::String (i) + "Table").toString());

    // No child: the initial options.
    TimestretchOptions stretch;

    if (const auto child = v.getChildWithName (TimestretchOptions::getTreeType()); child.isValid())
        stretch.loadFromValueTree (child);

    // Compared in their saved form, so that unchanged options do not start a job that touches all
    // the voices.
    if (stretch.mode != getTimestretchMode() || stretch.saveToValueTree().isEquivalentTo (getTimestretchOptions().saveToValueTree()) == false)
        setTimestretchOptions (stretch);

    ModulatorSynth::loadFromValueTree (v);
}

} // namespace quor
