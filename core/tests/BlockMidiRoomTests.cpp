// The MIDI an engine block copies stays within the room its buffers have: the on-screen
// keyboard's notes beside a near-full host burst, and the engine's MIDI output going back
// into the host's buffer. A block that cannot keep everything keeps the events that end
// sounds, counts what it leaves out, and never enters the allocator.

#include "core/tests/MainControllerTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "tools/midi/BoundedMidiCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace quor;
using namespace quor::test;

namespace
{
/** The host plays on channels 1 ... 15, the on-screen keyboard on channel 16. */
constexpr int keyboardChannel = 16;

/** Counts the host's and the keyboard's events each engine block is handed, and notes the
    order at the block's first sample (room reserved before the blocks run). */
struct MidiCountingController : public TestController
{
    MidiCountingController() { sourcesAtStart.reserve (1024); }

    void handleHostMidi (const juce::MidiBuffer& midi, int numSamples) override
    {
        TestController::handleHostMidi (midi, numSamples);

        for (const auto m : midi)
        {
            const bool fromKeyboard = (m.data[0] & 0x0f) == keyboardChannel - 1;
            const bool ends = isMidiEventThatEndsSounds (m.data, m.numBytes);
            auto& counts = fromKeyboard ? keyboard : host;
            ++(ends ? counts.endings : counts.others);

            if (m.samplePosition == 0 && sourcesAtStart.size() < sourcesAtStart.capacity())
                sourcesAtStart.push_back (fromKeyboard);
        }
    }

    struct Counts { int endings = 0, others = 0; };
    Counts host, keyboard;
    std::vector<bool> sourcesAtStart; // true: the keyboard's
};

} // namespace

// Each case fills the host's buffer near the 4096 bytes the engine's block buffer holds (9
// bytes an event) and plays keyboard notes in the same block: the host's note-offs all arrive
// whatever the keyboard adds, the keyboard's note-offs too, and what is left out is the
// note-ons (the keyboard's after the host's) and counted. The keyboard's notes come first at
// the block's first sample, as played before the host's events there.
TEST (BlockMidiRoom, KeyboardNotesBesideANearFullHostBurstLoseNoNoteOff)
{
    struct Case
    {
        const char* what;
        int hostOffs, hostOns, keyboardOns, keyboardOffs;
        int expectedHostOns, expectedKeyboardOns; // what the room keeps of the note-ons
    };

    // 455 events fill 4096 bytes.
    const Case cases[] = {
        { "host note-offs near the room, keyboard note-ons", 454, 0, 2, 0, 0, 1 },
        { "host note-offs filling the room, keyboard note-ons", 455, 0, 3, 0, 0, 0 },
        { "host note-ons and note-offs, keyboard note-offs", 150, 303, 0, 3, 302, 0 },
        { "host note-offs near the room, keyboard notes played and released", 440, 0, 10, 10, 0, 5 },
        { "a small host burst, keyboard notes", 20, 20, 4, 2, 20, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiCountingController mc;
        mc.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);

        // The note-offs of the host's burst first in the buffer, all at the block's start: a
        // copy that takes the keyboard's notes first has no room left for the last of them.
        for (int e = 0; e < c.hostOffs; ++e)
            midi.addEvent (juce::MidiMessage::noteOff (1 + e % 15, e % 128), 0);

        for (int e = 0; e < c.hostOns; ++e)
            midi.addEvent (juce::MidiMessage::noteOn (1 + e % 15, e % 128, (juce::uint8) 90), 1 + e % 500);

        // A note released on the keyboard was played there first (one pending note-on each).
        for (int n = 0; n < juce::jmax (c.keyboardOns, c.keyboardOffs); ++n)
        {
            mc.getKeyboardState().noteOn (keyboardChannel, 40 + n, 0.8f);

            if (n < c.keyboardOffs)
                mc.getKeyboardState().noteOff (keyboardChannel, 40 + n, 0.0f);
        }

        const auto leftOutBefore = mc.getNumMidiEventsLeftOut();
        EXPECT_EQ (allocationsOnAnotherThread ([&] { mc.processBlockChunked (buffer, midi); }), 0) << "malloc on the audio thread";

        EXPECT_EQ (mc.host.endings, c.hostOffs) << "every host note-off arrives";
        EXPECT_EQ (mc.keyboard.endings, c.keyboardOffs) << "every keyboard note-off arrives";
        EXPECT_EQ (mc.host.others, c.expectedHostOns);
        EXPECT_EQ (mc.keyboard.others, c.expectedKeyboardOns);

        const auto sent = c.hostOffs + c.hostOns + juce::jmax (c.keyboardOns, c.keyboardOffs) + c.keyboardOffs;
        const auto arrived = mc.host.endings + mc.host.others + mc.keyboard.endings + mc.keyboard.others;
        EXPECT_EQ (mc.getNumMidiEventsLeftOut() - leftOutBefore, sent - arrived) << "what was left out is counted";

        // The keyboard's notes lead the block's first sample, the host's follow.
        const auto firstHost = std::find (mc.sourcesAtStart.begin(), mc.sourcesAtStart.end(), false);
        EXPECT_TRUE (std::all_of (firstHost, mc.sourcesAtStart.end(), [] (bool k) { return ! k; }))
            << "a keyboard note after a host event at sample 0";
    }
}

// The engine's MIDI output goes back into the caller's buffer, which the engine may fill only
// as far as it is known to have room: what it held when the block came in, and the room the
// caller says it reserved there (2048 bytes, as JUCE's VST3 wrapper does when preparing). A
// full output queue (256 events, 9 bytes each) is more than that: it keeps its note-offs
// first, leaves note-ons out and counts them as dropped output, and never allocates. Every
// entry the output takes: a block the engine renders whole, a host block the engine cuts into
// chunks, one engine block called directly (as an offline render does), each with a buffer
// that held more than the output, with a caller that reserves nothing, and with a caller
// that says nothing and hands an empty buffer.
TEST (BlockMidiRoom, TheEnginesMidiOutputStaysWithinTheCallersBufferRoom)
{
    enum class Entry { chunked, engineBlock, chunkedSayingNothing };

    struct Case
    {
        const char* what;
        Entry entry;
        int hostBlock;     // the engine is prepared for 512
        int reservedRoom;  // what the caller reserves in its buffer (and tells the engine)
        int heldEvents;    // host events in the buffer when the block comes in
        int expectedEvents;
    };

    constexpr int room = 2048;
    constexpr int numOutput = QuorEventBuffer::bufferSize;

    const Case cases[] = {
        { "a block rendered whole, an empty host buffer", Entry::chunked, 512, room, 0, room / 9 },
        { "a host block cut into chunks, an empty host buffer", Entry::chunked, 2048, room, 0, room / 9 },
        { "one engine block, an empty buffer", Entry::engineBlock, 512, room, 0, room / 9 },
        { "a block rendered whole, a host buffer that held more", Entry::chunked, 512, room, 400, numOutput },
        { "a host block cut into chunks, a host buffer that held more", Entry::chunked, 2048, room, 400, numOutput },
        { "one engine block, a buffer that held more", Entry::engineBlock, 512, room, 400, numOutput },
        { "a block rendered whole, a host that reserves nothing", Entry::chunked, 512, 0, 20, 20 },
        { "a host block cut into chunks, a host that reserves nothing", Entry::chunked, 2048, 0, 20, 20 },
        { "one engine block, a caller that reserves nothing", Entry::engineBlock, 512, 0, 20, 20 },
        { "a block rendered whole, a caller that says nothing, an empty buffer", Entry::chunkedSayingNothing, 512, 0, 0, 0 },
        { "a host block cut into chunks, a caller that says nothing, an empty buffer", Entry::chunkedSayingNothing, 2048, 0, 0, 0 },
        { "a host block cut into chunks, a caller that says nothing, a buffer that held more", Entry::chunkedSayingNothing, 2048, 0, 400, numOutput },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestController mc;
        mc.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, c.hostBlock);
        buffer.clear();

        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) c.reservedRoom);

        for (int e = 0; e < c.heldEvents; ++e)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, e % 128), e % c.hostBlock);

        // Note-ons first in time, their note-offs after: a copy that keeps the first events
        // it meets would lose the note-offs.
        int numOffsSent = 0;

        for (int e = 0; e < numOutput; ++e)
        {
            const bool off = e >= numOutput / 2;
            QuorEvent out (off ? juce::MidiMessage::noteOff (1, e % 128) : juce::MidiMessage::noteOn (1, e % 128, (juce::uint8) 100));
            out.setTimestamp (off ? c.hostBlock - 1 : 0);
            mc.addMidiOutputEvent (out);
            numOffsSent += off ? 1 : 0;
        }

        const auto droppedBefore = mc.getNumDroppedMidiOutputEvents();
        const auto leftOutBefore = mc.getNumMidiEventsLeftOut();
        EXPECT_EQ (allocationsOnAnotherThread ([&] {
                       switch (c.entry)
                       {
                           case Entry::chunked:              mc.processBlockChunked (buffer, midi, c.reservedRoom); break;
                           case Entry::engineBlock:          mc.processEngineBlock (buffer, midi, c.reservedRoom); break;
                           case Entry::chunkedSayingNothing: mc.processBlockChunked (buffer, midi); break;
                       }
                   }),
                   0)
            << "malloc on the audio thread";

        int offs = 0;

        for (const auto m : midi)
            offs += isMidiEventThatEndsSounds (m.data, m.numBytes) ? 1 : 0;

        EXPECT_EQ (midi.getNumEvents(), c.expectedEvents);
        EXPECT_EQ (offs, juce::jmin (numOffsSent, c.expectedEvents)) << "the note-offs of the output are kept first";
        EXPECT_EQ (midi.getNumEvents() + mc.getNumDroppedMidiOutputEvents() - droppedBefore, numOutput) << "what was left out is counted";
        EXPECT_EQ (mc.getNumMidiEventsLeftOut() - leftOutBefore, 0) << "output counted as input left out";
    }
}
