// The script synthesiser and the network voice killer: voices that render a polyphonic
// network (numpy finds the notes' frequencies), the voice start and reset, events, the
// killer's registration and how long its voices live.

#include "ScriptModuleTestSupport.h"
#include "core/processors/TreeServices.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/native_midi/NodeflowVoiceKiller.h"
#include "scripting/processors/JavascriptSynthesiser.h"

namespace quor::script_synth_tests
{
using namespace script_module_test;
using Synth = WithTestNodes<JavascriptSynthesiser>;
using F = midi_script_test::MidiScriptFixture;

// The fixture prepares the synth for this size, and its render helper uses it as the default
// length of a block.
constexpr int blockSize = 512;
constexpr double rate = 44100.0;

/** Counts the voice blocks it is handed. */
class CountingVoiceEffect : public VoiceEffectProcessor
{
public:
    CountingVoiceEffect (MainController* mc) : VoiceEffectProcessor (mc, "counter", 16) { attachModulationChains(); }
    juce::Identifier getType() const override { return "CountingVoiceEffect"; }
    juce::String getDescription() const override { return "counts"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    bool hasTail() const override { return false; }
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    void applyEffect (int, juce::AudioBuffer<float>&, int, int) override { numBlocks.fetch_add (1); }
    // Atomic, so that a block can be counted on the thread that renders while the test reads the
    // number from its own.
    std::atomic<int> numBlocks { 0 };
};

// Where the fixture puts the voice killer. The place also decides the modulation mode the killer
// is built with, and with none the fixture's killer pointer stays null.
enum class KillerPlace
{
    none,
    gainChain,
    pitchChain
};

// A synth with an optional network and an optional voice killer, ready to render. The killer is
// added first, then the network is set, and prepareToPlay comes last so that it covers both.
struct SynthFixture
{
    explicit SynthFixture (const juce::Array<juce::ValueTree>& nodes, KillerPlace place = KillerPlace::gainChain)
    {
        synth = std::make_unique<Synth> (&mc, "synth", 16);

        if (place != KillerPlace::none)
        {
            killer = new NodeflowVoiceKiller (&mc, "killer", 16, place == KillerPlace::gainChain ? Modulation::GainMode : Modulation::PitchMode);
            auto* chain = place == KillerPlace::gainChain ? synth->getGainChain() : synth->getPitchChain();
            // From here on the chain owns the killer; the fixture keeps only a plain pointer,
            // which is valid as long as the killer stays in the chain.
            chain->getHandler()->add (killer, nullptr);
        }

        // An empty list means that no network is set at all, which the test for the silent synth
        // relies on.
        if (! nodes.isEmpty())
            synth->setNetwork (nodes);

        synth->prepareToPlay (rate, blockSize);
    }

    // The audio runner goes first so that nothing can render into a synth that is being destroyed.
    // The synth follows while the main controller and the deletion waiter still exist.
    ~SynthFixture()
    {
        audio.reset();
        synth.reset();
    }

    // Renders one block with the given events and returns it. Voices keep their state between
    // calls, so a sequence of calls plays one continuous signal.
    juce::AudioBuffer<float> render (std::initializer_list<QuorEvent> events, int n = blockSize)
    {
        QuorEventBuffer b;

        for (const auto& e : events)
            b.addEvent (e);

        juce::AudioBuffer<float> output (2, n);
        // A new AudioBuffer does not clear its memory, so without this the checks for silence
        // could see leftover values.
        output.clear();

        audio->run ([&]
        {
            const juce::ScopedTryLock sl (mc.getAudioLockSection());
            synth->renderNextBlock (output, b);
        });

        return output;
    }

    int numActiveVoices() const { return synth->getNumActiveVoices(); }

    MainController mc;
    test::DeferredDeletionWaiter waiter;
    std::unique_ptr<Synth> synth;
    NodeflowVoiceKiller* killer = nullptr;
    std::unique_ptr<midi_script_test::AudioThreadRunner> audio { std::make_unique<midi_script_test::AudioThreadRunner> (mc) };
};

// Builds the oscillator node with a Release parameter in samples, nested as node, Parameters,
// Parameter. The default of 256 samples is half a block, so a released voice fades quickly unless
// a test asks for more.
juce::ValueTree oscTree (int releaseSamples = 256)
{
    auto node = nodeflow::testfamily::makeNodeTree ("modtest.poly_osc", "osc");
    juce::ValueTree parameters (ids::Parameters);
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, "Release", nullptr);
    p.setProperty (ids::MinValue, 0.0, nullptr);
    p.setProperty (ids::MaxValue, 44100.0, nullptr);
    p.setProperty (ids::Value, releaseSamples, nullptr);
    parameters.appendChild (p, nullptr);
    node.appendChild (parameters, nullptr);
    return node;
}

juce::File modelScript()
{
    return juce::File (QUOR_SCRIPT_CORPUS).getParentDirectory().getChildFile ("script_module_models.py");
}

TEST (ScriptSynth, TwoNotesOfAPolyphonicOscillatorNetworkSoundAtTheirFrequencies)
{
    if (test::runProgram ({ "/usr/bin/python3", "-c", "import numpy" }) != 0)
        GTEST_SKIP() << "python3-numpy is missing (scripts/setup.sh installs it)";

    SynthFixture f (juce::Array<juce::ValueTree> { oscTree() });
    ASSERT_TRUE (f.synth->getActiveNetwork()->isPolyphonic());

    std::vector<float> signal;
    // The cast applies before the division, so this is 44100 / 512 = 86 whole blocks. They give
    // 44032 samples, almost one second, which lets a spectrum separate frequencies about 1 Hz
    // apart.
    const int numBlocks = (int) rate / blockSize;

    for (int block = 0; block < numBlocks; ++block)
    {
        // The notes start in the first block only and are never released, so both sound through
        // the whole recording.
        const auto out = block == 0 ? f.render ({ F::noteOn (57, 0, 1), F::noteOn (64, 0, 2) }) : f.render ({});
        signal.insert (signal.end(), out.getReadPointer (0), out.getReadPointer (0) + blockSize);
    }

    EXPECT_EQ (f.numActiveVoices(), 2);

    const auto dir = test::createUniqueTemporaryFolder ("scriptsynth");
    // A guard is used because a failing ASSERT returns from the test early, and the folder must go
    // then as well.
    const juce::ScopeGuard removeDir { [dir] { dir.deleteRecursively(); } };
    const auto file = dir.getChildFile ("synth.f32");
    ASSERT_TRUE (file.replaceWithData (signal.data(), signal.size() * sizeof (float)));

    juce::String output;
    const juce::StringArray args { "/usr/bin/python3", modelScript().getFullPathName(), "peaks", file.getFullPathName(), juce::String (rate), "2" };
    ASSERT_EQ (test::runProgram (args, &output), 0) << output;

    auto lines = juce::StringArray::fromLines (output.trim());
    ASSERT_EQ (lines.size(), 2) << output;
    // Note 57 lies an octave below the 440 Hz of note 69, so at 220 Hz; note 64 is five semitones
    // below 440 Hz, which gives 329.6276 Hz. The tolerances are one percent of each, and the lower
    // peak is expected first.
    EXPECT_NEAR (lines[0].getDoubleValue(), 220.0, 2.2);
    EXPECT_NEAR (lines[1].getDoubleValue(), 329.6276, 3.296);
}

TEST (ScriptSynth, WithoutANetworkItIsSilentAndRunsNoVoiceEffect)
{
    SynthFixture f ({});
    auto* counter = new CountingVoiceEffect (&f.mc);
    // The chain owns the effect now; the test goes on reading the counter through the plain
    // pointer.
    f.synth->getEffectChain()->getHandler()->add (counter, nullptr);

    const auto out = f.render ({ F::noteOn (60, 0, 1) });
    // The comparison is exact: no voice may leave even a tiny value in the output.
    EXPECT_EQ (out.getMagnitude (0, blockSize), 0.0f);
    EXPECT_EQ (counter->numBlocks.load(), 0);

    // With a network the same effect runs for the voice.
    f.synth->setNetwork ({ oscTree() });
    // The network arrived after the fixture had prepared the synth, so the synth is prepared again
    // before it renders.
    f.synth->prepareToPlay (rate, blockSize);
    const auto sounding = f.render ({ F::noteOn (62, 0, 2) });
    EXPECT_GT (sounding.getMagnitude (0, blockSize), 0.0f);
    EXPECT_GT (counter->numBlocks.load(), 0);
}

TEST (ScriptSynth, OnlyTheFirstRenderAfterAStartResetsTheVoiceAndEventsFindTheirVoice)
{
    SynthFixture f ({ nodeflow::testfamily::makeNodeTree ("modtest.voice_probe", "probe"), oscTree() });
    auto& probe = f.synth->nodeObject<VoiceProbe> ("probe");
    // Taking entries removes them from the probe, so this drops what was recorded during the setup
    // and later calls return only what is new.
    probe.take ('e');

    f.render ({ F::noteOn (60, 0, 11, 1), F::noteOn (64, 10, 12, 2) });
    const auto resets = probe.take ('r');
    ASSERT_EQ (resets.size(), 2u);
    EXPECT_NE (resets[0].voice, resets[1].voice);
    EXPECT_GE (resets[0].voice, 0);
    EXPECT_LE (f.synth->getLatestVoiceStartOffset(), blockSize);
    // The second note starts at sample 10 of the block, and the latest start is the one reported.
    EXPECT_EQ (f.synth->getLatestVoiceStartOffset(), 10);

    f.render ({});
    EXPECT_TRUE (probe.take ('r').empty()) << "a second render of the same voices resets nothing";

    // Record 1 belongs to the second note, with event ID 12. Its voice is read before the note-off
    // is sent, while the record is sure to exist.
    const int voiceOfTwelve = f.synth->getVoiceList().getRecord (1).voiceIndex;
    QuorEvent cc (QuorEvent::Type::Controller, 1, 100, 2);
    // The note-off carries note number 60 but event ID 12, which belongs to note 64. That it
    // reaches the voice of ID 12 shows that the ID decides, not the note number.
    f.render ({ F::noteOff (60, 0, 12), cc });
    const auto events = probe.take ('e');

    // Two entries in total: had the controller also gone to the voice on channel 1, there would be
    // three.
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].type, QuorEvent::Type::NoteOff);
    EXPECT_EQ (events[0].eventId, 12);
    EXPECT_EQ (events[0].voice, voiceOfTwelve);
    EXPECT_EQ (events[1].type, QuorEvent::Type::Controller);
    EXPECT_EQ (events[1].voice, voiceOfTwelve) << "the controller on channel 2 reaches the voice on channel 2 only";
}

TEST (ScriptSynth, ItsTablesAttributesAndChildren)
{
    SynthFixture f ({}, KillerPlace::none);
    auto& s = *f.synth;

    EXPECT_EQ (s.getType().toString(), "ScriptSynth");
    EXPECT_EQ (s.getName(), "Nodeflow Synthesiser");
    EXPECT_EQ (s.getNumChildProcessors(), 6);
    EXPECT_EQ (s.getNumInternalChains(), 6);
    EXPECT_EQ (s.getChildProcessor (4)->getId(), "Extra1");
    EXPECT_EQ (s.getChildProcessor (5)->getId(), "Extra2");
    // The six chains have the indices 0 to 5; an index past the end gives null.
    EXPECT_EQ (s.getChildProcessor (6), nullptr);
    EXPECT_EQ (s.getChildProcessor (4)->getColour(), juce::Colour (0xff888888));
    // Chain 2 is set up differently from chain 0, which does check for constant values.
    EXPECT_EQ (s.getModulationChain (2)->checkForConstantValues, false);
    EXPECT_EQ (s.getModulationChain (2)->includeMonophonicValues, true);
    EXPECT_EQ (s.getModulationChain (0)->checkForConstantValues, true);

    // Base attributes stay the synth's; 4 and above follow the network's root parameters.
    s.setAttributeDirect (ModulatorSynth::Gain, 0.5f);
    EXPECT_FLOAT_EQ (s.getAttribute (ModulatorSynth::Gain), 0.5f);
    EXPECT_EQ (s.getAttributeId (2).toString(), "VoiceLimit");
    // Without a network there are no root parameters to add, so only the four base attributes
    // count.
    EXPECT_EQ (s.getNumParameters(), 4);
}

TEST (ScriptSynth, ThreeHundredVoicesAndNotesNeverCrashAndStayWithinTheVoiceList)
{
    MainController mc;
    test::DeferredDeletionWaiter waiter;
    midi_script_test::AudioThreadRunner audio (mc);
    Synth synth (&mc, "many", 300);
    synth.getGainChain()->getHandler()->add (new NodeflowVoiceKiller (&mc, "killer", 300, Modulation::GainMode), nullptr);
    synth.setNetwork ({ oscTree() });
    synth.prepareToPlay (rate, blockSize);
    // The limit lies below the 300 voices the synth was built with, so the notes of the last
    // blocks arrive when it is already reached.
    synth.setVoiceLimit (256);

    juce::AudioBuffer<float> output (2, blockSize);

    for (int block = 0; block < 10; ++block)
    {
        QuorEventBuffer events;

        for (int i = 0; i < 30; ++i)
            events.addEvent (F::noteOn (20 + (block * 30 + i) % 100, i, 1 + block * 30 + i));

        output.clear();
        audio.run ([&]
        {
            const juce::ScopedTryLock sl (mc.getAudioLockSection());
            synth.renderNextBlock (output, events);
        });

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (c, i)));
    }

    EXPECT_LE (synth.getNumActiveVoices(), ModulatorSynth::maxVoices);
    EXPECT_LE (synth.getVoiceList().activeVoiceCount(), NetworkVoiceList::maxRecords);
    // The network's list and the synth must agree after voices have been turned away or replaced;
    // a difference would mean a leaked or missing record.
    EXPECT_EQ (synth.getVoiceList().activeVoiceCount(), synth.getNumActiveVoices()) << "every sounding voice has its record";
}

TEST (NodeflowVoiceKiller, AReleasedKeySoundsUntilTheNetworksGateClosesAndResetForAllEndsEveryVoice)
{
    // The release lasts 3 * 512 = 1536 samples. The block with the note-off uses up the first
    // third and the two blocks of the loop the rest, so the voice may end only after the loop.
    SynthFixture f (juce::Array<juce::ValueTree> { oscTree (3 * blockSize) });
    ASSERT_TRUE (f.killer->isRegistered());
    EXPECT_EQ (f.synth->getVoiceResetter(), f.killer);
    // The synth and the root voice handler of its network must point to the same killer, since the
    // network ends voices through it.
    EXPECT_EQ (f.synth->getActiveNetwork()->getRootVoiceHandler()->getVoiceResetter(), f.killer);

    f.render ({ F::noteOn (60, 0, 1) });
    f.render ({ F::noteOff (60, 0, 1) });

    // Released: the network fades over three blocks and the voice lives on meanwhile.
    for (int block = 0; block < 2; ++block)
    {
        const auto out = f.render ({});
        EXPECT_EQ (f.numActiveVoices(), 1) << "block " << block;
        EXPECT_GT (out.getMagnitude (0, blockSize), 0.0f);
    }

    f.render ({});
    f.render ({});
    EXPECT_EQ (f.numActiveVoices(), 0) << "the gate closed: the network ended the voice";
    EXPECT_EQ (f.killer->activeVoiceCount(), 0);

    f.render ({ F::noteOn (60, 0, 2), F::noteOn (67, 0, 3), F::noteOn (72, 0, 4) });
    EXPECT_EQ (f.killer->activeVoiceCount(), 3);

    // The reset clears the killer's own voices at once, but the synth notices only while
    // rendering, so one more block is needed before its count reaches zero.
    f.audio->run ([&] { f.killer->resetVoices (true, -1); });
    EXPECT_EQ (f.killer->activeVoiceCount(), 0);
    f.render ({});
    EXPECT_EQ (f.numActiveVoices(), 0);
}

TEST (NodeflowVoiceKiller, AKillerOutsideTheGainChainOfANetworkSynthEndsItsVoicesOnRelease)
{
    {
        // The extra scope destroys this fixture, with its main controller, before the second one
        // below is created.
        SynthFixture f ({ oscTree (100000) }, KillerPlace::pitchChain);
        EXPECT_FALSE (f.killer->isRegistered());
        EXPECT_EQ (f.synth->getVoiceResetter(), nullptr);
    }

    // A synth that holds no networks.
    MainController mc;
    test::DeferredDeletionWaiter waiter;
    test::TestSineSynth sine (&mc, "sine", 8);
    auto* killer = new NodeflowVoiceKiller (&mc, "killer", 8, Modulation::GainMode);
    sine.getGainChain()->getHandler()->add (killer, nullptr);
    EXPECT_FALSE (killer->isRegistered());

    // The killer is driven by hand here. Being unregistered, it has no network whose gate could
    // end the voice later, so stopVoice has to end it at once.
    killer->startVoice (2);
    EXPECT_TRUE (killer->isPlaying (2));
    killer->stopVoice (2);
    EXPECT_FALSE (killer->isPlaying (2)) << "an unregistered killer must not hold the voice forever";

    // Voices outside the polyphony are ignored.
    killer->startVoice (8);
    killer->startVoice (-1);
    // With 8 voices the valid indices are 0 to 7, so both 8 and -1 lie just outside and must not
    // count as active.
    EXPECT_FALSE (killer->isPlaying (8));
    EXPECT_EQ (killer->activeVoiceCount(), 0);
}

TEST (NodeflowVoiceKiller, ItsTableAndAFoundKillerAfterARestoreAndAPreparation)
{
    SynthFixture f ({ oscTree() }, KillerPlace::none);
    // This killer is never added to a chain; it serves only to read the fixed properties.
    NodeflowVoiceKiller k (&f.mc, "k", 4, Modulation::GainMode);

    EXPECT_EQ (k.getType().toString(), "NodeflowVoiceKiller");
    EXPECT_EQ (k.getName(), "Nodeflow Voice Killer");
    EXPECT_EQ (k.getDescription(), "kills the voices from a nodeflow envelope's gate output");
    EXPECT_EQ (k.getNumParameters(), 0);
    EXPECT_EQ (k.getAttribute (0), 0.0f);
    EXPECT_TRUE (k.hasVoiceTail());

    // A registered killer that goes leaves no dangling resetter behind.
    auto* killer = new NodeflowVoiceKiller (&f.mc, "killer", 16, Modulation::GainMode);
    // Here the network is set before the killer arrives, the opposite of the fixture's order, and
    // the killer registers all the same.
    f.synth->getGainChain()->getHandler()->add (killer, nullptr);
    EXPECT_EQ (f.synth->getVoiceResetter(), killer);

    // Saved while the killer is in the gain chain, so that loading the tree later creates a new
    // one.
    const auto saved = f.synth->saveToValueTree();
    f.synth->getGainChain()->getHandler()->remove (killer);
    // Removing the killer only schedules its deletion, so the test waits until none is pending.
    // After this the killer pointer must not be used any more.
    test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000);
    EXPECT_EQ (f.synth->getVoiceResetter(), nullptr);

    f.synth->loadFromValueTree (saved);
    auto* restored = NodeflowVoiceKiller::findIn (*f.synth);
    ASSERT_NE (restored, nullptr);
    // The restored killer is a new object, and it has to register itself without any further call
    // from the test.
    EXPECT_EQ (f.synth->getVoiceResetter(), restored);
}

} // namespace quor::script_synth_tests
