// The timing control nodes: the timer's periods, modes and its interval at a new sample
// rate; tempo_sync, transport and ppq fed through the network's tempo relay.

#include "ControlTestSupport.h"

#include "node_network/nodes/control/TimingNodes.h"
#include "tools/clock/TempoTable.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace timing_test
{
struct TimingNodes : public LibraryNodeFixture
{
    /** Runs blocks of 512 and returns, for each value sent, (block number from 1, value). */
    std::vector<std::pair<int, double>> runBlocks (NodeBase& n, ValueSink& sink, int numBlocks, int blockSize = 512)
    {
        std::vector<std::pair<int, double>> sent;

        for (int b = 1; b <= numBlocks; ++b)
        {
            processSilence (n, blockSize);

            for (auto v : sink.take())
                sent.emplace_back (b, v);
        }

        return sent;
    }

    sigex::Types::DllBoundaryTempoSyncer& relay() { return network->getTempoSyncer(); }

    /** The value of the next block (the clock nodes report at their next processing call). */
    std::vector<double> nextBlock (NodeBase& n, ValueSink& sink)
    {
        processSilence (n, 512);
        return sink.take();
    }
};
} // namespace timing_test

using namespace timing_test;

TEST_F (TimingNodes, TheTimerSendsEveryIntervalCarryingTheOvershoot)
{
    auto* n = create ("control.timer");
    auto& sink = listen (*n);
    const auto sent = runBlocks (*n, sink, 500);

    // 500 ms = 22,050 samples: value k arrives in block ceil (k x 22050 / 512), so the
    // first in block 44 and the average period is exact.
    ASSERT_GE (sent.size(), 10u);

    for (size_t k = 0; k < sent.size(); ++k)
    {
        EXPECT_EQ (sent[k].first, (int) std::ceil ((double) (k + 1) * 22050.0 / 512.0)) << "value " << k;
        EXPECT_EQ (sent[k].second, 1.0);
    }

    EXPECT_EQ (sent[0].first, 44);

    // Interval 0: a value every block.
    set (*n, "Interval", 0.0);
    n->reset();
    sink.take();
    EXPECT_EQ (runBlocks (*n, sink, 5).size(), 5u);

    // Frames count one sample each: an interval of 8 samples (at 44.1 kHz) every 8 frames.
    set (*n, "Interval", 8.0 / 44.1);
    n->reset();
    sink.take();
    FrameView frame;
    float data[2] = {};
    frame.data = data;
    frame.numChannels = 2;
    std::vector<int> frames;

    for (int i = 1; i <= 40; ++i)
    {
        n->processFrame (frame);

        if (! sink.take().empty())
            frames.push_back (i);
    }

    EXPECT_EQ (frames, std::vector<int> ({ 8, 16, 24, 32, 40 }));
}

TEST_F (TimingNodes, TheTimersIntervalFollowsTheSampleRateOfEachPreparation)
{
    // The interval was set while the network ran at 44.1 kHz; at 48 kHz 500 ms are
    // 24,000 samples (the first value in block 47), not the 22,050 of the old rate.
    auto* n = create ("control.timer", false, 44100.0);
    prepare (48000.0, 512);
    auto& sink = listen (*n);
    n->reset();
    sink.take();
    const auto sent = runBlocks (*n, sink, 60);
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent[0].first, 47);
    EXPECT_EQ (object<control::timer<1>> (*n).getVoiceState().samplesBetweenCallbacks, 24000);

    for (auto v : getBadParameterValues())
        for (const auto* name : { "Active", "Interval" })
            set (*n, name, v);

    set (*n, "Active", 1.0);
    EXPECT_GE (object<control::timer<1>> (*n).getVoiceState().samplesBetweenCallbacks, 0);
    runBlocks (*n, sink, 20);
}

TEST_F (TimingNodes, TimerModesGiveTheirValues)
{
    auto* n = create ("control.timer");
    auto& sink = listen (*n);
    set (*n, "Interval", 0.0);

    // Toggle alternates; the reset clears the toggle and sends 1 at once.
    n->setNodePropertyValue ("Mode", "Toggle");
    n->reset();
    EXPECT_EQ (sink.take(), std::vector<double> ({ 1.0 }));
    std::vector<double> values;

    for (const auto& [block, v] : runBlocks (*n, sink, 4))
        values.push_back (v);

    EXPECT_EQ (values, std::vector<double> ({ 0.0, 1.0, 0.0, 1.0 }));

    // Active 1 while active restarts nothing but flips the toggle once.
    set (*n, "Active", 1.0);
    EXPECT_TRUE (sink.take().empty());
    EXPECT_EQ (runBlocks (*n, sink, 1).at (0).second, 1.0);

    // Active 0 sends nothing more.
    set (*n, "Active", 0.0);
    runBlocks (*n, sink, 1); // the switch itself is reported
    EXPECT_TRUE (runBlocks (*n, sink, 3).empty());
    set (*n, "Active", 1.0);

    // Random: values in [0, 1); Custom and unknown texts: 0.
    n->setNodePropertyValue ("Mode", "Random");
    sink.take();

    for (const auto& [block, v] : runBlocks (*n, sink, 8))
    {
        EXPECT_GE (v, 0.0);
        EXPECT_LT (v, 1.0);
    }

    for (const auto& text : { juce::String ("Custom"), juce::String(), juce::String::repeatedString ("p", 10000) })
    {
        n->setNodePropertyValue ("Mode", text);
        EXPECT_EQ (runBlocks (*n, sink, 2).back().second, 0.0) << text.substring (0, 8);
    }
}

TEST_F (TimingNodes, TempoSyncSendsTheNoteLengthOnceAfterEachChange)
{
    auto* n = create ("control.tempo_sync");
    auto& sink = listen (*n);

    // Enabled 0: the unsynced time (200 ms by default, sent at the reset of the preparation).
    EXPECT_EQ (object<control::tempo_sync<1>> (*n).getUIData().lastTempoMilliseconds, 200.0);
    set (*n, "UnsyncedTime", 250.0);
    EXPECT_EQ (nextBlock (*n, sink), std::vector<double> ({ 250.0 }));
    EXPECT_TRUE (nextBlock (*n, sink).empty());

    const auto quarter = quor::TempoTable::getTempoIndex ("1/4");
    const auto eighth = quor::TempoTable::getTempoIndex ("1/8");
    set (*n, "Enabled", 1.0);
    set (*n, "Tempo", (double) quarter);
    relay().tempoChanged (120.0);
    EXPECT_EQ (nextBlock (*n, sink), std::vector<double> ({ 500.0 }));

    relay().tempoChanged (90.0);
    set (*n, "Tempo", (double) eighth);
    set (*n, "Multiplier", 3.0);
    const auto ms = nextBlock (*n, sink);
    ASSERT_EQ (ms.size(), 1u);
    EXPECT_NEAR (ms[0], 1000.0, 1.0e-3);

    // Multiplier 40 (only reachable through raw connections) counts 32; a tempo of 0 counts
    // 120; a tempo index far past the table is the last entry.
    relay().tempoChanged (120.0);
    set (*n, "Tempo", (double) quarter);
    set (*n, "Multiplier", 40.0);
    EXPECT_EQ (nextBlock (*n, sink), std::vector<double> ({ 500.0 * 32.0 }));
    set (*n, "Multiplier", 1.0);
    relay().tempoChanged (0.0);
    EXPECT_EQ (nextBlock (*n, sink), std::vector<double> ({ 500.0 }));
    set (*n, "Tempo", 1.0e9);
    EXPECT_NEAR (nextBlock (*n, sink).at (0), (double) quor::TempoTable::getTempoInMilliSeconds (120.0, 18), 1.0e-9);

    for (auto v : getBadParameterValues())
        for (const auto* name : { "Tempo", "Multiplier", "Enabled", "UnsyncedTime" })
            set (*n, name, v);

    relay().tempoChanged (std::numeric_limits<double>::quiet_NaN());

    for (auto v : nextBlock (*n, sink))
        EXPECT_TRUE (std::isfinite (v));
}

// The ppq node of a triplet note value on one of its lines (quarter 3000, a line of every triplet)
// sends 0, the start of its length: the tempo table's float lengths, about 3e-8 long, put the
// line a hair before the length's end, so it sent 0.9999999 there.
TEST_F (TimingNodes, PpqOfATripletOnItsLineIsTheStartOfItsLength)
{
    for (const auto* name : { "1/2T", "1/4T", "1/8T", "1/16T", "1/32T", "1/64T", "1/16", "1/4D" })
    {
        SCOPED_TRACE (name);
        auto* p = create ("control.ppq");
        auto& ps = listen (*p);
        set (*p, "Tempo", (double) quor::TempoTable::getTempoIndex (name));
        // Started just before the line, then moved onto it (so the line's value is a new one).
        relay().onTransportChange (true, 2999.99);
        nextBlock (*p, ps);
        relay().onResync (3000.0);
        const auto sent = nextBlock (*p, ps);
        ASSERT_FALSE (sent.empty());
        EXPECT_LT (std::min (sent.back(), 1.0 - sent.back()), 1.0e-9) << "sent " << sent.back();
        EXPECT_LT (sent.back(), 0.5) << "the start of the length, not its end";
        relay().onTransportChange (false, 0.0);
    }
}

TEST_F (TimingNodes, TransportSendsEachChangeOnceAndPpqThePositionInItsLength)
{
    auto* t = create ("control.transport");
    auto& sink = listen (*t);
    EXPECT_TRUE (nextBlock (*t, sink).empty());
    relay().onTransportChange (true, 0.0);
    EXPECT_EQ (nextBlock (*t, sink), std::vector<double> ({ 1.0 }));
    EXPECT_TRUE (nextBlock (*t, sink).empty());
    relay().onTransportChange (false, 4.0);
    EXPECT_EQ (nextBlock (*t, sink), std::vector<double> ({ 0.0 }));
    EXPECT_TRUE (nextBlock (*t, sink).empty());

    // ppq: "1/1" is 4 quarters; the host starting at 10 quarters is half way through.
    auto* p = create ("control.ppq");
    auto& ps = listen (*p);
    set (*p, "Tempo", (double) quor::TempoTable::getTempoIndex ("1/1"));
    relay().onTransportChange (true, 10.0);
    EXPECT_EQ (nextBlock (*p, ps), std::vector<double> ({ 0.5 }));
    EXPECT_TRUE (nextBlock (*p, ps).empty());

    // A resync moves it; a stop does not; Multiplier 2 makes the length 8 quarters.
    relay().onResync (13.0);
    EXPECT_EQ (nextBlock (*p, ps), std::vector<double> ({ 0.25 }));
    relay().onTransportChange (false, 15.0);
    EXPECT_TRUE (nextBlock (*p, ps).empty());
    set (*p, "Multiplier", 2.0);
    EXPECT_EQ (nextBlock (*p, ps), std::vector<double> ({ 13.0 / 8.0 - 1.0 }));

    // A tempo index past the table uses the quarter note.
    set (*p, "Tempo", 1.0e9);
    EXPECT_EQ (nextBlock (*p, ps), std::vector<double> ({ std::fmod (13.0, 2.0) / 2.0 }));

    for (auto v : getBadParameterValues())
        for (const auto* name : { "Tempo", "Multiplier" })
            set (*p, name, v);

    relay().onResync (std::numeric_limits<double>::infinity());

    for (auto v : nextBlock (*p, ps))
        EXPECT_TRUE (std::isfinite (v));
}

TEST (ClockNodeRegistration, AClockNodeJoinsTheRelayOnceAndLeavesItWhenItGoes)
{
    sigex::Types::DllBoundaryTempoSyncer relay;
    relay.tempoChanged (90.0);
    VoiceIndexHandler handler (false, &relay);
    PlaybackSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 512;
    specs.voiceIndex = &handler;

    {
        control::tempo_sync<1> node;
        node.setEnabled (1.0);
        node.setTempo ((double) quor::TempoTable::getTempoIndex ("1/4"));
        node.prepare (specs);
        EXPECT_EQ (relay.getNumListeners(), 1);
        EXPECT_NEAR (node.getUIData().currentTempoMilliseconds, 60000.0 / 90.0, 1.0e-3) << "the tempo arrives at once";

        specs.sampleRate = 48000.0;
        node.prepare (specs);
        EXPECT_EQ (relay.getNumListeners(), 1);
    }

    EXPECT_EQ (relay.getNumListeners(), 0);
    relay.tempoChanged (100.0); // nobody left to call

    // A node that outlives its relay never reaches it.
    auto relay2 = std::make_unique<sigex::Types::DllBoundaryTempoSyncer>();
    VoiceIndexHandler handler2 (false, relay2.get());
    specs.voiceIndex = &handler2;
    auto survivor = std::make_unique<control::transport<1>>();
    survivor->prepare (specs);
    relay2.reset();
    survivor.reset();
}

TEST_F (TimingNodes, ANonFiniteIntervalKeepsThePreviousOne)
{
    auto* n = create ("control.timer");
    set (*n, "Interval", 100.0);
    const auto samples = object<control::timer<1>> (*n).getVoiceState().samplesBetweenCallbacks;
    EXPECT_EQ (samples, 4410);

    for (auto v : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        set (*n, "Interval", v);

    EXPECT_EQ (object<control::timer<1>> (*n).getVoiceState().samplesBetweenCallbacks, samples);
    set (*n, "Interval", 1.0e308); // finite: the longest count
    EXPECT_EQ (object<control::timer<1>> (*n).getVoiceState().samplesBetweenCallbacks, 1 << 30);
}
