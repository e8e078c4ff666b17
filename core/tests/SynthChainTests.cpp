/*
 * Builds small synth trees around a controller, renders blocks through them and checks structure,
 * audio, events and saved state. One test pushes a saved root through compression, restores it in
 * a second controller and goes through the controller's block call. The others mostly call a
 * chain's or synth's render method directly, so they take the audio lock themselves. Processors
 * made with new are handed to a chain's handler, and removing them can leave deletions pending,
 * which several tests wait for before the controller goes away.
 */
#include "BareMasterEffect.h"
#include "SynthTestProcessors.h"
#include "TestProcessors.h"
#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"
#include "core/processors/UniformVoiceHandler.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
/** A master effect that records the note numbers it is handed. */
struct InvertRecorder : public BareMasterEffect
{
    // Reserving here keeps push_back from allocating during rendering as long as a test sends at
    // most 16 notes.
    explicit InvertRecorder (MainController* mc) : BareMasterEffect (mc, "Recorder", "Recorder", "records") { notes.reserve (16); }
    void handleQuorEvent (const QuorEvent& e) override { if (e.isNoteOn()) notes.push_back (e.getNoteNumber()); }

    std::vector<int> notes;
};

/** The product's shape in small: a root chain whose effect chain holds one master effect
    (gain 0.5) and one empty child container. */
juce::ValueTree makeRootTree (float fxGain = 0.5f)
{
    MainController source;
    // Declared after the controller, so it is destroyed before it, while the controller still
    // exists.
    DeferredDeletionWaiter waiter;
    auto* root = source.getMainSynthChain();
    root->setId ("KLV ORVO VIVA");
    root->getEffectChain()->setFactoryType (new TestFxFactory (root->getEffectChain()));

    auto* fx = new TestGainFx (&source, "Master FX");
    fx->gain = fxGain;
    root->getEffectChain()->getHandler()->add (fx, nullptr);
    root->getHandler()->add (new ModulatorSynthChain (&source, "Sub Container", 256), nullptr);
    root->setPackageName ("KELVOR");
    return root->saveToValueTree();
}

/** A controller prepared at 44.1 kHz whose root restores effects of the test factory. */
struct RootFixture
{
    RootFixture()
    {
        // The factory has to be in place before loadFromValueTree runs, because the stored effect
        // chain contains a test effect that must be created again.
        chain().getEffectChain()->setFactoryType (new TestFxFactory (chain().getEffectChain()));
    }

    ModulatorSynthChain& chain() { return *mc.getMainSynthChain(); }

    MainController mc;
};

// Fills a stereo ramp that has no zero sample and differs between channels, so silence, swapped
// channels or shifted samples all show up. With 256 samples the left channel runs from 1/256 to 1
// and the right from -1/256 to -1.
juce::AudioBuffer<float> rampBuffer (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (float) (i + 1) / (float) numSamples * (c == 0 ? 1.0f : -1.0f));

    return b;
}
} // namespace

TEST (SynthChain, RootRestoredFromACompressedTreeRendersThroughItsMasterEffectAndSavesTheSameTree)
{
    const auto original = makeRootTree();

    juce::MemoryBlock compressed;
    juce::ValueTree expanded;
    zstd::ZCompressor<PresetDictionaryProvider> compressor;
    ASSERT_TRUE (compressor.compress (original, compressed).wasOk());
    ASSERT_TRUE (compressor.expand (compressed, expanded).wasOk());

    RootFixture f;
    // The fresh root takes the stored id before loading, so the tree it restores and later saves
    // carries the same id as the source.
    f.chain().setId (expanded["ID"].toString());
    f.chain().loadFromValueTree (expanded);
    f.mc.prepareToPlay (44100.0, 256);

    ASSERT_EQ (f.chain().getEffectChain()->getHandler()->getNumProcessors(), 1);
    ASSERT_EQ (f.chain().getNumChildSynths(), 1);
    EXPECT_EQ (f.chain().getChildSynth (0)->getId(), "Sub Container");
    EXPECT_EQ (f.chain().getPackageName(), "KELVOR");

    const auto input = rampBuffer (256);

    for (int block = 0; block < 3; ++block)
    {
        // Processing overwrites the buffer in place, so each block starts from a copy and the
        // input stays intact for the comparison.
        auto buffer = input;
        juce::MidiBuffer midi;
        f.mc.processBlockChunked (buffer, midi);

        // The first block of the engine fades in; the blocks after it are exact.
        if (block == 0)
            continue;

        // Exact comparison works because halving these floats only lowers the exponent: the last
        // left sample goes from 1.0 to 0.5 with no rounding.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i) * 0.5f) << "block " << block << ", channel " << c << ", sample " << i;
    }

    // Checked after rendering, so it also shows that preparing and processing blocks leave the
    // saved state unchanged.
    EXPECT_TRUE (f.chain().saveToValueTree().isEquivalentTo (original)) << f.chain().saveToValueTree().toXmlString();
}

TEST (SynthChain, ChildIndicesFollowTheInternalChains)
{
    MainController mc;
    DeferredDeletionWaiter waiter;
    ModulatorSynthChain chain (&mc, "Container", 16);

    // The four internal chains take indices 0 to 3, which means the first added synth is found at
    // index 4.
    EXPECT_EQ (chain.getNumChildProcessors(), 4);
    EXPECT_EQ (chain.getChildProcessor (0), chain.getMidiProcessorChain());
    EXPECT_EQ (chain.getChildProcessor (1), chain.getGainChain());
    EXPECT_EQ (chain.getChildProcessor (2), chain.getPitchChain());
    EXPECT_EQ (chain.getChildProcessor (3), chain.getEffectChain());
    EXPECT_TRUE (chain.getPitchChain()->isBypassed());
    EXPECT_EQ (chain.getAttribute (ModulatorSynth::Gain), 1.0f);

    auto* a = new ModulatorSynthChain (&mc, "A", 16);
    auto* b = new ModulatorSynthChain (&mc, "B", 16);
    auto* c = new ModulatorSynthChain (&mc, "C", 16);
    chain.getHandler()->add (a, nullptr);
    // The second argument names the sibling to insert in front of. A sits at index 4, B goes
    // before it and pushes it to 5, and C lands at 6.
    chain.getHandler()->add (b, a);
    chain.getHandler()->add (c, &chain); // a sibling that is not a child: appended

    EXPECT_EQ (chain.getNumChildProcessors(), 7);
    EXPECT_EQ (chain.getChildProcessor (4), b);
    EXPECT_EQ (chain.getChildProcessor (5), a);
    EXPECT_EQ (chain.getChildProcessor (6), c);
    // Indices just outside the range 0 to 6 must give null rather than read past the children.
    EXPECT_EQ (chain.getChildProcessor (-1), nullptr);
    EXPECT_EQ (chain.getChildProcessor (7), nullptr);
    EXPECT_EQ (static_cast<Processor*> (a)->getParentProcessor(), &chain);
    EXPECT_EQ (a->getLargestBlockSize(), -1) << "a child added before the chain was prepared is not prepared";

    // Preparing the chain also prepares the children it already holds, which is why A reports
    // 48000 below. D comes later and gets its block size from being added to a prepared chain.
    chain.prepareToPlay (48000.0, 128);
    auto* d = new ModulatorSynthChain (&mc, "D", 16);
    chain.getHandler()->add (d, nullptr);
    EXPECT_EQ (d->getLargestBlockSize(), 128);
    EXPECT_EQ (a->getSampleRate(), 48000.0);

    chain.getHandler()->remove (b, true);
    EXPECT_EQ (chain.getChildProcessor (4), a);
    TreeFixture::waitForDeferredDeletions();
}

TEST (SynthChain, OnlySoundGeneratorsAreAdded)
{
    MainController mc;
    ScopedLogCapture log;
    mc.getMainSynthChain()->getHandler()->add (new TestGain (&mc, "Not a synth"), nullptr);

    EXPECT_EQ (mc.getMainSynthChain()->getNumChildSynths(), 0);
    EXPECT_TRUE (log.contains ("Not a synth"));
}

TEST (SynthChain, ChannelFilterMarksEventsOfDisabledChannelsAtTheRootOnly)
{
    struct Case { bool enableAll; bool isRoot; bool expectIgnored; };

    // The rows cover a root with every channel enabled, a root limited to channel 1, and a
    // container with the same limit. Only the second may mark the note on channel 2.
    for (const auto c : { Case { true, true, false }, Case { false, true, true }, Case { false, false, false } })
    {
        MainController mc;
        DeferredDeletionWaiter waiter;
        startEngineRunning (mc);
        // Destroyed before the waiter and the controller, since locals go in reverse order of
        // declaration.
        ModulatorSynthChain container (&mc, "Container", 16);
        auto& chain = c.isRoot ? *mc.getMainSynthChain() : container;
        chain.prepareToPlay (44100.0, 64);

        auto* fx = new InvertRecorder (&mc);
        chain.getEffectChain()->getHandler()->add (fx, nullptr);

        chain.getActiveChannelData().enableAllChannels = c.enableAll;
        chain.getActiveChannelData().setChannelEnabled (1, true);

        QuorEventBuffer events;
        events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
        events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 61, 100, 2));

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();

        {
            const juce::ScopedLock sl (mc.getAudioLockSection());
            chain.renderNextBlock (buffer, events);
        }

        ASSERT_EQ (chain.getEventBuffer().getNumUsed(), 2) << "ignored events are still copied";
        EXPECT_EQ (chain.getEventBuffer().getEvent (1).isIgnored(), c.expectIgnored) << c.enableAll << c.isRoot;
        // The extra parentheses around the two-element list keep the preprocessor from reading its
        // comma as a macro argument separator.
        EXPECT_EQ (fx->notes, c.expectIgnored ? std::vector<int> { 60 } : (std::vector<int> { 60, 61 }));
    }
}

TEST (SynthChain, SoftBypassedChainLeavesBufferAndEventsAlone)
{
    MainController mc;
    auto& chain = *mc.getMainSynthChain();
    chain.prepareToPlay (44100.0, 64);
    chain.getEffectChain()->getHandler()->add (new TestGainFx (&mc, "Half"), nullptr);
    // A gain of 0.5 makes the effect audible in the samples, so an untouched buffer proves that
    // the bypass skipped it.
    static_cast<TestGainFx*> (chain.getEffectChain()->getHandler()->getProcessor (0))->gain = 0.5f;

    chain.setSoftBypassFlag (true);
    EXPECT_FALSE (chain.areVoicesActive());

    auto buffer = rampBuffer (64);
    const auto input = buffer;
    QuorEventBuffer events;
    events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));

    {
        const juce::ScopedLock sl (mc.getAudioLockSection());
        chain.renderNextBlock (buffer, events);
    }

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));

    // The bypass returns before the events are copied, unlike the channel filter, which copies
    // them and only marks them.
    EXPECT_EQ (chain.getEventBuffer().getNumUsed(), 0);
}

TEST (SynthChain, ChildSynthsAreNotRenderedButCountTheirVoices)
{
    MainController mc;
    startEngineRunning (mc);
    auto& chain = *mc.getMainSynthChain();
    auto* sine = new TestSineSynth (&mc, "Sine", 8);
    chain.getHandler()->add (sine, nullptr);
    chain.prepareToPlay (44100.0, 64);

    QuorEventBuffer events;
    events.addEvent (SineSynthFixture::noteOn (60, 1, 0));
    juce::AudioBuffer<float> out (2, 64);
    out.clear();

    {
        const juce::ScopedLock sl (mc.getAudioLockSection());
        // The child is rendered by hand to start one voice. Its output is then cleared, so
        // anything left in the buffer after the chain's own render would come from the chain.
        sine->renderNextBlock (out, events);
        out.clear();
        chain.renderNextBlock (out, events);
    }

    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f) << "the chain does not render its children";
    EXPECT_EQ (chain.getNumActiveVoices(), 1);
    EXPECT_TRUE (chain.areVoicesActive());

    // The reset reaches the children: the one voice counted here belongs to the sine synth, and
    // the count drops from 1 to 0.
    chain.resetAllVoices();
    EXPECT_EQ (chain.getNumActiveVoices(), 0);
    EXPECT_FALSE (chain.areVoicesActive());
}

TEST (SynthChain, SavingANonRootChainWritesNoProjectKeys)
{
    MainController mc;
    DeferredDeletionWaiter waiter;
    ModulatorSynthChain container (&mc, "Container", 16);
    container.setPackageName ("x");

    EXPECT_FALSE (container.saveToValueTree().hasProperty ("packageName"));
    // The root writes the key even though no package name was set on it.
    EXPECT_TRUE (mc.getMainSynthChain()->saveToValueTree().hasProperty ("packageName"));

    auto tree = mc.getMainSynthChain()->saveToValueTree();
    tree.removeProperty ("packageName", nullptr);
    // The old name must be replaced by an empty one; a load that skipped the absent key would
    // leave "old" behind.
    mc.getMainSynthChain()->setPackageName ("old");
    mc.getMainSynthChain()->loadFromValueTree (tree);
    EXPECT_EQ (mc.getMainSynthChain()->getPackageName(), "") << "absent: empty";
}

TEST (SynthChain, ResetEmptiesTheChainAndRestoresDefaults)
{
    MainController mc;
    auto& chain = *mc.getMainSynthChain();
    chain.getHandler()->add (new ModulatorSynthChain (&mc, "Child", 16), nullptr);
    chain.getEffectChain()->getHandler()->add (new TestGainFx (&mc, "FX"), nullptr);
    // A value other than the default of 1.0, so the check after the reset can tell restored from
    // never changed.
    chain.setAttribute (ModulatorSynth::Gain, 0.3f, dispatch::DispatchType::dontDispatch);
    chain.setUseUniformVoiceHandler (true, nullptr);
    ASSERT_NE (chain.getOwnedUniformVoiceHandler(), nullptr);

    chain.reset();

    EXPECT_EQ (chain.getNumChildSynths(), 0);
    EXPECT_EQ (chain.getEffectChain()->getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (chain.getAttribute (ModulatorSynth::Gain), 1.0f);
    EXPECT_EQ (chain.getOwnedUniformVoiceHandler(), nullptr);
    EXPECT_TRUE (TreeFixture::waitForDeferredDeletions());
}

TEST (UniformVoiceHandler, SiblingSynthsShareTheVoiceIndexOfAnEvent)
{
    MainController mc;
    startEngineRunning (mc);
    auto& chain = *mc.getMainSynthChain();
    auto* a = new TestSineSynth (&mc, "A", 8);
    auto* b = new TestSineSynth (&mc, "B", 8);
    auto* nested = new ModulatorSynthChain (&mc, "Nested", 8);
    chain.getHandler()->add (a, nullptr);
    chain.getHandler()->add (b, nullptr);
    chain.getHandler()->add (nested, nullptr);
    chain.prepareToPlay (44100.0, 64);
    // Switched on after the three children are added, so the handler has to register synths that
    // are already there.
    chain.setUseUniformVoiceHandler (true, nullptr);

    auto* h = chain.getOwnedUniformVoiceHandler();
    ASSERT_NE (h, nullptr);
    EXPECT_EQ (h->getNumRegisteredSynths(), 2) << "synth chains get no record";
    EXPECT_EQ (h->getVoiceIndex (SineSynthFixture::noteOn (60, 1, 0)), -1) << "a new handler knows no event";

    // Renders one block of a single synth under the audio lock, which lets the test choose the
    // order in which the siblings see an event.
    auto render = [&] (TestSineSynth* s, std::initializer_list<QuorEvent> list) {
        QuorEventBuffer events;
        for (const auto& e : list)
            events.addEvent (e);
        juce::AudioBuffer<float> out (2, 64);
        const juce::ScopedLock sl (mc.getAudioLockSection());
        s->renderNextBlock (out, events);
    };

    // B already plays one note, so its first free voice differs from A's.
    render (b, { SineSynthFixture::noteOn (40, 9, 0) });
    // A goes first and fixes the voice index for event 1; B then has to follow, although it was
    // not the one to choose.
    render (a, { SineSynthFixture::noteOn (60, 1, 0) });
    render (b, { SineSynthFixture::noteOn (60, 1, 0) });

    // Slot 0 belongs to B's first note, so A's note takes voice 1 and B follows it there.
    const auto e = a->voice (1)->getCurrentEvent();
    EXPECT_EQ (e.getEventId(), 1);
    EXPECT_EQ (h->getVoiceIndex (e), 1);
    EXPECT_EQ (b->voice (1)->getCurrentEvent(), e) << "B took the same voice index for the same event";
    // One use for each synth playing event 1. Each note-off below takes one away, bringing the
    // count to 0.
    EXPECT_EQ (h->getUseCount (1), 2);

    render (a, { SineSynthFixture::noteOff (60, 1, 0) });
    render (b, { SineSynthFixture::noteOff (60, 1, 0) });
    EXPECT_EQ (h->getUseCount (1), 0);

    {
        const juce::ScopedLock sl (mc.getAudioLockSection());
        // Called by hand because the synths were rendered directly. It drops the entry for event
        // 1, whose use count has reached 0.
        h->cleanupAfterBlock();
    }

    EXPECT_EQ (h->getVoiceIndex (e), -1) << "the stale slot is freed";
    TreeFixture::waitForDeferredDeletions();
}
