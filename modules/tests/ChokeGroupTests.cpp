/*
 * Plays notes on two synths whose MIDI chains each hold a choke processor, and checks that a note
 * on one ends the notes sounding on the other when both share a non-zero group. Events enter
 * through the fixture's render, pass through the synth's MIDI chain, and the effect is read from
 * the voices' killed or released state and from the processors' note counters. Tests of the key
 * filter and of the list limits hand events straight to a processor and read the event's ignored
 * flag instead.
 */
#include "ModulatorTestSupport.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/midi/ChokeGroupProcessor.h"
#include "modules/synths/AudioLooper.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;

namespace choke_group_tests
{
/** Two loopers of a master chain, each with a choke processor in its MIDI chain. */
struct ChokeFixture
{
    ChokeFixture()
    {
        test::startEngineRunning (mc);

        for (int i = 0; i < 2; ++i)
        {
            synths[i] = dynamic_cast<AudioLooper*> (createModuleInChain (mc.getMainSynthChain(), "AudioLooper", -1));
            chokes[i] = dynamic_cast<ChokeGroupProcessor*> (createModuleInChain (synths[i], "ChokeGroupProcessor", ModulatorSynth::MidiProcessor));

            // One second of constant signal at 48 kHz. With looping switched on below, a voice
            // does not run out of sample material, so how long it lives depends on note-offs and
            // chokes.
            juce::AudioBuffer<float> ones (2, 48000);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, ones.getNumSamples());

            synths[i]->getAudioFileBuffer().loadFromBuffer (ones, 48000.0);
            synths[i]->setAttribute (AudioLooper::LoopEnabled, 1.0f, dispatch::DispatchType::dontDispatch);
            // A new processor is in group 0, which neither chokes nor is choked. Both must join
            // group 1 for the tests, and a test that wants group 0 sets it back itself.
            chokes[i]->setAttribute (ChokeGroupProcessor::ChokeGroup, 1.0f, dispatch::DispatchType::dontDispatch);
        }

        // Comes after the modules are in place; the block size of 256 is also the length that
        // render asks for.
        mc.prepareToPlay (48000.0, 256);
    }

    // Renders one block of 256 samples on the given synth alone. The other synth does not advance,
    // so a voice that was just choked there can still be found by voiceOf and asked for its state.
    void render (int synth, std::initializer_list<QuorEvent> events)
    {
        QuorEventBuffer buffer;

        // A note-off finds its note-on by the id: one id per synth and note.
        for (auto e : events)
        {
            // Note 60 gets id 1060 on synth 0 and 2060 on synth 1. Notes end at 127, so the two
            // ranges cannot meet. The loop works on copies because the elements of an initializer
            // list are const.
            if (e.isNoteOn() || e.isNoteOff())
                e.setEventId (e.getNoteNumber() + 1000 * (synth + 1));

            buffer.addEvent (e);
        }

        juce::AudioBuffer<float> out (2, 256);
        out.clear();
        const juce::ScopedLock sl (mc.getAudioLockSection());
        synths[synth]->renderNextBlock (out, buffer);
    }

    // Returns the first active voice that plays the note, or null if there is none, so a test
    // asserts on the result before it uses the voice.
    ModulatorSynthVoice* voiceOf (int synth, int note) const
    {
        for (auto* v : synths[synth]->getActiveVoices())
            if (v->getCurrentlyPlayingNote() == note)
                return v;

        return nullptr;
    }

    static QuorEvent on (int note) { return QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) note, 100, 1); }
    static QuorEvent off (int note) { return QuorEvent (QuorEvent::Type::NoteOff, (uint8_t) note, 0, 1); }
    // Controller 64 is the sustain pedal in MIDI.
    static QuorEvent pedal (int value) { return QuorEvent (QuorEvent::Type::Controller, 64, (uint8_t) value, 1); }

    // Members are initialised in the order of declaration, so the module types are registered
    // before mc is built and before the constructor's body creates modules by type name. The comma
    // expression just gives the call a value to store.
    const bool typesRegistered = (registerModuleTypes(), true);
    MainController mc;
    // Not owned: the synths live in the main chain of mc and the choke processors in the synths,
    // and the fixture deletes neither.
    AudioLooper* synths[2] {};
    ChokeGroupProcessor* chokes[2] {};
};
} // namespace choke_group_tests

using namespace choke_group_tests;

TEST (ChokeGroupProcessor, ConstructionAttributesAndBadValues)
{
    ChokeFixture f;
    auto& c = *f.chokes[0];
    ASSERT_NE (f.chokes[1], nullptr);

    // Belongs to no chain and has had no attribute set, unlike the fixture's processors, so it
    // shows the defaults.
    ChokeGroupProcessor fresh (&f.mc, "Fresh");
    EXPECT_EQ (fresh.getAttribute (ChokeGroupProcessor::ChokeGroup), 0.0f);
    EXPECT_EQ (fresh.getAttribute (ChokeGroupProcessor::LoKey), 0.0f);
    EXPECT_EQ (fresh.getAttribute (ChokeGroupProcessor::HiKey), 127.0f) << "a new processor passes every key";
    EXPECT_EQ (fresh.getAttribute (ChokeGroupProcessor::KillVoice), 1.0f);
    EXPECT_EQ (fresh.getDefaultValue (ChokeGroupProcessor::HiKey), 127.0f);
    // Index 4 belongs to no parameter and reads as -1.
    EXPECT_EQ (fresh.getAttribute (4), -1.0f);
    EXPECT_EQ (fresh.getName(), "Choke Group Processor");

    struct Case { int index; float value; float reads; };
    // The group is limited to 0..16 and loses its fraction, so 3.7 reads as 3 and not 4. The rows
    // run in order on one processor: KillVoice starts at its default 1, drops to 0 with 0.4, and
    // still reads 0 after infinity.
    for (auto k : { Case { ChokeGroupProcessor::ChokeGroup, 1.0e9f, 16.0f }, Case { ChokeGroupProcessor::ChokeGroup, -5.0f, 0.0f },
                    Case { ChokeGroupProcessor::ChokeGroup, std::nanf (""), 0.0f }, Case { ChokeGroupProcessor::ChokeGroup, 3.7f, 3.0f },
                    Case { ChokeGroupProcessor::HiKey, 1.0e9f, 127.0f }, Case { ChokeGroupProcessor::LoKey, -1.0e9f, 0.0f },
                    Case { ChokeGroupProcessor::KillVoice, 0.4f, 0.0f }, Case { ChokeGroupProcessor::KillVoice, INFINITY, 0.0f } })
    {
        fresh.setAttribute (k.index, k.value, dispatch::DispatchType::dontDispatch);
        EXPECT_EQ (fresh.getAttribute (k.index), k.reads) << k.index << " " << k.value;
    }

    // The key range stays ordered.
    c.setAttribute (ChokeGroupProcessor::HiKey, 60.0f, dispatch::DispatchType::dontDispatch);
    // The bound set last wins and takes the other along: LoKey 70 lifts HiKey from 60 to 70, and
    // HiKey 50 then pulls LoKey down to 50.
    c.setAttribute (ChokeGroupProcessor::LoKey, 70.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (c.getAttribute (ChokeGroupProcessor::HiKey), 70.0f);
    c.setAttribute (ChokeGroupProcessor::HiKey, 50.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (c.getAttribute (ChokeGroupProcessor::LoKey), 50.0f);

    // Stored values come back; a missing key keeps the current value.
    c.setAttribute (ChokeGroupProcessor::HiKey, 100.0f, dispatch::DispatchType::dontDispatch);
    // 20 and 100 differ from the defaults 0 and 127, so matching values after loading must come
    // from the tree.
    c.setAttribute (ChokeGroupProcessor::LoKey, 20.0f, dispatch::DispatchType::dontDispatch);
    auto saved = c.saveToValueTree();
    EXPECT_EQ ((double) saved["HiKey"], 100.0);
    fresh.loadFromValueTree (saved);
    for (int i = 0; i < ChokeGroupProcessor::numParameters; ++i)
        EXPECT_EQ (fresh.getAttribute (i), c.getAttribute (i)) << i;

    // Without the property, the new processor stays at its own 127 and does not take the 100 of
    // the one that was saved.
    saved.removeProperty ("HiKey", nullptr);
    ChokeGroupProcessor other (&f.mc, "Other");
    other.loadFromValueTree (saved);
    EXPECT_EQ (other.getAttribute (ChokeGroupProcessor::HiKey), 127.0f);
}

TEST (ChokeGroupProcessor, KeyRangeIsInclusiveAndGroupZeroOnlyFilters)
{
    ChokeFixture f;
    auto& c = *f.chokes[0];
    c.setAttribute (ChokeGroupProcessor::ChokeGroup, 0.0f, dispatch::DispatchType::dontDispatch);

    // The range applies to the note after transposition: with 50..100, note 98 + 3 = 101 is
    // stopped although 98 lies inside, and 47 + 3 = 50 passes although 47 lies outside.
    struct Case { int lo, hi, note, transpose; bool passes; };
    for (auto k : { Case { 0, 127, 127, 0, true }, Case { 0, 127, 126, 0, true }, Case { 0, 127, 0, 0, true },
                    Case { 50, 100, 100, 0, true }, Case { 50, 100, 101, 0, false }, Case { 50, 100, 49, 0, false },
                    Case { 50, 100, 98, 3, false }, Case { 50, 100, 47, 3, true } })
    {
        // Each bound can push the other. LoKey goes to 0 first so that HiKey cannot meet it, and
        // the real LoKey follows once HiKey is in place.
        c.setAttribute (ChokeGroupProcessor::LoKey, 0.0f, dispatch::DispatchType::dontDispatch);
        c.setAttribute (ChokeGroupProcessor::HiKey, (float) k.hi, dispatch::DispatchType::dontDispatch);
        c.setAttribute (ChokeGroupProcessor::LoKey, (float) k.lo, dispatch::DispatchType::dontDispatch);
        auto e = ChokeFixture::on (k.note);
        e.setTransposeAmount (k.transpose);
        c.processQuorEvent (e);
        // A filtered note stays in existence and is marked as ignored.
        EXPECT_EQ (! e.isIgnored(), k.passes) << k.lo << ".." << k.hi << " note " << k.note << " + " << k.transpose;
    }

    EXPECT_EQ (c.getNumActiveNotes(), 0) << "group 0 stores nothing";

    // Group 0 chokes nobody and is choked by nobody.
    f.render (0, { ChokeFixture::on (60) });
    f.render (1, { ChokeFixture::on (62) });
    ASSERT_NE (f.voiceOf (0, 60), nullptr);
    EXPECT_FALSE (f.voiceOf (0, 60)->isBeingKilled());

    // The roles are swapped: the processor of the sounding note joins group 1 and the other one
    // leaves it, so note 64 now comes from group 0 and must leave the voice alone.
    f.chokes[1]->setAttribute (ChokeGroupProcessor::ChokeGroup, 0.0f, dispatch::DispatchType::dontDispatch);
    c.setAttribute (ChokeGroupProcessor::ChokeGroup, 1.0f, dispatch::DispatchType::dontDispatch);
    f.render (1, { ChokeFixture::on (64) });
    EXPECT_FALSE (f.voiceOf (0, 60)->isBeingKilled());
}

TEST (ChokeGroupProcessor, AChokeKillsOrReleasesTheOtherProcessorsNotes)
{
    for (bool kill : { true, false })
    {
        ChokeFixture f;
        // Set on the processor that gets choked. The other keeps its default of 1 in both passes,
        // so the pass with false shows that the choked side decides how its notes end.
        f.chokes[0]->setAttribute (ChokeGroupProcessor::KillVoice, kill ? 1.0f : 0.0f, dispatch::DispatchType::dontDispatch);

        // Two notes through one processor do not choke each other, hence the count of 2.
        f.render (0, { ChokeFixture::on (60), ChokeFixture::on (67) });
        EXPECT_EQ (f.chokes[0]->getNumActiveNotes(), 2);
        f.render (1, { ChokeFixture::on (62) });

        for (int note : { 60, 67 })
        {
            auto* v = f.voiceOf (0, note);
            ASSERT_NE (v, nullptr) << note;
            EXPECT_EQ (v->isBeingKilled(), kill) << note;
            EXPECT_EQ (v->isReleased(), ! kill) << "a release keeps the tail";
        }

        // Choked notes leave the list at once, without waiting for their note-offs, while the
        // choking note 62 is now tracked by its own processor.
        EXPECT_EQ (f.chokes[0]->getNumActiveNotes(), 0);
        EXPECT_EQ (f.chokes[1]->getNumActiveNotes(), 1);
        auto* chokingVoice = f.voiceOf (1, 62);
        ASSERT_NE (chokingVoice, nullptr);
        EXPECT_FALSE (chokingVoice->isBeingKilled()) << "the processor that let the note through keeps it";
    }
}

TEST (ChokeGroupProcessor, NotesHeldByTheSustainPedalAreChokedToo)
{
    ChokeFixture f;
    // The order counts: the pedal is down before the note-off arrives, so the note leaves the
    // active list and its note-off is kept as held. That held entry is how a later choke still
    // reaches the voice.
    f.render (0, { ChokeFixture::pedal (127), ChokeFixture::on (60), ChokeFixture::off (60) });
    EXPECT_EQ (f.chokes[0]->getNumActiveNotes(), 0);
    EXPECT_EQ (f.chokes[0]->getNumHeldNoteOffs(), 1);
    ASSERT_NE (f.voiceOf (0, 60), nullptr) << "the pedal holds the voice";

    f.render (1, { ChokeFixture::on (62) });
    EXPECT_TRUE (f.voiceOf (0, 60)->isBeingKilled());
    EXPECT_EQ (f.chokes[0]->getNumHeldNoteOffs(), 0);

    // Releasing the pedal forgets the held note-offs; all-notes-off forgets everything.
    f.render (0, { ChokeFixture::pedal (127), ChokeFixture::on (70), ChokeFixture::off (70), ChokeFixture::pedal (64) });
    EXPECT_EQ (f.chokes[0]->getNumHeldNoteOffs(), 0);
    f.render (0, { ChokeFixture::on (72) });
    EXPECT_EQ (f.chokes[0]->getNumActiveNotes(), 1);
    // No note-off was sent for 72, so the count can drop to 0 only through the all-notes-off.
    f.render (0, { QuorEvent (QuorEvent::Type::AllNotesOff, 0, 0, 1) });
    EXPECT_EQ (f.chokes[0]->getNumActiveNotes(), 0);
}

TEST (ChokeGroupProcessor, FullListsRefuseInsteadOfLosingNotes)
{
    ChokeFixture f;
    auto& c = *f.chokes[0];

    for (int i = 0; i < UnorderedEventList::capacity(); ++i)
    {
        // The modulo keeps the number within 0..127, so with 256 events each note number occurs
        // twice. The ids i + 1 are what tells the two apart.
        auto e = ChokeFixture::on (i % 128);
        e.setEventId (i + 1);
        c.processQuorEvent (e);
        ASSERT_FALSE (e.isIgnored()) << i;
    }

    EXPECT_EQ (c.getNumActiveNotes(), 256) << "room for every voice";

    // Ids 1 to 256 are taken, so 999 is a new note and not a repeat of a stored one.
    auto extra = ChokeFixture::on (5);
    extra.setEventId (999);
    c.processQuorEvent (extra);
    EXPECT_TRUE (extra.isIgnored()) << "a note that could not be tracked does not play";
    EXPECT_EQ (c.getNumActiveNotes(), 256);

    // Every stored note can still be ended by its note-off.
    for (int i = 0; i < UnorderedEventList::capacity(); ++i)
    {
        // Rebuilds the same pairs of note and id as above: i = 130 gives note 2 with id 131, which
        // must not end the other note 2, whose id is 3.
        auto e = ChokeFixture::off (i % 128);
        e.setEventId (i + 1);
        c.processQuorEvent (e);
        EXPECT_FALSE (e.isIgnored());
    }

    EXPECT_EQ (c.getNumActiveNotes(), 0);
}
