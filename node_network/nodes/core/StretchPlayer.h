#pragma once

#include "dsp_library/stretch/SampleStretcher.h"
#include "node_network/nodes/core/StretchTempoSyncer.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"

#include <vector>

namespace nodeflow::core
{

/** "core.stretch_player": plays the audio file of its slot in a loop through the time
    stretcher: "TimeRatio" changes the speed and keeps the pitch, "Pitch" transposes by
    semitones and keeps the speed, "Enable" Off reads the file directly (resampled only).
    With "ClockSync" it follows the host: the stretch ratio becomes host tempo / the
    file's tempo (at most 2; the file spans a power of two beats), the transport starts
    and stops it, and a transport start or resync puts it at the musical position.

    Only two-channel blocks are processed (frames do nothing). The file is read under its
    read lock, only tried: a block that meets a writer (a new file) passes as it is.

    Threads: processing on the audio thread; parameters on any thread (Gate on reads the
    file's start into the stretcher, under the same tried lock); prepare and
    setExternalData on the message thread while the audio thread cannot reach the node
    (the scratch buffers are allocated there). The tempo syncer hears the host on the
    audio thread; without a tempo relay in the specs the player stays unregistered.
*/
class stretch_player : public data::base,
                       public polyphonic_base
{
public:
    /** The tempo syncer of the player (what the audio looper uses too). */
    using tempo_syncer = stretch_tempo_syncer;

    static const char* getDescription() { return "A buffer player with timestretching"; }

    stretch_player();

    void setExternalData (const sigex::ExternalData& d, int index) override;
    void prepare (PlaybackSpecs specs);
    void reset() noexcept;
    void process (ProcessBlockData& d) noexcept;

    void createParameters (ParameterDataList& list);

    void setGate (double v);
    void setTimeRatio (double v);
    void setPitch (double v);
    void setEnable (double v);
    void setClockSync (double v);

    double getPosition() const noexcept { return position; }
    double getResampleRatio() const noexcept { return resampleRatio; }
    bool isPlaying() const noexcept { return play.load(); }
    tempo_syncer& getTempoSyncer() noexcept { return syncer; }
    quor::SampleStretcher& getStretcher() noexcept { return stretcher; }

    /** The floats of the work and resampling buffers (bounded: see stretchesAtThisRate). */
    size_t getWorkBufferSize() const noexcept { return workBuffer.size() + resampleBuffer.size(); }

    /** Whether the processing rate is high enough to stretch (SampleStretcher::
        maxSourcePerOutput); below it the player reads the file plainly. */
    bool stretchesAtThisRate() const noexcept { return resampleRatio <= quor::SampleStretcher::maxSourcePerOutput; }

private:
    void configureStretcher();
    void updateResampling();
    void startPlayback() noexcept;
    int getNumFileSamples() const noexcept { return left.data != nullptr ? left.size : 0; }

    quor::SampleStretcher stretcher;
    tempo_syncer syncer;
    sigex::ExternalData::Block left, right;
    std::vector<float> workBuffer, resampleBuffer;
    int workChannelSize = 0;

    std::atomic<bool> play { true };
    std::atomic<bool> enableStretch { true };
    std::atomic<bool> clockSync { false };
    std::atomic<bool> resyncRequested { false };
    std::atomic<bool> startRequested { true }; // the audio thread feeds the stretcher's pre-roll
    std::atomic<bool> transportFollowRequested { false };
    std::atomic<double> timeRatio { 1.0 };
    bool lastTransportPlaying = false;
    double pitchSemitones = 0.0;
    double resampleRatio = 0.0;
    double position = 0.0;
    double positionCarry = 0.0;
    PlaybackSpecs lastSpecs;
};

} // namespace nodeflow::core
