// The envelope nodes: simple_ar and ahdsr against numpy models of their recursions, their
// outputs, held keys and the pedal, channel counts and display values; the voice manager's
// texts and kill parameter; the silent killer's voice resets.

#include "EnvelopeTestSupport.h"

#include "nodeflow/nodes/envelope/Ahdsr.h"
#include "nodeflow/nodes/envelope/SimpleAr.h"
#include "nodeflow/nodes/envelope/VoiceManager.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

namespace nodeflow::envelope
{
namespace
{
using namespace envelope_test;

// The expected sample counts below derive from this rate: 1 ms is 44.1 samples, so a 20 ms attack
// is 882 samples.
constexpr double rate = 44100.0;

/** Stands in for the network's output list: records what the node sends. */
struct RecordingOutputs
{
    void initialise (NodeBase*) {}
    void setNumOutputs (int n) { numOutputs = n; }

    // Every call updates `last`, but the history grows only while `recording` is set. push_back
    // can allocate, which would be counted in a test that measures allocations.
    void call (int index, double value) noexcept
    {
        if (recording)
            calls.push_back ({ index, value });

        last[index] = value;
    }

    std::vector<std::pair<int, double>> calls;
    // -1 lies outside what the tests expect from either output (a gate of 0 or 1, an envelope
    // value from 0), so an output that was never sent cannot pass for one that was sent as 0.
    double last[2] = { -1.0, -1.0 };
    int numOutputs = 0;
    bool recording = true;
};

// Calls the callback of each parameter in list order, with the value given under its name or else
// its default. Keys in `values` are only looked up, so a misspelt name raises no failure and
// leaves that parameter at its default.
template <typename Node>
void applyDefaults (Node& node, const std::map<juce::String, double>& values = {})
{
    ParameterDataList list;
    node.createParameters (list);

    for (auto& p : list)
    {
        const auto it = values.find (p.getName());
        p.callback.call (it != values.end() ? it->second : (double) p.defaultValue);
    }
}

// Builds a new parameter list on each call and uses the callbacks bound to this node. A name that
// is not in the list does nothing. With a voice handler, the voice index current at the time of
// the call decides which voices get the value.
template <typename Node>
void setParameter (Node& node, const juce::String& name, double value)
{
    ParameterDataList list;
    node.createParameters (list);

    for (auto& p : list)
        if (p.getName() == name)
            p.callback.call (value);
}

// Without a handler the specs suit the nodes with one voice. The polyphonic tests pass a handler
// and choose the voice through it before they send events or process audio.
PlaybackSpecs specs (int blockSize = 64, VoiceIndexHandler* handler = nullptr)
{
    PlaybackSpecs s;
    s.sampleRate = rate;
    s.blockSize = blockSize;
    s.numChannels = 1;
    s.voiceIndex = handler;
    return s;
}

/** The node's gain over numSamples samples of ones, in blocks; the gate parameter set
    at the listed (block-aligned) samples. */
template <typename Node>
std::vector<float> renderGain (Node& node, int numSamples, const std::vector<std::pair<int, int>>& gates, int blockSize = 64)
{
    // The node multiplies its input in place, so a buffer of ones holds the gain itself
    // afterwards.
    std::vector<float> out ((size_t) numSamples, 1.0f);

    for (int start = 0; start < numSamples; start += blockSize)
    {
        // A gate change is applied only when its sample equals a block start; one inside a block
        // would be skipped without a message. With 64 samples per block 2944 works because it is
        // 46 * 64. The change comes before process, so it already affects the first sample of that
        // block.
        for (auto [at, open] : gates)
            if (at == start)
                setParameter (node, "Gate", open);

        float* p[1] = { out.data() + start };
        ProcessBlockData d;
        d.data = p;
        d.numChannels = 1;
        // The last block may be shorter: 6000 samples are 93 blocks of 64 and one of 48.
        d.numSamples = juce::jmin (blockSize, numSamples - start);
        node.process (d);
    }

    return out;
}

quor::QuorEvent noteOn (int n = 60) { return quor::QuorEvent (quor::QuorEvent::Type::NoteOn, (uint8_t) n, 100, 1); }
quor::QuorEvent noteOff (int n = 60) { return quor::QuorEvent (quor::QuorEvent::Type::NoteOff, (uint8_t) n, 0, 1); }
// Controller 64 is the MIDI sustain pedal.
quor::QuorEvent pedal (int value) { return quor::QuorEvent (quor::QuorEvent::Type::Controller, 64, (uint8_t) value, 1); }

//==============================================================================
TEST (SimpleArNode, MatchesTheModelForLinearOnePoleAndPoweredCurves)
{
    // The gate closes at sample 2944, about 67 ms in and well past the 21 ms attack, so the
    // release starts from a finished ramp. The remaining 3056 samples cover the release and some
    // of the silence after it.
    const std::vector<std::pair<int, int>> gates { { 0, 1 }, { 2944, 0 } };

    // 0.0 takes the one-pole curve and 0.5 the plain ramp; 0.3 and 0.8 lie on either side of the
    // ramp and take the powered curve.
    for (double curve : { 0.0, 0.5, 0.3, 0.8 })
    {
        SCOPED_TRACE ("curve " + juce::String (curve));
        simple_ar<1, RecordingOutputs> node;
        // 21 and 31 ms: with 20 and 30 the one-pole curve lands on the 0.0001 end threshold exactly at
        // twice each time, so the last sample of the ramp would hang on float rounding.
        applyDefaults (node, { { "Attack", 21.0 }, { "Release", 31.0 }, { "AttackCurve", curve } });
        // The times are set before the sample rate is known, so prepare has to turn them into
        // per-sample steps for the comparison to hold.
        node.prepare (specs());

        const auto out = renderGain (node, 6000, gates);
        const auto expected = runEnvelopeModel ("simple_ar", { { "rate", juce::String (rate) }, { "attack", "21" }, { "release", "31" },
                                                                { "curve", juce::String (curve) }, { "length", "6000" },
                                                                { "gates", gateList (gates) } }, 6000);

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], expected[i], 1.0e-6) << i;
    }

    // 0.5: a plain ramp over exactly the attack time (882 samples) and Release / 0.9.
    simple_ar<1, RecordingOutputs> linear;
    applyDefaults (linear, { { "Attack", 20.0 }, { "Release", 27.0 }, { "AttackCurve", 0.5 } });
    linear.prepare (specs());
    const auto ramp = renderGain (linear, 4000, { { 0, 1 }, { 1024, 0 } });
    // Index 440 is the 441st sample, half of 882, so the gain is 0.5. The ramp first reaches 1 at
    // index 881, its 882nd sample, and is still below it one sample earlier.
    EXPECT_NEAR (ramp[440], 441.0f / 882.0f, 1.0e-5f);
    EXPECT_LT (ramp[880], 1.0f);
    EXPECT_NEAR (ramp[881], 1.0f, 1.0e-5f);
    // 27 / 0.9 is 30 ms, or 1323 samples. The gain must still be above 0 at index 2345 and exactly
    // 0 at 2348; the two samples between are left open for rounding.
    const int releaseSamples = juce::roundToInt (27.0 / 0.9 * rate / 1000.0);
    EXPECT_GT (ramp[(size_t) (1024 + releaseSamples - 2)], 0.0f);
    EXPECT_EQ (ramp[(size_t) (1024 + releaseSamples + 1)], 0.0f);

    // 0: the one-pole curve covers 99 % in the attack time.
    simple_ar<1, RecordingOutputs> onePole;
    applyDefaults (onePole, { { "Attack", 20.0 }, { "AttackCurve", 0.0 } });
    onePole.prepare (specs());
    const auto curveOut = renderGain (onePole, 1024, { { 0, 1 } });
    EXPECT_NEAR (curveOut[881], 0.99f, 1.0e-4f);
}

TEST (SimpleArNode, OutputsFollowTheVoicesActivity)
{
    simple_ar<1, RecordingOutputs> node;
    node.initialise (nullptr);
    EXPECT_EQ (node.getParameter().numOutputs, 2);

    applyDefaults (node, { { "Attack", 1.0 }, { "Release", 1.0 } });
    node.prepare (specs());

    // Reset sends the gate, then the value, as 0.
    auto& out = node.getParameter();
    // Stops the test here if too little was sent, since `size() - 2` below would wrap around on a
    // shorter list.
    ASSERT_GE (out.calls.size(), 2u);
    EXPECT_EQ (out.calls[out.calls.size() - 2], std::make_pair (1, 0.0));
    EXPECT_EQ (out.calls.back(), std::make_pair (0, 0.0));

    out.calls.clear();
    // One block of 64 samples outlasts the 1 ms attack of about 44 samples, and the outputs are
    // read after it.
    renderGain (node, 64, { { 0, 1 } });
    EXPECT_EQ (out.last[1], 1.0);
    EXPECT_GT (out.last[0], 0.0); // the value the voice reached, not 0

    out.calls.clear();
    // 640 samples are about 14.5 ms against a release of 1 ms, so the voice has ended by the last
    // block and both outputs are back at 0.
    renderGain (node, 640, { { 0, 0 } });
    EXPECT_EQ (out.last[1], 0.0);
    EXPECT_EQ (out.last[0], 0.0);
}

TEST (SimpleArNode, TheDisplayDrawsTheWholeCurve)
{
    std::vector<float> curve (1024);

    // Attack and release 0: a simulated rate of 5120 Hz, one step at 1, then silence.
    pimpl::simple_ar_base::PropertyObject::renderCurve (0.0f, 0.0f, 0.0f, curve.data(), 1024);
    EXPECT_EQ (curve[0], 1.0f);
    EXPECT_EQ (curve[1], 1.0f);
    EXPECT_EQ (curve[2], 0.0f);

    // 100 ms each at curve 0.5: 512 samples span 300 ms; the ramp tops out after the attack
    // (about 171 samples) and the release ends within its 100 / 0.9 ms.
    pimpl::simple_ar_base::PropertyObject::renderCurve (100.0f, 100.0f, 0.5f, curve.data(), 1024);
    // 512 samples over 300 ms give about 1707 Hz. The attack then takes 170.7 samples, so index
    // 171 is at the top, and the release another 189.6, which ends near 360.3. The check at index
    // 363 leaves two samples of margin after rounding up.
    const double simulatedRate = 512.0 / 0.3;
    EXPECT_LT (curve[160], 1.0f);
    EXPECT_EQ (curve[(size_t) std::ceil (0.1 * simulatedRate)], 1.0f);
    EXPECT_EQ (curve[(size_t) std::ceil (0.1 * simulatedRate + 0.1 / 0.9 * simulatedRate) + 2], 0.0f);
    EXPECT_EQ (curve[1023], 0.0f);
}

//==============================================================================
TEST (AhdsrNode, MatchesTheModelWithTheParameterTimes)
{
    // The first close at 22016 comes long after attack, hold and decay have settled on the sustain
    // level. The gate reopens 384 samples (8.7 ms) later, well within the 60 ms release, which
    // makes the restart begin above 0. After the last close 5984 samples, about 136 ms, remain for
    // the final release.
    const std::vector<std::pair<int, int>> gates { { 0, 1 }, { 22016, 0 }, { 22400, 1 }, { 30016, 0 } };
    const std::map<juce::String, double> values { { "Attack", 12.0 }, { "AttackLevel", 0.9 }, { "Hold", 7.0 }, { "Decay", 80.0 },
                                                  { "Sustain", 0.4 }, { "Release", 60.0 }, { "AttackCurve", 0.3 } };

    ahdsr<1, RecordingOutputs> node;
    applyDefaults (node, values);
    node.prepare (specs());

    const int n = 36000;
    const auto out = renderGain (node, n, gates);
    // The model writes two values per sample, the gain and then the stage, hence `2 * n` values.
    // The gain of sample i is at `2 * i` and its stage at `2 * i + 1`.
    const auto model = runEnvelopeModel ("ahdsr", { { "rate", juce::String (rate) }, { "attack", "12" }, { "level", "0.9" },
                                                    { "hold", "7" }, { "decay", "80" }, { "sustain", "0.4" }, { "release", "60" },
                                                    { "curve", "0.3" }, { "length", juce::String (n) },
                                                    { "gates", gateList (gates) } }, 2 * n);

    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (out[(size_t) i], model[(size_t) (2 * i)], 1.0e-5) << i;

    // The attack time is the parameter's: the level is reached in 12 ms.
    std::vector<int> stages;

    for (int i = 0; i < n; ++i)
        stages.push_back ((int) model[(size_t) (2 * i + 1)]);

    // 12 ms are 529.2 samples, so hold may begin one sample to either side. The stage numbers come
    // from the model's output, which therefore has to number its stages as the enum of ahdsr_base
    // does.
    EXPECT_NEAR (firstSampleOfStage (stages, pimpl::ahdsr_base::HOLD), 12.0 * rate / 1000.0, 1.0);

    // The retrigger at 22400 starts from the released value, not from 0.
    EXPECT_GT (out[22400], 0.01f);
    // Index 22399 is the last sample before the gate reopens. A higher gain two samples later
    // shows that the falling release has turned into a rising attack.
    EXPECT_GT (out[22401], out[22399]);
}

TEST (AhdsrNode, SustainZeroEndsTheVoiceAndDropsTheGateWhileTheGateIsOpen)
{
    ahdsr<1, RecordingOutputs> node;
    applyDefaults (node, { { "Attack", 1.0 }, { "Hold", 0.0 }, { "Decay", 10.0 }, { "Sustain", 0.0 } });
    node.prepare (specs());

    // 64 samples cover the 1 ms attack and end inside the 10 ms decay, so the voice is still
    // sounding and the gate output must be 1.
    renderGain (node, 64, { { 0, 1 } });
    EXPECT_EQ (node.getParameter().last[1], 1.0);

    // An empty gate list sends no change, so the gate parameter stays open through this whole
    // second. Only the decay to a sustain of 0 can end the voice.
    const auto out = renderGain (node, 44100, {});
    EXPECT_EQ (node.states.get().stage, pimpl::ahdsr_base::IDLE);
    EXPECT_EQ (out.back(), 0.0f);
    EXPECT_EQ (node.getParameter().last[1], 0.0);
    EXPECT_EQ (node.getParameter().last[0], 0.0);
}

TEST (AhdsrNode, AttackLevelAndSustainOneSkipHoldAndDecay)
{
    ahdsr<1, RecordingOutputs> node;
    // The hold of 100 ms is 4410 samples, more than the 2000 rendered below. If the node did enter
    // hold, sustain would not be reached and the last check would fail too.
    applyDefaults (node, { { "Attack", 5.0 }, { "AttackLevel", 1.0 }, { "Sustain", 1.0 }, { "Hold", 100.0 } });
    node.prepare (specs());

    std::vector<int> stages;
    setParameter (node, "Gate", 1.0);

    // Going sample by sample lets the stage be read after each one, so even a stage that lasted a
    // single sample would show up in the list.
    for (int i = 0; i < 2000; ++i)
    {
        MonoFrame f { 1.0f };
        node.processFrame (f);
        stages.push_back (node.states.get().stage);
    }

    EXPECT_EQ (firstSampleOfStage (stages, pimpl::ahdsr_base::HOLD), -1);
    EXPECT_EQ (firstSampleOfStage (stages, pimpl::ahdsr_base::DECAY), -1);
    // 5 ms are 220.5 samples, so sustain follows directly on the attack with one sample of
    // tolerance.
    EXPECT_NEAR (firstSampleOfStage (stages, pimpl::ahdsr_base::SUSTAIN), 5.0 * rate / 1000.0, 1.0);
}

TEST (AhdsrNode, TheNineDisplayValuesFollowTheParameters)
{
    ahdsr<1, RecordingOutputs> node;
    applyDefaults (node, { { "Attack", 15.0 }, { "AttackLevel", 0.5 }, { "Hold", 30.0 }, { "Decay", 200.0 }, { "Sustain", 0.0 },
                           { "Release", 50.0 }, { "AttackCurve", 0.3 }, { "Retrigger", 1.0 }, { "Gate", 1.0 } });

    // The levels are linear as parameters but displayed in decibels: 0.5 becomes about -6.02, and
    // a sustain of 0, which has no finite logarithm, becomes -100. The other seven values appear
    // unchanged.
    const float expected[] = { 15.0f, 20.0f * std::log10 (0.5f), 30.0f, 200.0f, -100.0f, 50.0f, 0.3f, 1.0f, 1.0f };

    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR (node.getDisplayValue (i), expected[i], 1.0e-4f) << i;

    // A connected buffer reads them in this order and draws the outline from them.
    juce::ReferenceCountedObjectPtr<quor::SimpleRingBuffer> rb (new quor::SimpleRingBuffer());
    node.setExternalData (sigex::ExternalData (rb.get()), 0);
    EXPECT_EQ (rb->getLength(), 9);
    juce::AudioBuffer<float> read (1, 9);
    // Nothing has written to `read` before this call, so the values compared below have to come
    // from the node through the buffer's property object.
    rb->getPropertyObject()->transformReadBuffer (read);

    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR (read.getSample (0, i), expected[i], 1.0e-4f) << i;

    // NaN parameters are stored (and applied) as 0.
    setParameter (node, "Hold", std::numeric_limits<double>::quiet_NaN());
    // `Hold` is the index of the display value, not the stage `HOLD`. A stored NaN would fail both
    // comparisons, because NaN equals nothing.
    EXPECT_EQ (node.getDisplayValue (pimpl::ahdsr_base::Hold), 0.0f);
    EXPECT_EQ (node.hold, 0.0f);
}

//==============================================================================
TEST (MonophonicEnvelopes, HeldKeysAndThePedalShareOneGate)
{
    ahdsr<1, RecordingOutputs> a;
    simple_ar<1, RecordingOutputs> s;
    applyDefaults (a);
    applyDefaults (s);
    a.prepare (specs());
    s.prepare (specs());

    // Both nodes get the same events in the same order, so their gates can be compared after every
    // step. No audio is rendered before the retrigger part, which means the event itself has to
    // change the stage and the target.
    auto send = [&] (quor::QuorEvent e) {
        a.handleEvent (e);
        s.handleEvent (e);
    };

    // The ahdsr counts as open in every stage except release and idle, the simple_ar while its
    // target is 1. The check inside also demands that both agree, so each use tests the two nodes
    // together.
    auto open = [&] {
        const bool ahdsrOpen = a.states.get().stage != pimpl::ahdsr_base::RELEASE && a.states.get().stage != pimpl::ahdsr_base::IDLE;
        EXPECT_EQ (ahdsrOpen, s.states.get().target == 1.0f);
        return ahdsrOpen;
    };

    // Two keys and one NoteOff keep it open; the second NoteOff closes it.
    send (noteOn (60));
    send (noteOn (64));
    send (noteOff (60));
    EXPECT_TRUE (open());
    send (noteOff (64));
    EXPECT_FALSE (open());

    // With the pedal down NoteOffs wait until it goes up.
    send (pedal (127));
    send (noteOn (60));
    send (noteOff (60));
    EXPECT_TRUE (open());
    send (pedal (64)); // 64 is not above 64: the pedal goes up
    EXPECT_FALSE (open());

    // A NoteOff with no key counted closes; AllNotesOff forgets the keys.
    send (noteOn (60));
    // Clearing the counts by hand leaves an open gate with no key counted. The NoteOff is for 61,
    // which was not played, and still has to close it.
    a.keys.heldKeyCount = s.keys.heldKeyCount = 0;
    send (noteOff (61));
    EXPECT_FALSE (open());
    send (noteOn (60));
    send (noteOn (62));
    send (quor::QuorEvent (quor::QuorEvent::Type::AllNotesOff, 0, 0, 1));
    EXPECT_FALSE (open());
    // A count left at 2 would keep later notes hanging: the next NoteOn and NoteOff would take it
    // to 3 and back to 2, never to 0.
    EXPECT_EQ (a.keys.heldKeyCount, 0);

    // Retrigger: every NoteOn of the ahdsr restarts the attack.
    setParameter (a, "Retrigger", 1.0);
    send (noteOn (60));
    // One second is enough for the default times to settle on sustain. The key stays held, so the
    // next NoteOn arrives at a gate that is already open.
    renderGain (a, 44100, {});
    EXPECT_EQ (a.states.get().stage, pimpl::ahdsr_base::SUSTAIN);
    send (noteOn (62));
    EXPECT_EQ (a.states.get().stage, pimpl::ahdsr_base::RETRIGGER);
}

TEST (PolyphonicEnvelopes, EachVoiceHasItsOwnGateAndStateAndThreeChannelsMultiplyTwo)
{
    VoiceIndexHandler handler (true);
    ahdsr<256, RecordingOutputs> node;
    applyDefaults (node, { { "Attack", 1.0 }, { "Hold", 0.0 }, { "Decay", 10.0 }, { "Sustain", 0.5 } });
    node.prepare (specs (64, &handler));
    node.reset();

    // The voice index has to be set before the event and the processing, as both act on the voice
    // that is current when they are called.
    handler.setVoiceIndex (4);
    auto on = noteOn();
    node.handleEvent (on);

    std::vector<std::vector<float>> ch (3, std::vector<float> (4096, 1.0f));
    float* p[3] = { ch[0].data(), ch[1].data(), ch[2].data() };
    ProcessBlockData d;
    d.data = p;
    d.numChannels = 3;
    // Attack and decay take about 485 samples together, so after 4096 samples, or 93 ms, the gain
    // has settled at the sustain level of 0.5.
    d.numSamples = 4096;
    node.process (d);

    EXPECT_NEAR (ch[0].back(), 0.5f, 1.0e-3f);
    // Exact equality holds because one envelope value per sample is applied to both channels;
    // advancing the envelope once per channel would make them differ.
    EXPECT_EQ (ch[0].back(), ch[1].back());
    EXPECT_EQ (ch[2].back(), 1.0f); // the third channel is left alone

    handler.setVoiceIndex (5);
    // Voice 5 got no event, so it must still be idle although voice 4 has run through its stages
    // on the same node.
    EXPECT_EQ (node.states.get().stage, pimpl::ahdsr_base::IDLE);
    handler.setVoiceIndex (4);
    EXPECT_EQ (node.states.get().stage, pimpl::ahdsr_base::SUSTAIN);

    // A parameter from outside the voice rendering reaches every voice.
    handler.setVoiceIndex (-1);
    setParameter (node, "Sustain", 0.25);
    int changed = 0;

    // The index is still -1 here, so the loop visits all 256 voices instead of a single one. 0.25
    // is exact as a float, which makes the comparison with == reliable.
    for (auto& s : node.states)
        changed += s.modSustain == 0.25f ? 1 : 0;

    EXPECT_EQ (changed, 256);
}

TEST (Envelopes, ProcessingAllocatesNothing)
{
    ahdsr<256, RecordingOutputs> a;
    simple_ar<256, RecordingOutputs> s;
    VoiceIndexHandler handler (true);
    applyDefaults (a);
    applyDefaults (s);
    a.prepare (specs (64, &handler));
    s.prepare (specs (64, &handler));
    a.getParameter().recording = s.getParameter().recording = false;

    std::vector<float> x (64, 1.0f);
    float* p[1] = { x.data() };
    ProcessBlockData d;
    d.data = p;
    d.numChannels = 1;
    d.numSamples = 64;

    // Counting starts only here, after the buffers, the parameter lists and prepare have done
    // their allocations.
    const quor::test::ScopedAllocationCounter allocations;

    for (int i = 0; i < 2000; ++i)
    {
        handler.setVoiceIndex (i % 8);
        // Each of the eight voices gets a NoteOn and a NoteOff in turn: voice 3 opens at i = 3 and
        // closes at i = 11. The loop thus covers starting, running and released voices. The
        // samples shrink as the same buffer is multiplied again and again, which does not matter
        // for a count of allocations.
        auto e = (i % 16) < 8 ? noteOn() : noteOff();
        a.handleEvent (e);
        s.handleEvent (e);
        a.process (d);
        s.process (d);
    }

    EXPECT_EQ (allocations.getNumAllocations(), 0);
}

//==============================================================================
/** Counts the resets a host was asked for. */
struct CountingResetter : public sigex::Types::VoiceResetter
{
    void resetVoices (bool allVoices, int voiceIndex) override { resets.push_back ({ allVoices, voiceIndex }); }
    int activeVoiceCount() const override { return numActive; }
    bool hasVoiceTail() const override { return false; }

    std::vector<std::pair<bool, int>> resets;
    int numActive = 0;
};

TEST (VoiceManager, TextsForZeroOneAndTwoVoicesAndWithoutResetter)
{
    VoiceIndexHandler handler (true);
    // A handler without a resetter and no handler at all give the same text, so both have to be
    // checked before the number of voices is asked for.
    EXPECT_EQ (voice_manager_base::getStatusText (&handler), "    Add a NodeflowVoiceKillerEnvelope.");
    EXPECT_EQ (voice_manager_base::getStatusText (nullptr), "    Add a NodeflowVoiceKillerEnvelope.");

    CountingResetter resetter;
    handler.setVoiceResetter (&resetter);

    // Only a count of 1 takes the singular; 0 is plural like 2.
    for (auto [count, text] : { std::pair { 0, "0 active voices" }, std::pair { 1, "1 active voice" }, std::pair { 2, "2 active voices" } })
    {
        resetter.numActive = count;
        EXPECT_EQ (voice_manager_base::getStatusText (&handler), juce::String (text));
    }

    // "panic" resets every voice.
    voice_manager node;
    node.prepare (specs (64, &handler));
    node.resetAllVoices();
    ASSERT_EQ (resetter.resets.size(), 1u);
    EXPECT_EQ (resetter.resets[0], std::make_pair (true, -1));
}

TEST (VoiceManager, KillVoiceBelowAHalfResetsTheRenderedVoiceOnly)
{
    VoiceIndexHandler handler (true);
    CountingResetter resetter;
    handler.setVoiceResetter (&resetter);

    voice_manager node;
    ParameterDataList list;
    node.createParameters (list);
    ASSERT_EQ (list.size(), 1);
    EXPECT_EQ (list[0].getName(), "Kill Voice");
    EXPECT_EQ (list[0].defaultValue, 1.0f);

    // The callbacks stay bound to `node`, so this one list serves the whole test, before and after
    // prepare.
    list[0].callback.call (0.0); // not prepared: no handler
    EXPECT_TRUE (resetter.resets.empty());

    node.prepare (specs (64, &handler));
    handler.setVoiceIndex (3);
    // 0.5 itself does not kill, as only values below it do. The following 0.0 asks for exactly one
    // reset, of the current voice 3.
    list[0].callback.call (0.5);
    EXPECT_TRUE (resetter.resets.empty());
    list[0].callback.call (0.0);
    ASSERT_EQ (resetter.resets.size(), 1u);
    EXPECT_EQ (resetter.resets[0], std::make_pair (false, 3));

    // From the thread that sets values for all voices, the voice reads -1: nothing.
    {
        const VoiceIndexHandler::ScopedAllVoiceSetter all (&handler);
        list[0].callback.call (0.0);
    }

    EXPECT_EQ (resetter.resets.size(), 1u);
}

TEST (SilentKiller, ResetsAReleasedVoiceAtItsFirstSilentBlock)
{
    VoiceIndexHandler handler (true);
    CountingResetter resetter;
    handler.setVoiceResetter (&resetter);

    silent_killer<256> node;
    applyDefaults (node);
    node.prepare (specs (64, &handler));
    handler.setVoiceIndex (3);

    std::vector<float> x (64, 0.0f);
    float* p[1] = { x.data() };
    ProcessBlockData d;
    d.data = p;
    d.numChannels = 1;
    d.numSamples = 64;

    auto on = noteOn(), off = noteOff();
    node.handleEvent (on);
    // The block is all zeros, but the key is down: silence alone must not end a voice that may
    // still become audible.
    node.process (d);
    EXPECT_TRUE (resetter.resets.empty()); // held

    node.handleEvent (off);
    x[30] = 0.01f;
    node.process (d);
    EXPECT_TRUE (resetter.resets.empty()); // one audible sample keeps it alive

    // Small but not 0, which shows that silence means a level under the threshold and not exact
    // zeros.
    x[30] = 1.0e-5f;
    node.process (d);
    ASSERT_EQ (resetter.resets.size(), 1u);
    EXPECT_EQ (resetter.resets[0], std::make_pair (false, 3));

    // Another voice that never had a note counts as released.
    handler.setVoiceIndex (9);
    node.process (d);
    EXPECT_EQ (resetter.resets.size(), 2u);

    // "Active" off: no requests.
    setParameter (node, "Active", 0.0);
    node.process (d);
    EXPECT_EQ (resetter.resets.size(), 2u);
}

TEST (SilentKiller, TheThresholdSetsTheSilenceLevel)
{
    VoiceIndexHandler handler (true);
    CountingResetter resetter;
    handler.setVoiceResetter (&resetter);
    handler.setVoiceIndex (1);

    // Returns how many resets a single block at a constant level causes. A new node for each call
    // keeps gate state from carrying over, and a voice without a note counts as released, so the
    // level alone decides between 0 and 1.
    auto resetsFor = [&] (double thresholdDb, float level) {
        silent_killer<256> node;
        applyDefaults (node, { { "Threshold", thresholdDb } });
        node.prepare (specs (64, &handler));
        std::vector<float> x (64, level);
        float* p[1] = { x.data() };
        ProcessBlockData d;
        d.data = p;
        d.numChannels = 1;
        d.numSamples = 64;
        resetter.resets.clear();
        node.process (d);
        return (int) resetter.resets.size();
    };

    EXPECT_EQ (resetsFor (-100.0, 3.0e-5f), 1); // -100 dB: the engine's 10^-4.5
    EXPECT_EQ (resetsFor (-100.0, 1.0e-4f), 0);
    EXPECT_EQ (resetsFor (-70.0, 1.0e-4f), 1);  // -70 dB is about 3.2e-4
    EXPECT_EQ (resetsFor (-70.0, 1.0e-3f), 0);
    // -120 dB would be 1.0e-6, yet 3.0e-5 still counts as silent, so this setting does not push
    // the level below that of -100 dB.
    EXPECT_EQ (resetsFor (-120.0, 3.0e-5f), 1);

    // The list is built "Active" first and ends in index order.
    silent_killer<1> node;
    OpaqueNode opaque;
    opaque.create<silent_killer<1>>();
    ParameterDataList list;
    opaque.getParameterList (list);
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].getName(), "Threshold");
    EXPECT_EQ (list[1].getName(), "Active");
}

} // namespace
} // namespace nodeflow::envelope
