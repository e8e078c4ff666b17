// Cost of the engine's own sound generators and of the global modulator mirror, each against
// a bare loop of the same signal work measured in the same run:
// - 64 WaveSynth voices (two oscillators each) against 128 bare PolyBLEP loops (target 1.2);
// - 64 SineSynth voices against 64 bare interpolated table reads (target 1.5);
// - 64 WavetableSynth voices (two tables blended) against 64 bare two-table reads (target 1.5);
// - the global time-variant mirror's block against a memcpy of the block (reported).
// Each figure is the median of paired ratios of thread CPU time.

#include "bench/PairedRatio.h"
#include "bench/SynthBench.h"
#include "core/main_controller/MainController.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "dsp_library/oscillators/PolyBLEP.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/synths/SineSynth.h"
#include "modules/synths/WaveSynth.h"
#include "modules/synths/WavetableSynth.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using namespace quor;

// One pass renders 200 blocks of 512 samples, 102400 samples or about 2.13 s of sound at 48 kHz.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 200;
constexpr int numVoices = 64;
constexpr int rounds = 21;

// Reads and writes of a volatile must really happen, so the compiler cannot drop the loops whose
// results end up here.
volatile float sink = 0.0f;

// Touches the first sample of the first channel and the last sample of the last one; the buffer
// must hold at least one of each.
void consume (const juce::AudioBuffer<float>& b)
{
    sink = sink + b.getSample (0, 0) + b.getSample (b.getNumChannels() - 1, b.getNumSamples() - 1);
}

/** A synth of the master chain playing numVoices notes (30 upwards); returns a block render. */
struct PlayingSynth
{
    // The new module joins the master chain and stays there when this object goes, since the
    // destructor does not remove it. Later measurements are not slowed by it, as render calls its
    // own synth directly and not the chain. The limit of 256 leaves ample room for the 64 notes.
    PlayingSynth (MainController& controller, const char* type) : mc (controller)
    {
        synth = dynamic_cast<ModulatorSynth*> (createModuleInChain (mc.getMainSynthChain(), type, -1));
        synth->setVoiceLimit (256);
    }

    // Call it after the attributes are set and before renderBlocks. The block holding the note-ons
    // is rendered here, so starting the voices is not part of the measured time.
    void start()
    {
        mc.prepareToPlay (sampleRate, blockSize);
        render (bench::makeNoteOns (30, numVoices));
    }

    // The lock is taken anew for each block, so its cost counts as part of the synth's time.
    void render (const QuorEventBuffer& events)
    {
        out.clear();
        const juce::ScopedLock sl (mc.getAudioLockSection());
        synth->renderNextBlock (out, events);
    }

    void renderBlocks()
    {
        // An empty event buffer carries no note-offs, so the notes begun in start() are held
        // through all passes.
        const QuorEventBuffer none;

        for (int b = 0; b < numBlocks; ++b)
            render (none);

        consume (out);
    }

    MainController& mc;
    ModulatorSynth* synth = nullptr;
    juce::AudioBuffer<float> out { 2, blockSize };
};

// Equal temperament with note 69 at 440 Hz. The 64 notes run from 30, about 46.25 Hz, to 93, which
// is 1760 Hz.
double frequencyOf (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

/** The bare loop of a table synth: numBlocks blocks, in each of which readVoice (voice,
    phase, left) adds one block of that voice into the left channel and returns the phase it
    ends at; the right channel is a copy of the left, as the synth's mono voices give. */
template <typename ReadVoice>
auto bareTableVoices (juce::AudioBuffer<float>& loop, std::vector<double>& phases, ReadVoice readVoice)
{
    // loop and phases are held by reference and must outlive the returned function; readVoice is
    // copied into it. As the phases are stored back after every block, each voice runs on without
    // a jump across blocks and passes.
    return [&loop, &phases, readVoice]
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            loop.clear();
            float* l = loop.getWritePointer (0);

            for (int v = 0; v < numVoices; ++v)
                phases[(size_t) v] = readVoice (v, phases[(size_t) v], l);

            loop.copyFrom (1, 0, loop, 0, 0, blockSize);
        }

        consume (loop);
    };
}

// The attributes are set before start(), so the notes already begin with the two waveforms that
// the bare oscillators use.
double waveSynthRatio (MainController& mc)
{
    PlayingSynth p (mc, "WaveSynth");
    p.synth->setAttributeDirect (WaveSynth::WaveForm1, (float) mf::PolyBLEP::Sawtooth);
    p.synth->setAttributeDirect (WaveSynth::WaveForm2, (float) mf::PolyBLEP::Square);
    p.start();

    std::vector<mf::PolyBLEP> oscs;

    // Two neighbouring oscillators make one voice: 0 and 1 are the sawtooth and square of note 30,
    // 126 and 127 those of note 93.
    for (int v = 0; v < 2 * numVoices; ++v)
    {
        oscs.emplace_back (sampleRate, frequencyOf (30 + v / 2));
        oscs.back().setWaveform (v % 2 == 0 ? mf::PolyBLEP::Sawtooth : mf::PolyBLEP::Square);
    }

    juce::AudioBuffer<float> loop (2, blockSize);

    auto bare = [&]
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            loop.clear();
            float* l = loop.getWritePointer (0);
            float* r = loop.getWritePointer (1);

            for (auto& o : oscs)
            {
                // Each oscillator finishes its whole block before the next one begins and keeps
                // its phase in oscs between blocks. The increment factor is set for every sample
                // although it stays at 1, so that call is part of the baseline's work.
                for (int i = 0; i < blockSize; ++i)
                {
                    o.setIncrementFactor (1.0);
                    const float v = o.get() * 0.5f;
                    o.advance();
                    l[i] += v;
                    r[i] += v;
                }
            }
        }

        consume (loop);
    };

    // The baseline goes first, so the result is synth time over loop time.
    return bench::medianPairedRatio (rounds, bare, [&] { p.renderBlocks(); });
}

double sineSynthRatio (MainController& mc)
{
    PlayingSynth p (mc, "SineSynth");
    p.start();

    const float* table = SineSynth::getSineTable();
    std::vector<double> phases (numVoices, 0.0), deltas;

    // The step is in table points per output sample: the share of a cycle that passes in one
    // sample, times the table's length.
    for (int v = 0; v < numVoices; ++v)
        deltas.push_back (frequencyOf (30 + v) / sampleRate * SineSynth::tableSize);

    juce::AudioBuffer<float> loop (2, blockSize);

    auto bare = bareTableVoices (loop, phases, [&] (int v, double phase, float* l)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const int index = (int) phase;
            const float a = (float) (phase - index);
            // For the last index this reads table[tableSize], so the table needs one point beyond
            // its nominal length. That spares the loop a wrap test on the second point.
            l[i] += table[index] + a * (table[index + 1] - table[index]);
            phase += deltas[(size_t) v];

            // One subtraction is enough, because even the top note moves by only 1760 / 48000 of
            // the table, under 4 percent, per sample.
            if (phase >= SineSynth::tableSize)
                phase -= SineSynth::tableSize;
        }

        return phase;
    });

    return bench::medianPairedRatio (rounds, bare, [&] { p.renderBlocks(); });
}

double wavetableRatio (MainController& mc)
{
    PlayingSynth p (mc, "WavetableSynth");
    auto* synth = dynamic_cast<WavetableSynth*> (p.synth);

    constexpr int length = 2048, numTables = 16;
    wavetable_bank::SoundData data;
    data.numTables = numTables;
    data.tableLength = length;

    // The tables lie one after another in a single vector, 16 * 2048 points. Table t is a sine
    // with 1 + t cycles and a peak of 1 / (1 + t), so neighbouring tables differ and the blend has
    // real work to do.
    for (int t = 0; t < numTables; ++t)
        for (int j = 0; j < length; ++j)
            data.left.push_back ((float) std::sin (juce::MathConstants<double>::twoPi * j * (1 + t) / length) / (1 + t));

    synth->setSounds ({ data });
    synth->setAttributeDirect (WavetableSynth::TableIndexValue, 0.37f);
    p.start();

    std::vector<float> tables (data.left);
    std::vector<double> phases (numVoices, 0.0), deltas;

    // Note 30 moves about 1.97 points per sample and note 93 about 75.1, both far below the length
    // of 2048, so a single subtraction wraps the phase.
    for (int v = 0; v < numVoices; ++v)
        deltas.push_back (length * frequencyOf (30 + v) / sampleRate);

    // 0.37 * 15 is 5.55, so the loop reads tables 5 and 6 and blends them with weight 0.55. The
    // value must match the one given to the synth above, and it must stay below 1 so that a table
    // follows t0.
    const float position = 0.37f * (numTables - 1);
    const int t0 = (int) position;
    const float blend = position - (float) t0;
    juce::AudioBuffer<float> loop (2, blockSize);

    auto bare = bareTableVoices (loop, phases, [&] (int v, double phase, float* l)
    {
        const float* a = tables.data() + (size_t) t0 * length;
        const float* c = a + length;

        for (int i = 0; i < blockSize; ++i)
        {
            const int index = (int) phase;
            // These tables have no extra point at the end, so the neighbour of index 2047 has to
            // wrap to 0.
            const int next = (index + 1) % length;
            const float f = (float) (phase - index);
            const float va = a[index] + f * (a[next] - a[index]);
            const float vc = c[index] + f * (c[next] - c[index]);
            l[i] += va + blend * (vc - va);
            phase += deltas[(size_t) v];

            if (phase >= length)
                phase -= length;
        }

        return phase;
    });

    return bench::medianPairedRatio (rounds, bare, [&] { p.renderBlocks(); });
}

double mirrorRatio (MainController& mc)
{
    auto* container = dynamic_cast<GlobalModulatorContainer*> (createModuleInChain (mc.getMainSynthChain(), "GlobalModulatorContainer", -1));
    // Both names must be set before the mirror connects, since it finds its source through the
    // string "container:modulator".
    container->setId ("Bench Container");
    createModuleInChain (container, "LFO", ModulatorSynth::GainModulation)->setId ("Bench Lfo");

    GlobalTimeVariantModulator mirror (&mc, "Mirror", Modulation::GainMode);
    mirror.connectToGlobalModulator ("Bench Container:Bench Lfo");
    mc.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> silent (2, blockSize);
    {
        // The container is rendered once, ahead of the timing and never inside it, so the cost of
        // the LFO itself stays out of the figure. The inner scope releases the lock before the
        // measurement starts.
        const juce::ScopedLock sl (mc.getAudioLockSection());
        container->renderNextBlock (silent, QuorEventBuffer());
    }

    std::vector<float> scratch (blockSize), source (blockSize, 0.5f), copy (blockSize);
    // One copy is only 2048 bytes, so many repeats are needed for a time that can be measured.
    constexpr int repeats = 20000;

    auto bare = [&]
    {
        for (int b = 0; b < repeats; ++b)
        {
            std::memcpy (copy.data(), source.data(), sizeof (float) * blockSize);
            // The index moves through the block and wraps at 512, so a different copied sample is
            // used on each repeat.
            sink = sink + copy[(size_t) (b % blockSize)];
        }
    };

    auto measured = [&]
    {
        for (int b = 0; b < repeats; ++b)
        {
            // The mirror is pointed at the scratch buffer before every block, so this call is
            // counted in its time too.
            mirror.referToScratch (scratch.data(), blockSize);
            mirror.calculateBlock (0, blockSize);
            sink = sink + scratch[(size_t) (b % blockSize)];
        }
    };

    return bench::medianPairedRatio (rounds, bare, measured);
}
} // namespace

int main()
{
    // The order matters: JUCE is initialised first and, being destroyed last, outlives the
    // controller. The module types are registered before any measurement creates a module by its
    // type name, and all four measurements share the one controller.
    juce::ScopedJuceInitialiser_GUI juce;
    registerModuleTypes();
    MainController mc;
    bench::startEngine (mc);

    std::printf ("WaveSynth 64 voices / 128 bare PolyBLEP loops:      %.3f (target <= 1.2)\n", waveSynthRatio (mc));
    std::printf ("SineSynth 64 voices / 64 bare table reads:          %.3f (target <= 1.5)\n", sineSynthRatio (mc));
    std::printf ("WavetableSynth 64 voices / 64 bare two-table reads: %.3f (target <= 1.5)\n", wavetableRatio (mc));
    std::printf ("Global time-variant mirror block / memcpy:          %.3f (reported)\n", mirrorRatio (mc));
    return 0;
}
