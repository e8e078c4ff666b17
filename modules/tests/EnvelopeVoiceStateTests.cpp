#include "core/main_controller/MainController.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/EventDataEnvelope.h"
#include "modules/modulators/MPEModulator.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/modulators/TableEnvelope.h"
#include "modules/modulators/VelocityModulator.h"

#include <gtest/gtest.h>

using namespace quor;

// Every envelope that keeps one state per voice and a shared monophonic one: the look-up of the
// states and the playing test they share, checked on each of them.
namespace
{
constexpr int numVoices = 4;

// Whether a voice that was never started (or was reset) counts as playing: the MPE modulator
// and the event-data envelope report every voice as playing.
template <class Envelope> struct IdleVoicePlays : std::false_type {};
template <> struct IdleVoicePlays<MPEModulator> : std::true_type {};
template <> struct IdleVoicePlays<EventDataEnvelope> : std::true_type {};

template <class Envelope>
struct EnvelopeVoiceStates : public ::testing::Test
{
    MainController mc;
    Envelope env { &mc, "env", numVoices, Modulation::GainMode };

    EnvelopeVoiceStates() { env.prepareToPlay (44100.0, 512); }
};

using Envelopes = ::testing::Types<SimpleEnvelope, TableEnvelope, AhdsrEnvelope, MPEModulator, EventDataEnvelope>;
TYPED_TEST_SUITE (EnvelopeVoiceStates, Envelopes);

TYPED_TEST (EnvelopeVoiceStates, EachVoiceHasItsOwnStateAndNoneOutsideTheVoices)
{
    auto& env = this->env;

    for (int v = 0; v < numVoices; ++v)
    {
        auto* s = env.getState (v);
        ASSERT_NE (s, nullptr) << "voice " << v;
        EXPECT_EQ (s->voiceIndex, v);
        EXPECT_NE (static_cast<void*> (s), static_cast<void*> (&env.getMonophonicState()));
    }

    EXPECT_EQ (env.getState (-1), nullptr);
    EXPECT_EQ (env.getState (numVoices), nullptr);
    EXPECT_EQ (env.getMonophonicState().voiceIndex, -1);
}

TYPED_TEST (EnvelopeVoiceStates, AStartedVoicePlaysUntilResetAndMonophonicAlwaysPlays)
{
    auto& env = this->env;
    constexpr bool idlePlays = IdleVoicePlays<TypeParam>::value;

    EXPECT_EQ (env.isPlaying (1), idlePlays) << "a voice never started";
    EXPECT_EQ (env.isPlaying (numVoices), idlePlays) << "a voice outside the states";

    env.startVoice (1);
    EXPECT_TRUE (env.isPlaying (1));
    EXPECT_EQ (env.isPlaying (2), idlePlays) << "another voice";

    env.reset (1);
    EXPECT_EQ (env.isPlaying (1), idlePlays) << "a reset voice";

    env.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_TRUE (env.isPlaying (2)) << "any voice in the monophonic mode";
}

// The envelopes with internal chains hand every event on to each chain that is on and holds a
// modulator: a velocity modulator in each chain takes the note-on's velocity, except in a
// bypassed chain.
template <class Envelope>
struct EnvelopeChainEvents : public EnvelopeVoiceStates<Envelope>
{
};

using EnvelopesWithChains = ::testing::Types<SimpleEnvelope, TableEnvelope, AhdsrEnvelope>;
TYPED_TEST_SUITE (EnvelopeChainEvents, EnvelopesWithChains);

QuorEvent noteOnWithVelocity (int velocity)
{
    return QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) 60, (uint8_t) velocity, 1);
}

TYPED_TEST (EnvelopeChainEvents, ANoteReachesEachChainThatIsOnAndHoldsAModulator)
{
    auto& env = this->env;
    const int numChains = env.getNumInternalChains();
    ASSERT_GT (numChains, 0);

    std::vector<ModulatorChain*> chains;
    std::vector<VelocityModulator*> velocities;

    for (int i = 0; i < numChains; ++i)
    {
        auto* chain = dynamic_cast<ModulatorChain*> (env.getChildProcessor (i));
        ASSERT_NE (chain, nullptr) << "chain " << i;
        auto* v = new VelocityModulator (&this->mc, "v" + juce::String (i), numVoices, Modulation::GainMode);
        chain->getHandler()->add (v, nullptr);
        chains.push_back (chain);
        velocities.push_back (v);
    }

    env.handleQuorEvent (noteOnWithVelocity (64));

    for (int i = 0; i < numChains; ++i)
        EXPECT_FLOAT_EQ (velocities[(size_t) i]->getUnsavedValue(), 64.0f / 127.0f) << "chain " << i;

    chains.front()->setBypassed (true, dispatch::DispatchType::dontDispatch);
    env.handleQuorEvent (noteOnWithVelocity (127));

    EXPECT_FLOAT_EQ (velocities.front()->getUnsavedValue(), 64.0f / 127.0f) << "a bypassed chain keeps its last note";

    for (int i = 1; i < numChains; ++i)
        EXPECT_FLOAT_EQ (velocities[(size_t) i]->getUnsavedValue(), 1.0f) << "chain " << i;
}
} // namespace
