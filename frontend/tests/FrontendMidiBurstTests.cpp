// The host's MIDI on its way into the engine blocks, on both paths a host block takes: a
// stereo block longer than announced is cut into the engine's chunks, a mono one into pieces
// of the front end's scratch buffer first. A burst beyond the buffers sized when preparing
// loses note-ons, never a note-off, and the events left out are counted; the on-screen
// keyboard's notes join a block whose host buffer has no room to grow into. No allocation.
#include "frontend/FrontendProcessor.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace
{
/** A front end without product data that counts the MIDI each engine block is handed. */
struct CountingProcessor : quor::FrontendProcessor
{
    CountingProcessor() : quor::FrontendProcessor (Resources {}) {}

    /** A front end as the plug-in wrapper of the given type creates it. */
    static std::unique_ptr<CountingProcessor> createFor (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto p = std::make_unique<CountingProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    void handleHostMidi (const juce::MidiBuffer& midi, int) override
    {
        for (const auto m : midi)
        {
            ++numEvents;
            numNoteOffs += m.numBytes == 3 && (m.data[0] & 0xf0) == 0x80 ? 1 : 0;
            numKeyboardNotes += m.numBytes == 3 && m.data[0] == 0x9f && m.data[1] == 127 ? 1 : 0;
        }
    }

    int numEvents = 0, numNoteOffs = 0, numKeyboardNotes = 0;
};

/** Prepares p for host blocks of `announced` samples on a mono or a stereo bus, and sizes
    buffer as a silent host block of `sent` samples. */
bool prepare (CountingProcessor& p, juce::AudioBuffer<float>& buffer, int numChannels, int announced, int sent)
{
    buffer.setSize (numChannels, sent);
    buffer.clear();

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! p.setBusesLayout (layout))
        return false;

    p.setRateAndBufferSizeDetails (48000.0, announced);
    p.prepareToPlay (48000.0, announced);
    return true;
}

/** The allocations of one host block, processed on a thread of its own as an audio thread. */
int processCountingAllocations (CountingProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    int allocations = -1;

    std::thread audio ([&] {
        const quor::test::ScopedAllocationCounter counter;
        p.processBlock (buffer, midi);
        allocations = counter.getNumAllocations();
    });
    audio.join();
    return allocations;
}

TEST (FrontendMidiBurst, ABurstBeyondThePreparedBuffersKeepsEveryNoteOffOnBothPathsAndCountsWhatItLeavesOut)
{
    quor::test::TemporaryAppData appData;
    constexpr int announced = 128;

    struct Case
    {
        const char* what;
        int numChannels, sent, burstSize;
        bool keyboardNote, hostBufferSized, losesEvents;
        bool keyboardNoteArrives;
    };

    // 4800 events over 1024 samples: 600 for each piece of 128, 9 bytes each, where 4096 bytes
    // hold 455 events; the 300 note-offs of a piece fit. With the keyboard's note a block's
    // input is copied into such a buffer as well: the host's events take the room first, so
    // beside a burst that fills it the keyboard's note-on is left out (and counted).
    const Case cases[] = {
        { "stereo, chunked by the engine", 2, 1024, 4800, false, true, true, false },
        { "mono, in the front end's pieces", 1, 1024, 4800, false, true, true, false },
        { "stereo, a few events", 2, 1024, 40, false, true, false, false },
        { "mono, a few events", 1, 1024, 40, false, true, false, false },
        { "the keyboard's note into an empty host buffer", 2, announced, 0, true, false, false, true },
        { "the keyboard's note beside a burst in one block", 2, announced, 600, true, true, true, false },
        { "the keyboard's note beside a smaller burst in one block", 2, announced, 400, true, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CountingProcessor p;
        juce::AudioBuffer<float> buffer;
        ASSERT_TRUE (prepare (p, buffer, c.numChannels, announced, c.sent));
        juce::MidiBuffer midi;

        if (c.hostBufferSized)
            midi.ensureSize ((size_t) c.burstSize * 16 + 64);

        int numNoteOffsSent = 0;

        for (int e = 0; e < c.burstSize; ++e)
        {
            const auto isOff = e % 2 == 1;
            numNoteOffsSent += isOff ? 1 : 0;
            midi.addEvent (isOff ? juce::MidiMessage::noteOff (1 + e % 15, (e + 64) % 127) : juce::MidiMessage::noteOn (1 + e % 15, e % 127, (juce::uint8) 100),
                           (int) ((long long) e * c.sent / juce::jmax (1, c.burstSize)));
        }

        if (c.keyboardNote)
            p.getKeyboardState().noteOn (16, 127, 1.0f);

        const auto leftOutBefore = p.getNumMidiEventsLeftOut();
        const auto allocations = processCountingAllocations (p, buffer, midi);
        const auto leftOut = p.getNumMidiEventsLeftOut() - leftOutBefore;
        EXPECT_EQ (allocations, 0) << "malloc on the audio thread";
        EXPECT_EQ (p.numNoteOffs, numNoteOffsSent) << "every note-off reached an engine block";
        EXPECT_EQ (p.numKeyboardNotes, c.keyboardNoteArrives ? 1 : 0);
        EXPECT_EQ (p.numEvents + leftOut, c.burstSize + (c.keyboardNote ? 1 : 0)) << "what was left out is counted";
        EXPECT_EQ (leftOut > 0, c.losesEvents) << leftOut;
        p.releaseResources();
    }
}

// The engine's MIDI output reaches the host's buffer, in place of the host's input and at
// the output's own sample positions, on each path a host block takes: rendered whole, cut into
// the engine's chunks (stereo) or into the front end's pieces (mono). No allocation.
TEST (FrontendMidiBurst, TheEnginesMidiOutputReachesTheHostOnEveryPath)
{
    quor::test::TemporaryAppData appData;
    constexpr int announced = 128;

    struct Case
    {
        const char* what;
        int numChannels, sent;
    };

    const Case cases[] = {
        { "stereo, rendered whole", 2, announced },
        { "stereo, chunked by the engine", 2, 1024 },
        { "mono, rendered whole", 1, announced },
        { "mono, in the front end's pieces", 1, 1024 },
    };

    // A buffer with room for the output (the input's 16 events hold it); the host's input
    // must not come back.
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    midi.ensureSize (2048);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CountingProcessor p;
        ASSERT_TRUE (prepare (p, buffer, c.numChannels, announced, c.sent));
        midi.clear();

        for (int e = 0; e < 16; ++e)
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, e), e * c.sent / 16);

        constexpr int numOutput = 8;

        for (int k = 0; k < numOutput; ++k)
        {
            quor::QuorEvent out (juce::MidiMessage::noteOn (1, 60 + k, (juce::uint8) 100));
            out.setTimestamp (k * c.sent / numOutput + 3);
            p.addMidiOutputEvent (out);
        }

        EXPECT_EQ (processCountingAllocations (p, buffer, midi), 0) << "malloc on the audio thread";
        ASSERT_EQ (midi.getNumEvents(), numOutput) << "the output, and only the output";
        int k = 0;

        for (const auto m : midi)
        {
            EXPECT_EQ (m.data[0], 0x90) << k;
            EXPECT_EQ (m.data[1], 60 + k);
            EXPECT_EQ (m.samplePosition, k * c.sent / numOutput + 3);
            ++k;
        }

        p.releaseResources();
    }
}

// The engine's output goes back into the buffer the host handed over, which the front end may
// fill only as far as it is known to have room: what the calling wrapper reserves there (as
// JUCE's VST3 wrapper does, 2048 bytes) or what the buffer held when the block came in; a
// caller that is no wrapper and hands an empty buffer gets no output. 250 output events, 9
// bytes each, note-ons before their note-offs, all within the first piece of a mono block
// (the front end's pieces have a room of their own, 4096 bytes). Whatever does not fit keeps
// the note-offs first and is counted as dropped output, never as input left out, on each path
// a host block takes; and nothing on the way allocates.
TEST (FrontendMidiBurst, TheEnginesMidiOutputStaysWithinTheHostBuffersRoomOnEveryPathAndCountsWhatIsDropped)
{
    quor::test::TemporaryAppData appData;
    constexpr int announced = 128;
    constexpr int numOutput = 250;
    constexpr int eventBytes = 9;

    struct Path { const char* what; int numChannels, sent; };
    const Path paths[] = {
        { "stereo, rendered whole", 2, announced },
        { "stereo, chunked by the engine", 2, 1024 },
        { "mono, rendered whole", 1, announced },
        { "mono, in the front end's pieces", 1, 1024 },
    };

    struct HostBuffer
    {
        const char* what;
        juce::AudioProcessor::WrapperType wrapper;
        int reserved, heldEvents;
        int expectedEvents;
    };

    const HostBuffer hostBuffers[] = {
        { "a direct caller's empty buffer", juce::AudioProcessor::wrapperType_Undefined, 0, 0, 0 },
        { "the VST3 wrapper's prepared buffer", juce::AudioProcessor::wrapperType_VST3, 2048, 0, 2048 / eventBytes },
        { "a direct caller's buffer that held more than the output", juce::AudioProcessor::wrapperType_Undefined, 4096, 400, numOutput },
        { "the VST3 wrapper's buffer that held more than the output", juce::AudioProcessor::wrapperType_VST3, 2048, 400, numOutput },
    };

    for (const auto& path : paths)
    {
        for (const auto& host : hostBuffers)
        {
            SCOPED_TRACE (std::string (path.what) + ", " + host.what);
            auto p = CountingProcessor::createFor (host.wrapper);
            juce::AudioBuffer<float> buffer;
            ASSERT_TRUE (prepare (*p, buffer, path.numChannels, announced, path.sent));

            juce::MidiBuffer midi;
            midi.ensureSize ((size_t) host.reserved);

            for (int e = 0; e < host.heldEvents; ++e)
                midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, e % 128), e * path.sent / host.heldEvents);

            int numOffsSent = 0;

            for (int e = 0; e < numOutput; ++e)
            {
                const bool off = e >= numOutput / 2;
                quor::QuorEvent out (off ? juce::MidiMessage::noteOff (1, e % 128) : juce::MidiMessage::noteOn (1, e % 128, (juce::uint8) 100));
                out.setTimestamp (off ? 100 : 3);
                p->addMidiOutputEvent (out);
                numOffsSent += off ? 1 : 0;
            }

            const auto droppedBefore = p->getNumDroppedMidiOutputEvents();
            const auto leftOutBefore = p->getNumMidiEventsLeftOut();
            EXPECT_EQ (processCountingAllocations (*p, buffer, midi), 0) << "malloc on the audio thread";

            int offs = 0;

            for (const auto m : midi)
            {
                EXPECT_TRUE (m.data[0] == 0x80 || m.data[0] == 0x90) << "only the output comes back";
                offs += m.data[0] == 0x80 ? 1 : 0;
            }

            EXPECT_EQ (midi.getNumEvents(), host.expectedEvents);
            EXPECT_EQ (offs, juce::jmin (numOffsSent, host.expectedEvents)) << "the output's note-offs are kept first";
            EXPECT_EQ (midi.getNumEvents() + p->getNumDroppedMidiOutputEvents() - droppedBefore, numOutput) << "what was dropped is counted";
            EXPECT_EQ (p->getNumMidiEventsLeftOut() - leftOutBefore, 0) << "output counted as input left out";
            p->releaseResources();
        }
    }
}

} // namespace
