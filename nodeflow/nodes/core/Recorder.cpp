/*
 * Captures incoming audio into a preallocated buffer and hands the full take to an audio-file
 * slot. Setters and prepare only raise atomic flags; a 30 ms timer polls them through
 * handlePendingRequests, which does the allocating and publishing. The audio thread fills the
 * buffer in record and, at the end, raises the flush flag that the timer picks up. Nothing is
 * stored until prepare has supplied a sample rate and a tick has built the buffer.
 */
#include "nodeflow/nodes/core/Recorder.h"

#include <cmath>

namespace nodeflow::core
{

recorder::~recorder()
{
    // Destroys the timer first, while the buffer, lock and flags its callback uses still exist; as
    // the first declared member it would otherwise go last.
    updater = nullptr;
}

void recorder::setExternalData (const sigex::ExternalData& d, int index)
{
    if (updater == nullptr)
    {
        updater = std::make_unique<InternalUpdater> (*this);

        // The interface updater's timers would never tick without an interface: the
        // recorder keeps a message-thread timer of its own, so a recording always lands.
        updater->startTimer (30);
    }

    if (auto* audio = dynamic_cast<quor::MultiChannelAudioBuffer*> (d.obj))
        audio->setDisabledXYZProviders ({ "SampleMap", "SFZ" });

    data::base::setExternalData (d, index);
}

void recorder::prepare (PlaybackSpecs specs)
{
    lastSpecs = specs;
    resizeRequested.store (true);
}

void recorder::createParameters (ParameterDataList& list)
{
    addNodeParameter<&recorder::setState> (list, *this, "State", 0.0, 1.0, 0.0, 1.0).setValueNames ({ "Off", "On" });
    addNodeParameter<&recorder::setRecordingLength> (list, *this, "RecordingLength", 0.0, maxLengthMs, 0.0, 0.1);
}

void recorder::setState (double v)
{
    if (! std::isfinite (v))
        return;

    const auto on = v > 0.5;

    // Only Idle can start a take, so a repeated On neither rewinds a running one nor disturbs a
    // full one awaiting its flush.
    if (on && state.load() == Idle)
    {
        writePosition.store (0);
        state.store (Recording);
    }
    else if (! on && state.load() != Idle)
    {
        writePosition.store (0);

        // A full recording still waits for its flush.
        if (state.load() == Recording)
            state.store (Idle);
    }
}

void recorder::setRecordingLength (double ms)
{
    if (! std::isfinite (ms))
        return;

    ms = juce::jlimit (0.0, maxLengthMs, ms);

    if (ms != recordingLength)
    {
        recordingLength = ms;
        resizeRequested.store (true);
    }
}

void recorder::process (ProcessBlockData& d) noexcept
{
    if (d.numChannels >= 1 && d.numChannels <= 2)
        record (d.data, d.numChannels, d.numSamples);
}

void recorder::record (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (state.load() != Recording)
        return;

    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (bufferLock);

    if (! sl.ok())
        return;

    const auto length = recording.getNumSamples();
    const auto numStored = juce::jmin (numChannels, recording.getNumChannels());
    auto pos = writePosition.load();

    for (int i = 0; i < numSamples; ++i)
    {
        // False at once for a length of 0, so the first frame goes straight to completion.
        if (pos < length)
        {
            for (int c = 0; c < numStored; ++c)
            {
                const auto x = channels[c][i];
                recording.setSample (c, pos, std::isfinite (x) ? x : 0.0f);
            }

            ++pos;
        }

        if (pos >= length)
        {
            writePosition.store (0);
            state.store (Finished);
            // Raised after Finished is stored: the other way round, the timer could flush and
            // store Idle first, and the late Finished would then block every new take.
            flushRequested.store (true);
            return;
        }
    }

    writePosition.store (pos);
}

void recorder::handlePendingRequests()
{
    if (resizeRequested.exchange (false))
        rebuildBuffer();

    if (flushRequested.exchange (false))
        flushRecording();
}

void recorder::rebuildBuffer()
{
    // Written negated so that NaN is rejected too. The request is already consumed here, but
    // prepare raises it again.
    if (! (lastSpecs.sampleRate > 0.0))
        return;

    // Truncates to whole samples: 500 ms at 44100 Hz gives 22050.
    const auto length = (int) (recordingLength / 1000.0 * lastSpecs.sampleRate);

    // The channel check lets the first build through even at length 0, where the sample counts
    // already match.
    if (length == recording.getNumSamples() && recording.getNumChannels() > 0)
        return;

    juce::AudioBuffer<float> next (juce::jlimit (1, 2, lastSpecs.numChannels), length);
    next.clear();

    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (bufferLock);
        std::swap (recording, next);
        bufferLength.store (length);
        writePosition.store (0);
    }

    // next holds the old buffer: freed here, after the lock.
}

void recorder::flushRecording()
{
    if (auto* audio = dynamic_cast<quor::MultiChannelAudioBuffer*> (externalData.obj))
    {
        juce::AudioBuffer<float> copy;

        {
            // Finished keeps record from writing meanwhile, and the private copy lets this lock go
            // before the slot is loaded.
            const quor::ReadWriteSpinLock::ScopedReadLock sl (bufferLock);
            copy.makeCopyOf (recording);
        }

        // Reference "{INTERNAL}", the recording as the whole content and its range, the rate,
        // and the content event to the slot's listeners, under the slot's write lock.
        audio->loadFromBuffer (copy, lastSpecs.sampleRate);
    }

    // Reached without an audio slot as well, so the recorder can start again.
    state.store (Idle);
}

} // namespace nodeflow::core
