// The MIDI player module: creation by the MIDI chain's factory, playback against times that
// mido computes, recording through the dispatcher with undo, its module tree, bad input, and
// its real-time and threading contracts.
#include "core/main_controller/MainController.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/TreeServices.h"
#include "modules/ModuleTypes.h"
#include "modules/midi/MidiPlayer.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/LockCounter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/tests/ImagePoolTestSupport.h"
#include "tools/tests/MidiSequenceTestSupport.h"

#include "quor_test/HostilePaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <vector>

namespace quor
{
namespace
{
using Format = QuorMidiSequence::TimestampFormat;
using Sent = std::tuple<juce::int64, juce::String, int>; // sample, "on" / "off", note

// At 120 bpm a quarter note lasts 24,000 samples at this rate and a 4/4 bar 96,000. With 960 ticks
// to the quarter, one tick is 25 samples. The sample numbers expected below follow from these
// figures.
constexpr double rate = 48000.0;

// Resolves a path against QUOR_SOURCE_DIR, or against the working directory where that variable
// isn't set, so a run from another folder needs the variable.
juce::File sourceFile (const juce::String& path)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    return juce::File (root).getChildFile (path);
}

/** What the controller's console received since the last call. */
juce::String consoleText (MainController& mc)
{
    // Draining empties the queue, so a second call returns just what was logged in between. The
    // tests stream this text into an assertion's message, to show the player's own reason when a
    // load goes wrong.
    juce::String text;
    mc.getConsoleHandler().drainConsole ([&text] (const CodeHandler::ConsoleMessage& m) { text << m.text << "\n"; });
    return text;
}

// Runs the reference script with the arguments and returns what it printed. A non-zero exit is
// recorded as a failure but doesn't end the calling test: the text still comes back, and the
// caller has to cope with output that holds no times.
juce::String runReference (const juce::StringArray& args)
{
    juce::StringArray command { "/usr/bin/python3", sourceFile ("modules/tests/midi_player_reference.py").getFullPathName() };
    command.addArray (args);
    juce::String output;
    EXPECT_EQ (test::runProgram (command, &output, 60000), 0) << output;
    return output;
}

/** The reference file that mido writes: 4 bars of 4/4 at 120 bpm, 4 notes per bar. */
const juce::File& referenceFile()
{
    // The static's initialiser runs once per process, at the first call, so the script writes the
    // file a single time and later tests read or copy that same file. Tests that need a damaged or
    // renamed file make their own copy and leave this one as it is.
    static const juce::File file = []
    {
        auto f = test::createUniqueTemporaryFolder ("midi_player").getChildFile ("reference.mid");
        runReference ({ "make", f.getFullPathName() });
        return f;
    }();

    return file;
}

// Each call parses the file again and returns a new sequence, so players in different tests share
// no notes. A read error is recorded but not fatal: the sequence is then loaded from whatever the
// MidiFile object holds.
QuorMidiSequence::Ptr readSequence (const juce::File& f)
{
    juce::MidiFile file;
    juce::String problem;
    EXPECT_TRUE (QuorMidiSequence::readMidiFile (f, file, problem)) << problem;
    QuorMidiSequence::Ptr s (new QuorMidiSequence());
    s->loadFrom (file);
    return s;
}

using midi_sequence_test::emptySequence;
using midi_sequence_test::noteEvent;

// A player that stands in no chain: the tests call its preprocessBuffer themselves, block by
// block, and so decide the block size, the events that come in and the thread. The members' order
// at the end of the struct matters for construction and destruction.
struct PlayerFixture
{
    PlayerFixture()
    {
        player = std::make_unique<MidiPlayer> (&mc, "Player");
        player->prepareToPlay (rate, 512);
    }

    /** The note events of numSamples of playback in blocks of the size, in block order. */
    std::vector<Sent> render (int blockSize, juce::int64 numSamples, std::vector<QuorEvent>* all = nullptr)
    {
        // Sent holds absolute samples, while the player's timestamps count from the start of their
        // block. Adding the block's start makes runs with different block sizes comparable.
        std::vector<Sent> sent;

        for (juce::int64 start = 0; start < numSamples; start += blockSize)
        {
            // The last block may be shorter: 24,100 samples in blocks of 512 are 47 full blocks
            // (24,064 samples) and one of 36.
            const auto n = (int) juce::jmin ((juce::int64) blockSize, numSamples - start);
            // A new, empty buffer for each block, so whatever is in it afterwards came from the
            // player.
            QuorEventBuffer buffer;
            player->preprocessBuffer (buffer, n);

            for (int i = 0; i < buffer.getNumUsed(); ++i)
            {
                const auto e = buffer.getEvent (i);
                // An event stamped at or past the block's length belongs to a later block. The
                // check uses n and not blockSize, so it also holds for a short last block.
                EXPECT_LT (e.getTimestamp(), n);

                // The caller's list gets the events of all types with their block-relative
                // timestamps. The returned list has note-ons and note-offs only.
                if (all != nullptr)
                    all->push_back (e);

                if (e.isNoteOn() || e.isNoteOff())
                    sent.emplace_back (start + e.getTimestamp(), e.isNoteOn() ? "on" : "off", e.getNoteNumber());
            }
        }

        return sent;
    }

    // Reads the script's lines of sample, "on" or "off" and note number. A line without exactly
    // three words is skipped, so an error text usually yields an empty list, which the caller must
    // rule out before it compares.
    static std::vector<Sent> parse (const juce::String& text)
    {
        std::vector<Sent> out;

        for (const auto& line : juce::StringArray::fromLines (text.trim()))
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "");

            if (words.size() == 3)
                out.emplace_back (words[0].getLargeIntValue(), words[1], words[2].getIntValue());
        }

        return out;
    }

    // Orders by sample, and at the same sample puts note-offs before note-ons: an "on" and an
    // "off" both at 24,000 come out as "off", "on". The sort is stable, so events of the same kind
    // at the same sample keep the order they were sent in.
    static void sortLikeTheReference (std::vector<Sent>& s)
    {
        std::stable_sort (s.begin(), s.end(), [] (const Sent& a, const Sent& b)
        {
            if (std::get<0> (a) != std::get<0> (b))
                return std::get<0> (a) < std::get<0> (b);

            return std::get<1> (a) == "off" && std::get<1> (b) == "on";
        });
    }

    // Members are initialised in the order they are declared, so this one registers the module
    // types before the MainController is built. The player comes last: it is built on a finished
    // controller and destroyed before it.
    const bool typesRegistered = (registerModuleTypes(), true);
    MainController mc;
    std::unique_ptr<MidiPlayer> player;
};

//==============================================================================
TEST (MidiPlayer, TheMidiChainCreatesItByTypeId)
{
    // The comma expression runs the registration in an initialiser and yields true. It has to come
    // before the MainController and the lookup of the type id.
    const bool registered = (registerModuleTypes(), true);
    juce::ignoreUnused (registered);
    MainController mc;
    // The synth chain takes the new module, so the test holds a plain pointer and doesn't delete
    // it.
    auto* p = createModuleInChain (mc.getMainSynthChain(), "MidiPlayer", ModulatorSynth::MidiProcessor);
    auto* player = dynamic_cast<MidiPlayer*> (p);

    ASSERT_NE (player, nullptr);
    EXPECT_EQ (player->getType().toString(), "MidiPlayer");
    EXPECT_EQ (player->getName(), "MIDI Player");
    EXPECT_EQ (player->getDescription(), "A player for MIDI sequences.");
    EXPECT_NE (dynamic_cast<MidiSequencePlayer*> (p), nullptr) << "views and scripts find it as a sequence player";
    EXPECT_TRUE (player->isProcessingWholeBuffer());

    // The list's order is the parameter index order, 0 for CurrentPosition to 6 for PlaybackSpeed.
    // Reordering the player's parameters breaks the loop below.
    const juce::StringArray ids { "CurrentPosition", "CurrentSequence", "CurrentTrack", "LoopEnabled", "LoopStart", "LoopEnd", "PlaybackSpeed" };

    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (player->getAttributeId (i).toString(), ids[i]);

    // Without a sequence there is nothing to play, stop or record.
    EXPECT_FALSE (player->play (0));
    // stop and record refuse as play does, and the state check after them shows that a refused
    // call leaves the player in Stop.
    EXPECT_FALSE (player->stop (0));
    EXPECT_FALSE (player->record (0));
    EXPECT_EQ (player->getPlayState(), MidiSequencePlayer::Stop);
}

TEST (MidiPlayer, PlaybackSendsEachNoteAtTheSampleMidoComputes)
{
    // Checked first and fatally, so a machine without mido gets this message and not a confusing
    // failure from the reference script.
    ASSERT_EQ (test::runProgram ({ "/usr/bin/python3", "-c", "import mido" }), 0) << "python3-mido is needed (scripts/setup.sh)";

    struct Case
    {
        double speed;
        bool loop; // over bar 2 (beats 4 to 8)
    };

    // Speed and loop are crossed because both change where an event falls. A bar lasts 96,000
    // samples at speed 1 and 48,000 at speed 2, so in 10 s the loop over bar 2 wraps several times
    // at either speed.
    const Case cases[] = { { 1.0, false }, { 2.0, false }, { 1.0, true }, { 2.0, true } };
    // The reference's 4 bars last 384,000 samples at speed 1 and 192,000 at speed 2. These 480,000
    // samples therefore run past the end in both cases without a loop, which the state check at
    // the end of the test needs.
    constexpr juce::int64 numSamples = 10 * 48000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("speed " + juce::String (c.speed) + (c.loop ? ", loop over bar 2" : ", no loop"));
        PlayerFixture f;
        f.player->addSequence (readSequence (referenceFile()), true);
        f.player->setAttribute (MidiPlayer::PlaybackSpeed, (float) c.speed, dispatch::DispatchType::dontDispatch);
        f.player->setAttribute (MidiPlayer::LoopEnabled, c.loop ? 1.0f : 0.0f, dispatch::DispatchType::dontDispatch);
        // Loop positions are fractions of the sequence's length: 0.25 of 16 beats is beat 4 and
        // 0.5 is beat 8. They are set in the cases without a loop too, where the reference is
        // given no range, so a range that still worked with LoopEnabled at 0 would show.
        f.player->setAttribute (MidiPlayer::LoopStart, 0.25f, dispatch::DispatchType::dontDispatch);
        f.player->setAttribute (MidiPlayer::LoopEnd, 0.5f, dispatch::DispatchType::dontDispatch);
        ASSERT_TRUE (f.player->play (0));

        auto sent = f.render (512, numSamples);
        // The player may send a note-on ahead of a note-off at the same sample. Both lists have to
        // follow one rule for such ties, or equal playback would compare as different.
        PlayerFixture::sortLikeTheReference (sent);

        // The script gets the loop in beats, and -1 for both ends when there is none. Speed, rate
        // and length are the same values the player ran with, so each expected time comes from a
        // second, independent calculation.
        const auto expected = PlayerFixture::parse (runReference ({ "times", referenceFile().getFullPathName(), "48000",
                                                                   juce::String (c.speed), c.loop ? "4" : "-1", c.loop ? "8" : "-1",
                                                                   juce::String (numSamples) }));
        // Without this check a script that printed nothing would match a player that sent nothing,
        // and the comparison would pass.
        ASSERT_FALSE (expected.empty());
        EXPECT_EQ (sent, expected);

        // Without a loop the player stops at the end of the sequence.
        EXPECT_EQ (f.player->getPlayState(), c.loop ? MidiPlayer::Play : MidiPlayer::Stop);
    }
}

// The run with blocks of 512 sets the expected list and the other sizes are compared with it. The
// lists stay unsorted here, so the order of events at the same sample must not depend on the block
// size either.
TEST (MidiPlayer, EveryBlockSizeSendsTheSameEvents)
{
    std::vector<Sent> first;

    // Blocks of 1 put each sample on a block boundary. Blocks of 333 don't divide the 24,000
    // samples of a beat, so notes and wraps fall at changing offsets within a block.
    for (int blockSize : { 512, 1, 64, 333 })
    {
        SCOPED_TRACE (blockSize);
        PlayerFixture f;
        f.player->addSequence (readSequence (referenceFile()), true);
        f.player->setAttribute (MidiPlayer::PlaybackSpeed, 2.0f, dispatch::DispatchType::dontDispatch);
        f.player->setAttribute (MidiPlayer::LoopStart, 0.25f, dispatch::DispatchType::dontDispatch);
        f.player->setAttribute (MidiPlayer::LoopEnd, 0.5f, dispatch::DispatchType::dontDispatch);
        f.player->play (0);

        // 288,000 samples are not a whole number of 333-sample blocks: 864 are full and a last one
        // of 288 follows.
        const auto sent = f.render (blockSize, 6 * 48000);

        // The list is empty on the first pass only, unless the player sent nothing at all, which
        // the count after the loop catches.
        if (first.empty())
            first = sent;
        else
            EXPECT_EQ (sent, first);
    }

    // One pass through the 16 notes is 32 events. More than 40 can come only from a loop that
    // wrapped, so this shows that the comparisons covered wraps. At speed 2 a bar lasts 1 s, which
    // gives about 48 events in 6 s.
    EXPECT_GT (first.size(), 40u);
}

// Follows the event ids through playback: an id enters the list at its note-on and leaves at its
// note-off. What remains is the note the stop has to end, and its note-off must carry the same id.
TEST (MidiPlayer, NotesCarryTheirIdsAndStopReleasesWhatIsHeld)
{
    PlayerFixture f;
    f.player->addSequence (readSequence (referenceFile()), true);
    f.player->play (0);

    std::vector<QuorEvent> events;
    f.render (512, 24000 + 100, &events); // the second note is held at the end

    // Ids of the notes that sound at this point of the list. Matching by id and not by note number
    // keeps two notes on the same key apart.
    juce::Array<int> held;

    for (const auto& e : events)
    {
        // This mark sets the player's own events apart from those the host put into the buffer.
        // The test with full blocks below relies on it to tell the two kinds apart.
        EXPECT_TRUE (e.isArtificial());

        if (e.isNoteOn())
        {
            EXPECT_NE (e.getEventId(), 0);
            // An id must not come back while its note still sounds, or one note-off would fit two
            // notes.
            EXPECT_FALSE (held.contains (e.getEventId()));
            held.add (e.getEventId());
        }
        else if (e.isNoteOff())
        {
            EXPECT_TRUE (held.contains (e.getEventId())) << "a note-off ends a note that was sent";
            held.removeFirstMatchingValue (e.getEventId());
        }
    }

    // Fatal, because held[0] is read below as the id that the stop has to release.
    ASSERT_EQ (held.size(), 1);
    EXPECT_GT (f.player->getLastPlayedNoteTick(), 0.0);

    // The argument is a sample offset into the next block. stop itself sends nothing here: the
    // note-off at sample 7 appears when that block is rendered.
    f.player->stop (7);
    events.clear();
    f.render (512, 512, &events);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].isNoteOff());
    EXPECT_EQ (events[0].getEventId(), held[0]);
    EXPECT_EQ (events[0].getTimestamp(), 7);
    // A stop also rewinds: the next play begins at the start of the sequence.
    EXPECT_EQ (f.player->getPlaybackPosition(), 0.0);

    events.clear();
    f.render (512, 48000, &events);
    EXPECT_TRUE (events.empty()) << "a stopped player sends nothing";
}

// NaN and both infinities are put into each of the player's parameters, and the value read back
// must be the one from before. The last part shows that finite values out of range are limited and
// not ignored.
TEST (MidiPlayer, NonFiniteValuesAreIgnored)
{
    PlayerFixture f;
    f.player->addSequence (emptySequence (2.0), true);

    for (int index : { (int) MidiPlayer::CurrentPosition, (int) MidiPlayer::LoopStart, (int) MidiPlayer::LoopEnd, (int) MidiPlayer::PlaybackSpeed,
                       (int) MidiPlayer::LoopEnabled, (int) MidiPlayer::CurrentSequence, (int) MidiPlayer::CurrentTrack })
    {
        const auto before = f.player->getAttribute (index);

        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        {
            f.player->setAttribute (index, bad, dispatch::DispatchType::dontDispatch);
            // NaN is unequal to itself, so a stored NaN fails this comparison as well. An infinite
            // speed must leave the value alone and not become 16, the limit that the finite 100
            // gets below.
            EXPECT_EQ (f.player->getAttribute (index), before) << f.player->getAttributeId (index).toString();
        }
    }

    // Finite values are limited.
    f.player->setAttribute (MidiPlayer::PlaybackSpeed, 100.0f, dispatch::DispatchType::dontDispatch);
    // The speed stays within 0.01 and 16. The lower limit is above zero, so a speed of 0 slows
    // playback down but can't make it stand still.
    EXPECT_EQ (f.player->getAttribute (MidiPlayer::PlaybackSpeed), 16.0f);
    f.player->setAttribute (MidiPlayer::PlaybackSpeed, 0.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (f.player->getAttribute (MidiPlayer::PlaybackSpeed), 0.01f);
    // The position is a fraction of the sequence's length, so 1.0 is its end.
    f.player->setAttribute (MidiPlayer::CurrentPosition, 1.5f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (f.player->getAttribute (MidiPlayer::CurrentPosition), 1.0f);
}

// A block holds 256 events. Where the player's notes (and the host's events in the block)
// need more, a note-off the player owes comes at the start of a later block: it was dropped,
// and the note it ended hung in the synth (a chord of 300 notes: 256 note-ons sent, their
// note-offs lost; a wrap, stop, seek or sequence change in a block the host filled). Every
// block, the first after the sequence was added and those of the wrap, stop, seek and new
// sequence among them, neither allocates, frees nor locks.
TEST (MidiPlayer, EveryNoteItSendsEndsWhenABlockHasNoRoomLeft)
{
    using T = QuorEvent::Type;

    // A bar with a chord of 300 notes (keys 10 to 109 on channels 1 to 3) from tick 0 to offTick.
    auto chord = [] (int offTick)
    {
        auto s = emptySequence (1.0);
        juce::Array<QuorEvent> events;

        // 300 note-ons and 300 note-offs are 600 events, more than two blocks of 256 can hold even
        // when the host adds nothing.
        for (int i = 0; i < 300; ++i)
        {
            // Key and channel together are unique within the chord, so each note-off has one
            // note-on it can belong to: i = 250 gives key 60 on channel 3.
            events.add (noteEvent (T::NoteOn, 10 + i % 100, 0, 0, 1 + i / 100));
            events.add (noteEvent (T::NoteOff, 10 + i % 100, offTick, 0, 1 + i / 100));
        }

        QuorMidiSequence::loadFromEventList (s, events, 120.0, rate, Format::ticks);
        return s;
    };

    using Step = std::function<void (MidiPlayer&)>;

    // setup runs after the sequence was added and before play. action runs between two blocks,
    // once at least 0.5 s has been rendered. hostEvents is taken from the 256 places before the
    // player gets its turn.
    struct Case
    {
        const char* what;
        // The rate decides how many samples a tick takes: 25 at 48 kHz and 100 at 192 kHz.
        double sampleRate;
        int blockSize;
        int hostEvents; // controllers the host puts into every block
        int offTick;
        Step setup, action; // the action at 0.5 s
    };

    // Both steps are called in each case, and calling an empty std::function throws, so a case
    // without a step needs this one.
    const Step nothing = [] (MidiPlayer&) {};

    // Note-offs at tick 10 come 250 samples after the note-ons at 48 kHz and 1,000 at 192 kHz,
    // within one block of 4096. Those at tick 3000 come after 1.56 s, so the chord is still held
    // at the action at 0.5 s. A loop end of 0.5 is tick 1920, so that wrap meets held notes too.
    // Tick 3839 is the bar's last. 200 host events leave 56 places in a block, 100 leave 156.
    const Case cases[] = {
        { "its own note-offs in the block of their note-ons, 48 kHz, blocks of 4096", 48000.0, 4096, 0, 10, nothing, nothing },
        { "its own note-offs in the block of their note-ons, 192 kHz, blocks of 4096", 192000.0, 4096, 0, 10, nothing, nothing },
        { "its own note-offs, 192 kHz, blocks of 1", 192000.0, 1, 0, 10, nothing, nothing },
        { "its own note-offs in blocks the host filled", 48000.0, 512, 200, 3000, nothing, nothing },
        { "a loop's wrap in a block the host filled", 48000.0, 512, 100, 3000,
          [] (MidiPlayer& p) { p.setAttribute (MidiPlayer::LoopEnd, 0.5f, dispatch::DispatchType::dontDispatch); }, nothing },
        { "the end of a sequence that does not loop", 48000.0, 512, 100, 3839,
          [] (MidiPlayer& p) { p.setAttribute (MidiPlayer::LoopEnabled, 0.0f, dispatch::DispatchType::dontDispatch); }, nothing },
        { "a stop in a block the host filled", 48000.0, 512, 100, 3000, nothing, [] (MidiPlayer& p) { p.stop (0); } },
        { "a seek in a block the host filled", 48000.0, 512, 100, 3000, nothing,
          [] (MidiPlayer& p) { p.setAttribute (MidiPlayer::CurrentPosition, 0.75f, dispatch::DispatchType::dontDispatch); } },
        { "another sequence in a block the host filled", 48000.0, 512, 100, 3000, nothing,
          [] (MidiPlayer& p) { p.addSequence (emptySequence (1.0), true); } },
        { "a new host tempo, 192 kHz, blocks of 4096", 192000.0, 4096, 100, 3000, nothing,
          [] (MidiPlayer& p) { p.getMainController()->updateCurrentBpm (90.0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlayerFixture f;
        auto& p = *f.player;
        // Replaces the 48 kHz and 512 samples the fixture prepared with. It comes before the
        // sequence is added and played, so the case runs at its own rate from the first block.
        p.prepareToPlay (c.sampleRate, c.blockSize);
        p.addSequence (chord (c.offTick), true);
        c.setup (p);
        ASSERT_TRUE (p.play (0));

        // The list has to be empty at the end: an entry goes in at a note-on and is erased by the
        // note-off with the same id.
        std::map<int, juce::int64> sounding; // event id -> the sample of its note-on
        int numNotes = 0, numStrayOffs = 0, numAllocationsFreesAndLocks = 0;

        // sample is a reference, so the next call goes on where this one ended. Whole blocks are
        // rendered, so it can pass the end: 24,000 samples in blocks of 4096 end at 24,576.
        auto renderUntil = [&] (juce::int64& sample, juce::int64 end)
        {
            for (; sample < end; sample += c.blockSize)
            {
                QuorEventBuffer buffer;

                // The host's events go in first and take their places before the player adds its
                // own. The mask keeps the data byte within 0 to 127: i = 199 gives 71.
                for (int i = 0; i < c.hostEvents; ++i)
                    buffer.addEvent (QuorEvent (T::Controller, 1, (uint8_t) (i & 127), 16));

                {
                    // The inner scope holds the player's call alone. Filling the buffer before it
                    // and the std::map below, which allocates at each new id, stay out of the
                    // count.
                    const test::ScopedAllocationCounter allocationCounter;
                    const test::ScopedLockCounter lockCounter;
                    p.preprocessBuffer (buffer, c.blockSize);
                    // Where the lock counter isn't available its number has no meaning, so it
                    // counts as 0 and allocations and frees are still checked.
                    numAllocationsFreesAndLocks += allocationCounter.getNumAllocations() + allocationCounter.getNumFrees()
                                                   + (test::ScopedLockCounter::isAvailable() ? lockCounter.getNumLocks() : 0);
                }

                for (int i = 0; i < buffer.getNumUsed(); ++i)
                {
                    const auto e = buffer.getEvent (i);

                    // The host's controllers come back in the same buffer and don't count as the
                    // player's output.
                    if (! e.isArtificial())
                        continue;

                    if (e.isNoteOn())
                    {
                        EXPECT_EQ (sounding.count (e.getEventId()), 0u);
                        sounding[e.getEventId()] = sample + e.getTimestamp();
                        ++numNotes;
                    }
                    else if (e.isNoteOff() && sounding.erase (e.getEventId()) == 0)
                    {
                        // erase returned 0, so no sounding note has this id: the note-off came
                        // twice, or its note-on was never sent.
                        ++numStrayOffs;
                    }
                }
            }
        };

        juce::int64 sample = 0;
        renderUntil (sample, (juce::int64) (0.5 * c.sampleRate));
        c.action (p);
        // A bar lasts 2 s at 120 bpm, so going on to 2.5 s takes a looping chord through its end
        // and into a second pass, with notes held again at the stop.
        renderUntil (sample, (juce::int64) (2.5 * c.sampleRate));
        p.stop (0);
        // The end is passed by value and so is fixed before the loop moves sample. The four blocks
        // after the stop are room for the note-offs that didn't fit into the first one.
        renderUntil (sample, sample + 4 * c.blockSize);

        // A player that sent no notes would pass the next two checks. The bound is well below 300
        // because full blocks limit how many of the chord's notes go out.
        EXPECT_GE (numNotes, 100) << "the chord played";
        EXPECT_EQ (sounding.size(), 0u) << "notes sent without their note-off";
        EXPECT_EQ (numStrayOffs, 0) << "note-offs of notes never sent";
        EXPECT_EQ (numAllocationsFreesAndLocks, 0) << "from the first block on, also at the action and the stop";
    }
}

//==============================================================================
// Recording

struct RecordingFixture : public PlayerFixture
{
    RecordingFixture()
    {
        // The takes go into this empty sequence, so the events found in it later are the recorded
        // ones. It lasts 384,000 samples, longer than nearly all the takes, so a take seldom
        // reaches its end.
        player->addSequence (emptySequence (4.0), true); // 8 s at 120 bpm
    }

    /** Renders blocks of 512 from sample `from` to `to` with the events (absolute samples). */
    void renderWith (juce::int64 from, juce::int64 to, const juce::Array<QuorEvent>& incoming)
    {
        // Blocks are always whole, so the render can end after `to`: 24,000 gives 47 blocks and a
        // position of 24,064.
        for (auto start = from; start < to; start += 512)
        {
            QuorEventBuffer buffer;

            // A copy, because the timestamp is changed below and the caller goes on to compare its
            // own list with the recording.
            for (auto e : incoming)
            {
                // The window includes its start and excludes its end, so an event goes into one
                // block only. Sample 13,000 falls into the block from 12,800 and gets the offset
                // 200. Events outside the rendered range are never delivered.
                if (e.getTimestamp() >= start && e.getTimestamp() < start + 512)
                {
                    e.setTimestamp ((int) (e.getTimestamp() - start));
                    buffer.addEvent (e);
                }
            }

            player->preprocessBuffer (buffer, 512);
        }
    }

    /** Calls the transport from another thread, so that the dispatcher queues the work. */
    void fromAnotherThread (std::function<void()> f) { std::thread (std::move (f)).join(); }

    // Two notes that overlap, the same key played twice and a controller between them: a note-off
    // matched wrongly, or an event of another type lost, changes the list. The player has to fill
    // in the ids before it can pair the notes.
    static juce::Array<QuorEvent> phrase()
    {
        using T = QuorEvent::Type;
        QuorEvent cc (T::Controller, 1, 64, 1);
        cc.setTimestamp (5000);

        // No event ids: the player gives them, so that each note-off finds its note-on.
        return { noteEvent (T::NoteOn, 60, 1000), cc, noteEvent (T::NoteOff, 60, 13000), noteEvent (T::NoteOn, 64, 24000),
                 noteEvent (T::NoteOn, 60, 30000), noteEvent (T::NoteOff, 64, 36000), noteEvent (T::NoteOff, 60, 40000) };
    }
};

TEST (MidiPlayer, RecordingRunsThroughTheDispatcherAndIsOneUndoStep)
{
    RecordingFixture f;
    auto& p = *f.player;

    // 0 -> 1: the request is posted; 1 -> 2 when the dispatcher runs it.
    EXPECT_EQ (p.getRecordState(), MidiPlayer::Idle);
    // The work waits in the queue until this thread pumps messages, and the other thread is joined
    // before the next line, so the Preparing state can be observed without a race. The same calls
    // on the message thread would pass over it.
    f.fromAnotherThread ([&p] { EXPECT_TRUE (p.record (0)); });
    EXPECT_EQ (p.getRecordState(), MidiPlayer::Preparing);
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Record);
    ASSERT_TRUE (test::pumpUntil ([&p] { return p.getRecordState() == MidiPlayer::Recording; }));
    EXPECT_GE (p.getRecordBufferCapacity(), MidiPlayer::recordBufferSize) << "room for 3,080 events";

    const auto played = RecordingFixture::phrase();
    // The events start after the state became Recording. The 94 blocks reach sample 48,128, past
    // the phrase's last event at 40,000, so no note is left for the stop to close.
    f.renderWith (0, 48000, played);

    // 2 -> 3 at the stop; 3 -> 0 once the dispatcher wrote the sequence.
    f.fromAnotherThread ([&p] { EXPECT_TRUE (p.stop (0)); });
    // The stop was queued from another thread too, so Finishing stays visible until the pump below
    // lets the sequence be written.
    EXPECT_EQ (p.getRecordState(), MidiPlayer::Finishing);
    ASSERT_TRUE (test::pumpUntil ([&p] { return p.getRecordState() == MidiPlayer::Idle; }));

    // Asked for in samples, at the rate and tempo of the recording, so the timestamps can be
    // compared directly with those that were played.
    auto recorded = p.getCurrentSequence()->getEventList (rate, 120.0, Format::samples);
    ASSERT_EQ (recorded.size(), played.size());

    for (int i = 0; i < played.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (recorded[i].getType(), played[i].getType());
        EXPECT_EQ (recorded[i].getNoteNumber(), played[i].getNoteNumber());
        EXPECT_EQ (recorded[i].getTimestamp(), played[i].getTimestamp());
    }

    // The recording is one step of the player's own undo manager.
    ASSERT_NE (p.getUndoManager(), nullptr);
    // One undo must take back the whole take, with all seven events, and one redo must bring it
    // back. A step for each event would leave six after the undo.
    EXPECT_TRUE (p.getUndoManager()->undo());
    EXPECT_TRUE (p.getCurrentSequence()->getEventList (rate, 120.0).isEmpty());
    EXPECT_TRUE (p.getUndoManager()->redo());
    EXPECT_EQ (p.getCurrentSequence()->getEventList (rate, 120.0).size(), played.size());

    // A second take records over the first: the old notes stay, the new ones join them.
    ASSERT_TRUE (p.record (0));
    EXPECT_EQ (p.getRecordState(), MidiPlayer::Recording) << "on the message thread the dispatcher runs the work at once";

    std::vector<QuorEvent> sentWhileRecording;
    // Two blocks cover samples 0 to 1,023, and the first take's note-on at 1,000 lies in them. The
    // stop rewound the player, so this take starts at 0 again.
    f.render (512, 1024, &sentWhileRecording);
    EXPECT_FALSE (sentWhileRecording.empty()) << "a recording player plays what is there";
    // Goes on at sample 1,024, where the render before ended. The incoming timestamps have to
    // match the player's position, since they are cut into blocks from this start.
    f.renderWith (1024, 4096, { noteEvent (QuorEvent::Type::NoteOn, 72, 2000, 900), noteEvent (QuorEvent::Type::NoteOff, 72, 3000, 900) });
    p.stop (0);
    ASSERT_TRUE (test::pumpUntil ([&p] { return p.getRecordState() == MidiPlayer::Idle; }));
    EXPECT_EQ (p.getCurrentSequence()->getEventList (rate, 120.0).size(), played.size() + 2);
}

TEST (MidiPlayer, FinishingClosesAndCleansTheRecordedNotes)
{
    using T = QuorEvent::Type;
    RecordingFixture f;
    auto& p = *f.player;
    ASSERT_TRUE (p.record (0));

    // A transposed note held to the end, a note-off before its note-on, and a note-off of a
    // note that started before the recording.
    auto transposed = noteEvent (T::NoteOn, 60, 1000, 11);
    // The note number stays 60 in the incoming event and the 5 semitones are kept beside it. The
    // recording has to add them, which gives 65.
    transposed.setTransposeAmount (5);
    // Ids are set here so that the pairs are known: 12 has its note-off before its note-on, and 99
    // has no note-on. Both of these note-offs must go, which leaves two open notes for the finish
    // to close.
    f.renderWith (0, 24000, { transposed, noteEvent (T::NoteOff, 62, 2000, 12), noteEvent (T::NoteOn, 62, 3000, 12),
                              noteEvent (T::NoteOff, 50, 4000, 99) });
    p.stop (0);
    ASSERT_TRUE (test::pumpUntil ([&p] { return p.getRecordState() == MidiPlayer::Idle; }));

    // The stop position: 47 blocks of 512 (24064 of 384000 samples); notes close one sample before it.
    const auto events = p.getCurrentSequence()->getEventList (rate, 120.0, Format::samples);
    ASSERT_EQ (events.size(), 4);
    EXPECT_TRUE (events[0].isNoteOn());
    EXPECT_EQ (events[0].getNoteNumber(), 65) << "the transpose joined the note number";
    EXPECT_EQ (events[1].getTimestamp(), 3000);
    EXPECT_EQ (events[1].getNoteNumber(), 62);

    // Both closing note-offs carry the same timestamp, 24,063, so their order says nothing and
    // their note numbers aren't compared.
    for (int i : { 2, 3 })
    {
        EXPECT_TRUE (events[i].isNoteOff());
        EXPECT_EQ (events[i].getTimestamp(), 47 * 512 - 1) << "closed at the stop";
    }

    EXPECT_FALSE (std::any_of (events.begin(), events.end(), [] (const QuorEvent& e) { return e.getNoteNumber() == 50; }))
        << "a note-off without its note-on is dropped";
}

// A note recorded over the loop's wrap (its note-off after the wrap, or still held at a stop
// after it) was closed at the stop's position, before its own note-on: the sequence lost it.
// It now ends with the pass it started in; the other closings stay where they were.
TEST (MidiPlayer, ANoteRecordedOverTheLoopsWrapIsKept)
{
    using T = QuorEvent::Type;

    struct Case
    {
        const char* what;
        bool loop; // over the first bar (96,000 samples) of the four
        juce::Array<QuorEvent> played;
        juce::int64 renderTo;
        std::function<void (MidiPlayer&)> end; // after the render
        int expectedOn, expectedOff; // a sequence's events end at its last tick: (15360 - 1) x 25
    };

    const auto stop = [] (MidiPlayer& p) { p.stop (0); };
    const auto play = [] (MidiPlayer& p) { p.play (0); };
    // Without a loop the recording ends by itself when the render passes the last sample, so this
    // case makes no transport call.
    const auto nothing = [] (MidiPlayer&) {};

    // 110,080 samples are 215 blocks. With a loop of 96,000 that is position 14,080 of the second
    // pass, before the note-on at 90,000, so the stop's position can't serve as the note's end.
    // The note ends at 95,999, one sample before the wrap. Without a wrap, 100 blocks give 51,200
    // and the note ends at 51,199. 384,512 runs 512 samples past the sequence's end.
    const Case cases[] = {
        { "its note-off after the wrap", true, { noteEvent (T::NoteOn, 60, 90000), noteEvent (T::NoteOff, 60, 100000) }, 110080, stop, 90000, 95999 },
        { "held at a stop after the wrap", true, { noteEvent (T::NoteOn, 60, 90000) }, 110080, stop, 90000, 95999 },
        { "held when playing takes over after the wrap", true, { noteEvent (T::NoteOn, 60, 90000) }, 110080, play, 90000, 95999 },
        { "held at a stop before the wrap", true, { noteEvent (T::NoteOn, 60, 40000) }, 51200, stop, 40000, 51199 },
        { "held to the end of a sequence that does not loop", false, { noteEvent (T::NoteOn, 60, 380000) }, 384512, nothing, 380000, 383975 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RecordingFixture f;
        auto& p = *f.player;
        p.setAttribute (MidiPlayer::LoopEnabled, c.loop ? 1.0f : 0.0f, dispatch::DispatchType::dontDispatch);
        p.setAttribute (MidiPlayer::LoopEnd, 0.25f, dispatch::DispatchType::dontDispatch);
        ASSERT_TRUE (p.record (0));
        ASSERT_EQ (p.getRecordState(), MidiPlayer::Recording);

        f.renderWith (0, c.renderTo, c.played);
        c.end (p);
        ASSERT_TRUE (test::pumpUntil ([&p] { return p.getRecordState() == MidiPlayer::Idle; }));

        const auto events = p.getCurrentSequence()->getEventList (rate, 120.0, Format::samples);
        // Not fatal, so the remaining cases still run. The check below it leaves this case before
        // an event that isn't there is read.
        EXPECT_EQ (events.size(), 2) << "the recorded note is in the sequence";

        if (events.size() != 2)
            continue;

        EXPECT_TRUE (events[0].isNoteOn());
        EXPECT_EQ (events[0].getTimestamp(), c.expectedOn);
        EXPECT_TRUE (events[1].isNoteOff());
        EXPECT_EQ (events[1].getTimestamp(), c.expectedOff);
    }
}

// The record buffer belongs to the block that records until that block ends. A stop from
// another thread finished the recording while the audio thread was still adding the block's
// events (they came after the finish: a note left open, written beside the finishing), and
// a stop or play from a record processor (a script's record callback) in a block rendered on
// the message thread (an offline render) finished inside the block and waited there for the
// sequence lock the block held: the render hung.
TEST (MidiPlayer, AStopWhileABlockRecordsFinishesAfterThatBlock)
{
    using T = QuorEvent::Type;

    // The two sides a stop can come from during a block: another thread, or the call chain of the
    // block itself. In the second, whoever waits for the block waits for itself.
    enum class Stopper { otherThread, processorStops, processorPlays };

    struct Processor : public MidiSequencePlayer::EventRecordProcessor
    {
        void processRecordEvent (QuorEvent&) override
        {
            // At the second event the block has one event recorded and one still to come, so a
            // recording that finished here would miss the rest of the block. The condition is true
            // once, so the step runs a single time.
            if (++numSeen == 2) // one event recorded already
                atSecondEvent();
        }

        int numSeen = 0;
        // Must be set before the block with the events is rendered, as it is called without a
        // check for an empty function.
        std::function<void()> atSecondEvent;
    };

    struct Case
    {
        const char* what;
        Stopper stopper;
        bool flush;
    };

    const Case cases[] = {
        { "a stop from another thread while the audio thread records", Stopper::otherThread, false },
        { "a stop from a record processor, the block on the message thread", Stopper::processorStops, true },
        { "play from a record processor, the block on the message thread", Stopper::processorPlays, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RecordingFixture f;
        auto& p = *f.player;
        // With the flush off the take stays in the record buffer, which is examined after the
        // state is Idle. With it on, the take must reach the sequence as well.
        p.setFlushRecordingsToSequence (c.flush);
        Processor processor;
        p.addEventRecordProcessor (&processor);
        ASSERT_TRUE (p.record (0));
        ASSERT_EQ (p.getRecordState(), MidiPlayer::Recording);

        QuorEventBuffer buffer;

        // Note 62 is still held at the stop: the finishing closes it.
        for (const auto& e : { noteEvent (T::NoteOn, 60, 10), noteEvent (T::NoteOn, 62, 20), noteEvent (T::NoteOff, 60, 30) })
            buffer.addEvent (e);

        if (c.stopper == Stopper::otherThread)
        {
            // The two flags fix the order: the block is inside the callback when inside is set,
            // and stays there until stopped is set. The stop therefore always comes in the middle
            // of the block, with no sleep and no luck of timing.
            std::atomic<bool> inside { false }, stopped { false };

            processor.atSecondEvent = [&]
            {
                inside.store (true);

                while (! stopped.load())
                    std::this_thread::yield();
            };

            std::thread audio ([&] { p.preprocessBuffer (buffer, 512); });

            while (! inside.load())
                std::this_thread::yield();

            // This call has to return while the block is still running. A stop that waited for the
            // block to end would never come back, since the block waits for the flag set on the
            // next line.
            p.stop (0);
            stopped.store (true);
            // The join comes before the record buffer is read, so the audio thread is done with
            // it.
            audio.join();
        }
        else
        {
            // Runs inside preprocessBuffer on this same thread, so the call must leave the
            // finishing for later and not wait for what the block holds. Playing takes over from
            // recording and has to finish the take in the same way.
            processor.atSecondEvent = [&p, &c] { c.stopper == Stopper::processorStops ? p.stop (0) : p.play (0); };
            p.preprocessBuffer (buffer, 512);
        }

        ASSERT_TRUE (test::pumpUntil ([&p] { return p.getRecordState() == MidiPlayer::Idle; }));
        // Taken out while the processor is still alive: it is declared after the fixture and so is
        // destroyed before the player that keeps its address.
        p.removeEventRecordProcessor (&processor);

        // Every note-on the finished buffer holds has its note-off.
        const auto& recorded = p.getRecordBuffer();

        for (const auto& on : recorded)
        {
            // Pairs by event id, not by note number. Note 60 brings its own note-off within the
            // block, while 62 gets one from the finishing.
            const bool closed = std::any_of (recorded.begin(), recorded.end(), [&on] (const QuorEvent& e) { return e.isNoteOff() && e.getEventId() == on.getEventId(); });
            EXPECT_TRUE (! on.isNoteOn() || closed) << "note " << on.getNoteNumber() << " left open";
        }

        if (c.flush)
        {
            // A note counts here as a pair of note-on and note-off, so an open note would be
            // missing from the 2.
            EXPECT_EQ (p.getCurrentSequence()->getNotes().size(), 2) << "both notes of the block are recorded";
        }
    }
}

TEST (MidiPlayer, ARecordRequestWithTheMasterClockStartsAtTheClocksStart)
{
    RecordingFixture f;
    auto& p = *f.player;
    auto& clock = f.mc.getEngineClock();
    // The clock takes its state from the calls below alone, so the test decides in which block the
    // player sees it start and stop.
    clock.setSyncMode (EngineClock::InternalOnly);
    p.setSyncToMasterClock (true);
    // A pending request is no recording yet: the player stays in Stop while blocks go by, until a
    // block finds the clock running.
    p.setRecordPending (true);

    f.renderWith (0, 2048, {});
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Stop) << "waiting for the clock";

    ASSERT_TRUE (clock.requestStateChange (0, true, true));
    // The request above only asks for the start. Advancing the clock by a block applies it, and
    // the same pair of calls stops it further down.
    clock.advanceInternal (512, clock.makePositionInfo());
    ASSERT_TRUE (clock.isPlaying());

    // The first block the player sees the running clock in is where the recording starts;
    // the dispatcher prepares the record buffer after that block.
    f.renderWith (0, 512, {});
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Record);
    EXPECT_FALSE (p.isRecordPending());
    ASSERT_TRUE (test::pumpUntil ([&p] { return p.getRecordState() == MidiPlayer::Recording; }));

    // The first 512 samples went by while the buffer was being prepared. They still count: offset
    // 100 in this second block must be recorded at 612, so the recording's origin is the clock's
    // start and not the moment the buffer was ready.
    f.renderWith (512, 1024, { noteEvent (QuorEvent::Type::NoteOn, 67, 612, 5), noteEvent (QuorEvent::Type::NoteOff, 67, 812, 5) });

    clock.requestStateChange (0, true, false);
    clock.advanceInternal (512, clock.makePositionInfo());
    // The player learns of the clock's stop while it renders a block, so one more block is needed
    // before its state changes.
    f.renderWith (1024, 1536, {});
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Stop) << "the clock's stop stops the player";
    ASSERT_TRUE (test::pumpUntil ([&p] { return p.getRecordState() == MidiPlayer::Idle; }));

    const auto events = p.getCurrentSequence()->getEventList (rate, 120.0, Format::samples);
    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ (events[0].getTimestamp(), 612) << "counted from the clock's start";
    EXPECT_EQ (events[1].getTimestamp(), 812);
}

TEST (MidiPlayer, PlaybackListenersHearEveryChangeAndRecordProcessorsEditEvents)
{
    struct Listener : public MidiSequencePlayer::PlaybackListener
    {
        // Collects each call in order, so a missing, doubled or reordered notification changes the
        // list. The states appear as numbers: 0 for stop, 1 for play, 2 for record.
        void playbackChanged (int timestamp, int state) override { changes.push_back ({ timestamp, state }); }
        std::vector<std::pair<int, int>> changes;
    };

    struct ToSixty : public MidiSequencePlayer::EventRecordProcessor
    {
        // Changes the event in place before it is stored, which is why the recording has 60 where
        // 40 was played. Other event types are left as they are.
        void processRecordEvent (QuorEvent& e) override { if (e.isNoteOn() || e.isNoteOff()) e.setNoteNumber (60); }
    };

    RecordingFixture f;
    auto& p = *f.player;
    Listener l;
    ToSixty toSixty;
    p.addPlaybackListener (&l);
    p.addEventRecordProcessor (&toSixty);

    // Different offsets for the three calls show that each notification carries the timestamp of
    // its own call.
    p.play (3);
    p.record (4);
    f.renderWith (0, 4096, { noteEvent (QuorEvent::Type::NoteOn, 40, 100, 1), noteEvent (QuorEvent::Type::NoteOff, 40, 200, 1) });
    p.stop (5);
    ASSERT_TRUE (test::pumpUntil ([&p] { return p.getRecordState() == MidiPlayer::Idle; }));

    const std::vector<std::pair<int, int>> expected { { 3, 1 }, { 4, 2 }, { 5, 0 } };
    EXPECT_EQ (l.changes, expected);

    const auto events = p.getCurrentSequence()->getEventList (rate, 120.0);
    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ (events[0].getNoteNumber(), 60);

    // Both are declared after the fixture and so are destroyed before the player. It would
    // otherwise be left with pointers to dead objects.
    p.removePlaybackListener (&l);
    p.removeEventRecordProcessor (&toSixty);
    // A change after the removal: the count has to stay at three.
    p.play (0);
    EXPECT_EQ (l.changes.size(), 3u);
}

//==============================================================================
TEST (MidiPlayer, ItsModuleTreeKeepsSequencesSelectionTrackAndLoop)
{
    const bool registered = (registerModuleTypes(), true);
    juce::ignoreUnused (registered);
    // Declared outside the block so the tree and the event lists outlive the first controller, its
    // player and its project. The restore then can't draw on anything left in memory.
    juce::ValueTree saved;
    juce::Array<QuorEvent> fileEvents, madeEvents;

    {
        MainController mc;
        test::ImagePoolProject project (mc);
        const auto midiFolder = project.getFolder().getChildFile ("MidiFiles");
        midiFolder.createDirectory();
        ASSERT_TRUE (referenceFile().copyFileTo (midiFolder.getChildFile ("song.mid")));

        auto* player = dynamic_cast<MidiPlayer*> (createModuleInChain (mc.getMainSynthChain(), "MidiPlayer", ModulatorSynth::MidiProcessor));
        ASSERT_NE (player, nullptr);

        const PoolReference ref (mc.getResourcePoolHost(), "{PROJECT_FOLDER}song.mid", FileHandlerBase::MidiFiles);
        ASSERT_TRUE (player->loadMidiFile (ref, true).wasOk());

        auto made = emptySequence (2.0);
        // A copy is changed and set back. 3/8 differs from the 4/4 of the other sequences here, so
        // a restore that lost the signature would show.
        auto sig = made->getTimeSignature();
        sig.nominator = 3;
        sig.denominator = 8;
        made->setTimeSignature (sig);
        QuorMidiSequence::loadFromEventList (made, { noteEvent (QuorEvent::Type::NoteOn, 50, 0, 1), noteEvent (QuorEvent::Type::NoteOff, 50, 240, 1) },
                                             120.0, rate, Format::ticks);
        // The new track becomes the current one, so the second loadFromEventList fills it and
        // leaves note 50 in the first. The sequence is saved with its second track selected.
        made->createEmptyTrack();
        QuorMidiSequence::loadFromEventList (made, { noteEvent (QuorEvent::Type::NoteOn, 70, 0, 1), noteEvent (QuorEvent::Type::NoteOff, 70, 480, 1) },
                                             120.0, rate, Format::ticks);
        // Added without being selected. The CurrentSequence parameter then picks it, and counts
        // from 1: 2 is this one and 0.25, 0.75 and 1.5 below are exact as floats, so they can be
        // compared for equality.
        player->addSequence (made, false);

        player->setAttribute (MidiPlayer::CurrentSequence, 2.0f, dispatch::DispatchType::dontDispatch);
        player->setAttribute (MidiPlayer::LoopEnabled, 0.0f, dispatch::DispatchType::dontDispatch);
        player->setAttribute (MidiPlayer::LoopStart, 0.25f, dispatch::DispatchType::dontDispatch);
        player->setAttribute (MidiPlayer::LoopEnd, 0.75f, dispatch::DispatchType::dontDispatch);
        player->setAttribute (MidiPlayer::PlaybackSpeed, 1.5f, dispatch::DispatchType::dontDispatch);
        EXPECT_EQ (player->getAttribute (MidiPlayer::CurrentTrack), 2.0f) << "the made sequence's second track is current";

        fileEvents = player->getSequenceWithIndex (1)->getEventList (rate, 120.0, Format::ticks);
        madeEvents = player->getSequenceWithIndex (2)->getEventList (rate, 120.0, Format::ticks);
        saved = player->saveToValueTree();

        // A sequence loaded from a file is stored as its reference and read from the pool again,
        // while one made in memory has its notes stored in the tree itself.
        const auto files = saved.getChildWithName ("MidiFiles");
        ASSERT_EQ (files.getNumChildren(), 2);
        EXPECT_EQ (files.getChild (0)["FileName"].toString(), "{PROJECT_FOLDER}song.mid");
        EXPECT_TRUE (files.getChild (1).hasProperty ("Data")) << "a sequence without a file keeps its notes";
    }

    MainController mc;
    // A second project with its own copy of the song. The stored reference names the project
    // folder by its placeholder, so it must resolve to this folder.
    test::ImagePoolProject project (mc);
    const auto midiFolder = project.getFolder().getChildFile ("MidiFiles");
    midiFolder.createDirectory();
    ASSERT_TRUE (referenceFile().copyFileTo (midiFolder.getChildFile ("song.mid")));

    MidiPlayer restored (&mc, "Player");
    restored.loadFromValueTree (saved);

    ASSERT_EQ (restored.getNumSequences(), 2) << consoleText (mc);
    EXPECT_EQ (restored.getAttribute (MidiPlayer::CurrentSequence), 2.0f);
    EXPECT_EQ (restored.getAttribute (MidiPlayer::CurrentTrack), 2.0f);
    EXPECT_EQ (restored.getAttribute (MidiPlayer::LoopEnabled), 0.0f);
    EXPECT_EQ (restored.getAttribute (MidiPlayer::LoopStart), 0.25f);
    EXPECT_EQ (restored.getAttribute (MidiPlayer::LoopEnd), 0.75f);
    EXPECT_EQ (restored.getAttribute (MidiPlayer::PlaybackSpeed), 1.5f);
    EXPECT_EQ (restored.getSequenceWithIndex (1)->getEventList (rate, 120.0, Format::ticks), fileEvents);
    EXPECT_EQ (restored.getSequenceWithIndex (2)->getEventList (rate, 120.0, Format::ticks), madeEvents);
    EXPECT_EQ (restored.getSequenceWithIndex (2)->getTimeSignature().nominator, 3.0);
    EXPECT_EQ (restored.getSequenceWithIndex (1)->getReferenceText(), "{PROJECT_FOLDER}song.mid");
    // Saving the restored player gives the same text, so repeated saving and loading doesn't
    // change the stored sequences.
    EXPECT_EQ (restored.saveToValueTree().getChildWithName ("MidiFiles").toXmlString(), saved.getChildWithName ("MidiFiles").toXmlString());

    // Damaged stored data is refused with a console line; the rest loads.
    auto damaged = saved.createCopy();
    // A ValueTree is a handle to shared data, so the change goes into the deep copy made above.
    // Only the second entry is replaced; the first, the file's reference, still loads and leaves
    // one sequence.
    damaged.getChildWithName ("MidiFiles").getChild (1).setProperty ("Data", "TVRoZAAAAAY=", nullptr);
    MidiPlayer partly (&mc, "Partly");
    partly.loadFromValueTree (damaged);
    EXPECT_EQ (partly.getNumSequences(), 1);
}

TEST (MidiPlayer, BadFilesThroughThePoolGiveAClearResult)
{
    PlayerFixture f;
    test::ImagePoolProject project (f.mc);
    const auto folder = project.getFolder().getChildFile ("MidiFiles");
    folder.createDirectory();

    // A header that claims no tracks, and a file cut in the middle of its track.
    const uint8_t noTracks[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 1, 0xe0 };
    folder.getChildFile ("empty.mid").replaceWithData (noTracks, sizeof (noTracks));
    juce::MemoryBlock whole;
    referenceFile().loadFileAsData (whole);
    // Half of the bytes keep the file's beginning intact, so the fault shows only once the reader
    // gets into the track.
    folder.getChildFile ("cut.mid").replaceWithData (whole.getData(), whole.getSize() / 2);

    // A sequence that is there before the failed loads. The count of 1 after each of them shows
    // that it was neither replaced nor joined by an empty one.
    f.player->addSequence (emptySequence (1.0), true);

    for (const char* name : { "empty.mid", "cut.mid", "missing.mid" })
    {
        SCOPED_TRACE (name);
        const PoolReference ref (f.mc.getResourcePoolHost(), juce::String ("{PROJECT_FOLDER}") + name, FileHandlerBase::MidiFiles);
        const auto r = f.player->loadMidiFile (ref, true);
        EXPECT_TRUE (r.failed());
        // The message starts with the reference as it was asked for, so a user can tell which file
        // is meant.
        EXPECT_TRUE (r.getErrorMessage().startsWith (juce::String ("{PROJECT_FOLDER}") + name)) << r.getErrorMessage();
        EXPECT_EQ (f.player->getNumSequences(), 1) << "nothing lost, nothing half-added";
    }
}

// The MIDI-file pool keeps what it read, a file it refused too (as a file without tracks):
// a file mended after a refusal (a drop while the file was still being written, a broken
// export made again) was refused from that memory at every later load, until a restart.
TEST (MidiPlayer, AMidiFileMendedAfterARefusalLoadsTheNextTime)
{
    using Load = std::function<void (MidiPlayer&, const PoolReference&)>;

    struct Case
    {
        const char* what;
        Load load;
    };

    // The two ways a file gets into the player, which must both look at the file again after a
    // refusal. The second adds the reference to the player's own saved tree, and creates the
    // MidiFiles child where the tree has none.
    const Case cases[] = {
        { "loaded again (a drop, a script's setFile)", [] (MidiPlayer& p, const PoolReference& ref) { EXPECT_TRUE (p.loadMidiFile (ref, true).wasOk()); } },
        { "named by a restored module tree", [] (MidiPlayer& p, const PoolReference& ref)
          {
              auto tree = p.saveToValueTree();
              juce::ValueTree file ("MidiFile");
              file.setProperty ("FileName", ref.getReferenceString(), nullptr);
              tree.getOrCreateChildWithName ("MidiFiles", nullptr).appendChild (file, nullptr);
              p.loadFromValueTree (tree);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlayerFixture f;
        test::ImagePoolProject project (f.mc);
        const auto folder = project.getFolder().getChildFile ("MidiFiles");
        folder.createDirectory();
        const auto song = folder.getChildFile ("song.mid");
        const PoolReference ref (f.mc.getResourcePoolHost(), "{PROJECT_FOLDER}song.mid", FileHandlerBase::MidiFiles);

        // This first load is refused, and that is what gives the pool something outdated to
        // remember. The same reference is used again after the file was written properly.
        ASSERT_TRUE (song.replaceWithText ("not a MIDI file yet"));
        EXPECT_TRUE (f.player->loadMidiFile (ref, true).failed());
        EXPECT_EQ (f.player->getNumSequences(), 0);

        auto mended = emptySequence (1.0);
        QuorMidiSequence::loadFromEventList (mended, { noteEvent (QuorEvent::Type::NoteOn, 60, 0), noteEvent (QuorEvent::Type::NoteOff, 60, 480) },
                                             120.0, rate, Format::ticks);
        ASSERT_TRUE (mended->writeTo (song).wasOk());

        c.load (*f.player, ref);
        ASSERT_EQ (f.player->getNumSequences(), 1) << consoleText (f.mc);
        EXPECT_EQ (f.player->getCurrentSequence()->getNotes().size(), 1) << "the mended file's note";
    }
}

// What the MIDI folder holds in a file's place when it is no regular file gives the reason,
// where the result said the file "wasn't found" while it was there.
TEST (MidiPlayer, AMidiFileThatIsNoRegularFileGivesTheReason)
{
    PlayerFixture f;
    test::ImagePoolProject project (f.mc);
    const auto folder = project.getFolder().getChildFile ("MidiFiles");
    folder.createDirectory();
    ::mkfifo (folder.getChildFile ("fifo.mid").getFullPathName().toRawUTF8(), 0600);
    folder.getChildFile ("folder.mid").createDirectory();
    f.player->addSequence (emptySequence (1.0), true);

    // Opening a FIFO for reading blocks until someone writes to it, and nobody does here. The
    // file's kind has to be checked before the open, or the load would hang and not fail.
    for (const char* name : { "fifo.mid", "folder.mid" })
    {
        SCOPED_TRACE (name);
        const PoolReference ref (f.mc.getResourcePoolHost(), juce::String ("{PROJECT_FOLDER}") + name, FileHandlerBase::MidiFiles);
        const auto r = f.player->loadMidiFile (ref, true);
        EXPECT_EQ (r.getErrorMessage(), juce::String ("{PROJECT_FOLDER}") + name + " can't be read: it is not a regular file");
        EXPECT_EQ (f.player->getNumSequences(), 1) << "nothing lost, nothing half-added";
    }
}

// A MIDI file the pool reaches through a link that leads round in a loop or to nothing gives
// that reason, in the words of the pool's own check of the name, which comes before the open.
TEST (MidiPlayer, AMidiFileBehindALinkThatLeadsNowhereGivesTheReason)
{
    PlayerFixture f;
    test::ImagePoolProject project (f.mc);
    const auto folder = project.getFolder().getChildFile ("MidiFiles");
    folder.createDirectory();
    f.player->addSequence (emptySequence (1.0), true);

    for (const auto& shape : quor::test::LinksLeadingNowhere::make (folder, "x.mid"))
    {
        SCOPED_TRACE (shape.what);
        const auto name = juce::String ("{PROJECT_FOLDER}") + shape.name;
        const PoolReference ref (f.mc.getResourcePoolHost(), name, FileHandlerBase::MidiFiles);
        const auto r = f.player->loadMidiFile (ref, true);
        // The whole message is compared: the reference, the pool's reason for this kind of link,
        // and the link's own name.
        EXPECT_EQ (r.getErrorMessage(), name + " can't be read: " + shape.refusal + ": " + shape.name);
        EXPECT_EQ (f.player->getNumSequences(), 1) << "nothing lost, nothing half-added";
    }
}

//==============================================================================
// A player removed from its synth's MIDI chain while its notes sounded left them sounding:
// the synth's voice of a held note still played 2,000 blocks (10 s) later. Now the notes it
// holds end in the chain's next block, whichever way the chain lets it go.
TEST (MidiPlayer, ARemovedPlayerEndsTheNotesItHeld)
{
    struct Case
    {
        const char* what;
        // The removal may delete the player, so its pointer isn't used again after this step. The
        // notes' end therefore has to come from the chain, not from the player.
        std::function<void (Chain&, Processor&)> removal;
    };

    const Case cases[] = {
        { "removed and deleted", [] (Chain& chain, Processor& player) { chain.getHandler()->remove (&player, true); } },
        { "removed and kept", [] (Chain& chain, Processor& player)
          {
              chain.getHandler()->remove (&player, false);
              tree_services::processorRemoved (&player);
          } },
        { "its chain cleared", [] (Chain& chain, Processor&) { chain.getHandler()->clear(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const bool registered = (registerModuleTypes(), true);
        juce::ignoreUnused (registered);
        MainController mc;
        auto* sine = dynamic_cast<ModulatorSynth*> (createModuleInChain (mc.getMainSynthChain(), "SineSynth", -1));
        ASSERT_NE (sine, nullptr);
        auto* player = dynamic_cast<MidiPlayer*> (createModuleInChain (sine, "MidiPlayer", ModulatorSynth::MidiProcessor));
        ASSERT_NE (player, nullptr);

        // A note held for the first 10,000 ticks (5 s at 120 bpm), and one that ends at once.
        auto sequence = emptySequence (4.0);
        QuorMidiSequence::loadFromEventList (sequence, { noteEvent (QuorEvent::Type::NoteOn, 60, 0), noteEvent (QuorEvent::Type::NoteOff, 60, 10000),
                                                         noteEvent (QuorEvent::Type::NoteOn, 64, 0), noteEvent (QuorEvent::Type::NoteOff, 64, 10) },
                                             120.0, rate, Format::ticks);
        player->addSequence (sequence, true);
        mc.prepareToPlay (rate, 256);
        ASSERT_TRUE (player->play (0));
        test::startEngineRunning (mc);

        // Each call renders on a thread of its own, as an audio device would, and joins it. The
        // removal between two calls therefore never overlaps a block.
        auto render = [&] (int numBlocks)
        {
            std::thread audio ([&]
            {
                juce::AudioBuffer<float> buffer (2, 256);

                for (int b = 0; b < numBlocks; ++b)
                {
                    buffer.clear();
                    // No events come in from outside: the notes reach the synth from the player in
                    // its MIDI chain.
                    QuorEventBuffer events;
                    // Held for one block at a time, as the code that calls the synth has to hold
                    // the audio lock while it renders.
                    const juce::ScopedLock sl (mc.getAudioLockSection());
                    sine->renderNextBlock (buffer, events);
                }
            });

            audio.join();
        };

        render (200); // 1 s: note 64 has ended, note 60 sounds
        // One voice must sound before the removal, or the zero at the end would prove nothing.
        ASSERT_EQ (sine->getNumActiveVoices(), 1);

        auto* chain = dynamic_cast<Chain*> (sine->getChildProcessor (ModulatorSynth::MidiProcessor));
        ASSERT_NE (chain, nullptr);
        c.removal (*chain, *player);
        test::pumpMessages (50);

        // All 600 blocks together are 153,600 samples, while note 60 has its own note-off at tick
        // 10,000, sample 250,000. A voice that has ended by now was ended by the removal.
        render (400); // 2 s: the note's release is long over
        EXPECT_EQ (sine->getNumActiveVoices(), 0) << "the held note ended with its player";
    }
}

//==============================================================================
TEST (MidiPlayer, PlayingAndRecordingTenThousandBlocksNeitherAllocatesNorLocks)
{
    RecordingFixture f;
    auto& p = *f.player;
    // Added as a second sequence and selected, so the take plays and records over the reference's
    // notes and not over the fixture's empty one.
    p.addSequence (readSequence (referenceFile()), true);
    p.setAttribute (MidiPlayer::PlaybackSpeed, 16.0f, dispatch::DispatchType::dontDispatch); // many wraps and notes
    ASSERT_TRUE (p.record (0));
    ASSERT_EQ (p.getRecordState(), MidiPlayer::Recording);

    QuorEventBuffer buffer;
    // The first block after the start of the recording is rendered before the counters exist. They
    // measure the steady state.
    p.preprocessBuffer (buffer, 512);

    int allocations = 0, locks = 0, sentEvents = 0;

    {
        const test::ScopedAllocationCounter allocationCounter;
        const test::ScopedLockCounter lockCounter;

        for (int block = 0; block < 10000; ++block)
        {
            // One buffer is emptied and used again, so the loop itself neither allocates nor adds
            // to the counts.
            buffer.clear();
            buffer.addEvent (noteEvent (QuorEvent::Type::NoteOn, 50 + block % 20, 10));
            buffer.addEvent (noteEvent (QuorEvent::Type::NoteOff, 50 + block % 20, 400));
            p.preprocessBuffer (buffer, 512);
            // The two incoming notes stay in the buffer beside what the player adds, so they are
            // taken off.
            sentEvents += buffer.getNumUsed() - 2;
        }

        // Read inside the scope, while the counters exist and before the assertions, which may
        // allocate.
        allocations = allocationCounter.getNumAllocations();
        locks = lockCounter.getNumLocks();
    }

    EXPECT_EQ (allocations, 0);

    if (test::ScopedLockCounter::isAvailable())
    {
        EXPECT_EQ (locks, 0);
    }

    // 5,120,000 samples at speed 16 are 213 1/3 passes of 24,000 samples with 32 events each.
    EXPECT_NEAR (sentEvents, 6827, 33) << "the loop played all the way through";
    EXPECT_EQ (p.getNumSkippedBlocks(), 0);
    // 20,000 events come in, against a record buffer with room for about 3,080. The full buffer
    // must cost events and not the audio thread's timing.
    EXPECT_GT (p.getNumDroppedEvents(), 0) << "a full record buffer drops, it never grows on the audio thread";
}

TEST (MidiPlayer, SequenceSwapsFromAnotherThreadWhilePlaying)
{
    PlayerFixture f;
    auto& p = *f.player;
    const auto source = readSequence (referenceFile());
    // Each sequence handed to the player is a clone. source stays with this thread, which goes on
    // reading it while the audio thread plays.
    p.addSequence (source->clone(), true);
    p.play (0);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        QuorEventBuffer buffer;

        while (! done.load())
        {
            buffer.clear();
            p.preprocessBuffer (buffer, 64);

            // A swap, a clear or the end of a sequence can leave the player stopped. Starting it
            // again keeps the two threads at work on the same data.
            if (p.getPlayState() == MidiPlayer::Stop)
                p.play (0);

            // Counted after the block, so a number above zero means that at least one block is
            // complete.
            blocks.fetch_add (1);
        }
    });

    // The swaps start once the audio thread renders, and go on until it has rendered some
    // more blocks beside them, however the two threads are scheduled.
    while (blocks.load() == 0)
        std::this_thread::yield();

    const auto blocksBeforeSwaps = blocks.load();

    // At least 300 changes, and more until 50 further blocks were rendered beside them. On a busy
    // machine the changes could otherwise all be over before the audio thread ran again.
    for (int i = 0; i < 300 || blocks.load() < blocksBeforeSwaps + 50; ++i)
    {
        switch (i % 6)
        {
            case 0: p.addSequence (source->clone(), true); break;
            // The sequence index counts from 1: i = 7 with three sequences gives 2. jmax avoids a
            // remainder by zero when there are none.
            case 1: p.setAttribute (MidiPlayer::CurrentSequence, (float) (1 + i % juce::jmax (1, p.getNumSequences())), dispatch::DispatchType::dontDispatch); break;
            case 2: p.flushEdit (-1, source->getEventList (rate, 120.0, Format::ticks), Format::ticks); break;
            case 3: p.setAttribute (MidiPlayer::CurrentPosition, 0.5f, dispatch::DispatchType::dontDispatch); break;
            case 4: p.setTimeSignature (-1, source->getTimeSignature()); break;
            // True for i = 5, 65, 125 and so on. The rare clear lets the list of sequences grow in
            // between, and still has the audio thread meet an empty player.
            case 5: if (i % 60 == 5) p.clearSequences (dispatch::DispatchType::dontDispatch); break;
        }

        std::this_thread::yield();
    }

    done.store (true);
    // The audio thread uses the player and the local flags by reference, so it has to end before
    // the checks and before any of them is destroyed.
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GE (p.getNumSequences(), 1);
    test::pumpMessages (50); // the queued sequence messages find their player alive
}

} // namespace
} // namespace quor
