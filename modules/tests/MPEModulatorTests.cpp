/*
 * Drives an MPEModulator with hand-built events and checks what reaches its voices. The usual path
 * is a note-on followed by startVoice, which ties the voice to a channel. Gesture events on that
 * channel then move the scaledTarget of the state, and rendering smooths towards it. Expected
 * numbers are worked out by hand or come from an external model that is run on the same block
 * lengths and targets. The later tests cover monophonic mode, attributes, bypass, allocations and
 * the display value.
 */
#include "ModulatorTestSupport.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "modules/modulators/MPEModulator.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace quor;

namespace mpe_tests
{
// The channel comes first here, as in the JUCE factories used below, but last in the QuorEvent
// constructor.
QuorEvent mpeNoteOn (int channel, int note, int velocity = 100) { return QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) note, (uint8_t) velocity, (uint8_t) channel); }
QuorEvent pressure (int channel, int value) { return QuorEvent (juce::MidiMessage::channelPressureChange (channel, value)); }
QuorEvent bend (int channel, int position) { return QuorEvent (juce::MidiMessage::pitchWheel (channel, position)); }
// The controller number stays a parameter so that a test can also send one the Slide gesture must
// refuse.
QuorEvent slide (int channel, int number, int value) { return QuorEvent (juce::MidiMessage::controllerEvent (channel, number, value)); }

struct MpeFixture : public ::testing::Test
{
    MainController mc;
    // Refers to data inside mc, so mc has to stay declared above it: members are initialised in
    // declaration order.
    MPEData& mpe = mc.getMacroManager().getMidiControlAutomationHandler().getMPEData();

    // Returns the modulator already prepared at 44100 Hz, the rate that the expected smoothing
    // coefficient is worked out from. It holds a pointer to mc, which outlives it because a test's
    // locals are destroyed before the fixture.
    std::unique_ptr<MPEModulator> make (Modulation::Mode mode = Modulation::GainMode, int voices = 8)
    {
        auto m = std::make_unique<MPEModulator> (&mc, "MPETest", voices, mode);
        m->prepareToPlay (44100.0, 512);
        return m;
    }

    /** A voice started on the channel by a note-on (the table is the default identity). */
    static void start (MPEModulator& m, int voice, int channel, int velocity = 100)
    {
        // The note-on has to come before startVoice, since the voice takes its channel and
        // velocity from it.
        m.handleQuorEvent (mpeNoteOn (channel, 60 + voice, velocity));
        m.startVoice (voice);
    }
};
} // namespace mpe_tests

using namespace mpe_tests;

TEST_F (MpeFixture, GestureValuesAndChannelIsolation)
{
    // Glide uses only 2048 steps either side of the centre 8192: (position - 6144) / 4096. So 8192
    // gives 2048 / 4096 = 0.5, while 6144 and 10240 are the ends, beyond which the value is
    // clamped.
    EXPECT_FLOAT_EQ (MPEModulator::getGestureValue (MPEModulator::Glide, bend (1, 8192)), 0.5f);
    EXPECT_EQ (MPEModulator::getGestureValue (MPEModulator::Glide, bend (1, 6144)), 0.0f);
    EXPECT_EQ (MPEModulator::getGestureValue (MPEModulator::Glide, bend (1, 100)), 0.0f);
    EXPECT_EQ (MPEModulator::getGestureValue (MPEModulator::Glide, bend (1, 10240)), 1.0f);
    EXPECT_EQ (MPEModulator::getGestureValue (MPEModulator::Glide, bend (1, 16383)), 1.0f);
    EXPECT_FLOAT_EQ (MPEModulator::getGestureValue (MPEModulator::Slide, slide (1, 74, 127)), 1.0f);
    EXPECT_EQ (MPEModulator::getGestureValue (MPEModulator::Slide, slide (1, 73, 127)), -1.0f) << "only controller 74";
    EXPECT_FLOAT_EQ (MPEModulator::getGestureValue (MPEModulator::Press, QuorEvent (juce::MidiMessage::aftertouchChange (1, 60, 64))), 64.0f / 127.0f)
        << "key pressure: the pressure byte, not the key";
    // -1 means that the event carries no value for the gesture. A note-on gives that for Stroke
    // too, so its velocity is not read through this function.
    EXPECT_EQ (MPEModulator::getGestureValue (MPEModulator::Stroke, mpeNoteOn (1, 60)), -1.0f);

    auto m = make();
    m->setAttributeDirect (MPEModulator::SmoothingTime, 0.0f);
    start (*m, 0, 3);
    start (*m, 1, 4);
    m->handleQuorEvent (pressure (4, 127));

    EXPECT_EQ (m->getState (0)->scaledTarget, 0.0f) << "a pressure on channel 4 leaves the voice on channel 3";
    EXPECT_EQ (m->getState (1)->scaledTarget, 1.0f);
}

TEST_F (MpeFixture, PerVoiceSmoothingMatchesTheNumpyModel)
{
    auto m = make();
    m->setAttributeDirect (MPEModulator::SmoothingTime, 200.0f);
    // 200 ms corresponds to a cutoff of 1000 / 200 = 5 Hz, which gives exp (-0.000712), about
    // 0.99929 per sample.
    EXPECT_FLOAT_EQ (m->getCoefficient(), (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 5.0 / 44100.0));
    m->setAttributeDirect (MPEModulator::DefaultValue, 1.0f);
    start (*m, 0, 2, 64);

    // Press with DefaultValue 1: the voice starts at the velocity, 64 / 127.
    EXPECT_FLOAT_EQ (m->getState (0)->startValue, 64.0f / 127.0f);

    // Uneven lengths, down to a single sample, show that the smoothing carries on across block
    // borders. Both lists need the same number of entries, because they are read with one index.
    const std::vector<int> lengths { 511, 37, 256, 1, 129, 500, 77, 300, 511 };
    const int pressures[] = { 100, 100, 20, 20, 127, 0, 0, 64, 64 };
    std::vector<float> rendered, pairs;
    float target = 64.0f / 127.0f;

    for (size_t b = 0; b < lengths.size(); ++b)
    {
        // The first block gets no pressure event and holds the start value, so pressures[0] is
        // never sent. Repeated entries such as 20, 20 send the same target again while the
        // smoothing is still under way.
        if (b > 0)
        {
            m->handleQuorEvent (pressure (2, pressures[b]));
            target = (float) pressures[b] / 127.0f;
        }

        const auto block = test::renderVoiceRaw (*m, 0, lengths[b], { lengths[b] });
        rendered.insert (rendered.end(), block.begin(), block.end());
        // The model reads a flat list of block length and target, in the order in which the blocks
        // were rendered.
        pairs.push_back ((float) lengths[b]);
        pairs.push_back (target);
    }

    // The start value travels as text. Nine decimals keep its rounding far below the 1.0e-6
    // allowed for the comparison.
    const auto model = test::runModulatorModel ("mpe", test::params ({ { "sr", "44100" }, { "smooth", "200" },
                                                                       { "start", juce::String (64.0f / 127.0f, 9) } }), pairs);
    EXPECT_LT (test::maxDifference (rendered, model), 1.0e-6);

    // SmoothingTime 0: the target at the first sample.
    m->setAttributeDirect (MPEModulator::SmoothingTime, 0.0f);
    m->handleQuorEvent (pressure (2, 32));
    // The default table reads position x at x x 512 of a lookup sampled at i / 511.
    EXPECT_NEAR (test::renderVoiceRaw (*m, 0, 4, { 4 })[0], 32.0 / 127.0 * 512.0 / 511.0, 1.0e-6);
}

TEST_F (MpeFixture, TheMonophonicCombinerAndItsChannelRange)
{
    for (int gesture : { (int) MPEModulator::Press, (int) MPEModulator::Glide, (int) MPEModulator::Lift })
    {
        auto m = make();
        m->setAttributeDirect (MPEModulator::GestureCC, (float) gesture);
        m->setAttributeDirect (MPEModulator::SmoothingTime, 0.0f);
        // With Monophonic on, the channels are combined into one shared state. The reference taken
        // below is read again after each event.
        m->setAttributeDirect (EnvelopeModulator::Monophonic, 1.0f);
        start (*m, 0, 2);
        auto& mono = m->getMonophonicState();

        if (gesture == MPEModulator::Press)
        {
            // Rounds to 38 and 89, and 89 / 127 is 0.7008, hence the tolerance. Channel 3 has no
            // voice, yet its pressure counts.
            m->handleQuorEvent (pressure (2, juce::roundToInt (0.3f * 127.0f)));
            m->handleQuorEvent (pressure (3, juce::roundToInt (0.7f * 127.0f)));
            EXPECT_NEAR (mono.scaledTarget, 0.7f, 0.005f) << "Press: the largest";
        }
        else if (gesture == MPEModulator::Glide)
        {
            // 410 / 4096 is 0.1001, so both bends lie equally far from the centre and only the tie
            // rule decides between them.
            m->handleQuorEvent (bend (2, 8192 + 410)); // 0.6
            m->handleQuorEvent (bend (3, 8192 - 410)); // 0.4
            EXPECT_NEAR (mono.scaledTarget, 0.4f, 0.001f) << "Glide: farthest from 0.5, the higher channel on a tie";
        }
        else
        {
            // No voice was started on channel 5. The release velocity alone gives 90 / 127 x 512 /
            // 511, about 0.71005.
            m->handleQuorEvent (QuorEvent (juce::MidiMessage::noteOff (5, 60, (juce::uint8) 90)));
            EXPECT_NEAR (mono.scaledTarget, 90.0 / 127.0 * 512.0 / 511.0, 1.0e-6) << "Lift: the sending channel's value (through the table)";
        }

        // Channels outside 1..16 are ignored (they indexed the arrays unchecked).
        const float before = mono.scaledTarget;
        // The events are built on a valid channel and moved afterwards, to 17 and 0, the nearest
        // numbers outside the range. Glide would react to the bend and Press to the pressure, each
        // with a full-scale value.
        auto outside = bend (1, 16383);
        outside.setChannel (17);
        m->handleQuorEvent (outside);
        auto zero = pressure (1, 127);
        zero.setChannel (0);
        m->handleQuorEvent (zero);
        EXPECT_EQ (mono.scaledTarget, before);
    }
}

TEST_F (MpeFixture, EveryVoiceHasRoomInTheActiveList)
{
    auto m = make (Modulation::GainMode, 256);
    m->setAttributeDirect (MPEModulator::SmoothingTime, 0.0f);

    for (int voice = 0; voice < 256; ++voice)
        start (*m, voice, 1 + voice % 16);

    // 256 voices over 16 channels put 16 on each. Voice 255 lands on channel 1 + 255 % 16 = 16, so
    // the pressure below reaches the last entry of the list.
    EXPECT_EQ (m->getNumActiveStates(), 256);
    m->handleQuorEvent (pressure (16, 127));
    EXPECT_EQ (m->getState (255)->scaledTarget, 1.0f) << "the 256th voice hears its channel";
}

TEST_F (MpeFixture, AttributesModesBypassAndActivity)
{
    // Pitch mode: DefaultValue 12 stores 1.0 and reads 12; SmoothedIntensity 6 gives 0.5.
    auto pitch = make (Modulation::PitchMode);
    EXPECT_EQ (pitch->getGesture(), MPEModulator::Glide);
    pitch->setAttributeDirect (MPEModulator::DefaultValue, 12.0f);
    EXPECT_EQ (pitch->getAttribute (MPEModulator::DefaultValue), 12.0f);
    pitch->setAttributeDirect (MPEModulator::SmoothedIntensity, 6.0f);
    EXPECT_FLOAT_EQ (pitch->getIntensity(), 0.5f);
    EXPECT_FLOAT_EQ (pitch->getAttribute (MPEModulator::SmoothedIntensity), 6.0f);

    // Changing the gesture sets DefaultValue back to its default.
    auto gain = make();
    // A value away from the default, so that the return to 0.5 shows.
    gain->setAttributeDirect (MPEModulator::DefaultValue, 0.9f);
    gain->setAttributeDirect (MPEModulator::GestureCC, (float) MPEModulator::Slide);
    EXPECT_EQ (gain->getAttribute (MPEModulator::DefaultValue), 0.5f);
    // The table's x axis is labelled in the units of the gesture: the middle reads 64 as a
    // controller value, but 0 as a pitch bend.
    EXPECT_EQ (gain->getGestureTable()->getXValueText (0.5f), "64");
    gain->setAttributeDirect (MPEModulator::GestureCC, (float) MPEModulator::Glide);
    EXPECT_EQ (gain->getGestureTable()->getXValueText (0.5f), "0");
    gain->setAttributeDirect (MPEModulator::GestureCC, 9.0f);
    EXPECT_EQ (gain->getGesture(), MPEModulator::Glide) << "outside 1..5 is ignored";

    // Pan mode keeps DefaultValue in pan units through a save and a restore.
    auto pan = make (Modulation::PanMode);
    pan->setAttributeDirect (MPEModulator::DefaultValue, -50.0f);
    auto restored = make (Modulation::PanMode);
    restored->loadFromValueTree (pan->saveToValueTree());
    EXPECT_FLOAT_EQ (restored->getAttribute (MPEModulator::DefaultValue), -50.0f);

    // Bypassed unless MPE is on and the modulator is connected.
    EXPECT_TRUE (gain->isBypassed());
    // The checks step through all four combinations of MPE on or off and connected or not; only on
    // and connected lifts the bypass.
    mpe.setEnabled (true);
    EXPECT_TRUE (gain->isBypassed()) << "not connected";
    mpe.connectModulator (gain.get(), -1);
    EXPECT_FALSE (gain->isBypassed());
    mpe.setEnabled (false);
    EXPECT_TRUE (gain->isBypassed());

    // A voice that ends at target 0 and reaches 0 is inactive; with intensity below 1 never.
    gain->setAttributeDirect (MPEModulator::SmoothingTime, 0.0f);
    // The modulator is still on Glide here. With Press and no pressure event, the target of the
    // voice is 0.
    gain->setAttributeDirect (MPEModulator::GestureCC, (float) MPEModulator::Press);
    start (*gain, 0, 1);
    gain->stopVoice (0);
    // isPlaying looks at the value reached, so a block has to be rendered before the voice can
    // count as finished.
    test::renderVoiceRaw (*gain, 0, 10, { 10 });
    EXPECT_FALSE (gain->isPlaying (0));
    // Nothing is rendered between the two queries, so isPlaying has to take the current intensity
    // into account.
    gain->setIntensity (0.5f);
    EXPECT_TRUE (gain->isPlaying (0));
}

TEST_F (MpeFixture, RenderingAllocatesNothing)
{
    auto m = make();
    std::vector<float> values (512, 1.0f), scratch (512);
    // Created after the modulator and the buffers, whose own allocations must not count. The loop
    // then takes each voice through its whole life, from note-on to reset.
    const test::ScopedAllocationCounter counter;

    for (int voice = 0; voice < 8; ++voice)
    {
        start (*m, voice, 1 + voice);
        m->handleQuorEvent (pressure (1 + voice, 90));
        m->render (voice, values.data(), scratch.data(), 0, 512);
        m->stopVoice (voice);
        m->reset (voice);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST_F (MpeFixture, TheDisplayValueIsTheLastStartedVoicesFirstSample)
{
    auto m = make();
    m->setAttributeDirect (MPEModulator::SmoothingTime, 0.0f);
    start (*m, 0, 2);
    start (*m, 1, 3);
    // The two pressures lie far apart, so the display value tells which voice set it.
    m->handleQuorEvent (pressure (2, 127));
    m->handleQuorEvent (pressure (3, 32));

    // Voice 1 was started last: its block sets the value, voice 0's leaves it.
    const auto last = test::renderVoiceRaw (*m, 1, 64, { 64 });
    EXPECT_FLOAT_EQ (m->getDisplayValue(), last[0]);
    EXPECT_NEAR (m->getDisplayValue(), 32.0 / 127.0, 0.01);
    const auto other = test::renderVoiceRaw (*m, 0, 64, { 64 });
    // Voice 0 did render a value near 1, so the unchanged display below is no coincidence.
    EXPECT_GT (other[0], 0.9f);
    EXPECT_FLOAT_EQ (m->getDisplayValue(), last[0]);

    // Monophonic: every block.
    m->setAttributeDirect (EnvelopeModulator::Monophonic, 1.0f);
    // The largest pressure is now 100 / 127, about 0.79, against the 0.25 shown before. Rendering
    // voice 0, which was not started last, must still update the display.
    m->handleQuorEvent (pressure (2, 100));
    const auto mono = test::renderVoiceRaw (*m, 0, 64, { 64 });
    EXPECT_FLOAT_EQ (m->getDisplayValue(), mono[0]);
}
