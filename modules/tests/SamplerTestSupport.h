/*
 * Builds what a sampler test needs, from the sine written to a WAV file, through the map that
 * names it, to the sampler that plays it and the buffer it renders into. SamplerFixture registers
 * the module types and provides a folder for the files, which goes with the test. In a test the
 * controller comes first, then a DeletionWaiter, then the sampler, because their reverse
 * destruction order matters. Rendering runs on the calling thread under the audio lock.
 */
#pragma once

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "core/processors/TreeServices.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/sampler/ModulatorSampler.h"
#include "modules/sampler/ModulatorSamplerVoice.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

/** What the sampler tests share: samplers made by the factory, WAV fixtures, sample maps,
    block rendering and the resident-memory reading. */
namespace sampler_tests
{
using namespace quor;
using Ids = ModulatorSamplerSound::Ids;

/** A sampler as the synth factory makes it, with its default envelope. With an instant
    attack the envelope reads exactly 1 while the note is held, so the output is the sample. */
inline void setInstantAttack (ModulatorSampler& s)
{
    // Relies on the default envelope being the first processor of the gain chain; a sampler
    // without one is left as it is.
    if (auto* envelope = s.getGainChain()->getHandler()->getProcessor (0))
        envelope->setAttribute (SimpleEnvelope::Attack, 0.0f, dispatch::DispatchType::dontDispatch);
}

inline std::unique_ptr<ModulatorSampler> makeSampler (MainController& mc, int voices, bool instantAttack = true)
{
    ModulatorSynthChainFactoryType factory (voices, mc.getMainSynthChain());
    std::unique_ptr<Processor> p (factory.createProcessor (factory.getProcessorTypeIndex (ModulatorSampler::typeId), "Sampler"));
    std::unique_ptr<ModulatorSampler> s (dynamic_cast<ModulatorSampler*> (p.get()));

    // If the type does not match, p still owns the processor and deletes it on return, and the
    // caller gets an empty pointer.
    if (s == nullptr)
        return {};

    // Since the cast both pointers hold the same object, so p has to let go before it leaves scope
    // or the sampler would be deleted twice.
    p.release();

    if (instantAttack)
        setInstantAttack (*s);

    return s;
}

/** A sampler of a test's own subclass, set up as the factory sets up its samplers (with the
    default envelope; with an instant attack). */
template <typename SamplerType>
std::unique_ptr<SamplerType> makeSamplerOfType (MainController& mc, int voices)
{
    auto s = std::make_unique<SamplerType> (&mc, "Sampler", voices);
    s->addDefaultEnvelope();
    setInstantAttack (*s);
    return s;
}

inline juce::String nonEmptyTableData()
{
    SampleLookupTable t;
    t.addTablePoint (0.5f, 0.5f);
    return t.exportData();
}

// Moves the kill state on and ends one block from a thread other than the caller's. The join means
// the step is complete on return, so anything meant to apply directly rather than as a job must be
// set before this call.
inline void startEngine (MainController& mc)
{
    std::thread ([&mc] {
        auto& k = mc.getKillStateHandler();
        k.advanceKillState();
        k.endOfBlock();
    }).join();
}

// Declare it after the controller and before the sampler: the sampler is then destroyed first,
// this waits up to 5 s for the deletions it left pending, and the controller goes last.
struct DeletionWaiter
{
    ~DeletionWaiter() { test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000); }
};

inline juce::File writeWav (const juce::File& f, const juce::AudioBuffer<float>& b, double rate = 48000.0, int bits = 16)
{
    // A juce::FileOutputStream opens an existing file at its end, so without this a second write
    // would be appended to the old data.
    f.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), rate, (unsigned) b.getNumChannels(), bits, {}, 0));
    w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    return f;
}

inline juce::AudioBuffer<float> sine (double hz, int numSamples, float level = 0.5f, double rate = 48000.0)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
        b.setSample (0, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate)), b.setSample (1, i, b.getSample (0, i));

    return b;
}

// All entries share one root and one key range, so their ranges overlap fully. The upper key is
// two octaves above the root, cut at 127: root 60 gives 84, root 110 gives 127. The default root
// equals the default note of render, which therefore plays the sample at its own pitch.
inline juce::ValueTree makeMap (const juce::StringArray& files, int root = 60)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Test", nullptr);

    for (auto& f : files)
    {
        juce::ValueTree s ("sample");
        s.setProperty (Ids::FileName, f, nullptr);
        s.setProperty (Ids::Root, root, nullptr);
        s.setProperty (Ids::LoKey, 0, nullptr);
        s.setProperty (Ids::HiKey, juce::jmin (127, root + 24), nullptr);
        s.setProperty (Ids::LoVel, 0, nullptr);
        s.setProperty (Ids::HiVel, 127, nullptr);
        map.addChild (s, -1, nullptr);
    }

    return map;
}

/** Renders blocks of blockSize with a note-on (note 60 by default) in the first block. */
inline juce::AudioBuffer<float> render (MainController& mc, ModulatorSampler& s, int numBlocks, int blockSize, int note = 60,
                                 std::function<void()> betweenBlocks = {})
{
    juce::AudioBuffer<float> out (2, numBlocks * blockSize);
    out.clear();

    for (int block = 0; block < numBlocks; ++block)
    {
        float* channels[2] = { out.getWritePointer (0, block * blockSize), out.getWritePointer (1, block * blockSize) };
        // The view points into out at this block's offset, so the sampler writes straight into the
        // result without a copy. The note is never released.
        juce::AudioBuffer<float> view (channels, 2, blockSize);
        QuorEventBuffer events;

        if (block == 0)
            events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, note, 100, 1));

        {
            const juce::ScopedLock sl (mc.getAudioLockSection());
            s.renderNextBlock (view, events);
        }

        // Called after the audio lock has been let go, once for each block including the last.
        if (betweenBlocks)
            betweenBlocks();
    }

    return out;
}

/** A job that holds the loading thread until released. */
struct LoadingThreadBlocker : public SampleThreadPool::Job
{
    LoadingThreadBlocker() : Job ("Blocker") {}

    JobStatus runJob() override
    {
        // A test can wait for running to know the loading thread is held, and must then set
        // release, as the loop has no other way out.
        running.store (true);

        while (! release.load())
            std::this_thread::yield();

        return jobHasFinished;
    }

    std::atomic<bool> running { false }, release { false };
};

struct SamplerFixture : public ::testing::Test
{
    void SetUp() override
    {
        registerModuleTypes();
        folder = test::createUniqueTemporaryFolder ("sampler_tests");
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

inline juce::int64 residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    // The second number in statm is the resident size in pages, turned into bytes for pages of
    // 4096. If the file cannot be read, both numbers stay 0 and so does the result.
    statm >> pages >> resident;
    return (juce::int64) resident * 4096;
}
} // namespace sampler_tests
