/*
 * Plays sampler notes by streaming preloaded and disk-based sample data, either through one
 * streaming voice or through one per microphone position. A note enters at startNote, which fixes
 * crossfade gain and time-stretch ratio and then calls the virtual startVoiceInternal, at once or
 * after a deferred load. Each calculateBlock then renders the streaming voices into voiceBuffer
 * and applies gains and effects on top. The voice's uptime and step mirror those of the streaming
 * voice, so they are read back after every start and render. Deferred loads hand over between the
 * audio and loading threads through two request counters, while the playing state stays with the
 * audio side.
 */
#include "modules/sampler/ModulatorSamplerVoice.h"

#include "core/main_controller/MainController.h"
#include "modules/sampler/SampleStretcherEngine.h"
#include "modules/sampler/ModulatorSampler.h"

#include <cmath>

namespace quor
{

namespace sampler_voice_detail
{
// One pool, reached through the main controller, serves both the streaming voices and the purge
// jobs of all samplers under that controller.
SampleThreadPool* getPool (ModulatorSynth* owner)
{
    return &owner->getMainController()->getSampleManager().getGlobalSampleThreadPool();
}

// The scratch buffer belongs to the sampler and is passed by address, so the streaming voice
// depends on the sampler staying alive.
void setupStreamingVoice (StreamingSamplerVoice& v, ModulatorSampler& s)
{
    v.setTemporaryVoiceBuffer (&s.getTemporaryVoiceBuffer());
    v.setDebugLogger (s.getStreamingLogger());
}

// Creates an engine just once per streaming voice: turning stretching off keeps it, and a later
// change of the preferred engine does not replace it. Switching on again therefore allocates
// nothing here.
bool applyTimestretchOptions (StreamingSamplerVoice& v, const TimestretchOptions& o)
{
    const bool on = o.mode != TimestretchOptions::Disabled;

    // An engine name this build does not know gets the default engine.
    if (on && ! v.hasTimeStretchEngine())
        v.setTimeStretchEngine (createTimeStretchEngine (o.preferredEngine.toString()));

    v.setTimeStretchOptions (on, o.skipLatency ? 2 : 3, o.tonality);
    return o.skipLatency;
}
} // namespace sampler_voice_detail

bool ModulatorSamplerVoice::setTimestretchOptions (const TimestretchOptions& options)
{
    return sampler_voice_detail::applyTimestretchOptions (wrappedVoice, options);
}

// Reads the ratio back instead of returning the argument, so the caller learns the clamped value:
// asking for 4 yields 2.
double ModulatorSamplerVoice::setTimestretchRatio (double ratio) noexcept
{
    wrappedVoice.setTimeStretchRatio (ratio);
    return wrappedVoice.getTimeStretchRatio();
}

bool MultiMicModulatorSamplerVoice::setTimestretchOptions (const TimestretchOptions& options)
{
    for (auto* v : wrappedVoices)
        sampler_voice_detail::applyTimestretchOptions (*v, options);

    return options.skipLatency;
}

double MultiMicModulatorSamplerVoice::setTimestretchRatio (double ratio) noexcept
{
    for (auto* v : wrappedVoices)
        v->setTimeStretchRatio (ratio);

    // All positions received the same ratio, so the first one answers for the rest; with no voices
    // the neutral ratio 1.0 is returned.
    return wrappedVoices.isEmpty() ? 1.0 : wrappedVoices.getFirst()->getTimeStretchRatio();
}

//==============================================================================
void ModulatorSamplerVoice::PlayFromPurger::request (ModulatorSamplerSound* s) noexcept
{
    // The sound must be stored before the number goes up. With the order swapped, the job could
    // read the new number with the old sound and report a request served whose sample it did not
    // load.
    sound.store (s);
    requested.fetch_add (1);
}

SampleThreadPool::Job::JobStatus ModulatorSamplerVoice::PlayFromPurger::runJob()
{
    // The request first: a sound stored after it belongs to a later request, which queued
    // this job again.
    const auto request = requested.load();
    auto* s = sound.load();
    auto* sampler = voice.sampler;

    if (s != nullptr && sampler != nullptr)
    {
        // A preload size of -1 is passed on unscaled; with a scale factor of 2 it would otherwise
        // turn into -2 and lose its special meaning.
        auto size = (int) sampler->getAttribute (ModulatorSampler::PreloadSize);

        if (size != -1)
            size *= sampler->getPreloadScaleFactor();

        // Walks all microphone positions of the sound, also for a voice that plays just the first
        // one.
        for (int i = 0; i < s->getNumMultiMicSamples(); ++i)
        {
            // Leaving here skips the store to loaded, so the voice goes on waiting until a later
            // run completes the request.
            if (shouldStop())
                return jobNeedsRunAgain;

            // A sample another voice's request loaded already may be playing: it stays as it is.
            if (auto* stream = s->getReferenceToSound (i); stream != nullptr && stream->getPreloadLength() == 0 && ! stream->isPurged())
                sampler->preloadSound (stream, size);
        }

        // Comes before the request is marked as served, because the voice may start as soon as the
        // two counters match.
        sampler->reallocateVoiceBuffers (true);
    }

    // Stores the number read at the top, not the current one. If request 4 arrives while 3 is
    // loading, loaded becomes 3, requested is 4, and the voice keeps waiting for the next run. A
    // null sound also ends up here, so its request counts as served.
    loaded.store (request);
    return jobHasFinished;
}

//==============================================================================
ModulatorSamplerVoice::ModulatorSamplerVoice (ModulatorSynth* ownerSynth)
    : ModulatorSynthVoice (ownerSynth),
      sampler (dynamic_cast<ModulatorSampler*> (ownerSynth)),
      wrappedVoice (sampler_voice_detail::getPool (ownerSynth))
{
    // The cast gives null when the owner is not a ModulatorSampler; the voice then exists but
    // renders silence, which is why later methods test sampler first.
    if (sampler != nullptr)
        sampler_voice_detail::setupStreamingVoice (wrappedVoice, *sampler);
}

ModulatorSamplerVoice::~ModulatorSamplerVoice()
{
    // Asks a running job to stop before this voice drops its reference; runJob checks for that
    // ahead of each sample.
    if (purgeJob != nullptr)
        purgeJob->signalJobShouldExit();

    purgeJob = nullptr;
}

// Having a job is what switches deferred starts on: without one, startNote starts the streaming
// voice directly even if samples are not loaded. Repeated calls keep the existing job.
void ModulatorSamplerVoice::createPurgeJob()
{
    if (purgeJob == nullptr)
        purgeJob = new PlayFromPurger (*this);
}

void ModulatorSamplerVoice::deletePurgeJob()
{
    if (purgeJob != nullptr)
        purgeJob->signalJobShouldExit();

    purgeJob = nullptr;
}

void ModulatorSamplerVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynthVoice::prepareToPlay (sampleRate, samplesPerBlock);

    // A rate of -1.0 reaches the base class but is kept away from the streaming voice, which needs
    // a real rate.
    if (sampleRate != -1.0)
        wrappedVoice.prepareToPlay (sampleRate, samplesPerBlock);
}

// Turns the modulation value into a sample offset within the sound's start range, with two
// readings by sign. For a range of 1000, the value 0.25 is a fraction and gives 250, while -300 is
// an absolute count and gives 300. A missing sound or an empty range gives 0.
int ModulatorSamplerVoice::computeSampleStartOffset (const StreamingSamplerSound* first) const noexcept
{
    const auto length = first != nullptr ? first->getSampleStartModulation() : 0;

    if (length <= 0)
        return 0;

    if (sampleStartModValue >= 0.0f)
        return (int) ((float) length * juce::jlimit (0.0f, 1.0f, sampleStartModValue));

    // Negative values are limited to the range as well: -5000 with a range of 1000 gives 1000.
    return juce::jlimit (0, length, (int) -sampleStartModValue);
}

void ModulatorSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, wheel);

    // An unchecked cast: the synth must hand over a ModulatorSamplerSound or null.
    currentSound = static_cast<ModulatorSamplerSound*> (s);
    // Velocity is truncated to the MIDI scale, so 0.5 becomes 63. The gain is looked up once here
    // and holds for the whole note, including one that starts late.
    velocityXFadeValue = currentSound != nullptr ? currentSound->getGainValueForVelocityXFade ((int) (velocity * 127.0f)) : 1.0f;

    if (currentSound == nullptr || sampler == nullptr)
        return;

    // The filter keeps its state per voice index, so the previous note's state has to go before
    // this one renders. Multi-microphone voices are left out because their calculateBlock does not
    // use this filter.
    if (auto* filter = sampler->getEnvelopeFilter(); filter != nullptr && ! isMultiMicVoice()
                                                      && currentSound->getEnvelope (ModulatorSamplerSound::EnvelopeTable::LowPass) != nullptr)
        filter->reset (getVoiceIndex());

    // The transposition is added once, here; a deferred start reuses this sum, and clearVoiceState
    // forms the same sum to release the key.
    const int note = midiNoteNumber + getTransposeAmount();

    // The ratio stays with the streaming voice through a deferred start.
    sampler->startVoiceTimestretch (*this, *currentSound);

    if (purgeJob != nullptr && currentSound->hasUnloadedUnpurgedSounds())
    {
        // Kept for startWhenPurgeLoadIsDone, which runs in a later block when the arguments of
        // this call are gone.
        pendingNote = note;
        pendingVelocity = velocity;
        // Must precede queuing the job; a run that began before the request would serve the old
        // number and leave this one open.
        purgeJob->request (currentSound);
        waitingForPurgeLoad.store (true);

        if (! nonRealtime)
        {
            // The voice starts in the first block after the job has loaded the sample (its
            // step is set then, after the synth's start).
            sampler_voice_detail::getPool (getOwnerSynth())->addJob (purgeJob.get());
            return;
        }

        // When rendering offline the load runs on the calling thread, so the note starts in place
        // instead of after a number of silent blocks.
        purgeJob->runJob();
        waitingForPurgeLoad.store (false);
    }

    // A virtual call: the multi-microphone voice starts all of its positions from here.
    startVoiceInternal (note, velocity);

    // The synth multiplies the started voice's step by the global pitch factor, which the
    // streaming voice's step holds already (its cap at 8 needs it).
    if (const auto global = getOwnerSynth()->getMainController()->getGlobalPitchFactor(); global > 0.0 && global != 1.0 && std::isfinite (global))
        uptimeDelta /= global;
}

// Reached from startNote or, for a deferred note, from the first block after the load. The
// velocity goes unused because its effect already sits in velocityXFadeValue.
void ModulatorSamplerVoice::startVoiceInternal (int midiNote, float)
{
    if (currentSound == nullptr || sampler == nullptr)
        return;

    auto* first = currentSound->getReferenceToSound (0);
    sampleStartOffset = computeSampleStartOffset (first);

    const auto globalPitch = getOwnerSynth()->getMainController()->getGlobalPitchFactor();
    // Pitch and offset are set before the streaming voice starts, and the uptime and step are
    // copied back afterwards, so this voice begins with the values the streaming voice really
    // uses.
    wrappedVoice.setPitchFactor (midiNote, currentSound->getRootNote(), first, globalPitch, sampler->isPitchTrackingEnabled());
    wrappedVoice.setSampleStartOffset (sampleStartOffset);
    wrappedVoice.startNote (first);

    voiceUptime = wrappedVoice.getUptime();
    uptimeDelta = wrappedVoice.getUptimeDelta();
}

// Call after rendering: the table is read at the uptime before the block and at the voice's uptime
// now. A nearly flat stretch is returned as a factor for applyConstantGains to fold in, so 0.5 to
// 0.5005 returns 0.5. A larger change, such as 0.5 to 0.6, is applied as a ramp and returns 1, so
// the gain is not applied twice.
float ModulatorSamplerVoice::applyGainTable (StreamingSamplerVoice& v, double uptimeBefore, int startSample, int numSamples, int numChannels)
{
    auto* table = currentSound->getEnvelope (ModulatorSamplerSound::EnvelopeTable::Gain);

    if (table == nullptr)
        return 1.0f;

    const auto a = table->getUptimeValue (uptimeBefore);
    const auto b = table->getUptimeValue (v.getUptime());

    if (std::abs (a - b) < 0.001f)
        return a;

    for (int c = 0; c < numChannels; ++c)
        voiceBuffer.applyGainRamp (c, startSample, numSamples, a, b);

    return 1.0f;
}

// Applies the per-sample gains first, then a single combined factor per channel. The crossfade
// lookup takes a zero-based group, so a sound in group 1 asks for index 0. Needs currentSound and
// sampler to be non-null.
void ModulatorSamplerVoice::applyConstantGains (int startSample, int numSamples, float tableGain, int numChannelPairs)
{
    if (const auto* values = getOwnerSynth()->getVoiceGainValues())
    {
        for (int c = 0; c < 2 * numChannelPairs; ++c)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), values + startSample, numSamples);
    }

    // Crossfading groups: the voice's "Group Fade" values through its group's table.
    if (const auto* fade = sampler->calculateCrossfadeModulation (getVoiceIndex(), startSample, numSamples, currentSound->getRRGroup() - 1))
        for (int c = 0; c < 2 * numChannelPairs; ++c)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), fade, numSamples);

    // A stored gain of exactly -1.0 counts as no normalisation, as does the disabled option; both
    // give 1.
    const auto normalised = currentSound->isNormalizedEnabled() && currentSound->getNormalizedGain() != -1.0f ? currentSound->getNormalizedGain() : 1.0f;
    // The synth's constant modulation enters just when there are no per-sample values; otherwise
    // the gain modulation would count twice.
    const auto constant = tableGain
                        * (getOwnerSynth()->getVoiceGainValues() != nullptr ? 1.0f : getOwnerSynth()->getConstantGainModValue())
                        * sampler->getCurrentGroupGain() * currentSound->getGain() * normalised * velocityXFadeValue;

    // Index 0 is for even channels and 1 for odd ones, so every microphone pair gets the same
    // balance: channels 2 and 3 use the gains of channels 0 and 1.
    const float gains[2] = { constant * currentSound->getBalance (false), constant * currentSound->getBalance (true) };

    for (int c = 0; c < 2 * numChannelPairs; ++c)
        if (gains[c & 1] != 1.0f)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), gains[c & 1], numSamples);
}

// The sampler has one display position, so voices other than the last started leave it alone.
// Dereferences currentSound, so it has to run before clearVoiceState.
void ModulatorSamplerVoice::updateDisplayPosition (const StreamingSamplerVoice& v)
{
    if (! getOwnerSynth()->isLastStartedVoice (this))
        return;

    auto* first = currentSound->getReferenceToSound (0);

    if (first == nullptr || first->getSampleLength() <= 0)
        return;

    auto position = v.getUptime();

    // After a jump to the release part the position lies outside the loop, and wrapping it would
    // show the wrong place.
    if (first->isLooping() && ! v.hasJumpedToRelease())
    {
        const auto start = (double) first->getSampleStart();
        const auto loopStart = (double) first->getLoopStart();
        const auto loopLength = (double) (first->getLoopEnd() - first->getLoopStart());
        const auto absolute = position + start;

        // The length test also keeps fmod from dividing by zero. Uptime counts from the sample
        // start: with start 100, loop 200 to 300 and uptime 350, the absolute position is 450, the
        // remainder is 50, and the displayed position becomes 150.
        if (loopLength > 0.0 && absolute >= (double) first->getLoopEnd())
        {
            auto x = std::fmod (absolute - loopStart, loopLength);
            position = loopStart + (x < 0.0 ? x + loopLength : x) - start;
        }
    }

    const auto fraction = position / (double) first->getSampleLength();
    // Reversed samples are mirrored: a quarter of the way through shows as 0.75.
    sampler->setDisplayPosition (first->isReversed() ? 1.0 - fraction : fraction);
}

bool ModulatorSamplerVoice::startWhenPurgeLoadIsDone()
{
    if (! waitingForPurgeLoad.load())
        return true;

    // While the newest request is unserved the caller outputs silence; a finished run for an older
    // request does not count.
    if (purgeJob == nullptr || ! purgeJob->hasLoaded())
        return false;

    // On the audio thread: the loading thread only loads, the voice's state stays this side's.
    waitingForPurgeLoad.store (false);
    // No division by the global pitch factor as in startNote: the synth's own start is long over,
    // so nothing multiplies this step again. Saving the step has to follow, since it is set here.
    startVoiceInternal (pendingNote, pendingVelocity);
    saveStartUptimeDelta();
    return true;
}

void ModulatorSamplerVoice::calculateBlock (int startSample, int numSamples)
{
    if (currentSound == nullptr || sampler == nullptr || ! startWhenPurgeLoadIsDone())
    {
        // The buffer may still hold audio from an earlier block, which would sound again without
        // this.
        voiceBuffer.clear (startSample, numSamples);
        return;
    }

    // Tempo-synced: the host tempo may have moved since the last block.
    if (sampler->getTimestretchMode() == TimestretchOptions::TempoSynced)
        wrappedVoice.setTimeStretchRatio (sampler->getCurrentTimestretchRatio (getVoiceIndex()));

    // Pitch: the synth's per-sample factors scaled by the block step into the work buffer.
    auto* pitchTable = currentSound->getEnvelope (ModulatorSamplerSound::EnvelopeTable::Pitch);
    // The pitch table is read once, at the uptime where the block begins, and so stays constant
    // across the block.
    const auto factor = currentSound->getPitchFactor() * (pitchTable != nullptr ? (double) pitchTable->getUptimeValue (voiceUptime) : 1.0);
    const auto blockStep = uptimeDelta * factor;
    const float* pitchValues = getOwnerSynth()->getPitchValuesForVoice();
    // The work buffer is the sampler's, not the voice's, so the scaled values are meant for this
    // render alone.
    auto& work = sampler->getWorkBuffer();

    if (pitchValues != nullptr && work.getNumSamples() >= numSamples)
    {
        auto* scaled = work.getWritePointer (0);
        // The source is read from startSample but written from index 0: entry i belongs to sample
        // startSample + i. The values already contain the block step.
        juce::FloatVectorOperations::multiply (scaled, pitchValues + startSample, (float) blockStep, numSamples);
        wrappedVoice.setPitchValues (scaled);
    }

    wrappedVoice.setUptimeDelta (blockStep);

    // Saved before rendering moves the streaming voice on; the gain ramp and the low-pass table
    // both need the uptime at the start of the block.
    const auto uptimeBefore = voiceUptime;
    voiceBuffer.clear (startSample, numSamples);
    wrappedVoice.renderNextBlock (voiceBuffer, startSample, numSamples);

    if (auto* l = sampler->getStreamingLogger())
        for (int c = 0; c < 2; ++c)
            l->checkSampleData (StreamingLogger::VoiceRendering, c, voiceBuffer.getReadPointer (c, startSample), numSamples);

    // The stored delta keeps the note's step; the factor is applied per block.
    wrappedVoice.setUptimeDelta (uptimeDelta);

    const auto tableGain = applyGainTable (wrappedVoice, uptimeBefore, startSample, numSamples, 2);
    voiceUptime = wrappedVoice.getUptime();

    applyConstantGains (startSample, numSamples, tableGain, 1);

    // The sound's table decides whether the filter runs, and one table value serves the block. It
    // comes after the gains and before the voice effects.
    if (auto* lowPass = currentSound->getEnvelope (ModulatorSamplerSound::EnvelopeTable::LowPass))
        if (auto* filter = sampler->getEnvelopeFilter())
            filter->render (getVoiceIndex(), voiceBuffer, startSample, numSamples, lowPass->getUptimeValue (uptimeBefore));

    getOwnerSynth()->getEffectChain()->processVoiceEffects (getVoiceIndex(), voiceBuffer, startSample, numSamples);
    updateDisplayPosition (wrappedVoice);

    // Comes last, because clearing sets currentSound to null while the steps above still use it,
    // and the final block needs its gains and effects too.
    if (! wrappedVoice.isActive())
        clearVoiceState();
}

void ModulatorSamplerVoice::clearVoiceState()
{
    // Must run before the base class clears the voice, as it needs the current event. Note 60 with
    // a transposition of 2 releases key 62, the one that was started.
    if (sampler != nullptr && getOwnerSynth()->isLastStartedVoice (this))
        sampler->releaseKey (getCurrentEvent().getNoteNumber() + getTransposeAmount());

    wrappedVoice.reset();
    // Cancels a deferred start: the job may still finish loading, but the voice no longer starts
    // for it.
    waitingForPurgeLoad.store (false);
    currentSound = nullptr;
    ModulatorSynthVoice::clearVoiceState();
}

void ModulatorSamplerVoice::triggerReleaseStart() { wrappedVoice.triggerReleaseStart(); }

void ModulatorSamplerVoice::setNonRealtime (bool isNonRealtime)
{
    // Remembered here as well because startNote uses it to choose between loading inline and
    // queuing the job.
    nonRealtime = isNonRealtime;
    wrappedVoice.setNonRealtime (isNonRealtime);
}

void ModulatorSamplerVoice::setLoaderBufferSize (int newBufferSize) { wrappedVoice.getLoader().setBufferSize (newBufferSize); }
int ModulatorSamplerVoice::getLoaderBufferSize() const { return wrappedVoice.getLoader().getBufferSize(); }
// Reading resets the measurement, so two callers would each see just a part of the usage.
double ModulatorSamplerVoice::getDiskUsage() { return wrappedVoice.getLoader().getAndResetDiskUsage(); }
int ModulatorSamplerVoice::getStreamingBufferSize() const { return wrappedVoice.getLoader().getBufferSize() * 4; }
void ModulatorSamplerVoice::setStreamingBufferDataType (bool shouldUseFloat) { wrappedVoice.getLoader().setStreamingBufferDataType (shouldUseFloat); }
void ModulatorSamplerVoice::waitForLoaders() const { wrappedVoice.getLoader().waitForRunningFill(); }

//==============================================================================
MultiMicModulatorSamplerVoice::MultiMicModulatorSamplerVoice (ModulatorSynth* ownerSynth, int numMicPositions)
    : ModulatorSamplerVoice (ownerSynth)
{
    // The count is clamped, so even a request for 0 positions creates one voice.
    for (int i = 0; i < juce::jlimit (1, ModulatorSampler::maxNumChannels, numMicPositions); ++i)
    {
        auto* v = wrappedVoices.add (new StreamingSamplerVoice (sampler_voice_detail::getPool (ownerSynth)));

        if (sampler != nullptr)
        {
            sampler_voice_detail::setupStreamingVoice (*v, *sampler);
            // Takes over the sampler's current settings, since these voices may be created after
            // the sampler was prepared. Without a valid sample rate, preparation waits for
            // prepareToPlay.
            v->getLoader().setBufferSize ((int) sampler->getAttribute (ModulatorSampler::BufferSize));

            if (sampler->getSampleRate() > 0.0)
                v->prepareToPlay (sampler->getSampleRate(), sampler->getLargestBlockSize());
        }
    }

    // Two channels per position, so three microphones need six; the length stays as it was.
    voiceBuffer.setSize (2 * wrappedVoices.size(), voiceBuffer.getNumSamples());
}

MultiMicModulatorSamplerVoice::~MultiMicModulatorSamplerVoice() = default;

void MultiMicModulatorSamplerVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (voiceBuffer.getNumChannels() != 2 * wrappedVoices.size() || voiceBuffer.getNumSamples() != samplesPerBlock)
    {
        voiceBuffer.setSize (2 * wrappedVoices.size(), juce::jmax (0, samplesPerBlock));
        voiceBuffer.clear();
    }

    // Calls the synth voice's version directly, skipping the level between, because the inherited
    // wrappedVoice does not render here and needs no preparation.
    ModulatorSynthVoice::prepareToPlay (sampleRate, samplesPerBlock);

    if (sampleRate != -1.0)
        for (auto* v : wrappedVoices)
            v->prepareToPlay (sampleRate, samplesPerBlock);
}

void MultiMicModulatorSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel)
{
    // The shared start logic suffices; the differences come in through isMultiMicVoice and
    // startVoiceInternal.
    ModulatorSamplerVoice::startNote (midiNoteNumber, velocity, s, wheel);
}

void MultiMicModulatorSamplerVoice::startVoiceInternal (int midiNote, float)
{
    if (currentSound == nullptr || sampler == nullptr)
        return;

    // The offset of the first position is used for all of them, which keeps the microphones
    // aligned in time.
    sampleStartOffset = computeSampleStartOffset (currentSound->getReferenceToSound (0));
    const auto globalPitch = getOwnerSynth()->getMainController()->getGlobalPitchFactor();

    for (int i = 0; i < wrappedVoices.size(); ++i)
    {
        auto* sound = currentSound->getReferenceToSound (i);
        auto* v = wrappedVoices[i];

        // Resetting drops what the voice played before, so calculateBlock passes over this
        // position and its channel pair stays silent.
        if (sound == nullptr || sound->isMissing() || sound->isPurged())
        {
            v->reset();
            continue;
        }

        v->setPitchFactor (midiNote, currentSound->getRootNote(), sound, globalPitch, sampler->isPitchTrackingEnabled());
        v->setSampleStartOffset (sampleStartOffset);
        v->startNote (sound);
        // The last position started supplies the uptime and step that calculateBlock then uses for
        // all positions.
        voiceUptime = v->getUptime();
        uptimeDelta = v->getUptimeDelta();
    }
}

void MultiMicModulatorSamplerVoice::calculateBlock (int startSample, int numSamples)
{
    // Limits rendering to the pairs the buffer really has, in case its channel count and the
    // voices differ.
    const int numPairs = juce::jmin (wrappedVoices.size(), voiceBuffer.getNumChannels() / 2);

    // Clears ahead of the early returns, so a voice still waiting for its load outputs silence.
    for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
        voiceBuffer.clear (c, startSample, numSamples);

    if (currentSound == nullptr || sampler == nullptr || ! startWhenPurgeLoadIsDone())
        return;

    const auto factor = (float) currentSound->getPitchFactor();
    const auto blockStep = uptimeDelta * factor;
    const float* pitchValues = getOwnerSynth()->getPitchValuesForVoice();
    auto& work = sampler->getWorkBuffer();
    // Stays null without per-sample values and is passed on even then, so no position keeps a
    // pointer from an earlier block.
    const float* scaled = nullptr;

    if (pitchValues != nullptr && work.getNumSamples() >= numSamples)
    {
        auto* w = work.getWritePointer (0);
        // Scaled once and shared by all positions, so the microphones follow identical pitch and
        // stay in step.
        juce::FloatVectorOperations::multiply (w, pitchValues + startSample, (float) blockStep, numSamples);
        scaled = w;
    }

    const auto uptimeBefore = voiceUptime;
    bool anyEnded = false;
    StreamingSamplerVoice* last = nullptr;

    // Each microphone renders into its own channel pair, through a two-channel view.
    for (int i = 0; i < numPairs; ++i)
    {
        auto* v = wrappedVoices[i];

        if (v->getLoadedSound() == nullptr)
            continue;

        // The pointers start at the channel's beginning, since renderNextBlock adds startSample
        // itself. The view refers to voiceBuffer's memory and copies nothing.
        float* channels[2] = { voiceBuffer.getWritePointer (2 * i), voiceBuffer.getWritePointer (2 * i + 1) };
        juce::AudioBuffer<float> pair (channels, 2, voiceBuffer.getNumSamples());

        v->setPitchValues (scaled);
        v->setUptimeDelta (blockStep);
        v->renderNextBlock (pair, startSample, numSamples);
        v->setUptimeDelta (uptimeDelta);
        voiceUptime = v->getUptime();
        // One finished position is enough to end the whole voice after this block, even if others
        // have samples left.
        anyEnded = anyEnded || ! v->isActive();
        last = v;
    }

    if (last == nullptr)
        return;

    // One ramp covers all pairs, ending at the uptime of the last position rendered.
    const auto tableGain = applyGainTable (*last, uptimeBefore, startSample, numSamples, 2 * numPairs);
    applyConstantGains (startSample, numSamples, tableGain, numPairs);
    getOwnerSynth()->getEffectChain()->processVoiceEffects (getVoiceIndex(), voiceBuffer, startSample, numSamples);

    if (wrappedVoices[0]->getLoadedSound() != nullptr)
        updateDisplayPosition (*wrappedVoices[0]);

    if (anyEnded)
        clearVoiceState();
}

void MultiMicModulatorSamplerVoice::clearVoiceState()
{
    for (auto* v : wrappedVoices)
        v->reset();

    // The single-microphone rule: only the last started voice releases its key (with the
    // transposition it started with).
    ModulatorSamplerVoice::clearVoiceState();
}

void MultiMicModulatorSamplerVoice::triggerReleaseStart()
{
    for (auto* v : wrappedVoices)
        v->triggerReleaseStart();
}

void MultiMicModulatorSamplerVoice::setNonRealtime (bool isNonRealtime)
{
    // Set directly because the base version is not called, yet the inherited startNote reads this
    // flag.
    nonRealtime = isNonRealtime;

    for (auto* v : wrappedVoices)
        v->setNonRealtime (isNonRealtime);
}

void MultiMicModulatorSamplerVoice::setLoaderBufferSize (int newBufferSize)
{
    for (auto* v : wrappedVoices)
        v->getLoader().setBufferSize (newBufferSize);
}

int MultiMicModulatorSamplerVoice::getLoaderBufferSize() const
{
    return wrappedVoices.isEmpty() ? 0 : wrappedVoices.getFirst()->getLoader().getBufferSize();
}

double MultiMicModulatorSamplerVoice::getDiskUsage()
{
    double sum = 0.0;

    for (auto* v : wrappedVoices)
        sum += v->getLoader().getAndResetDiskUsage();

    return sum;
}

int MultiMicModulatorSamplerVoice::getStreamingBufferSize() const
{
    int sum = 0;

    // Adds up all positions: three microphones with loader buffers of 4096 give 49152.
    for (auto* v : wrappedVoices)
        sum += v->getLoader().getBufferSize() * 4;

    return sum;
}

void MultiMicModulatorSamplerVoice::setStreamingBufferDataType (bool shouldUseFloat)
{
    for (auto* v : wrappedVoices)
        v->getLoader().setStreamingBufferDataType (shouldUseFloat);
}

void MultiMicModulatorSamplerVoice::waitForLoaders() const
{
    // Blocks the caller on one loader after another, so it does not belong on the audio thread.
    for (auto* v : wrappedVoices)
        v->getLoader().waitForRunningFill();
}

} // namespace quor
