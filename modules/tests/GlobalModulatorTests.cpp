/*
 * Checks modulators that mirror a source in a GlobalModulatorContainer, by rendering real blocks
 * and by asking the objects directly. GlobalFixture builds one container with three sources and
 * one looper. Each test puts mirrors in the looper's gain chain, connects them by a text of the
 * form container id, colon, source id, and renders the container before the looper, because the
 * mirrors read what the container computed for the same block. Reference curves come from
 * runModulatorModel. Further tests cover restored and pending connections, sources removed during
 * rendering, the node host interface and the lookup of parameter connections.
 */
#include "ModulatorTestSupport.h"
#include "core/main_controller/MainController.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModuleTree.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "core/processors/TreeServices.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/VelocityModulator.h"
#include "modules/synths/AudioLooper.h"
#include "node_network/nodes/core/EngineModulationNodes.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;

namespace global_modulator_tests
{
using Cable = nodeflow::routing::GlobalRoutingManager::Cable;

// Nine decimals keep a value handed to the models as text well within the 1.0e-6 that the render
// comparison allows.
juce::String num (double v) { return juce::String (v, 9); }

/** A master chain with a container "Container" holding an LFO "Lfo", a velocity modulator
    "Vel" and an AHDSR "Env", and a looper "Loop" that plays a constant 1.0 file. */
struct GlobalFixture
{
    GlobalFixture()
    {
        test::startEngineRunning (mc);

        // The cast result is used at once without a check, so a factory type that is not
        // registered would crash here instead of failing an expectation.
        container = dynamic_cast<GlobalModulatorContainer*> (createModuleInChain (mc.getMainSynthChain(), "GlobalModulatorContainer", -1));
        // The ids set in this constructor are one half of the connection texts: renaming
        // "Container" or a source here breaks every "Container:Lfo", "Container:Vel" and
        // "Container:Env" below.
        container->setId ("Container");

        // A new synth gets a default envelope; here the AHDSR alone decides the voices.
        auto* defaultEnvelope = container->getModulatorChain()->getHandler()->getProcessor (0);
        // Confirms that the processor at index 0 really is the default envelope before it is
        // removed. The id may carry a trailing number, so that is stripped first.
        EXPECT_EQ (stripTrailingNumber (defaultEnvelope->getId()), "DefaultEnvelope");
        container->getModulatorChain()->getHandler()->remove (defaultEnvelope);

        // The order of creation matters: with the default envelope gone, the LFO gets index 0 in
        // the chain and the velocity modulator index 1, and the test of the node host looks them
        // up by these indices.
        lfo = dynamic_cast<LfoModulator*> (createModuleInChain (container, "LFO", ModulatorSynth::GainModulation));
        lfo->setId ("Lfo");
        velocity = dynamic_cast<VelocityModulator*> (createModuleInChain (container, "Velocity", ModulatorSynth::GainModulation));
        velocity->setId ("Vel");
        env = dynamic_cast<AhdsrEnvelope*> (createModuleInChain (container, "AHDSR", ModulatorSynth::GainModulation));
        env->setId ("Env");

        looper = test::addConstantLooper (mc, "Loop");
    }

    // Adds a mirror to the looper's gain chain, names it and connects it. Returns null if the
    // factory gives no module or one of another class. A refused connection only records a
    // failure, and the mirror is still returned.
    template <class Kind>
    Kind* addReceiver (const char* type, const juce::String& id, const juce::String& connection)
    {
        auto* p = dynamic_cast<Kind*> (createModuleInChain (looper, type, ModulatorSynth::GainModulation));

        if (p == nullptr)
            return nullptr;

        p->setId (id);
        // Full intensity lets the mirrored value reach the gain unscaled, so with a file of
        // constant 1.0 the output is the product of the mirrors.
        p->setIntensity (1.0f);
        EXPECT_TRUE (p->connectToGlobalModulator (connection)) << connection;
        return p;
    }

    /** Renders the container, then the looper, in blocks; returns the looper's left channel. */
    std::vector<float> render (int n, const std::vector<std::pair<int, QuorEvent>>& events, const std::vector<int>& blocks,
                               int* engineAllocations = nullptr)
    {
        // The container must stand first in the list. With the looper first, its mirrors would
        // read values from before this block.
        return test::renderSynths (mc, { container, looper }, n, events, blocks, engineAllocations).first;
    }

    // The factories copy the registered types when the controller builds its chains.
    const bool typesRegistered = (registerModuleTypes(), true);
    MainController mc;
    // These pointers do not own anything: the modules live in the controller's tree, so they are
    // valid until a test removes the module or the fixture ends.
    GlobalModulatorContainer* container = nullptr;
    LfoModulator* lfo = nullptr;
    VelocityModulator* velocity = nullptr;
    AhdsrEnvelope* env = nullptr;
    AudioLooper* looper = nullptr;
};

struct RecordingTarget : public nodeflow::routing::GlobalRoutingManager::CableTargetBase
{
    void sendValue (double v) override { values.add (v); }
    juce::String getTargetId() const override { return "recorder"; }
    juce::Array<double> values;
};

/** Gives a target the cable through the container's CableSource interface. */
struct CableHolder : public juce::ReferenceCountedObject,
                     public GlobalModulatorContainer::CableSource
{
    explicit CableHolder (Cable* c) : cable (c) {}
    Cable* getCableForModulationTarget() override { return cable.get(); }
    Cable::Ptr cable;
};
} // namespace global_modulator_tests

using namespace global_modulator_tests;

TEST (GlobalModulatorContainer, ConstructionFixesItsChainAndDescribesItself)
{
    // Must come before the controller is built, since its chains copy the registered types at that
    // moment. The fixture gets the same order from its member declarations.
    registerModuleTypes();
    MainController mc;
    GlobalModulatorContainer c (&mc, "Globals", 8);

    auto* chain = c.getModulatorChain();
    EXPECT_EQ (chain->getId(), "Global Modulators");
    EXPECT_EQ (chain->getMode(), Modulation::GlobalMode);
    EXPECT_EQ (chain->getColour(), juce::Colour (0xff88a3a8));
    ASSERT_NE (chain->getFactoryType()->getConstrainer(), nullptr);
    EXPECT_EQ (chain->getFactoryType()->getConstrainer()->getDescription(), "No global modulators");
    EXPECT_TRUE (chain->getFactoryType()->allowType ("GlobalTimeVariantModulator")) << "the container's rule refuses nothing";
    EXPECT_EQ (chain->getTableValueConverter() (0.3f), "Not assigned");
    EXPECT_TRUE (c.isChainDisabled (ModulatorSynth::PitchModulation));
    EXPECT_TRUE (c.isChainDisabled (ModulatorSynth::EffectChain));
    EXPECT_FALSE (c.isChainDisabled (ModulatorSynth::GainModulation));
    EXPECT_EQ (c.getName(), "Global Modulator Container");
    EXPECT_EQ (c.getDescription(), "A container that processes Modulator instances that can be used at different locations.");
    EXPECT_EQ (c.getNumParameters(), 4);
    EXPECT_EQ (c.getNumVoices(), 8);

    // The LFO's own chains refuse the envelope kind and take the time-variant kind.
    LfoModulator lfo (&mc, "L", Modulation::GainMode);
    auto* lfoChainFactory = dynamic_cast<Chain*> (lfo.getChildProcessor (LfoModulator::IntensityChain))->getFactoryType();
    EXPECT_FALSE (lfoChainFactory->allowType ("GlobalEnvelopeModulator"));
    EXPECT_TRUE (lfoChainFactory->allowType ("GlobalTimeVariantModulator"));
}

// Puts all three mirrors on one looper at once. The looper plays 1.0, so each output sample should
// equal envelope times inverted LFO times inverted velocity, and one comparison covers the three
// kinds.
TEST (GlobalModulators, EachKindMirrorsItsSourceThroughTableAndInversionAgainstTheModels)
{
    GlobalFixture f;

    f.lfo->setAttribute (LfoModulator::Frequency, 8.0f, dispatch::DispatchType::dontDispatch);
    f.lfo->setAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Sine, dispatch::DispatchType::dontDispatch);
    f.lfo->setAttribute (LfoModulator::Legato, 1.0f, dispatch::DispatchType::dontDispatch);
    f.lfo->setAttribute (LfoModulator::SmoothingTime, 5.0f, dispatch::DispatchType::dontDispatch);
    f.lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::DispatchType::dontDispatch);

    // The times and curves here are repeated as text in the "ahdsr" model call below, and the
    // LFO's frequency and smoothing in the "lfo" call. Change both places together.
    for (auto [index, value] : { std::pair<int, float> { AhdsrEnvelope::Attack, 15.0f }, { AhdsrEnvelope::AttackLevel, 0.0f },
                                 { AhdsrEnvelope::Hold, 5.0f }, { AhdsrEnvelope::Decay, 40.0f }, { AhdsrEnvelope::Sustain, -6.0f },
                                 { AhdsrEnvelope::Release, 25.0f }, { AhdsrEnvelope::AttackCurve, 0.3f }, { AhdsrEnvelope::DecayCurve, 0.0f } })
        f.env->setAttribute (index, value, dispatch::DispatchType::dontDispatch);

    auto* tv = f.addReceiver<GlobalTimeVariantModulator> ("GlobalTimeVariantModulator", "GTV", "Container:Lfo");
    auto* ge = f.addReceiver<GlobalEnvelopeModulator> ("GlobalEnvelopeModulator", "GEnv", "Container:Env");
    auto* vs = f.addReceiver<GlobalVoiceStartModulator> ("GlobalVoiceStartModulator", "GVel", "Container:Vel");
    ASSERT_TRUE (tv != nullptr && ge != nullptr && vs != nullptr);

    // Attribute numbers differ by kind: here 0 is UseTable and 1 is Inverted, while the envelope
    // kind has them at 2 and 3.
    tv->setAttribute (1, 1.0f, dispatch::DispatchType::dontDispatch); // Inverted, no table
    vs->setAttribute (0, 1.0f, dispatch::DispatchType::dontDispatch); // UseTable
    vs->setAttribute (1, 1.0f, dispatch::DispatchType::dontDispatch); // then Inverted
    auto* table = dynamic_cast<SampleLookupTable*> (vs->getTable (0));
    ASSERT_NE (table, nullptr);
    // Two points make a straight line from 0.25 at velocity 0 to 1.0 at full velocity, so a mirror
    // that skipped its table would give a clearly different level.
    table->setGraphPoints (test::points ({ { 0.0f, 0.25f, 0.5f }, { 1.0f, 1.0f, 0.5f } }), -1, true);

    f.mc.prepareToPlay (48000.0, 512);

    // The note ends at sample 14123. The release of 25 ms is 1200 samples at 48 kHz, so it is long
    // over when the silence check begins at sample 20000.
    const int n = 24000, off = 14000 + 123;
    const auto left = f.render (n, { { 0, QuorEvent (QuorEvent::Type::NoteOn, 64, 100, 1) }, { off, QuorEvent (QuorEvent::Type::NoteOff, 64, 0, 1) } },
                                test::oddBlocks());

    // The model runs one sample ahead of the render, so it gets one sample more and its note-off
    // one sample later: rendered sample 14123 is compared with model sample 14124. The two levels
    // are read back from the envelope's core, because the attributes set above are not in the unit
    // the core holds.
    const auto ahdsr = test::runModulatorModel ("ahdsr", test::params ({
        { "sr", "48000" }, { "n", juce::String (n + 1) }, { "off", juce::String (off + 1) }, { "attack", "15" },
        { "level", num (f.env->getCore().attackLevel) }, { "hold", "5" }, { "decay", "40" }, { "sustain", num (f.env->getCore().sustain) },
        { "release", "25" }, { "attackcurve", "0.3" }, { "decaycurve", "0" } }));
    const auto lfo = test::runModulatorModel ("lfo", test::params ({ { "sr", "48000" }, { "n", juce::String (n) }, { "freq", "8" }, { "smooth", "5" } }));
    ASSERT_EQ (ahdsr.size(), (size_t) n + 1);
    ASSERT_EQ (lfo.size(), (size_t) n);

    // Velocity 100 through the line 0.25 .. 1 (the model's 512-point table read at 100 / 127),
    // then inverted.
    const auto keyTable = test::runModulatorModel ("keytable", test::params ({ { "points", "0:0.25,1:1" } }));
    ASSERT_EQ (keyTable.size(), 128u);
    // Velocity 100 gives about 0.25 + 0.75 * 100 / 127 = 0.841 from the table, and about 0.159
    // after the inversion. The table is read before the value is inverted; the other order would
    // give a different number.
    const double velocityValue = 1.0 - keyTable[100];
    // The loop keeps just the largest deviation and its position, so a mismatch gives one message
    // with a sample number instead of thousands of failures.
    double worst = 0.0;
    size_t worstAt = 0;

    // Once the release is nearly silent the looper's gain chain turns its blocks (within
    // 0.001) into constants: the comparison ends there, the silence after it is checked below.
    for (size_t i = 0; i < (size_t) n && ahdsr[i + 1] > 0.01; ++i)
    {
        // The LFO is inverted here because its mirror has Inverted set. The envelope's mirror has
        // neither table nor inversion, so the model's value goes in as it is.
        const double expected = ahdsr[i + 1] * (1.0 - lfo[i]) * velocityValue;

        if (const double d = std::abs ((double) left[i] - expected); d > worst)
        {
            worst = d;
            worstAt = i;
        }
    }

    EXPECT_LT (worst, 1.0e-6) << "at sample " << worstAt << ": " << left[worstAt];
    // The velocity factor of about 0.159 is the ceiling for the output here, so 0.05 is a floor
    // that a played voice passes and a silent render does not.
    EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.05f) << "the voice played";
    EXPECT_TRUE (std::all_of (left.end() - 4000, left.end(), [] (float x) { return x == 0.0f; })) << "silent after the release";

    // The looper's voice lives as long as the container's envelope voice does.
    EXPECT_EQ (f.looper->getNumActiveVoices(), 0) << "released with the source's release";
    // The envelope mirror has no envelope of its own to finish: asked about its first voice, it
    // answers for the source, which has ended.
    EXPECT_FALSE (ge->isPlaying (0));
}

TEST (GlobalModulators, StaticTimeVariantKindTakesTheSourcesCurrentValueAndEdgeTables)
{
    GlobalFixture f;
    auto* st = f.addReceiver<GlobalStaticTimeVariantModulator> ("GlobalStaticTimeVariantModulator", "GST", "Container:Lfo");
    ASSERT_NE (st, nullptr);
    f.mc.prepareToPlay (48000.0, 512);
    // Runs the LFO for 777 samples with no notes, so that the value compared next comes from a
    // running source and not from its start.
    f.render (777, {}, { 256, 131 });

    const QuorEvent on (QuorEvent::Type::NoteOn, 60, 90, 1);
    // The note's velocity of 90 plays no part: the static kind takes whatever value the LFO has at
    // the moment the voice starts.
    EXPECT_FLOAT_EQ (st->calculateVoiceStartValue (on), f.lfo->getLastConstantValue());

    st->setAttribute (1, 1.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_FLOAT_EQ (st->calculateVoiceStartValue (on), 1.0f - f.lfo->getLastConstantValue());

    // UseTable 0.3: the voice-start kinds differ (any non-zero value vs. above 0.5).
    st->setAttribute (0, 0.3f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (st->getAttribute (0), 0.0f);
    auto* vs = f.addReceiver<GlobalVoiceStartModulator> ("GlobalVoiceStartModulator", "GV", "Container:Vel");
    vs->setAttribute (0, 0.3f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (vs->getAttribute (0), 1.0f);

    // A source of another family reads as unconnected.
    EXPECT_TRUE (st->connectToGlobalModulator ("Container:Vel"));
    EXPECT_EQ (st->calculateVoiceStartValue (on), 1.0f);

    // Attribute tables: the envelope kind keeps the envelope base's two first.
    auto* ge = f.addReceiver<GlobalEnvelopeModulator> ("GlobalEnvelopeModulator", "GE", "Container:Env");
    // Two parameters come from the envelope base and two from the mirror, which moves UseTable and
    // Inverted to 2 and 3. An index past the end, such as 7 here or 2 on the voice-start kind,
    // reads as -1.
    EXPECT_EQ (ge->getNumParameters(), 4);
    EXPECT_EQ (ge->getAttributeId (2).toString(), "UseTable");
    EXPECT_EQ (ge->getAttributeId (3).toString(), "Inverted");
    EXPECT_EQ (ge->getDefaultValue (1), 1.0f);
    EXPECT_EQ (ge->getDefaultValue (3), 0.0f);
    EXPECT_EQ (ge->getAttribute (7), -1.0f);
    EXPECT_EQ (vs->getAttribute (2), -1.0f);
    EXPECT_EQ (vs->getDefaultValue (0), 1.0f) << "the processor default";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The casts give the three pointers one common type, which the braced list needs. Every
    // parameter of each kind then receives a value that is not a number.
    for (auto* m : { (Processor*) st, (Processor*) vs, (Processor*) ge })
        for (int i = 0; i < m->getNumParameters(); ++i)
            m->setAttribute (i, nan, dispatch::DispatchType::dontDispatch);

    EXPECT_TRUE (std::isfinite (st->calculateVoiceStartValue (on)));
}

TEST (GlobalModulators, ConnectionTextsPendingConnectionsAndDeletedSources)
{
    GlobalFixture f;
    auto* tv = f.addReceiver<GlobalTimeVariantModulator> ("GlobalTimeVariantModulator", "GTV", "Container:Lfo");
    ASSERT_NE (tv, nullptr);

    struct Case { const char* text; bool connects; };
    // Matching is exact in case and uses the first two parts of the text, so
    // "Container:Lfo:extra:::" still finds the LFO. "Container:Container" fails because the
    // container is not a source in its own chain.
    for (auto c : { Case { "Container:Lfo", true }, Case { "Container", false }, Case { "Container:", false }, Case { "container:Lfo", false },
                    Case { "Container:lfo", false }, Case { "Nobody:Lfo", false }, Case { ":::::::::", false }, Case { "Container:Lfo:extra:::", true },
                    Case { "Container:Container", false } })
    {
        EXPECT_EQ (tv->connectToGlobalModulator (c.text), c.connects) << c.text;
        // The first case connects and the second is refused, so this also shows that a refused
        // text drops the connection held before it.
        EXPECT_EQ (tv->isConnected(), c.connects) << c.text;
    }

    // A text made of nothing but separators, far longer than any real id, has to be refused like
    // any other bad text.
    const juce::String colons = juce::String::repeatedString (":", 100000);
    EXPECT_FALSE (tv->connectToGlobalModulator (colons));
    EXPECT_TRUE (tv->connectToGlobalModulator ("")) << "an empty text changes nothing";

    // A restored connection to a container that does not exist yet stays pending.
    auto tree = tv->saveToValueTree();
    // Editing the saved state imitates a preset that names a container which is loaded later or
    // not at all.
    tree.setProperty ("Connection", "Later:Lfo2", nullptr);
    tv->loadFromValueTree (tree);
    EXPECT_FALSE (tv->isConnected());
    EXPECT_EQ (tv->getPendingConnection(), "Later:Lfo2");
    EXPECT_EQ (tv->saveToValueTree()["Connection"].toString(), "") << "a pending text is not saved";

    auto* later = dynamic_cast<GlobalModulatorContainer*> (createModuleInChain (f.mc.getMainSynthChain(), "GlobalModulatorContainer", -1));
    later->setId ("Later");
    createModuleInChain (later, "LFO", ModulatorSynth::GainModulation)->setId ("Lfo2");
    // Creating modules with the right ids is not enough: the mirror does not watch the tree, and
    // the pending text is tried again at the next prepareToPlay.
    EXPECT_FALSE (tv->isConnected());

    f.mc.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (tv->isConnected()) << "the next preparation connects it";
    EXPECT_EQ (tv->getPendingConnection(), "");
    EXPECT_EQ (tv->saveToValueTree()["Connection"].toString(), "Later:Lfo2");

    // Deleting the source breaks the connection by itself; it saves "".
    auto* source = tv->getOriginalModulator();
    later->getModulatorChain()->getHandler()->remove (source);
    EXPECT_FALSE (tv->isConnected());
    EXPECT_EQ (tv->saveToValueTree()["Connection"].toString(), "");

    // Unconnected it renders 1.0.
    std::vector<float> scratch (64, 0.0f), values (64, 1.0f);
    tv->render (values.data(), scratch.data(), 0, 64);
    EXPECT_EQ (*std::min_element (scratch.begin(), scratch.end()), 1.0f);
}

TEST (GlobalModulators, RestoredStateRoundTripsAndRenderingDoesNotAllocate)
{
    GlobalFixture f;
    auto* tv = f.addReceiver<GlobalTimeVariantModulator> ("GlobalTimeVariantModulator", "GTV", "Container:Lfo");
    auto* ge = f.addReceiver<GlobalEnvelopeModulator> ("GlobalEnvelopeModulator", "GEnv", "Container:Env");
    ASSERT_TRUE (tv != nullptr && ge != nullptr);
    tv->setAttribute (0, 1.0f, dispatch::DispatchType::dontDispatch);
    // Index 3 is Inverted on the envelope kind. Both mirrors thus carry a setting other than the
    // default, which a state that dropped it would show.
    ge->setAttribute (3, 1.0f, dispatch::DispatchType::dontDispatch);

    for (auto* m : { (Processor*) tv, (Processor*) ge })
    {
        const auto saved = m->saveToValueTree();
        m->loadFromValueTree (saved);
        // Compares the state saved before the load with one saved after it, so a property lost or
        // changed on the way in shows as a difference.
        EXPECT_TRUE (saved.isEquivalentTo (m->saveToValueTree())) << m->getId();
    }

    EXPECT_EQ (tv->saveToValueTree()["UseTable"], juce::var (true));
    EXPECT_EQ (ge->saveToValueTree()["Connection"].toString(), "Container:Env");

    f.mc.prepareToPlay (48000.0, 512);
    // The first block is rendered outside the count and leaves note 64 held, for the note-off in
    // the counted render to release.
    f.render (512, { { 0, QuorEvent (QuorEvent::Type::NoteOn, 64, 100, 1) } }, { 512 });

    int allocations = 0;
    // The counted stretch contains a voice start, a release and blocks shorter than the prepared
    // 512, so it is not merely steady playing. The level check below confirms that something
    // sounded.
    const auto out = f.render (2048, { { 100, QuorEvent (QuorEvent::Type::NoteOn, 66, 100, 1) }, { 900, QuorEvent (QuorEvent::Type::NoteOff, 64, 0, 1) } },
                               { 512, 37, 300 }, &allocations);
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (*std::max_element (out.begin(), out.end()), 0.0f);
}

// Runs two threads against each other: one renders the container and its mirrors, the other adds
// and removes sources and reconnects the mirror.
TEST (GlobalModulators, SourcesComeAndGoWhileTheAudioThreadRendersTheMirrors)
{
    GlobalFixture f;
    auto* tv = f.addReceiver<GlobalTimeVariantModulator> ("GlobalTimeVariantModulator", "GTV", "Container:Lfo");
    auto* ge = f.addReceiver<GlobalEnvelopeModulator> ("GlobalEnvelopeModulator", "GEnv", "Container:Env");
    ASSERT_TRUE (tv != nullptr && ge != nullptr);
    f.mc.prepareToPlay (48000.0, 256);

    // The two threads signal each other through these atomics: stop ends the audio loop, blocks
    // tells the message side how far rendering has come, and nonFinite carries the result out.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };

    // The audio thread renders the container and both mirrors; the message side keeps adding
    // and removing sources in the container's chain, whose records change under its lock.
    std::thread audio ([&] {
        juce::AudioBuffer<float> silent (2, 256);
        std::vector<float> scratch (256), values (256);

        // Renders at least 200 blocks even if stop is set early. The other loop waits for the same
        // 200, so neither side can finish before the two have overlapped.
        for (int n = 0; ! stop.load() || n < 200; ++n)
        {
            QuorEventBuffer events;

            // A note starts in every eighth block, with the pitches 60, 68 and 64 in turn: n = 0,
            // 8 and 16 give n % 12 = 0, 8 and 4.
            if (n % 8 == 0)
                events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) (60 + n % 12), 100, 1));

            {
                // One hold of the lock covers the container and both mirrors, so the mirrors read
                // the values of the block just rendered. The check of the values stays outside,
                // which keeps the lock free for the other thread meanwhile.
                const juce::ScopedLock sl (f.mc.getAudioLockSection());
                silent.clear();
                f.container->renderNextBlock (silent, events);

                std::fill (values.begin(), values.end(), 1.0f);
                tv->render (values.data(), scratch.data(), 0, 256);
                // Rendering works on the buffer in place of a chain's running product, so it is
                // set back to 1.0 before the next mirror uses it.
                std::fill (values.begin(), values.end(), 1.0f);
                ge->render (0, values.data(), scratch.data(), 0, 256);
            }

            for (float v : values)
                if (! std::isfinite (v))
                    nonFinite.fetch_add (1);

            blocks.fetch_add (1);
        }
    });

    for (int round = 0; round < 30 || blocks.load() < 200; ++round)
    {
        // Alternates between a time-variant source and an envelope, so both kinds of record in the
        // container come and go.
        auto* extra = createModuleInChain (f.container, round % 2 == 0 ? "LFO" : "AHDSR", ModulatorSynth::GainModulation);
        ASSERT_NE (extra, nullptr);
        f.container->getModulatorChain()->getHandler()->remove (extra);
        // Rounds 0, 3, 6 and so on name a source that does not exist and break the connection; the
        // others restore it. The audio thread meets the mirror in both states.
        tv->connectToGlobalModulator (round % 3 == 0 ? "Container:Nobody" : "Container:Lfo");
    }

    stop.store (true);
    // The thread uses the fixture and the mirrors by reference, so it has to end before they are
    // destroyed.
    audio.join();
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GE (blocks.load(), 200);
}

TEST (GlobalModulators, ATreeWhoseMirrorComesBeforeItsContainerConnectsAfterTheLoad)
{
    juce::ValueTree saved;

    {
        // The inner scope destroys the first engine, so the rebuilt mirror can find its source in
        // the new tree alone.
        GlobalFixture f;
        f.addReceiver<GlobalTimeVariantModulator> ("GlobalTimeVariantModulator", "GTV", "Container:Lfo");
        saved = f.mc.getMainSynthChain()->saveToValueTree();
    }

    // The looper (with the mirror) first, the container after it.
    auto children = saved.getChildWithName (module_tree::ids::ChildProcessors);
    juce::ValueTree containerTree;

    for (auto c : children)
        if (c[module_tree::ids::Type].toString() == GlobalModulatorContainer::typeId.toString())
            containerTree = c;

    ASSERT_TRUE (containerTree.isValid());
    // Moved after the loop, because changing the children while iterating over them would upset
    // the iteration, and removed first, because a tree can have only one parent.
    children.removeChild (containerTree, nullptr);
    children.appendChild (containerTree, nullptr);

    const bool registered = (registerModuleTypes(), true);
    ASSERT_TRUE (registered);
    MainController mc;
    // The looper is now built first, so its mirror cannot find "Container:Lfo" when its state is
    // restored. The text has to wait and be resolved by the end of the load, with no prepareToPlay
    // in this test.
    mc.getModuleTreeLoader().rebuildFromModuleTree (saved);

    auto* mirror = dynamic_cast<GlobalTimeVariantModulator*> (findProcessorWithId (mc.getMainSynthChain(), "GTV"));
    ASSERT_NE (mirror, nullptr);
    EXPECT_TRUE (mirror->isConnected());
    EXPECT_EQ (mirror->getPendingConnection(), "");
    EXPECT_EQ (mirror->getConnectionText(), "Container:Lfo");
}

TEST (GlobalModulators, TheFactorysContainerAnswersTheGlobalModNodes)
{
    GlobalFixture f;
    auto* host = dynamic_cast<nodeflow::GlobalModulatorHost*> (f.container);
    ASSERT_NE (host, nullptr) << "the container the factory builds is the nodes' host";

    f.mc.prepareToPlay (48000.0, 256);
    // One block with a held note fills the container's LFO values and the velocity value that the
    // queries below read.
    f.render (256, { { 0, QuorEvent (QuorEvent::Type::NoteOn, 64, 100, 1) } }, { 256 });

    EXPECT_EQ (host->getGlobalModulator (0), f.lfo);
    EXPECT_EQ (host->getGlobalModulator (1), f.velocity);
    EXPECT_EQ (host->getGlobalModulator (99), nullptr);
    EXPECT_EQ (host->getHostSampleRate(), 48000.0);
    EXPECT_EQ (host->getHostBlockSize(), 256);
    // The value is looked up by the note number 64, and velocity 100 gives 100 / 127, about 0.787.
    EXPECT_NEAR (host->getConstantVoiceValue (f.velocity, 64), 100.0 / 127.0, 1e-6);
    EXPECT_EQ (host->getConstantVoiceValue (f.lfo, 64), 1.0) << "not a voice-start source";

    const float* values = host->getModulationValues (f.lfo, 17);
    ASSERT_NE (values, nullptr);
    {
        const ReadWriteSpinLock::ScopedTryReadLock sl (f.container->getDataLock());
        // The same address, not just equal numbers: the host hands out the container's own buffer
        // at offset 17. The read lock is held while the container is asked for it directly.
        EXPECT_EQ (values, f.container->getTimeVariantValues (f.lfo, 17, 1));
    }
    // A voice-start source has no values per sample, so it gives null. For the LFO the offsets 0
    // to 255 are valid in a block of 256, and 256 is the first one refused.
    EXPECT_EQ (host->getModulationValues (f.velocity, 0), nullptr);
    EXPECT_EQ (host->getModulationValues (f.lfo, 256), nullptr) << "past the block";
}

TEST (GlobalModulators, ParameterConnectionsNameTheSourceOfTheFirstConnectionHoldingTheAttribute)
{
    GlobalFixture f;
    using Target = GlobalModulatorContainer::ParameterTarget;
    // Gain is held by both connections and Balance by the LFO's alone, which separates "first
    // connection wins" from "no other connection left" once the LFO's is removed.
    f.container->addParameterConnection (f.lfo, { Target { f.looper, ModulatorSynth::Gain }, Target { f.looper, ModulatorSynth::Balance } });
    f.container->addParameterConnection (f.velocity, { Target { f.looper, ModulatorSynth::Gain } });

    // Owned by the test and not by a tree, so it can be deleted while the container still has a
    // connection that names it.
    auto gone = std::make_unique<GlobalTimeVariantModulator> (&f.mc, "Gone", Modulation::GainMode);
    f.container->addParameterConnection (gone.get(), { Target { f.looper, ModulatorSynth::VoiceLimit } });

    struct Case { const Processor* processor; int index; const Processor* source; };
    const auto check = [&f] (std::initializer_list<Case> cases)
    {
        for (const auto& c : cases)
            EXPECT_EQ (f.container->getSourceForParameter (c.processor, c.index), c.source) << c.index;
    };

    // Gain answers with the LFO because its connection was added first. A parameter without a
    // connection, a processor that is not a target, and a null processor each give null.
    check ({ { f.looper, ModulatorSynth::Gain, f.lfo }, { f.looper, ModulatorSynth::Balance, f.lfo },
             { f.looper, ModulatorSynth::VoiceLimit, gone.get() }, { f.looper, ModulatorSynth::KillFadeTime, nullptr },
             { f.container, ModulatorSynth::Gain, nullptr }, { nullptr, ModulatorSynth::Gain, nullptr } });

    // The source deleted: its connection names nothing. The first source removed: the next
    // connection holding the attribute answers.
    gone.reset();
    // With the LFO's connection gone, Gain falls to the velocity modulator, while Balance, which
    // no other connection holds, gives null.
    f.container->removeParameterConnection (f.lfo);
    check ({ { f.looper, ModulatorSynth::VoiceLimit, nullptr }, { f.looper, ModulatorSynth::Gain, f.velocity },
             { f.looper, ModulatorSynth::Balance, nullptr } });
}
