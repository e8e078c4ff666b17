// The arpeggiator: its interface and parameter names, the note orders of the directions,
// octave ranges, stride, rests, ties, random positions, chords and the channel rule, played
// block by block in a test synth's MIDI chain (steps come from its timer).

#include "NativeMidiTestSupport.h"
#include "scripting/content/ScriptSliderPack.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/native_midi/Arpeggiator.h"
#include "tools/complex_data/SliderPackData.h"

namespace quor::native_midi_test::arp_tests
{
using F = NativeMidiFixture;
using T = QuorEvent::Type;

enum Attribute { bypass = 0, numSteps = 2, stepReset = 3, stride = 4, sortKeys = 5, speed = 6, direction = 7,
                 octaves = 8, enableTie = 11, inputChannel = 16, outputChannel = 17, holdButton = 20 };

struct ArpFixture
{
    ArpFixture()
    {
        arp = f.add<Arpeggiator> (TypeIndex::arpeggiator, "Arp");
    }

    void set (int attribute, float value) { arp->setAttribute (attribute, value, dispatch::DispatchType::dontDispatch); }

    /** One block holding a timer event of the arpeggiator's slot: one step (the engine's
        timer sends these; here they are made directly, one per block). */
    std::vector<QuorEvent> tick()
    {
        return f.render ({ F::event (T::TimerEvent, 0, 0, juce::jmax (0, arp->getTimerIndex()), 0) });
    }

    /** Renders blocks until count artificial note-ons came (at most maxBlocks); their notes. */
    std::vector<int> play (std::initializer_list<QuorEvent> keys, int count, int maxBlocks = 400)
    {
        std::vector<int> result;
        collect (f.render (keys), result);

        for (int i = 0; i < maxBlocks && (int) result.size() < count; ++i)
            collect (tick(), result);

        result.resize (juce::jmin (result.size(), (size_t) count));
        return result;
    }

    void collect (const std::vector<QuorEvent>& events, std::vector<int>& notes)
    {
        for (const auto& e : events)
        {
            if (e.isNoteOn() && e.isArtificial() && ! e.isIgnored())
                notes.push_back (e.getNoteNumber());

            if (e.isNoteOn() && ! e.isArtificial() && ! e.isIgnored())
                ++passedKeys;
        }
    }

    SliderPackData* pack (int index) { return arp->getSliderPack (index); }

    F f;
    Arpeggiator* arp = nullptr;
    int passedKeys = 0;
};

QuorEvent key (int note, int id, int channel = 1) { return F::noteOn (note, 100, 0, id, channel); }

TEST (NativeMidiArpeggiator, ItsInterfaceParameterNamesAndPacks)
{
    ArpFixture a;
    ASSERT_NE (a.arp, nullptr);
    EXPECT_EQ (a.arp->getType().toString(), "Arpeggiator");
    EXPECT_EQ (a.arp->getDescription(), "A arpeggiator module");

    auto* content = a.arp->getContent();
    const juce::StringArray names { "BypassButton", "ResetButton", "NumStepSlider", "StepReset", "StepSkipSlider", "SortKeysButton",
                                    "SpeedKnob", "SequenceComboBox", "OctaveRange", "Shuffle", "CurrentValue", "EnableTie", "packBg",
                                    "SemiToneSliderPack", "VelocitySliderPack", "LengthSliderPack", "ChannelSelector",
                                    "OutputChannelSelector", "MPEStartChannel", "MPEEndChannel", "Hold", "NoteLabel", "VeloLabel",
                                    "LengthLabel", "MIDILabel1", "MIDILabel2", "MIDILabel3", "MIDILabel4" };
    ASSERT_EQ (content->getNumComponents(), names.size());

    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (content->getComponentAt (i)->getName().toString(), names[i]) << i;

    const juce::StringArray parameters { "Bypass", "Reset", "NumSteps", "StepReset", "Stride", "SortKeys", "Tempo", "Direction",
                                         "OctaveRange", "Shuffle", "CurrentStep", "EnableTieNotes", "InputChannel", "OutputChannel",
                                         "MPEStartChannel", "Hold" };
    ASSERT_EQ (a.arp->getNumParameters(), parameters.size());

    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (a.arp->Processor::getAttributeId (i).toString(), parameters[i]);

    // The three packs are the processor's slider-pack data 0..2, four sliders at their values.
    const float values[] = { 0.0f, 127.0f, 75.0f };

    for (int i = 0; i < 3; ++i)
    {
        auto* c = dynamic_cast<ScriptSliderPack*> (content->getComponentAt (13 + i));
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (a.pack (i), c->getSliderPackData());
        EXPECT_EQ (a.pack (i)->getNumSliders(), 4);
        EXPECT_EQ (a.pack (i)->getValue (3), values[i]);
    }

    // NumSteps resizes the three packs and the step display.
    a.set (numSteps, 8.0f);
    EXPECT_EQ (a.pack (0)->getNumSliders(), 8);
    EXPECT_EQ (a.pack (1)->getValue (7), 127.0f) << "new sliders take the data default";
    EXPECT_EQ ((int) content->getComponentAt (10)->getPropertyValueAt (ScriptComponent::max), 8);

    // The step length: 1/16 at 120 bpm, and never below 40 ms.
    EXPECT_DOUBLE_EQ (Arpeggiator::getTempoFactor (11), 0.25);
    EXPECT_DOUBLE_EQ (Arpeggiator::getTempoFactor (99), 1.0);
    a.play ({ key (60, 1001) }, 1);
    EXPECT_NEAR (a.arp->getStepSeconds(), 0.125, 1.0e-6);
    a.set (speed, 18.0f); // 1/64T: 20.8 ms
    a.tick();
    EXPECT_DOUBLE_EQ (a.arp->getStepSeconds(), 0.04);
}

TEST (NativeMidiArpeggiator, DirectionsKeyOrderAndOctaveRange)
{
    struct Case
    {
        const char* what;
        int direction, octaves;
        bool sorted;
        std::vector<int> keys;
        std::vector<int> expected;
    };

    const Case cases[] = {
        { "up, pressed order", 1, 0, false, { 64, 60, 67 }, { 64, 60, 67, 64, 60, 67 } },
        { "up, sorted", 1, 0, true, { 64, 60, 67 }, { 60, 64, 67, 60, 64, 67 } },
        { "up-down: the ends are not repeated", 3, 0, false, { 60, 64, 67 }, { 60, 64, 67, 64, 60, 64, 67 } },
        { "octave -1", 1, -1, false, { 60, 64 }, { 60, 64, 48, 52, 60, 64 } },
        { "octave +1", 1, 1, false, { 60, 64 }, { 60, 64, 72, 76, 60 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ArpFixture a;
        a.set (direction, (float) c.direction);
        a.set (octaves, (float) c.octaves);
        a.set (sortKeys, c.sorted ? 1.0f : 0.0f);

        // All keys in one block: the first starts the sequence, the others join it.
        std::vector<QuorEvent> keys;
        for (size_t i = 0; i < c.keys.size(); ++i)
            keys.push_back (F::noteOn (c.keys[i], 100, (int) i, 1001 + (int) i));

        QuorEventBuffer b;
        for (const auto& e : keys)
            b.addEvent (e);

        std::vector<int> played;
        a.collect (a.f.render (b), played);

        for (int i = 0; i < 600 && played.size() < c.expected.size(); ++i)
            a.collect (a.tick(), played);

        // The first step sounds at the first key alone; compare from the second on.
        ASSERT_GE (played.size(), c.expected.size());
        played.erase (played.begin());
        auto expected = c.expected;
        played.resize (expected.size() - 1);
        expected.erase (expected.begin());
        EXPECT_EQ (played, expected);
        EXPECT_EQ (a.passedKeys, 0) << "the keys are consumed";
    }
}

TEST (NativeMidiArpeggiator, StrideWalksThePacksBackwardsAndALengthOfZeroRests)
{
    ArpFixture a;
    a.set (stride, -1.0f);

    // Semitone offsets 0, 1, 2, 3 mark the pack position of each step.
    for (int i = 0; i < 4; ++i)
        a.pack (0)->setValue (i, (float) i, juce::dontSendNotification);

    const auto walked = a.play ({ key (60, 1001) }, 5);
    EXPECT_EQ (walked, (std::vector<int> { 60, 63, 62, 61, 60 })) << "positions 0, 3, 2, 1, 0";

    // Two keys and a length of 0 at step 1: that step sounds nothing.
    ArpFixture b;

    for (int i = 0; i < 4; ++i)
        b.pack (0)->setValue (i, (float) (i * 10), juce::dontSendNotification);

    b.pack (2)->setValue (1, 0.0f, juce::dontSendNotification);
    QuorEventBuffer keys;
    keys.addEvent (key (60, 1001));
    keys.addEvent (F::noteOn (64, 100, 1, 1002));
    std::vector<int> played;
    b.collect (b.f.render (keys), played);

    for (int i = 0; i < 600 && played.size() < 6; ++i)
        b.collect (b.tick(), played);

    ASSERT_GE (played.size(), 6u);

    for (int n : played)
        EXPECT_NE ((n - 60) % 10 == 0 ? (n - 60) / 10 : (n - 64) / 10, 1) << "no note of step 1: " << n;
}

TEST (NativeMidiArpeggiator, ATiedSingleKeyHoldsItsNoteAndRandomNeverRepeatsAPositionWithThreeKeys)
{
    // One key, every step 100 % with ties on: one note-on, held through the following steps.
    ArpFixture a;

    for (int i = 0; i < 4; ++i)
        a.pack (2)->setValue (i, 100.0f, juce::dontSendNotification);

    std::vector<int> noteOns;
    int noteOffs = 0;
    a.collect (a.f.render ({ key (60, 1001) }), noteOns);

    for (int i = 0; i < 5; ++i)
        for (const auto& e : a.tick())
        {
            if (e.isNoteOn() && e.isArtificial())
                noteOns.push_back (e.getNoteNumber());

            if (e.isNoteOff() && e.isArtificial())
                ++noteOffs;
        }

    EXPECT_EQ (noteOns.size(), 1u) << "tied steps make no new note-on";
    EXPECT_EQ (noteOffs, 0);

    // Random with three keys: the position never repeats.
    ArpFixture r;
    r.arp->setRandomSeed (5);
    r.set (direction, 5.0f);
    QuorEventBuffer keys;
    keys.addEvent (key (60, 1001));
    keys.addEvent (F::noteOn (64, 100, 1, 1002));
    keys.addEvent (F::noteOn (67, 100, 2, 1003));
    std::vector<int> played;
    r.collect (r.f.render (keys), played);

    for (int i = 0; i < 2000 && played.size() < 40; ++i)
        r.collect (r.tick(), played);

    ASSERT_GE (played.size(), 40u);

    for (size_t i = 2; i < played.size(); ++i)
        EXPECT_NE (played[i], played[i - 1]) << i;
}

TEST (NativeMidiArpeggiator, AnOtherOutputChannelLetsThePressedKeySoundAndReleasingEndsTheSequence)
{
    ArpFixture a;
    a.set (outputChannel, 3.0f); // channel 2: not the same channel
    const auto first = a.f.render ({ key (60, 1001) });
    int passed = 0, arpOnChannel2 = 0;

    for (const auto& e : first)
    {
        if (e.isNoteOn() && ! e.isArtificial() && ! e.isIgnored())
            ++passed;

        if (e.isNoteOn() && e.isArtificial() && e.getChannel() == 2)
            ++arpOnChannel2;
    }

    EXPECT_EQ (passed, 1) << "the key sounds next to the arpeggio";
    EXPECT_EQ (arpOnChannel2, 1);
    EXPECT_TRUE (a.arp->isPlaying());

    a.f.render ({ F::noteOff (60, 0, 1001) });
    EXPECT_FALSE (a.arp->isPlaying());
    EXPECT_EQ (a.arp->getNumHeldKeys(), 0);

    // Bypassed by its button: keys pass and nothing plays.
    a.set (bypass, 1.0f);
    std::vector<int> played;
    a.collect (a.f.render ({ key (62, 1002) }), played);
    EXPECT_TRUE (played.empty());
    EXPECT_FALSE (a.arp->isPlaying());
}

} // namespace quor::native_midi_test::arp_tests
