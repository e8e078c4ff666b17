// Blocks with more MIDI events than the engine's block buffer holds (256): every note that
// starts also ends, in that block or in the ones after it, what was left out is counted and
// reported on the console from the message thread, and a flood of 100,000 events a block
// neither crashes nor allocates.

#include "core/tests/BareMasterEffect.h"
#include "core/tests/MainControllerTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

using namespace quor;
using namespace quor::test;

namespace
{
/** A master effect of the root chain that keeps a ledger of the notes its block events start
    and end, by event id (fixed storage: it runs on the audio thread). */
class NoteLedgerFx : public BareMasterEffect
{
public:
    explicit NoteLedgerFx (MainController* mc) : BareMasterEffect (mc, "Ledger", "Ledger", "test note ledger") {}

    void processWholeBuffer (juce::AudioBuffer<float>&) override
    {
        for (int i = 0; eventBuffer != nullptr && i < eventBuffer->getNumUsed(); ++i)
        {
            const auto e = eventBuffer->getEvent (i);

            if (e.isIgnored())
                continue;

            // A note-off ends the note whose event id it carries, as a voice does.
            const auto id = (size_t) (e.getEventId() & 0xffff);

            if (e.isNoteOn())
            {
                numSounding += sounding[id] ? 0 : 1;
                sounding[id] = true;
                ++numStarted;
            }
            else if (e.isNoteOff() && sounding[id])
            {
                sounding[id] = false;
                --numSounding;
            }
        }
    }

    std::array<bool, 65536> sounding {};
    int numSounding = 0;
    int numStarted = 0;
};

/** A controller whose blocks take the host's MIDI into their events, as an offline render's
    blocks do (MainController::addMidiToBlockEvents). */
struct NotesController : public TestController
{
    NotesController()
    {
        ledger = new NoteLedgerFx (this);
        getMainSynthChain()->getEffectChain()->getHandler()->add (ledger, nullptr);
        prepareToPlay (48000.0, blockSize);
    }

    void handleHostMidi (const juce::MidiBuffer& midi, int) override { addMidiToBlockEvents (midi); }

    using MainController::getNumCarriedBlockEvents;

    static constexpr int blockSize = 512;
    NoteLedgerFx* ledger = nullptr;
};

/** numNotes notes in one block of 512 samples: each note-on followed by its note-off on the
    next sample, keys and channels spread, the notes in turn over the block. */
juce::MidiBuffer denseNotes (int numNotes)
{
    // Appended in JUCE's stored form (position, size, bytes): addEvent searches the buffer
    // from its start for each event, which takes minutes at 100,000 events.
    juce::MidiBuffer ordered;
    ordered.ensureSize ((size_t) numNotes * 2 * 12);

    for (int n = 0, off = 0; n <= numNotes; ++n)
    {
        const auto position = n < numNotes ? (int) ((int64_t) n * (NotesController::blockSize - 2) / numNotes) : NotesController::blockSize;

        // The note-offs of the notes whose note-on lies before this position come first.
        for (; off < n && (int) ((int64_t) off * (NotesController::blockSize - 2) / numNotes) + 1 <= position; ++off)
        {
            const int32_t p = (int) ((int64_t) off * (NotesController::blockSize - 2) / numNotes) + 1;
            const uint16_t size = 3;
            ordered.data.addArray (reinterpret_cast<const juce::uint8*> (&p), (int) sizeof (p));
            ordered.data.addArray (reinterpret_cast<const juce::uint8*> (&size), (int) sizeof (size));
            const juce::uint8 bytes[] = { (juce::uint8) (0x80 | (off % 16)), (juce::uint8) ((off * 7) % 128), 0 };
            ordered.data.addArray (bytes, 3);
        }

        if (n < numNotes)
        {
            const int32_t p = position;
            const uint16_t size = 3;
            ordered.data.addArray (reinterpret_cast<const juce::uint8*> (&p), (int) sizeof (p));
            ordered.data.addArray (reinterpret_cast<const juce::uint8*> (&size), (int) sizeof (size));
            const juce::uint8 bytes[] = { (juce::uint8) (0x90 | (n % 16)), (juce::uint8) ((n * 7) % 128), 100 };
            ordered.data.addArray (bytes, 3);
        }
    }

    return ordered;
}

/** Empty blocks after a burst, in which the note-offs that waited for room enter. */
void renderEmptyBlocks (NotesController& mc, juce::AudioBuffer<float>& buffer, int numBlocks)
{
    juce::MidiBuffer empty; // no event ever enters it: it never allocates

    for (int b = 0; b < numBlocks; ++b)
        mc.processBlockChunked (buffer, empty, 0);
}
} // namespace

TEST (BlockEventOverflow, EveryNoteThatStartsEndsWhateverTheBlockHolds)
{
    struct Case { const char* what; int numNotes; };
    const Case cases[] = {
        { "200 dense notes (400 events)", 200 },
        { "5,000 notes (10,000 events)", 5000 },
        { "a block within the buffer (100 notes)", 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NotesController mc;
        juce::AudioBuffer<float> buffer (2, NotesController::blockSize);
        auto midi = denseNotes (c.numNotes);
        const auto leftOutBefore = mc.getNumMidiEventsLeftOut();

        EXPECT_EQ (allocationsOnAnotherThread ([&] {
                       mc.processBlockChunked (buffer, midi, (int) midi.data.size());
                       renderEmptyBlocks (mc, buffer, 40);
                   }),
                   0)
            << "malloc on the audio thread";

        EXPECT_GT (mc.ledger->numStarted, 0);
        EXPECT_EQ (mc.ledger->numSounding, 0) << "notes that never end, of " << mc.ledger->numStarted << " started";
        EXPECT_EQ (mc.getNumCarriedBlockEvents(), 0);

        if (c.numNotes * 2 <= QuorEventBuffer::bufferSize)
        {
            EXPECT_EQ (mc.ledger->numStarted, c.numNotes) << "a block within the buffer keeps every note";
            EXPECT_EQ (mc.getNumMidiEventsLeftOut(), leftOutBefore);
            continue;
        }

        // The note-ons without room are counted, and the console says so from the message thread.
        const auto leftOut = mc.getNumMidiEventsLeftOut() - leftOutBefore;
        EXPECT_EQ (leftOut, c.numNotes - mc.ledger->numStarted);

        juce::StringArray lines;
        EXPECT_TRUE (pumpUntil ([&] {
            mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
            return lines.joinIntoString ("\n").contains (juce::String (leftOut) + " incoming MIDI events did not fit");
        }, 5000)) << lines.joinIntoString ("\n");
    }
}

TEST (BlockEventOverflow, AFloodOf100000EventsABlockNeitherCrashesNorAllocatesNorLeavesANoteHanging)
{
    NotesController mc;
    juce::AudioBuffer<float> buffer (2, NotesController::blockSize);
    const auto flood = denseNotes (50000);
    auto midi = flood;

    EXPECT_EQ (allocationsOnAnotherThread ([&] {
                   for (int b = 0; b < 8; ++b)
                   {
                       // The host hands the same flood each block (its buffer keeps its memory).
                       midi.data.clearQuick();
                       midi.data.addArray (flood.data);
                       mc.processBlockChunked (buffer, midi, (int) midi.data.size());
                   }

                   renderEmptyBlocks (mc, buffer, 40);
               }),
               0)
        << "malloc on the audio thread";

    EXPECT_GT (mc.ledger->numStarted, 0);
    EXPECT_EQ (mc.ledger->numSounding, 0);
    EXPECT_EQ (mc.getNumCarriedBlockEvents(), 0);
    EXPECT_GT (mc.getNumMidiEventsLeftOut(), 0);
}
