/*
 * Fills modulator chains with small stub modulators and checks the voice values the chain works
 * out, the lists each modulator sits in, and the colours and table texts handed down to
 * modulators. A test makes its own ChainFixture, adds modulators through the chain's handler and
 * then reads the chain back. The voice-start stubs return constants, so an expected number follows
 * from intensity, polarity and mode alone. Modulators are deleted later than they are removed,
 * which is why teardown and one table test wait for pending deletions.
 */
#include "core/processors/LookupTableProcessor.h"
#include "core/processors/ModulatorChain.h"
#include "core/tests/TestProcessors.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
/** A voice-start modulator that always starts at a fixed value. */
class FixedStart : public VoiceStartModulator
{
public:
    // The initialiser list sets value before the body handles a note-on, so a
    // calculateVoiceStartValue call made from there already finds it. During construction that
    // virtual call resolves to the override of this class, also when a TableStart is being built.
    FixedStart (MainController* mc, const juce::String& id, float v, Mode m)
        : VoiceStartModulator (mc, id, 4, m), value (v)
    {
        handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
    }

    juce::Identifier getType() const override { return "FixedStart"; }
    juce::String getDescription() const override { return "fixed"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    float calculateVoiceStartValue (const QuorEvent&) override { return value; }

    float value;
};

class PlayingEnvelope : public EnvelopeModulator
{
public:
    PlayingEnvelope (MainController* mc, const juce::String& id) : EnvelopeModulator (mc, id, 4, GainMode) {}
    juce::Identifier getType() const override { return "PlayingEnvelope"; }
    juce::String getDescription() const override { return "env"; }
    // Gives the same answer for every voice, so a test that flips the flag changes the state of
    // the whole envelope.
    bool isPlaying (int) const override { return playing; }
    ModulatorState* createSubclassedState (int v) const override { return new ModulatorState (v); }
    void calculateBlock (int, int) override {}
    bool playing = true;
};

/** A voice-start modulator that holds a table, as table modulators do. */
class TableStart : public FixedStart, public LookupTableProcessor
{
public:
    // Starts at a constant 1.0, because the tests with this class look at the text of its table
    // and not at the voice value.
    TableStart (MainController* mc, Mode m) : FixedStart (mc, "table", 1.0f, m), LookupTableProcessor (mc, 1) {}
};

struct ChainFixture
{
    // The chain gets the addresses of mc and parent, so both have to be built before it; the
    // member order below ensures that.
    explicit ChainFixture (Modulation::Mode mode)
        : parent (&mc, "Synth"), chain (std::make_unique<ModulatorChain> (&mc, "GainModulation", 4, mode, &parent)) {}

    // The chain goes first, while the controller and parent it points to still exist. Waiting for
    // the deferred deletions then keeps a modulator from being deleted after its controller.
    ~ChainFixture()
    {
        chain.reset();
        TreeFixture::waitForDeferredDeletions();
    }

    // Numbers the id by the current processor count (start0, start1, ...) and takes the mode from
    // the chain so that the two agree. Intensity and polarity are set before the modulator is
    // added. The returned pointer is non-null even when the chain refuses the modulator; only the
    // processor count tells whether it went in.
    FixedStart* addStart (float v, float intensity, bool bipolar = false)
    {
        auto* m = new FixedStart (&mc, "start" + juce::String (chain->getHandler()->getNumProcessors()), v, chain->getMode());
        m->setIntensity (intensity);
        m->setBipolar (bipolar);
        chain->getHandler()->add (m, nullptr);
        return m;
    }

    // Order matters: members are destroyed in reverse, so the controller outlives the parent and
    // the chain that hold its address.
    MainController mc;
    TestGain parent;
    std::unique_ptr<ModulatorChain> chain;
};
} // namespace

TEST (ModulatorChain, VoiceStartValueTable)
{
    using M = Modulation;
    struct Mod { float value, intensity; bool bipolar; };
    struct Case { const char* name; M::Mode mode; std::vector<Mod> mods; float expected; };

    // Gain values scale towards 1 and multiply: 0.5 at intensity 0.5 gives 0.5 + 0.5 * 0.5 = 0.75,
    // and two full 0.5 give 0.25. Pitch values add up as octaves and end as a factor: 1 + 1 gives
    // 2^2 = 4, and a bipolar 0 gives (0 - 0.5) * 2 = -1, so 2^-1 = 0.5. Pan stays an offset: a
    // bipolar 1 at 0.5 gives 0.5. An empty chain returns the neutral value of its mode, 1 for the
    // factors and 0 for pan.
    const std::vector<Case> cases {
        { "empty gain", M::GainMode, {}, 1.0f },
        { "empty pan", M::PanMode, {}, 0.0f },
        { "empty pitch", M::PitchMode, {}, 1.0f },
        { "gain 0.5 full", M::GainMode, { { 0.5f, 1.0f, false } }, 0.5f },
        { "gain 0.5 half", M::GainMode, { { 0.5f, 0.5f, false } }, 0.75f },
        { "gain two", M::GainMode, { { 0.5f, 1.0f, false }, { 0.5f, 1.0f, false } }, 0.25f },
        { "pitch one octave", M::PitchMode, { { 1.0f, 1.0f, false } }, 2.0f },
        { "pitch two octaves", M::PitchMode, { { 1.0f, 1.0f, false }, { 1.0f, 1.0f, false } }, 4.0f },
        { "pitch bipolar down", M::PitchMode, { { 0.0f, 1.0f, true } }, 0.5f },
        { "pan bipolar", M::PanMode, { { 1.0f, 0.5f, true } }, 0.5f },
    };

    for (const auto& c : cases)
    {
        ChainFixture f (c.mode);

        for (const auto& m : c.mods)
            f.addStart (m.value, m.intensity, m.bipolar);

        f.chain->startVoice (1);
        EXPECT_FLOAT_EQ (f.chain->getConstantVoiceValue (1), c.expected) << c.name;
    }
}

TEST (ModulatorChain, BypassedModulatorsAndChainsAreNeutral)
{
    ChainFixture f (Modulation::GainMode);
    auto* a = f.addStart (0.5f, 1.0f);
    auto* b = f.addStart (0.25f, 1.0f);
    f.chain->startVoice (0);
    EXPECT_FLOAT_EQ (f.chain->getConstantVoiceValue (0), 0.125f);

    // The voice is not started again after this, so the drop from 0.5 * 0.25 = 0.125 to 0.5 shows
    // that the chain combines its active list on reading and does not freeze the product at voice
    // start.
    b->setBypassed (true, dispatch::DispatchType::sync);
    EXPECT_EQ (f.chain->getHandler()->activeVoiceStartList.size(), 1);
    EXPECT_FLOAT_EQ (f.chain->getConstantVoiceValue (0), 0.5f);

    b->setBypassed (false, dispatch::DispatchType::sync);
    EXPECT_EQ (f.chain->getHandler()->activeVoiceStartList[0], a); // chain order again
    EXPECT_EQ (f.chain->getHandler()->activeVoiceStartList[1], b);

    f.chain->setBypassed (true, dispatch::DispatchType::dontDispatch);
    EXPECT_FLOAT_EQ (f.chain->getConstantVoiceValue (0), 1.0f);
    EXPECT_FALSE (f.chain->isPlaying (0));
}

TEST (ModulatorChain, AFullActiveListRefusesTheModulator)
{
    ChainFixture f (Modulation::GainMode);
    ScopedLogCapture log;

    // 31 modulators fill the active list. The next one has to be kept out of the handler as well
    // as the list, or the chain would show a modulator that has no effect.
    for (int i = 0; i < 31; ++i)
        f.addStart (1.0f, 1.0f);

    EXPECT_EQ (f.chain->getHandler()->getNumProcessors(), 31);
    f.addStart (1.0f, 1.0f);
    EXPECT_EQ (f.chain->getHandler()->getNumProcessors(), 31);
    EXPECT_EQ (f.chain->getHandler()->activeVoiceStartList.size(), 31);
    EXPECT_TRUE (log.contains ("no room"));
}

TEST (ModulatorChain, EnvelopesMoveBetweenListsAndKeepVoicesPlaying)
{
    ChainFixture f (Modulation::GainMode);
    auto* e1 = new PlayingEnvelope (&f.mc, "e1");
    auto* e2 = new PlayingEnvelope (&f.mc, "e2");
    f.chain->getHandler()->add (e1, nullptr);
    f.chain->getHandler()->add (e2, nullptr);
    auto& h = *f.chain->getHandler();

    f.chain->startVoice (2);
    EXPECT_TRUE (f.chain->isPlaying (2));
    // One envelope that has ended is enough to end the voice, although e1 still plays.
    e2->playing = false;
    EXPECT_FALSE (f.chain->isPlaying (2));
    e2->playing = true;

    // Switching to monophonic moves e1 from one list to the other, so each list then holds one
    // envelope.
    e1->setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (h.activeMonophonicEnvelopeList.size(), 1);
    EXPECT_EQ (h.activeEnvelopeList.size(), 1);

    // Bypassing has to take e1 out of the monophonic list it moved to, and out of the list of all
    // active modulators, where e2 remains.
    e1->setBypassed (true, dispatch::DispatchType::sync);
    EXPECT_EQ (h.activeMonophonicEnvelopeList.size(), 0);
    EXPECT_EQ (h.activeAllList.size(), 1);

    // Only indices 0 and 1 exist here; an index beyond either end gives a null pointer.
    EXPECT_EQ (h.getProcessor (5), nullptr);
    EXPECT_EQ (h.getProcessor (-1), nullptr);
}

TEST (ModulatorChain, UnsetColourDependsOnTheMode)
{
    ChainFixture gain (Modulation::GainMode);
    ChainFixture pitch (Modulation::PitchMode);
    EXPECT_EQ (gain.chain->getColour().getARGB(), 0xffbe952cu);
    EXPECT_EQ (pitch.chain->getColour().getARGB(), 0xff7559a4u);

    // A modulator without a colour of its own shows the same colour as its gain chain.
    auto* m = gain.addStart (1.0f, 1.0f);
    EXPECT_EQ (m->getColour().getARGB(), 0xffbe952cu);
}

TEST (ModulatorChain, TableModulatorsShowTheChainsTextAtTheirIntensity)
{
    // The chain's text of what a table value x contributes: (1 - I) + I x in gain mode,
    // (x - 0.5) 2 I bipolar and I x unipolar in pitch and pan mode.
    struct Case { Modulation::Mode mode; float intensity; bool bipolar; float x; float shown; };
    // Traced through the formulas: 0.5 + 0.5 * 0.2 = 0.6; 0 + 1 * 0.25 = 0.25; (0.75 - 0.5) * 2 *
    // 12 = 6; 12 * 0.75 = 9; (0 - 0.5) * 2 * 1 = -1.
    const Case cases[] = {
        { Modulation::GainMode, 0.5f, false, 0.2f, 0.6f },
        { Modulation::GainMode, 1.0f, false, 0.25f, 0.25f },
        { Modulation::PitchMode, 12.0f, true, 0.75f, 6.0f },
        { Modulation::PitchMode, 12.0f, false, 0.75f, 9.0f },
        { Modulation::PanMode, 1.0f, true, 0.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        ChainFixture f (c.mode);
        f.chain->setTableValueConverter ([] (float v) { return juce::String (v, 3); });

        auto* m = new TableStart (&f.mc, c.mode);
        m->setIntensity (c.intensity);
        m->setBipolar (c.bipolar);
        f.chain->getHandler()->add (m, nullptr);

        // Comparing texts of three decimals keeps float rounding out of the result.
        EXPECT_EQ (m->getValueText (c.x), juce::String (c.shown, 3)) << c.mode << " " << c.x;
    }
}

TEST (ModulatorChain, ATableTextOutlivingItsModulatorFallsBackToPercent)
{
    ChainFixture f (Modulation::GainMode);
    f.chain->setTableValueConverter ([] (float v) { return juce::String (v, 2) + " dB"; });

    auto* m = new TableStart (&f.mc, Modulation::GainMode);
    f.chain->getHandler()->add (m, nullptr);
    // The counted reference keeps the table alive after its modulator is gone, which is the
    // situation tested below.
    Table::Ptr table = m->getTable (0);
    EXPECT_EQ (table->getYValueText (0.5f), "0.50 dB");

    f.chain->getHandler()->remove (m);
    // Removal alone does not delete the modulator. Only after this wait is the table's text source
    // really gone, and the table has to answer without it.
    TreeFixture::waitForDeferredDeletions();
    EXPECT_EQ (table->getYValueText (0.5f), Table::getDefaultTextValue (0.5f));
}

TEST (ModulatorChain, WithoutAnInstalledTextTheChainShowsPercent)
{
    ChainFixture f (Modulation::GainMode);
    EXPECT_EQ (f.chain->getTableValueConverter() (0.25f), Table::getDefaultTextValue (0.25f));

    // An empty converter counts as none installed, so the getter still hands back something that
    // can be called.
    f.chain->setTableValueConverter ({});
    EXPECT_EQ (f.chain->getTableValueConverter() (0.25f), Table::getDefaultTextValue (0.25f));
}
