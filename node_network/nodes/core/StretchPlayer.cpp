/*
 * Plays a two-channel file in a loop, either through the stretcher or by direct interpolated
 * reading. setExternalData and prepare both run configureStretcher and updateResampling, which do
 * nothing until the file's rate and the processing specs are known, so whichever call comes second
 * completes the setup. The setters mostly store atomics and request flags, and process takes these
 * up in a fixed order: transport, start request, gate, resync, then audio. Both reading paths
 * advance the same position, counted in file samples.
 */
#include "node_network/nodes/core/StretchPlayer.h"

#include "nodeflow/core/VoiceIndexHandler.h"

#include <cmath>

namespace nodeflow::core
{

stretch_player::stretch_player() : polyphonic_base (juce::Identifier ("stretch_player"))
{
    static const juce::Identifier events ("IsProcessingQuorEvent");
    NodePropertyRegistry::get()->addNodeIdToProperty ("stretch_player", events);
    // Matches the initial ClockSync of Off; the syncer's own default is enabled.
    syncer.setEnabled (false);
}

void stretch_player::createParameters (ParameterDataList& list)
{
    const juce::StringArray offOn { "Off", "On" };
    addNodeParameter<&stretch_player::setGate> (list, *this, "Gate", 0.0, 1.0, 1.0, 1.0).setValueNames (offOn);
    addNodeParameter<&stretch_player::setTimeRatio> (list, *this, "TimeRatio", 0.5, 2.0, 1.0).setSkewForCentre (1.0);
    addNodeParameter<&stretch_player::setPitch> (list, *this, "Pitch", -12.0, 12.0, 0.0);
    addNodeParameter<&stretch_player::setEnable> (list, *this, "Enable", 0.0, 1.0, 1.0, 1.0).setValueNames (offOn);
    addNodeParameter<&stretch_player::setClockSync> (list, *this, "ClockSync", 0.0, 1.0, 0.0, 1.0).setValueNames (offOn);
}

void stretch_player::setExternalData (const sigex::ExternalData& d, int index)
{
    if (auto* audio = dynamic_cast<quor::MultiChannelAudioBuffer*> (d.obj))
        audio->setDisabledXYZProviders ({ "SampleMap", "SFZ" });

    data::base::setExternalData (d, index);

    if (d.numSamples > 0 && d.dataType == (int) sigex::ExternalData::DataType::AudioFile && ! d.isXYZ)
    {
        left = d.getChannelBlock (0);
        right = d.getChannelBlock (1);
        configureStretcher();
        updateResampling();
        // Zero beats lets the syncer derive the beat count from the file's length at the current
        // tempo.
        syncer.prepare (d.sampleRate, d.numSamples, 0.0);
    }
    else
    {
        // Empty blocks make getNumFileSamples return 0, which process takes as nothing to play.
        left = right = {};
    }

    reset();
}

void stretch_player::prepare (PlaybackSpecs specs)
{
    lastSpecs = specs;
    configureStretcher();
    updateResampling();

    // The tempo relay comes with the voice handler; a host without one leaves the player
    // unregistered (it still plays, without following the host).
    syncer.registerWith (specs);
}

void stretch_player::configureStretcher()
{
    // Two channels whatever the specs say, since process handles no other layout.
    if (externalData.sampleRate > 0.0 && lastSpecs.numChannels > 0 && lastSpecs.blockSize > 0)
        stretcher.configure (2, externalData.sampleRate);
}

void stretch_player::updateResampling()
{
    // The negated comparisons also reject NaN.
    if (! (lastSpecs.sampleRate > 0.0) || ! (externalData.sampleRate > 0.0) || lastSpecs.blockSize <= 0)
        return;

    // Below the lowest stretching rate the file is read plainly: no work buffers.
    const auto ratio = externalData.sampleRate / lastSpecs.sampleRate;
    const auto stretchable = ratio <= quor::SampleStretcher::maxSourcePerOutput;
    // File samples behind one output block: a 44100 Hz file at 48000 Hz has ratio 0.91875, so 512
    // output samples need ceil(470.4) = 471.
    const auto n = stretchable ? (int) std::ceil (lastSpecs.blockSize * ratio) : 0;

    // Unchanged sizes keep the buffers and the pointer already handed to the stretcher.
    if (ratio == resampleRatio && workChannelSize == n * 4)
        return;

    resampleRatio = ratio;

    // Room for up to twice the block at the top time ratio, and the carry.
    workChannelSize = n * 4;
    // Both channels lie back to back, the second starting at workChannelSize. With n = 471 that is
    // 1884 floats per channel, 3768 in all.
    workBuffer.assign ((size_t) (workChannelSize * 2), 0.0f);
    resampleBuffer.assign (ratio == 1.0 || ! stretchable ? 0 : (size_t) (n * 2), 0.0f);
    stretcher.setResampleBuffer (ratio, resampleBuffer.empty() ? nullptr : resampleBuffer.data(), (int) resampleBuffer.size());
}

// Leaves the gate as it is, so a player that was running goes on from the file's start.
void stretch_player::reset() noexcept
{
    stretcher.reset();
    position = 0.0;
    positionCarry = 0.0;

    // The next block starts again from the file's start with the stretcher's pre-roll.
    startRequested.store (true);
}

//==============================================================================
void stretch_player::setGate (double v)
{
    if (! std::isfinite (v))
        return;

    const auto on = v > 0.5;

    // Only a change from off to on restarts the file; a repeated On lets it play on.
    if (on && ! play.load())
        startRequested.store (true);

    play.store (on);
}

void stretch_player::setTimeRatio (double v)
{
    if (std::isfinite (v))
        timeRatio.store (juce::jlimit (0.5, 2.0, v));
}

void stretch_player::setPitch (double v)
{
    if (! std::isfinite (v))
        return;

    // Wider than the ±12 of the "Pitch" parameter, so direct callers can reach two octaves.
    v = juce::jlimit (-24.0, 24.0, v);

    if (v != pitchSemitones)
    {
        pitchSemitones = v;
        stretcher.setTransposeSemitones (v, 0.17);
    }
}

void stretch_player::setEnable (double v)
{
    if (std::isfinite (v))
        enableStretch.store (v > 0.5);
}

void stretch_player::setClockSync (double v)
{
    if (! std::isfinite (v))
        return;

    const auto on = v > 0.5;
    clockSync.store (on);
    syncer.setEnabled (on);

    // Switching off requests nothing: play keeps the state last set, and TimeRatio gives the speed
    // again.
    if (on)
    {
        resyncRequested.store (true);
        transportFollowRequested.store (true);
    }
}

//==============================================================================
void stretch_player::startPlayback() noexcept
{
    const auto n = getNumFileSamples();

    if (n > 0 && enableStretch.load())
    {
        const float* in[2] = { left.data, right.data };
        // The value returned by the pre-roll becomes the read position, so the first processed
        // block goes on from there.
        position = (double) stretcher.start (in, n);
    }
    else
    {
        position = 0.0;
    }

    positionCarry = 0.0;
}

void stretch_player::process (ProcessBlockData& d) noexcept
{
    if (d.numChannels != 2 || d.numSamples <= 0 || externalData.obj == nullptr)
        return;

    // Request flags are taken only after this lock and the checks below succeed, so a block that
    // is skipped here leaves them pending.
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (externalData.obj->getDataLock());
    const auto n = getNumFileSamples();

    if (! sl.ok() || n <= 0 || resampleRatio <= 0.0)
        return;

    const auto synced = clockSync.load();

    if (synced)
    {
        const auto transportPlaying = syncer.isPlaying();

        // Just switched to the clock: the play state takes the transport's as it is.
        if (transportFollowRequested.exchange (false))
        {
            // Recording the state here as well keeps the change test below from treating the
            // switch as a transport start.
            lastTransportPlaying = transportPlaying;
            play.store (transportPlaying);
        }

        if (transportPlaying != lastTransportPlaying)
        {
            lastTransportPlaying = transportPlaying;
            play.store (transportPlaying);

            if (transportPlaying)
            {
                resyncRequested.store (true);

                if (enableStretch.load())
                {
                    stretcher.reset();
                    position = std::fmod (position + 4096.0, (double) n);
                }
            }
        }
    }

    // Taken before the gate test, so a pending start is carried out even while the gate is off.
    if (startRequested.exchange (false))
        startPlayback();

    if (! play.load())
        return;

    double resyncPosition = 0.0;
    const auto flagged = syncer.takeResyncPosition (resyncPosition);

    // The last position is negative until the syncer has computed one; the read position is then
    // kept. The upper limit matters because the syncer stores a float, which can round up to n in
    // a long file.
    if (synced && (flagged || resyncRequested.load()) && syncer.getLastPosition() >= 0.0f)
        position = juce::jlimit (0.0, (double) (n - 1), (double) syncer.getLastPosition());

    const auto r = synced ? syncer.getRatio (timeRatio.load()) : timeRatio.load();

    if (enableStretch.load() && stretchesAtThisRate())
    {
        // The stretcher takes whole samples, so the rounding error is carried into the next block.
        // With h = 470 and r = 1.01, e = 474.7 gives k = 475 and carry -0.3; the next e = 474.4
        // gives k = 474 and carry 0.4.
        const auto h = (double) juce::roundToInt (d.numSamples * resampleRatio);
        const auto e = h * r + positionCarry;
        auto k = (int) std::round ((float) e);
        positionCarry = e - k;
        k = juce::jlimit (0, workChannelSize, k);

        const auto start = juce::jlimit (0, n - 1, (int) position);
        const float* in[2] = { left.data + start, right.data + start };

        if (start + k > n)
        {
            // The loop wraps inside this block: the input is copied around the end.
            float* work[2] = { workBuffer.data(), workBuffer.data() + workChannelSize };

            for (int i = 0; i < k; ++i)
            {
                // The modulo also serves a file shorter than k, which is then repeated. With n =
                // 1000, start = 900 and k = 300 it reads 900 to 999, then 0 to 199, and position
                // becomes 200.
                const auto index = (start + i) % n;
                work[0][i] = left.data[index];
                work[1][i] = right.data[index];
            }

            in[0] = work[0];
            in[1] = work[1];
        }

        stretcher.process (in, k, d.data, d.numSamples);
        position = std::fmod (position + k, (double) n);
    }
    else
    {
        for (int i = 0; i < d.numSamples; ++i)
        {
            // Linear interpolation: position 10.25 gives three quarters of sample 10 and one
            // quarter of sample 11. q wraps to 0 at the last sample, so the end blends into the
            // start. At equal rates the fraction is ignored and samples are copied unaltered.
            // TimeRatio and Pitch have no effect on this path.
            const auto p = (int) position;
            const auto f = resampleRatio != 1.0 ? (float) (position - p) : 0.0f;
            const auto q = (p + 1) % n;
            d.data[0][i] = left.data[p] + (left.data[q] - left.data[p]) * f;
            d.data[1][i] = right.data[p] + (right.data[q] - right.data[p]) * f;
            position = std::fmod (position + resampleRatio, (double) n);
        }
    }

    externalData.setDisplayedValue (position);
    // Cleared only after a played block, so a request made while the gate is off waits for
    // playback.
    resyncRequested.store (false);
}

} // namespace nodeflow::core
