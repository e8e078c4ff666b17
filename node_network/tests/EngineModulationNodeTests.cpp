// The engine modulation nodes in a headless engine: pitch_mod inside a synth that hosts its
// network (values at the read position, note-on start), extra_mod and global_mod over hosts
// of their interfaces, and the error texts in the wrong hosts.

#include "AudioNodeTestSupport.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/tests/TestModulators.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/nodes/core/EngineModulationNodes.h"
#include "quor_test/AllocationCounter.h"
#include "tools/complex_data/SimpleRingBuffer.h"

namespace nodeflow::testfamily
{
namespace
{

using PitchNode = wrap::data<core::pitch_mod, data::dynamic::displaybuffer>;
using ExtraNode = wrap::data<core::extra_mod, data::dynamic::displaybuffer>;
using GlobalNode = wrap::data<core::global_mod, data::dynamic::displaybuffer>;

/** A sound generator that hosts networks (as a scripted synth would). */
struct SynthWithNetworks : public quor::ModulatorSynth,
                           public NetworkHolder
{
    explicit SynthWithNetworks (quor::MainController* mc, const juce::String& id = "Synth") : ModulatorSynth (mc, id, 1)
    {
        wireGainAndPitchChains();
    }
    ~SynthWithNetworks() override { clearAllNetworks(); }

    juce::Identifier getType() const override { return "SynthWithNetworks"; }
    juce::String getDescription() const override { return "synth"; }
    quor::MainController* getMainControllerForNetworks() const override { return const_cast<quor::MainController*> (getMainController()); }
    quor::Processor* getNetworkProcessor() const override { return const_cast<SynthWithNetworks*> (this); }
};

/** The scripted synth's part that extra_mod reads: chain c at sample i is c * 1000 + i. */
struct ScriptedSynth : public SynthWithNetworks,
                       public ExtraModulationHost
{
    using SynthWithNetworks::SynthWithNetworks;

    double getChainValueForNode (int chain, int index) const noexcept override { return chain * 1000.0 + index; }
    double getHostSampleRate() const noexcept override { return 44100.0; }
    int getHostBlockSize() const noexcept override { return 512; }
};

/** A processor holding networks that is no synth (an effect). */
struct EffectWithNetworks : public NetworkHolder
{
    explicit EffectWithNetworks (quor::MainController& m, quor::Processor* p = nullptr) : mc (m), processor (p) {}
    ~EffectWithNetworks() override { clearAllNetworks(); }

    quor::MainController* getMainControllerForNetworks() const override { return &mc; }
    quor::Processor* getNetworkProcessor() const override { return processor; }

    quor::MainController& mc;
    quor::Processor* processor;
};

/** A global modulator container: modulator 0 a voice-start one (value note / 128), 1 a
    time-variant one (values 0.001 i), others none. */
struct GlobalContainer : public SynthWithNetworks,
                         public GlobalModulatorHost
{
    explicit GlobalContainer (quor::MainController* mc)
        : SynthWithNetworks (mc, "Global"),
          voiceStart (new quor::test::FixedVoiceStart (mc, "VS", 0.5f, quor::Modulation::GainMode)),
          timeVariant (new quor::test::FixedTimeVariant (mc, "LFO", 0.5f, quor::Modulation::GainMode))
    {
        for (int i = 0; i < 512; ++i)
            values[(size_t) i] = 0.001f * (float) i;
    }

    quor::Processor* getGlobalModulator (int index) const override
    {
        return index == 0 ? voiceStart.get() : (index == 1 ? timeVariant.get() : nullptr);
    }

    double getConstantVoiceValue (const quor::Processor* m, int note) const noexcept override
    {
        return m == voiceStart.get() ? note / 128.0 : 1.0;
    }

    const float* getModulationValues (const quor::Processor* m, int start) const noexcept override
    {
        return m == timeVariant.get() ? values.data() + start : nullptr;
    }

    double getHostSampleRate() const noexcept override { return 88200.0; }
    int getHostBlockSize() const noexcept override { return 512; }

    std::unique_ptr<quor::Processor> voiceStart, timeVariant;
    std::array<float, 512> values {};
};

struct EngineModulationNodes : public AudioNodeFixture
{
    NodeBase* makeIn (NetworkHolder& h, const juce::String& path, double rate = 44100.0, int blockSize = 512)
    {
        network = new DspNetwork (h, makeNetworkTree ("net", { makeNodeTree (path, "n") }), false);
        prepare (rate, blockSize, 2);
        return node ("n");
    }

    juce::String errorOf (NodeBase* n) { return network->getErrorRegistry().getErrorMessage (n); }

    /** Runs a block of numSamples through the node and returns its new modulation value
        (NaN when it reported none). */
    double block (int numSamples)
    {
        Signal l ((size_t) numSamples, 0.0f), r ((size_t) numSamples, 0.0f);
        runNode ({ l, r }, numSamples);
        double v = std::numeric_limits<double>::quiet_NaN();
        opaque().handleModulation (v);
        return v;
    }

    quor::MainController mc;
    // The network goes before the controller it registered with.
    void TearDown() override { network = nullptr; }
};

TEST_F (EngineModulationNodes, PitchModReportsTheSynthsPitchValueAtItsReadPosition)
{
    SynthWithNetworks synth (&mc);
    synth.prepareToPlay (44100.0, 512);

    std::vector<float> pitch (512);

    for (size_t i = 0; i < pitch.size(); ++i)
        pitch[i] = 1.0f + 0.001f * (float) i;

    synth.overwritePitchValues (pitch.data(), 0, 512);
    ASSERT_NE (synth.getPitchValuesForVoice(), nullptr);

    auto* n = makeIn (synth, "core.pitch_mod");
    EXPECT_TRUE (errorOf (n).isEmpty()) << errorOf (n);
    auto& obj = object<PitchNode>().getWrappedObject();
    EXPECT_EQ (obj.getIncrement(), 1.0);
    EXPECT_EQ (obj.getWrapLength(), 512.0);

    // The reset reports the constant factor once; then 64 samples read position 64.
    double v = 0.0;
    opaque().reset();
    EXPECT_TRUE (opaque().handleModulation (v));
    EXPECT_FALSE (opaque().handleModulation (v)) << "reported once";
    EXPECT_FLOAT_EQ ((float) block (64), pitch[64]);
    EXPECT_FLOAT_EQ ((float) block (64), pitch[128]);

    // A note-on at timestamp 100 starts the voice's reading at position 100.
    quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
    e.setTimestamp (100);
    opaque().handleEvent (e);
    EXPECT_DOUBLE_EQ (obj.getReadPosition(), 100.0);
    EXPECT_TRUE (std::isnan (block (28))) << "position 128 again: an unchanged value is not reported";
    EXPECT_FLOAT_EQ ((float) block (1), pitch[129]);

    // At a network rate of twice the synth's the position moves half as fast.
    makeIn (synth, "core.pitch_mod", 88200.0);
    EXPECT_DOUBLE_EQ (object<PitchNode>().getWrappedObject().getIncrement(), 0.5);
    EXPECT_FLOAT_EQ ((float) block (64), pitch[32]);

    auto& o = opaque();
    float l[64] = {}, r[64] = {};
    float* ch[2] = { l, r };
    ProcessBlockData d { ch, nullptr, 64, 0, 2 };
    quor::test::ScopedAllocationCounter counter;

    for (int i = 0; i < 100; ++i)
        o.process (d);

    EXPECT_EQ (counter.getNumAllocations(), 0);

    network = nullptr; // before the local hosts go
}

TEST_F (EngineModulationNodes, PitchModShowsItsFactorsAsOctavesAroundTheMiddle)
{
    const core::pitch_mod node;

    // An octave down, no change and an octave up span the display; factors that are not
    // positive finite numbers (no pitch chain output yet, garbage) show its floor.
    for (auto [factor, shown] : { std::pair { 0.5, 0.0 }, { 1.0, 0.5 }, { 2.0, 1.0 }, { 4.0, 1.5 },
                                  { 0.0, 0.0 }, { -1.0, 0.0 }, { std::numeric_limits<double>::infinity(), 0.0 },
                                  { std::numeric_limits<double>::quiet_NaN(), 0.0 } })
        EXPECT_DOUBLE_EQ (node.getDisplayValue (factor), shown) << factor;

    // The display buffer gets the shown value, the modulation output the factor itself.
    SynthWithNetworks synth (&mc);
    synth.prepareToPlay (44100.0, 512);
    std::vector<float> pitch (512, 2.0f);
    synth.overwritePitchValues (pitch.data(), 0, 512);

    makeIn (synth, "core.pitch_mod");
    auto& obj = object<PitchNode>().getWrappedObject();
    quor::SimpleRingBuffer::Ptr rb (new quor::SimpleRingBuffer());
    obj.connectToRingBuffer (rb.get());
    rb->setActive (true);

    EXPECT_FLOAT_EQ ((float) block (64), 2.0f);

    juce::AudioBuffer<float> shown (1, rb->getLength());
    shown.clear();
    ASSERT_GT (rb->read (shown), 0);

    int numOnes = 0, numOthers = 0;

    for (int i = 0; i < shown.getNumSamples(); ++i)
    {
        const auto s = shown.getSample (0, i);
        numOnes += s == 1.0f ? 1 : 0;
        numOthers += (s != 1.0f && s != 0.0f) ? 1 : 0;
    }

    EXPECT_EQ (numOnes, juce::jmin (64, rb->getLength()));
    EXPECT_EQ (numOthers, 0);

    obj.connectToRingBuffer (nullptr);
    network = nullptr; // before the local hosts go
}

TEST_F (EngineModulationNodes, WrongHostsReportTheirErrorsAndReadZero)
{
    // An effect: no scripted synthesiser, no sound generator.
    EffectWithNetworks effect (mc);
    auto* n = makeIn (effect, "core.extra_mod");
    EXPECT_TRUE (errorOf (n).contains ("the extra_mod node must only be used in a nodeflow synthesiser")) << errorOf (n);
    EXPECT_EQ (network->getErrorRegistry().getError (n).code, (uint32_t) Error::NoText);
    EXPECT_EQ (object<ExtraNode>().getWrappedObject().getModulationValue (10), 0.0);

    n = makeIn (effect, "core.pitch_mod");
    EXPECT_TRUE (errorOf (n).contains ("the pitch_mod node must only be used in a sound generator with a pitch chain")) << errorOf (n);

    n = makeIn (effect, "core.global_mod");
    EXPECT_TRUE (errorOf (n).contains ("You need a global modulator container in your signal path")) << errorOf (n);
    EXPECT_EQ (object<GlobalNode>().getWrappedObject().getModulationValue (10), 0.0);

    // The synth chain is a container.
    EffectWithNetworks inChain (mc, mc.getMainSynthChain());
    n = makeIn (inChain, "core.pitch_mod");
    EXPECT_TRUE (errorOf (n).contains ("the pitch_mod node cannot be used in a container")) << errorOf (n);

    network = nullptr; // before the local hosts go
}

TEST_F (EngineModulationNodes, ExtraModReadsTheChainItsIndexNames)
{
    ScriptedSynth synth (&mc);
    auto* n = makeIn (synth, "core.extra_mod");
    EXPECT_TRUE (errorOf (n).isEmpty());
    auto& obj = object<ExtraNode>().getWrappedObject();
    EXPECT_EQ (obj.getChainIndex(), 2) << "Index 0: Extra 1";

    setParameter ("Index", 1.0);
    EXPECT_EQ (obj.getChainIndex(), 3);
    obj.setIndex (2.0);
    EXPECT_EQ (obj.getChainIndex(), 3) << "outside the range: unchanged";

    EXPECT_DOUBLE_EQ (block (100), 3100.0);

    // The position wraps at the host's block; the block's last sample is the last one read.
    EXPECT_DOUBLE_EQ (block (411), 3511.0);
    EXPECT_DOUBLE_EQ (block (1), 3000.0) << "position 512 wraps to 0";

    network = nullptr; // before the local hosts go
}

TEST_F (EngineModulationNodes, GlobalModReadsTheSelectedModulatorOfTheContainer)
{
    auto* container = new GlobalContainer (&mc);
    mc.getMainSynthChain()->getHandler()->add (container, nullptr);

    EffectWithNetworks effect (mc);
    auto* n = makeIn (effect, "core.global_mod", 44100.0);
    EXPECT_TRUE (errorOf (n).isEmpty()) << errorOf (n);
    auto& obj = object<GlobalNode>().getWrappedObject();
    EXPECT_EQ (obj.getIncrement(), 2.0);

    // Index 0: the voice-start modulator's value for the note plus its transpose.
    setParameter ("Index", 0.0);
    quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
    e.setTransposeAmount (4);
    opaque().handleEvent (e);
    EXPECT_DOUBLE_EQ (block (16), 64.0 / 128.0);

    e.setNoteNumber (120);
    e.setTransposeAmount (12);
    opaque().handleEvent (e);
    EXPECT_DOUBLE_EQ (block (16), 1.0) << "a sum above 127 reads 1.0";

    // Index 1: the time-variant values at the read position (twice the host rate).
    setParameter ("Index", 1.0);
    // The second note-on put the reading at 0, 16 samples moved it to 32, 50 more to 132.
    EXPECT_FLOAT_EQ ((float) block (50), 0.001f * 132.0f);
    EXPECT_NE (obj.getSelectedModulator(), nullptr);

    // An index that names no modulator clears the selection.
    setParameter ("Index", 7.0);
    EXPECT_EQ (obj.getSelectedModulator(), nullptr);
    EXPECT_EQ (block (16), 0.0);

    network = nullptr; // before the local hosts go
}

} // namespace
} // namespace nodeflow::testfamily
