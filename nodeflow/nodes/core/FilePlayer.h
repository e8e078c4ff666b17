#pragma once

#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/data/AudioFileView.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/events/QuorEvent.h"

#include <cmath>

namespace nodeflow::core
{

/** "core.file_player": plays the audio file of its slot in one of three modes.

    - "Static": plays the file from the start at the file's own speed (Gate restarts
      it), looping over the slot's loop range (the whole file without one); the sample
      is added to the input.
    - "Signal in": the first input channel is the play position 0..1; every channel is
      replaced by the file read there.
    - "MIDI": each note-on restarts the voice at speed 2^((note - root) / 12): a single
      file's root is the note itself, so every note plays at speed 1; without a file the
      speed is the note's frequency / RootFrequency (nothing sounds then).
    FreqRatio multiplies the speed of the affected voices. Reads interpolate linearly.

    Blocks and frames of one or two channels (a mono block gets the left channel); other
    channel counts pass. The slot's display position follows the play position (every
    1024 frames on the frame path).

    Threads: processing and events on the audio thread under the slot's read lock, only
    tried: a block that meets a writer (a file being loaded) passes as it is. Parameter
    callbacks on any thread write plain per-voice values. setExternalData comes from the
    slot under its write lock on the message thread; it forgets every voice's sample view
    before the old data can go away.
*/
template <int NV>
class file_player : public data::base,
                    public polyphonic_base
{
public:
    enum PlaybackModes { Static = 0, SignalIn, MidiMode, numPlaybackModes };

    static constexpr bool isPolyphonic() { return NV > 1; }
    static const char* getDescription() { return "A simple file player with multiple playback modes"; }

    file_player() : polyphonic_base (juce::Identifier ("file_player"))
    {
        static const juce::Identifier events ("IsProcessingQuorEvent");
        NodePropertyRegistry::get()->addNodeIdToProperty ("file_player", events);
    }

    struct PlayState
    {
        double position = 0.0;   // in processing samples
        double speed = 0.0;      // the gate, and in MIDI mode the pitch factor
        double frequencyRatio = 1.0;
    };

    void setExternalData (const sigex::ExternalData& d, int index) override
    {
        data::base::setExternalData (d, index);

        for (auto& v : samples)
            v.clear();

        if (lastSpecs.sampleRate > 0.0 && lastSpecs.blockSize > 0 && lastSpecs.numChannels > 0)
        {
            updateRatio();
            reset();
        }

        states.forEachCurrent ([] (PlayState& s) { s.position = 0.0; s.speed = 0.0; });
        reset();
    }

    void prepare (PlaybackSpecs specs)
    {
        lastSpecs = specs;
        states.prepare (specs);
        samples.prepare (specs);
        updateRatio();
        reset();
    }

    /** Static and Signal in: every affected voice restarts with the slot's sample for a
        made-up note (note 64). MIDI leaves the voices to the next note-on. */
    void reset() noexcept
    {
        if (playbackMode == MidiMode)
            return;

        const quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, 64, 1, 1);
        forEachAffected ([&] (PlayState& s, data::AudioFileView& v) {
            if (data::getSampleForEvent (externalData, v, e))
                s.speed = std::pow (2.0, (v.noteNumber - v.rootNote) / 12.0);

            s.position = 0.0;
        });
    }

    void handleEvent (quor::QuorEvent& e) noexcept
    {
        if (playbackMode != MidiMode || ! e.isNoteOn())
            return;

        auto& s = states.get();
        auto& v = samples.get();

        if (data::getSampleForEvent (externalData, v, e))
            s.speed = std::pow (2.0, (v.noteNumber - v.rootNote) / 12.0);
        else
        {
            v.clear();
            s.speed = e.getFrequency() / rootFrequency;
        }

        s.position = 0.0;
    }

    void process (ProcessBlockData& d) noexcept
    {
        if (d.numChannels < 1 || d.numChannels > 2 || d.numSamples <= 0)
            return;

        playWithSampleHeld ([&] { clearIfSignalIn (d); }, [&] (data::AudioFileView& v)
        {
            auto& s = states.get();
            float* right = d.numChannels > 1 ? d.data[1] : nullptr;

            if (playbackMode == SignalIn)
            {
                externalData.setDisplayedValue (v.getNumSamples() * juce::jlimit (0.0f, 1.0f, finite (d.data[0][0])));

                for (int i = 0; i < d.numSamples; ++i)
                    readAt (v, d.data[0][i], right != nullptr ? right + i : nullptr);

                return;
            }

            externalData.setDisplayedValue ((double) wrapIndex (v, (int) juce::jlimit (-1.0, 2.0e9, s.position * sampleRateRatio)));
            playBlock (s, v, d.data[0], right, d.numSamples);
        });
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        static_assert (C >= 1);

        const auto silenceSignalIn = [&]
        {
            if (playbackMode == SignalIn)
                frame.fill (0.0f);
        };

        playWithSampleHeld (silenceSignalIn, [&] (data::AudioFileView& v)
        {
            auto& s = states.get();
            float* right = C > 1 ? &frame[C > 1 ? 1 : 0] : nullptr;
            const auto postDisplay = ++displayCounter >= 1024;

            if (postDisplay)
                displayCounter = 0;

            if (playbackMode == SignalIn)
            {
                if (postDisplay)
                    externalData.setDisplayedValue (v.getNumSamples() * juce::jlimit (0.0f, 1.0f, finite (frame[0])));

                readAt (v, frame[0], right);
                return;
            }

            if (postDisplay)
                externalData.setDisplayedValue (std::fmod (sampleRateRatio * s.position, (double) v.getNumSamples()));

            playStep (s, v, frame[0], right);
        });
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&file_player::setPlaybackMode> (list, *this, "PlaybackMode", 0.0, 2.0, 0.0, 1.0)
            .setValueNames ({ "Static", "Signal in", "MIDI" });
        addNodeParameter<&file_player::setGate> (list, *this, "Gate", 0.0, 1.0, 1.0, 1.0);
        addNodeParameter<&file_player::setRootFrequency> (list, *this, "RootFrequency", 20.0, 2000.0, 440.0);
        addNodeParameter<&file_player::setFreqRatio> (list, *this, "FreqRatio", 0.0, 2.0, 1.0, 0.01);
    }

    void setPlaybackMode (double v)
    {
        if (! isUsableParameterValue (v))
            return;

        playbackMode = juce::jlimit (0, (int) numPlaybackModes - 1, (int) v);
        reset();
    }

    void setGate (double v)
    {
        if (! std::isfinite (v))
            return;

        const auto on = v > 0.5;
        states.forEachCurrent ([on] (PlayState& s) {
            s.speed = on ? 1.0 : 0.0;

            if (on)
                s.position = 0.0;
        });
    }

    void setRootFrequency (double v)
    {
        if (isUsableParameterValue (v))
            rootFrequency = juce::jlimit (20.0, 8000.0, v);
    }

    void setFreqRatio (double v)
    {
        if (isUsableParameterValue (v, 1.0e6))
            states.forEachCurrent ([v] (PlayState& s) { s.frequencyRatio = v; });
    }

    /** The state and sample view of the voice the calling thread acts on (tests). */
    const PlayState& getState() noexcept { return states.get(); }
    const data::AudioFileView& getSampleView() noexcept { return samples.get(); }
    double getSampleRateRatio() const noexcept { return sampleRateRatio; }
    int getPlaybackMode() const noexcept { return playbackMode; }

private:
    template <typename F>
    void forEachAffected (F&& f)
    {
        if constexpr (NV == 1)
            f (states.get(), samples.get());
        else
        {
            // The two per-voice lists follow the same voice rule, so they are walked together.
            if (VoiceIndexHandler::getCurrentVoice (lastSpecs.voiceIndex) < 0)
            {
                auto v = samples.begin();

                for (auto& s : states)
                    f (s, *v++);
            }
            else
                f (states.get(), samples.get());
        }
    }

    static float finite (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    void updateRatio() noexcept
    {
        if (lastSpecs.sampleRate > 0.0)
            sampleRateRatio = externalData.sampleRate > 0.0 ? externalData.sampleRate / lastSpecs.sampleRate : 1.0;
    }

    /** Runs play with the voice's sample under the file's read lock. Without a file, or with
        an empty sample, silenceSignalIn runs instead; while the lock is held for writing, the
        signal passes as it came. */
    template <typename Silence, typename Play>
    void playWithSampleHeld (Silence&& silenceSignalIn, Play&& play) noexcept
    {
        auto* audio = externalData.obj;

        if (audio == nullptr)
            return silenceSignalIn();

        const quor::ReadWriteSpinLock::ScopedTryReadLock sl (audio->getDataLock());

        if (! sl.ok())
            return;

        auto& v = samples.get();

        if (v.isEmpty())
            return silenceSignalIn();

        play (v);
    }

    void clearIfSignalIn (ProcessBlockData& d) noexcept
    {
        if (playbackMode != SignalIn)
            return;

        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::clear (d.data[c], d.numSamples);
    }

    /** An index into the sample: below the loop start as it is (at least 0), else
        wrapped into the loop. */
    static int wrapIndex (const data::AudioFileView& v, int i) noexcept
    {
        const auto start = v.loopStart;
        auto length = juce::jmax (v.loopEnd, start) - start;

        if (length == 0)
            length = juce::jmax (1, v.getNumSamples());

        if (i < start)
            return juce::jlimit (0, v.getNumSamples() - 1, juce::jmax (i, 0));

        return juce::jlimit (0, v.getNumSamples() - 1, start + (i - start) % length);
    }

    /** Static and MIDI: one sample of the voice added to the frame, the voice moves on. */
    void playStep (PlayState& s, const data::AudioFileView& v, float& left, float* right) noexcept
    {
        if (s.speed == 0.0)
            return;

        const auto p = s.position;
        s.position += s.speed * s.frequencyRatio;

        const auto x = p * sampleRateRatio;

        if (! std::isfinite (x) || std::abs (x) > 2.0e9)
        {
            s.position = 0.0;
            return;
        }

        const auto i = (int) x;
        const auto a = wrapIndex (v, i);
        const auto b = wrapIndex (v, i + 1);
        const auto f = (float) (x - (double) i);

        const auto read = [&] (const sigex::ExternalData::Block& ch) { return ch.data[a] + (ch.data[b] - ch.data[a]) * f; };
        left += read (v.data[0]);

        if (right != nullptr)
            *right += read (v.data[1]);
    }

    /** Static and MIDI over a block: playStep for every sample, with the loop's bounds
        taken once and one modulo per sample (the next index follows from the first). */
    void playBlock (PlayState& s, const data::AudioFileView& v, float* left, float* right, int numSamples) noexcept
    {
        const auto step = s.speed * s.frequencyRatio;
        const auto lastX = (s.position + step * numSamples) * sampleRateRatio;

        if (s.speed == 0.0 || ! std::isfinite (lastX) || std::abs (lastX) > 2.0e9 || std::abs (s.position * sampleRateRatio) > 2.0e9)
        {
            for (int i = 0; i < numSamples; ++i)
                playStep (s, v, left[i], right != nullptr ? right + i : nullptr);

            return;
        }

        const auto n = v.getNumSamples();
        const auto start = v.loopStart;
        auto length = juce::jmax (v.loopEnd, start) - start;

        if (length == 0)
            length = juce::jmax (1, n);

        const auto loopEnd = juce::jmin (start + length, n); // one past the last looped index
        const float* l = v.data[0].data;
        const float* r = v.data[1].data;
        auto p = s.position;

        for (int k = 0; k < numSamples; ++k)
        {
            const auto x = p * sampleRateRatio;
            p += step;
            const auto i = (int) x;
            int a, b;

            if (i < start)
            {
                a = juce::jlimit (0, n - 1, juce::jmax (i, 0));
                b = juce::jlimit (0, n - 1, i + 1);
            }
            else
            {
                a = start + (i - start) % length;
                b = a + 1 >= loopEnd ? start : a + 1;
                a = juce::jmin (a, n - 1);
                b = juce::jmin (b, n - 1);
            }

            const auto f = (float) (x - (double) i);
            left[k] += l[a] + (l[b] - l[a]) * f;

            if (right != nullptr)
                right[k] += r[a] + (r[b] - r[a]) * f;
        }

        s.position = p;
    }

    /** Signal in: the frame's first value is the position 0..1; the file there replaces
        the frame. */
    static void readAt (const data::AudioFileView& v, float& left, float* right) noexcept
    {
        const auto u = (double) finite (left);

        const auto read = [u] (const sigex::ExternalData::Block& ch) {
            const auto c = juce::jlimit (-1.0, (double) ch.size + 1.0, ch.size * u);
            const auto i = (int) c;
            const auto a = juce::jlimit (0, ch.size - 1, i);
            const auto b = juce::jlimit (0, ch.size - 1, i + 1);
            return ch.data[a] + (ch.data[b] - ch.data[a]) * (float) (c - (double) i);
        };

        left = read (v.data[0]);

        if (right != nullptr)
            *right = read (v.data[1]);
    }

    PerVoiceData<PlayState, NV> states;
    PerVoiceData<data::AudioFileView, NV> samples;
    double sampleRateRatio = 1.0;
    double rootFrequency = 440.0;
    int displayCounter = 0;
    int playbackMode = Static;
    PlaybackSpecs lastSpecs;
};

} // namespace nodeflow::core
