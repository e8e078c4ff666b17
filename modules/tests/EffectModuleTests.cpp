/*
 * Tests the effect modules by building each one on the fixture's main controller, either from its
 * type id through the factory or directly from its class, and running noise, constants or damaged
 * samples through it. The helpers at the top carry the work: one hangs a modulator on an effect's
 * chain, one plays a buffer block by block in place, and two pass the same input to an external
 * program whose output is the reference. Master effects need their modulation rendered before the
 * signal is applied, and the voice effect needs its callback before a voice is rendered, so the
 * tests keep that order. The tests fall into groups: descriptions and value texts, module trees,
 * the sound of single effects, bad input, and finally load and extreme rates.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModuleTree.h"
#include "core/processors/MonophonicEffectProcessor.h"
#include "core/processors/ModuleTypeRegistry.h"
#include "core/processors/TimeVariantModulator.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/ChorusEffect.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/EmptyFX.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/PolyFilterEffect.h"
#include "modules/effects/RouteEffect.h"
#include "modules/effects/SaturatorEffect.h"
#include "modules/effects/StereoEffect.h"
#include "modules/synths/SilentSynth.h"
#include "modules/tests/EffectFactoryFixture.h"
#include "modules/tests/TestPositionModulator.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/SameSamples.h"
#include "tools/complex_data/Table.h"
#include "tools/events/QuorEventBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quor;

namespace
{
using FxmTestModulator = test::PositionModulator;

// Hangs a modulator whose values come from f on one of the effect's internal chains. The raw
// pointer goes to the chain's handler, so a caller may go on using the result but must not delete
// it, and the result is of no use once the effect is gone.
FxmTestModulator* fxmAddModulator (EffectProcessor& fx, int chainIndex, std::function<float (int)> f, bool bipolar = false)
{
    // The modulator is built with the mode of the chain it joins, so the same helper serves gain
    // chains and the pan chain alike.
    auto* chain = fx.getModulationChain (chainIndex)->getChain();
    auto* m = new FxmTestModulator (fx.getMainController(), "mod" + juce::String (chainIndex), chain->getMode(), std::move (f));
    m->setIntensity (1.0f);
    m->setBipolar (bipolar);
    chain->getHandler()->add (m, nullptr);
    return m;
}

using quor::test::sameSamples;

// Stops at the first NaN or infinity. A buffer without samples counts as finite, which the blocks
// of length 0 further down rely on.
bool fxmAllFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

/** Runs a block through the master effect's modulation and signal path. */
void fxmProcess (MasterEffectProcessor& fx, juce::AudioBuffer<float>& b)
{
    // The chain values of the block are computed first because applying the effect reads them. In
    // the other order a block would be processed with the values of the block before it.
    fx.renderNextBlock (b, 0, b.getNumSamples());
    fx.applyEffect (b, 0, b.getNumSamples());
}

/** Processes the whole buffer in blocks of blockSize. */
void fxmProcessInBlocks (MasterEffectProcessor& fx, juce::AudioBuffer<float>& b, int blockSize)
{
    // The last block is shorter when the length is no multiple of blockSize: 1000 samples in
    // blocks of 256 would run as 256, 256, 256 and 232.
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, b.getNumSamples() - start);
        // The view points into b instead of copying it, so the effect writes its output straight
        // back into the caller's buffer. Two channels at most are passed on, and a mono buffer
        // gives a one-channel view.
        float* channels[2] = { b.getWritePointer (0, start), b.getNumChannels() > 1 ? b.getWritePointer (1, start) : nullptr };
        juce::AudioBuffer<float> view (channels, b.getNumChannels() > 1 ? 2 : 1, n);
        fxmProcess (fx, view);
    }
}

juce::File fxmModelScript()
{
    // The environment variable lets the tests run from any directory. Without it the working
    // directory has to be the source root, or the script is not found and the model run fails.
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    return juce::File (root).getChildFile ("modules/tests/effect_models.py");
}

/** The numpy/scipy model of the effect (modules/tests/effect_models.py) applied to each
    channel of the input. */
juce::AudioBuffer<float> fxmRunModel (const juce::String& model, const juce::AudioBuffer<float>& input, const juce::StringPairArray& params)
{
    // Both files are removed when these objects go out of scope, so the result has to be loaded
    // before the function returns.
    const juce::TemporaryFile in (".f32"), out (".f32");

    {
        // The stream lives in a block of its own: its destructor flushes and closes the file, and
        // only then may the script read it. The channels are written one after the other, not
        // interleaved.
        juce::FileOutputStream os (in.getFile());
        for (int c = 0; c < input.getNumChannels(); ++c)
            os.write (input.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples());
    }

    // The raw file has no header, so the script is told the channel count. With it and the file
    // size it can find the length of each channel.
    juce::StringArray args { "/usr/bin/python3", fxmModelScript().getFullPathName(), model, in.getFile().getFullPathName(),
                             out.getFile().getFullPathName(), "channels=" + juce::String (input.getNumChannels()) };

    for (const auto& k : params.getAllKeys())
        args.add (k + "=" + params[k]);

    juce::String output;
    const int code = test::runProgram (args, &output, 60000);
    // An ASSERT cannot be used here, as it returns without a value and this function returns a
    // buffer. The failure is recorded and the code goes on to return silence.
    EXPECT_EQ (code, 0) << output;

    juce::AudioBuffer<float> result (input.getNumChannels(), input.getNumSamples());
    // Cleared first, so that after a failed run the caller compares with silence and not with
    // uninitialised memory.
    result.clear();
    juce::MemoryBlock data;

    // Only a file of exactly the expected size is accepted: 2 channels of 4096 samples make 2 x
    // 4096 x 4 = 32768 bytes. Channel c then starts c x 4096 floats into the data, the same layout
    // as that of the input file.
    if (code == 0 && out.getFile().loadFileAsData (data) && data.getSize() == sizeof (float) * (size_t) (input.getNumChannels() * input.getNumSamples()))
        for (int c = 0; c < input.getNumChannels(); ++c)
            result.copyFrom (c, 0, static_cast<const float*> (data.getData()) + c * input.getNumSamples(), input.getNumSamples());
    else
        ADD_FAILURE() << "the model wrote no result";

    return result;
}

/** The largest difference of two buffers over [start, end) of every channel. */
float fxmMaxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
{
    // Starts at 0, so an empty range reports no difference. The channel count is taken from a, so
    // b needs at least as many channels, and both need at least end samples.
    float d = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            d = juce::jmax (d, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return d;
}

/** A sox command over a mono float file at 44.1 kHz; the output of its effect. */
juce::AudioBuffer<float> fxmRunSox (const juce::AudioBuffer<float>& input, const juce::StringArray& effect)
{
    // Only channel 0 of the input is written. Callers with a stereo signal compare its channels
    // with the mono result one by one.
    const juce::TemporaryFile in (".f32"), out (".f32");

    {
        juce::FileOutputStream os (in.getFile());
        os.write (input.getReadPointer (0), sizeof (float) * (size_t) input.getNumSamples());
    }

    // Headerless float data carries no format, so type, rate and channel count are spelt out
    // before the input file. The output needs only its type, as rate and channels follow from the
    // input.
    juce::StringArray args { "sox", "-t", "f32", "-r", "44100", "-c", "1", in.getFile().getFullPathName(),
                             "-t", "f32", out.getFile().getFullPathName() };
    // The sox command line expects the effect and its arguments behind the output file name, so
    // they are added last.
    args.addArray (effect);

    juce::String output;
    const int code = test::runProgram (args, &output, 60000);
    EXPECT_EQ (code, 0) << output;

    juce::AudioBuffer<float> result (1, input.getNumSamples());
    result.clear();
    juce::MemoryBlock data;

    // The output may differ in length from the input. A longer one is cut to the input's length,
    // and a shorter one leaves the cleared zeros at the end.
    if (code == 0 && out.getFile().loadFileAsData (data))
        result.copyFrom (0, 0, static_cast<const float*> (data.getData()), juce::jmin (input.getNumSamples(), (int) (data.getSize() / sizeof (float))));

    return result;
}

/** Two trees are equal in structure and properties, numbers within 1e-4. */
::testing::AssertionResult fxmTreesMatch (const juce::ValueTree& a, const juce::ValueTree& b)
{
    // Comparing the counts first makes the one-way walk below sufficient: with equal counts, a
    // property that only b has implies one that only a has, and that one is found.
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties() || a.getNumChildren() != b.getNumChildren())
        return ::testing::AssertionFailure() << a.toXmlString() << "\nvs\n" << b.toXmlString();

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        // Properties are looked up in b by name, so their order does not matter. One that b lacks
        // reads as a void value and differs from a stored number or text.
        const auto name = a.getPropertyName (i);
        const auto& x = a[name];
        const auto& y = b[name];
        // An int and a double may stand for the same number, such as 1 and 1.0, so these two kinds
        // are compared by value. All other kinds must be equal as they are.
        const bool numbers = (x.isDouble() || x.isInt()) && (y.isDouble() || y.isInt());

        if (numbers ? std::abs ((double) x - (double) y) > 1e-4 : x != y)
            return ::testing::AssertionFailure() << name.toString() << ": " << x.toString() << " vs " << y.toString();
    }

    for (int i = 0; i < a.getNumChildren(); ++i)
    {
        // Children are compared position by position, so unlike the properties their order counts.
        // The first mismatch is passed up unchanged with its message.
        auto r = fxmTreesMatch (a.getChild (i), b.getChild (i));

        if (! r)
            return r;
    }

    return ::testing::AssertionSuccess();
}

const char* const fxmEightTypes[] = { "Saturator", "PhaseFX", "Chorus", "SimpleGain", "Delay", "StereoFX", "RouteFX", "EmptyFX" };
} // namespace

using EffectModuleTest = test::EffectFactoryFixture;

//==============================================================================
// Registration and order

TEST_F (EffectModuleTest, TheRegistryKeepsTheEngineOrderWhateverTheRegistrationOrder)
{
    // A registry of its own keeps these made-up types away from the registered ones that the
    // factory reads in the second half of the test.
    ModuleTypeRegistry registry;
    // The registry only has to list its entries here, so a creator that returns null is enough.
    auto make = [] (MainController*, const juce::String&, int) -> Processor* { return nullptr; };

    // Registered backwards, with two types the order does not name.
    for (const char* t : { "Unknown2", "SlotFX", "Delay", "Unknown1", "StereoFX", "PolyphonicFilter" })
        registry.add (t, t, make);

    juce::StringArray order;
    registry.forEach ([&] (const ModuleTypeRegistry::Entry& e) { order.add (e.type.toString()); });
    // The four types with a place in the order come first, sorted by that place. The two without
    // one follow in the order they were added, which is why Unknown2 stands before Unknown1.
    EXPECT_EQ (order, juce::StringArray ({ "PolyphonicFilter", "StereoFX", "Delay", "SlotFX", "Unknown2", "Unknown1" }));

    // Replacing keeps the place.
    registry.add ("Delay", "Another name", make);
    juce::StringArray again;
    registry.forEach ([&] (const ModuleTypeRegistry::Entry& e) { again.add (e.type.toString()); });
    EXPECT_EQ (again, order);

    // The effect factory lists the registered types in that order.
    EffectProcessorChainFactoryType factory (8, mc.getMainSynthChain());
    // Below the lowest possible rank, so that the first type passes the comparison whatever its
    // rank is.
    int last = -1;

    for (const auto& e : factory.getTypeNames())
    {
        // The rank is the position in the fixed order, and indexOf gives -1 for a type that is
        // missing there. A new effect type therefore fails this test until it is added to the
        // order.
        const int rank = ModuleTypeRegistry::getTypeOrder().indexOf (e.type.toString());
        ASSERT_GE (rank, 0) << e.type.toString();
        // Strictly greater, so a type listed twice fails as well as one out of order.
        EXPECT_GT (rank, last) << e.type.toString();
        last = rank;
    }

    for (const char* t : fxmEightTypes)
        EXPECT_GE (factory.getProcessorTypeIndex (t), 0) << t;
}

TEST_F (EffectModuleTest, EachTypeDescribesItself)
{
    // A null description means that the text is not checked for that type, as with EmptyFX.
    struct Case { const char* type; const char* name; const char* description; int numChains; };

    const Case cases[] = {
        { "Saturator", "Saturator", "Applies a simple saturation effect", 1 },
        { "PhaseFX", "Phase FX", "A general purpose phase effect used for phasers.", 1 },
        { "Chorus", "Chorus", "A simple chorus effect.", 0 },
        { "SimpleGain", "Simple Gain", "A utility effect that allows smooth gain changes, static delays and panning.", 4 },
        { "Delay", "Delay", "A stereo delay effect", 0 },
        { "StereoFX", "Stereo FX", "A polyphonic stereo panner.", 1 },
        { "RouteFX", "Routing Matrix", "A signal chain tool that allows to duplicate and send the signal to other channels to build AUX signal paths.", 0 },
        { "EmptyFX", "Empty", nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        auto fx = create (c.type, "fx");
        ASSERT_NE (fx, nullptr) << c.type;
        EXPECT_EQ (fx->getType().toString(), c.type);
        EXPECT_EQ (fx->getName(), c.name);

        if (c.description != nullptr)
        {
            EXPECT_EQ (fx->getDescription(), c.description);
        }

        // Both counts are asked because they come from separate methods, and for these types they
        // must agree.
        EXPECT_EQ (fx->getNumModulationChains(), c.numChains) << c.type;
        EXPECT_EQ (fx->getNumInternalChains(), c.numChains) << c.type;
    }

    auto gain = create ("SimpleGain", "g");
    const char* chainNames[] = { "Gain Modulation", "Delay Modulation", "Width Modulation", "Pan Modulation" };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (gain->getChildProcessor (i)->getId(), chainNames[i]);

    // Each effect is a temporary that lives to the end of its statement, long enough for the id to
    // be read from its child.
    EXPECT_EQ (create ("Saturator", "s")->getChildProcessor (0)->getId(), "Saturation Modulation");
    EXPECT_EQ (create ("PhaseFX", "p")->getChildProcessor (0)->getId(), "Phase Modulation");
    EXPECT_EQ (create ("StereoFX", "st")->getChildProcessor (0)->getId(), "Pan Modulation");
    EXPECT_NE (dynamic_cast<VoiceEffectProcessor*> (create ("StereoFX", "st").get()), nullptr);
}

TEST_F (EffectModuleTest, ChainValueTextsFollowTheEffectsAttributes)
{
    struct Case { const char* type; int attribute; float attributeValue; int chain; float x; const char* text; };
    // Each text combines the attribute with the chain value x. A gain of -6 dB with x = 0.5 adds
    // about -6.02 dB and shows -12.0 dB, while -100 dB stops at the floor of -100.0 dB. Width 200
    // at 0.5 goes half the way from 100 and shows 150%. The filter's 1020 Hz at 0.5 shows 20 +
    // 1000 x 0.5 = 520 Hz, and its gain of 12 dB at 0.25 shows 12 x (2 x 0.25 - 1) = -6 dB.
    const Case cases[] = {
        { "SimpleGain", GainEffect::Gain, -6.0f, GainEffect::GainChain, 0.5f, "-12.0 dB" },
        { "SimpleGain", GainEffect::Gain, -100.0f, GainEffect::GainChain, 0.5f, "-100.0 dB" },
        { "SimpleGain", GainEffect::Gain, 0.0f, GainEffect::GainChain, 0.0f, "-100.0 dB" },
        { "SimpleGain", GainEffect::Delay, 300.0f, GainEffect::DelayChain, 0.25f, "75 ms" },
        { "SimpleGain", GainEffect::Width, 200.0f, GainEffect::WidthChain, 0.5f, "150%" },
        { "SimpleGain", GainEffect::Balance, -50.0f, GainEffect::BalanceChain, 0.5f, "25 L" },
        { "SimpleGain", GainEffect::Balance, 50.0f, GainEffect::BalanceChain, 0.0f, "C" },
        { "PhaseFX", PhaseFX::Frequency2, 1600.0f, 0, 0.5f, "1.0 kHz" },       // 400 + 1200 x 0.5
        { "PhaseFX", PhaseFX::Frequency2, 420.0f, 0, 0.5f, "410 Hz" },
        { "StereoFX", StereoEffect::Pan, 80.0f, 0, 0.5f, "40 R" },
        { "PolyphonicFilter", PolyFilterEffect::Frequency, 1020.0f, PolyFilterEffect::FrequencyChain, 0.5f, "520 Hz" },
        { "PolyphonicFilter", PolyFilterEffect::Frequency, 1020.0f, PolyFilterEffect::BipolarFrequencyChain, 1.0f, "1.0 kHz" },
        { "PolyphonicFilter", PolyFilterEffect::Gain, 12.0f, PolyFilterEffect::GainChain, 0.25f, "-6.0 dB" },
    };

    for (const auto& c : cases)
    {
        // A new effect for each case, so the attribute of one case cannot colour the text of the
        // next. The attribute is set before the converter is used.
        auto fx = create (c.type, "fx");
        fx->setAttributeDirect (c.attribute, c.attributeValue);
        const auto& text = fx->getModulationChain (c.chain)->getChain()->getTableValueConverter();
        EXPECT_EQ (text (c.x), c.text) << c.type << " " << c.attribute;
    }

    // A text kept past its effect (a table editor may hold it) shows the percentage text.
    auto fx = create ("SimpleGain", "fx");
    // Held by value, so the converter itself outlives the effect that is destroyed in the next
    // line. It must therefore not reach for the effect without checking that it still exists.
    auto kept = fx->getModulationChain (GainEffect::DelayChain)->getChain()->getTableValueConverter();
    fx.reset();
    EXPECT_EQ (kept (0.25f), Table::getDefaultTextValue (0.25f));
}

TEST_F (EffectModuleTest, DescriptorsNameDescribeAndExposeTheirChains)
{
    using Chains = std::vector<const char*>;
    // The chains are listed by index, so their order is part of what is checked: code that
    // addresses a chain by number depends on it.
    struct Case { const char* type; const char* name; const char* description; Chains chains; };

    const Case cases[] = {
        { "CurveEq", "Parametriq EQ", "A parametric EQ with a variable amount of filter bands.", {} },
        { "StereoFX", "Stereo FX", "A polyphonic stereo panner.", { "Pan Modulation" } },
        { "Delay", "Delay", "A stereo delay effect", {} },
        { "SimpleGain", "Simple Gain", "A utility effect that allows smooth gain changes, static delays and panning.",
          { "Gain Modulation", "Delay Modulation", "Width Modulation", "Pan Modulation" } },
        { "Chorus", "Chorus", "A simple chorus effect.", {} },
        { "PhaseFX", "Phase FX", "A general purpose phase effect used for phasers.", { "Phase Modulation" } },
        { "Convolution", "Convolution Reverb", "A convolution reverb effect.", {} },
        { "Dynamics", "Dynamics", "A general purpose dynamics processor based on chunkware's SimpleCompressor", {} },
        { "Saturator", "Saturator", "Applies a simple saturation effect", { "Saturation Modulation" } },
        { "ShapeFX", "Shape FX", "A general purpose waveshaper effect. ", {} },
        { "PolyshapeFX", "Polyshape FX", "A polyphonic wave shaper.", { "Drive Modulation" } },
        { "PolyphonicFilter", "Filter", "The filter module of QUOR.", {} },
        { "HarmonicFilter", "Harmonic Filter",
          "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of each note", { "X-Fade Modulation" } },
        { "HarmonicFilterMono", "Harmonic Filter Monophonic",
          "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of the last played note",
          { "X-Fade Modulation" } },
    };

    for (const auto& c : cases)
    {
        auto fx = create (c.type, "fx");
        ASSERT_NE (fx, nullptr) << c.type;
        EXPECT_EQ (fx->getType().toString(), c.type);
        EXPECT_EQ (fx->getName(), c.name);
        EXPECT_EQ (fx->getDescription(), c.description);

        // The polyphonic filter's chains are listed with its own tests.
        if (juce::String (c.type) == "PolyphonicFilter")
            continue;

        // For these effects the internal chains are the only children, so the child count and the
        // chain count must both equal the length of the list.
        const int n = (int) c.chains.size();
        EXPECT_EQ (fx->getNumChildProcessors(), n) << c.type;
        EXPECT_EQ (fx->getNumInternalChains(), n) << c.type;

        for (int i = 0; i < n; ++i)
        {
            // Fatal on null, as the next line reads the child's id.
            ASSERT_NE (fx->getChildProcessor (i), nullptr) << c.type << " " << i;
            EXPECT_EQ (fx->getChildProcessor (i)->getId(), c.chains[(size_t) i]) << c.type << " " << i;
        }

        // Past the chains: none, except the harmonic filters, which answer their one chain
        // for any index.
        const bool anyIndex = juce::String (c.type).startsWith ("Harmonic");
        // n is the first index past the chains. Most effects answer it with null, and for the two
        // harmonic filters, where n is 1, it has to give a child again.
        EXPECT_EQ (fx->getChildProcessor (n) != nullptr, anyIndex) << c.type;
    }

    // Attribute names by index, and the empty name past the end.
    auto gain = create ("SimpleGain", "g");
    // Attributes and chains are numbered separately. Index 2 happens to be the width in both, but
    // there are five attributes and four chains, so the first invalid indices are 5 and 4.
    EXPECT_EQ (gain->getAttributeId (2).toString(), "Width");
    EXPECT_TRUE (gain->getAttributeId (5).isNull());
    EXPECT_EQ (gain->getChildProcessor (2)->getId(), "Width Modulation");
    EXPECT_EQ (gain->getChildProcessor (4), nullptr);
}

TEST_F (EffectModuleTest, InitialAttributesAndDefaults)
{
    // What a new effect starts with and what it reports as default are separate values. PhaseFX
    // starts at 400 and 1600 Hz but reports 1 for all four attributes, so the two lists must not
    // be merged.
    struct Case { const char* type; std::vector<float> initial; std::vector<float> defaults; };

    const Case cases[] = {
        { "Saturator", { 0.0f, 1.0f, 0.0f, 0.0f }, { 0.0f, 1.0f, 0.0f, 0.0f } },
        { "PhaseFX", { 400.0f, 1600.0f, 0.7f, 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f } },
        { "Chorus", { 0.3f, 0.43f, 0.3f, 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f } },
        { "SimpleGain", { 0.0f, 0.0f, 100.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { "Delay", { 6.0f, 5.0f, 0.3f, 0.3f, 20000.0f, 40.0f, 0.5f, 1.0f }, { 6.0f, 5.0f, 0.3f, 0.3f, 20000.0f, 40.0f, 0.5f, 1.0f } },
        { "StereoFX", { 100.0f, 100.0f }, { 100.0f, 100.0f } },
        { "PolyshapeFX", { 0.0f, 1.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f, 0.0f } },
        { "ShapeFX", { 0.0f, 0.0f, 20.0f, 20000.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f },
                     { 0.0f, 0.0f, 20.0f, 20000.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        auto fx = create (c.type, "fx");
        // Fatal on a wrong count, because the loop reads attributes by the positions of this list.
        // The defaults list of a case must be as long as its initial list.
        ASSERT_EQ (fx->getNumParameters(), (int) c.initial.size()) << c.type;

        for (size_t i = 0; i < c.initial.size(); ++i)
        {
            EXPECT_NEAR (fx->getAttribute ((int) i), c.initial[i], 1e-5f) << c.type << " " << i;
            EXPECT_NEAR (fx->getDefaultValue ((int) i), c.defaults[i], 1e-5f) << c.type << " default " << i;
        }
    }
}

//==============================================================================
// Module trees

TEST_F (EffectModuleTest, EachTypeNamedInATreeBuildsWithTheTreesValuesAndSavesTheSame)
{
    using Props = std::vector<std::pair<const char*, double>>;
    // The keys are the property names as they stand in a saved tree, and the values differ from
    // the initial ones in most places, so a restore that skipped a key would show.
    struct Case { const char* type; Props props; };

    const Case cases[] = {
        { "Saturator", { { "Saturation", 0.4 }, { "WetAmount", 0.7 }, { "PreGain", 6.0 }, { "PostGain", -3.0 } } },
        { "PhaseFX", { { "Frequency1", 300.0 }, { "Frequency2", 2000.0 }, { "Feedback", 0.5 }, { "Mix", 0.6 } } },
        { "Chorus", { { "Rate", 0.2 }, { "Width", 0.3 }, { "Feedback", 0.4 }, { "Delay", 0.8 } } },
        { "SimpleGain", { { "Gain", -6.0 }, { "Delay", 12.0 }, { "Width", 150.0 }, { "Balance", -20.0 }, { "InvertPolarity", 1.0 } } },
        { "Delay", { { "DelayTimeLeft", 120.0 }, { "DelayTimeRight", 80.0 }, { "FeedbackLeft", 0.2 }, { "FeedbackRight", 0.4 },
                     { "LowPassFreq", 8000.0 }, { "HiPassFreq", 100.0 }, { "Mix", 0.3 }, { "TempoSync", 0.0 } } },
        { "StereoFX", { { "Pan", 40.0 }, { "Width", 70.0 } } },
        { "RouteFX", {} },
        { "EmptyFX", {} },
        { "ShapeFX", { { "BiasLeft", 0.1 }, { "HighPass", 90.0 }, { "Mode", 3.0 }, { "Oversampling", 4.0 }, { "Gain", 6.0 },
                       { "LimitInput", 0.0 }, { "Mix", 0.5 }, { "BypassFilters", 1.0 } } },
        { "PolyshapeFX", { { "Drive", 6.0 }, { "Mode", 9.0 }, { "Oversampling", 1.0 }, { "Bias", 0.2 } } },
        { "Dynamics", { { "GateEnabled", 1.0 }, { "GateThreshold", -50.0 }, { "CompressorRatio", 4.0 }, { "LimiterThreshold", -3.0 },
                        { "LimiterAttack", 2.0 } } },
        { "Convolution", { { "DryGain", -6.0 }, { "WetGain", -12.0 }, { "Latency", 64.0 }, { "ProcessInput", 0.0 }, { "Predelay", 20.0 },
                           { "HiCut", 9000.0 }, { "Damping", -3.0 }, { "FFTType", 2.0 } } },
        { "HarmonicFilter", { { "NumFilterBands", 4.0 }, { "QFactor", 6.0 }, { "SemitoneTranspose", 7.0 }, { "CrossfadeValue", 0.3 } } },
        { "HarmonicFilterMono", { { "NumFilterBands", 2.0 }, { "QFactor", 20.0 }, { "SemitoneTranspose", -12.0 }, { "CrossfadeValue", 0.9 } } },
        { "Analyser", { { "BufferSize", 4096.0 } } },
    };

    // A sound generator's effect chain offers every type (the root chain refuses StereoFX).
    SilentSynth synth (&mc, "synth", 4);
    auto* fxChain = synth.getEffectChain();
    juce::ValueTree children (module_tree::ids::ChildProcessors);

    for (const auto& c : cases)
    {
        juce::ValueTree node (module_tree::ids::Processor);
        node.setProperty (module_tree::ids::Type, c.type, nullptr);
        // The id is the type with a prefix, so it is unique among the children and differs from
        // the type. Mixing up the two in a restore would be noticed.
        node.setProperty (module_tree::ids::ID, juce::String ("my") + c.type, nullptr);

        for (const auto& [key, value] : c.props)
            node.setProperty (key, value, nullptr);

        children.appendChild (node, nullptr);
    }

    // The chain's own module tree with these children: the restore builds and fills them.
    auto chainTree = fxChain->saveToValueTree();
    // The old child list goes before the new one is added. With two lists of the same name in the
    // tree, a lookup by name would find the first and miss the cases.
    chainTree.removeChild (chainTree.getChildWithName (module_tree::ids::ChildProcessors), nullptr);
    chainTree.appendChild (children, nullptr);
    fxChain->loadFromValueTree (chainTree);
    // Fatal when a type was not built, since the lookups below expect one processor for each case.
    ASSERT_EQ (fxChain->getHandler()->getNumProcessors(), (int) std::size (cases));

    for (size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];
        EffectProcessor* fx = nullptr;

        // The processors are found by id rather than by position, so this part does not depend on
        // the order in which the restore adds them.
        for (int i = 0; i < fxChain->getHandler()->getNumProcessors(); ++i)
            if (fxChain->getHandler()->getProcessor (i)->getId() == juce::String ("my") + c.type)
                fx = dynamic_cast<EffectProcessor*> (fxChain->getHandler()->getProcessor (i));

        ASSERT_NE (fx, nullptr) << c.type;
        EXPECT_EQ (fx->getType().toString(), c.type);
        EXPECT_EQ (fx->getId(), juce::String ("my") + c.type);

        // Attributes read back their values; keys that are no attribute name (the harmonic
        // filters store two attributes under other keys) are checked in the saved tree.
        for (const auto& [key, value] : c.props)
        {
            // A negative index means that the key is no attribute name. Such a key skips the read
            // by index and is checked in the saved tree alone.
            if (const int index = fx->getAttributeIndex (key); index >= 0)
            {
                EXPECT_NEAR (fx->getAttribute (index), value, 1e-4) << c.type << " " << key;
            }

            EXPECT_NEAR ((double) fx->saveToValueTree()[key], value, 1e-4) << c.type << " " << key;
        }

        // Save, restore into a fresh module, save: the same tree.
        const auto first = fx->saveToValueTree();
        // The fresh effect gets the same id, and the two saved trees are compared in all their
        // properties.
        auto fresh = create (c.type, fx->getId());
        fresh->loadFromValueTree (first);
        EXPECT_TRUE (fxmTreesMatch (first, fresh->saveToValueTree())) << c.type;

        // A missing property reads as 0 when converted to a number, so a key with the value 0,
        // such as TempoSync or LimitInput, would pass the check by value even if it were not
        // saved. This check closes that gap.
        for (const auto& [key, value] : c.props)
            EXPECT_TRUE (first.hasProperty (key)) << c.type << " " << key;
    }
}

TEST_F (EffectModuleTest, MissingKeysRestoreAsZero)
{
    // Saturator without WetAmount: fully dry.
    auto sat = create ("Saturator", "s");
    // The effect's own tree serves as the start, so everything except the removed and the changed
    // key is complete and valid.
    auto tree = sat->saveToValueTree();
    tree.removeProperty ("WetAmount", nullptr);
    // A strong saturation makes the test meaningful: if the wet amount stayed at its initial 1,
    // the output would differ clearly from the dry signal.
    tree.setProperty ("Saturation", 0.9, nullptr);
    sat->loadFromValueTree (tree);
    EXPECT_EQ (sat->getAttribute (SaturatorEffect::WetAmount), 0.0f);
    auto b = quor::test::effectNoise (2, 64, 0.8f, 1);
    // Assigning an audio buffer copies its samples, so dry keeps the input while b is processed in
    // place.
    const auto dry = b;
    fxmProcess (*static_cast<MasterEffectProcessor*> (sat.get()), b);
    EXPECT_TRUE (sameSamples (b, dry));

    // SimpleGain without Width: mono.
    auto gain = create ("SimpleGain", "g");
    tree = gain->saveToValueTree();
    tree.removeProperty ("Width", nullptr);
    gain->loadFromValueTree (tree);
    EXPECT_EQ (gain->getAttribute (GainEffect::Width), 0.0f);
    b = quor::test::effectNoise (2, 64, 0.8f, 2);
    const auto in = b;
    fxmProcess (*static_cast<MasterEffectProcessor*> (gain.get()), b);

    for (int i = 0; i < 64; ++i)
    {
        // With a width of 0 the side part drops out, and both channels are left with the mean of
        // the inputs.
        const float mid = (in.getSample (0, i) + in.getSample (1, i)) * 0.5f;
        EXPECT_FLOAT_EQ (b.getSample (0, i), mid);
        EXPECT_FLOAT_EQ (b.getSample (1, i), mid);
    }

    // Delay without TempoSync: the times are milliseconds.
    auto delay = create ("Delay", "d");
    tree = delay->saveToValueTree();
    tree.removeProperty ("TempoSync", nullptr);
    // The value 8 is valid under both readings, as a note index and as a time. Only the attribute
    // TempoSync, restored as 0 instead of its initial 1, makes it 8 ms.
    tree.setProperty ("DelayTimeLeft", 8.0, nullptr);
    delay->loadFromValueTree (tree);
    auto* d = static_cast<DelayEffect*> (delay.get());
    EXPECT_EQ (d->getAttribute (DelayEffect::TempoSync), 0.0f);
    EXPECT_EQ (d->getAttribute (DelayEffect::DelayTimeLeft), 8.0f);
    EXPECT_FLOAT_EQ (d->getDelayTimeMs (true), 8.0f);
}

//==============================================================================
// Saturator

TEST_F (EffectModuleTest, SaturatorCurve)
{
    // The expected value is wet x curve + (1 - wet) x dry. In the fourth case the curve gets
    // silence and gives 0, which leaves 0.75 x 0.8 = 0.6.
    struct Case { float saturation, pre, post, wet, x, expected; };

    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 1.0f, 0.37f, 0.37f },       // identity
        { 1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.9995f },      // k = 1998: 1999 x 0.5 / 1000
        { 5.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.9995f },      // above 0.999 acts as 0.999
        { 0.5f, -100.0f, 0.0f, 0.25f, 0.8f, 0.6f },     // silenced curve input: the dry part only
        { -0.5f, 0.0f, 0.0f, 1.0f, 0.3f, 0.3f },        // negative saturation counts as 0
    };

    for (const auto& c : cases)
    {
        SaturatorEffect fx (&mc, "sat");
        fx.setAttributeDirect (SaturatorEffect::Saturation, c.saturation);
        fx.setAttributeDirect (SaturatorEffect::PreGain, c.pre);
        fx.setAttributeDirect (SaturatorEffect::PostGain, c.post);
        fx.setAttributeDirect (SaturatorEffect::WetAmount, c.wet);

        juce::AudioBuffer<float> b (2, 16);
        // The right channel gets the negated input, so the checks below also show that the curve
        // is odd: -x must give exactly the mirrored output.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), c.x * (ch == 0 ? 1.0f : -1.0f), 16);

        fxmProcess (fx, b);
        EXPECT_NEAR (b.getSample (0, 7), c.expected, 1e-6f) << c.saturation;
        EXPECT_NEAR (b.getSample (1, 15), -c.expected, 1e-6f) << c.saturation;
    }
}

TEST_F (EffectModuleTest, SaturatorVaryingChainKeepsTheCoefficientAtEveryEighthSample)
{
    SaturatorEffect fx (&mc, "sat");
    fx.setAttributeDirect (SaturatorEffect::Saturation, 0.9f);
    // The values climb from 0.1 in steps of 0.02 and start again after 40 samples. As neighbouring
    // samples differ, a coefficient taken from the wrong sample gives a visible error.
    fxmAddModulator (fx, 0, [] (int i) { return 0.1f + 0.8f * (float) (i % 40) / 40.0f; });
    fx.prepareToPlay (44100.0, 40);

    // A constant block first leaves k at the block's constant... here the chain varies, so
    // the coefficient before the first block is the setter's.
    const float setterK = SaturatorEffect::coefficientFor (0.9f);
    EXPECT_FLOAT_EQ (fx.getCurrentCoefficient(), setterK);

    juce::AudioBuffer<float> b (2, 40);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, 40);

    fx.renderNextBlock (b, 0, 40);
    // The pointer is null when the chain has one constant value for the block. The test needs the
    // case with a value for each sample, so null ends it here.
    const float* v = fx.getModulationChain (0)->getReadPointer (0);
    ASSERT_NE (v, nullptr) << "the ramp must arrive per sample";

    // The values are copied before the effect is applied, so the expectation does not depend on
    // what happens to the chain's buffer afterwards.
    std::vector<float> values (v, v + 40);
    fx.applyEffect (b, 0, 40);

    float k = setterK;

    for (int i = 0; i < 40; ++i)
    {
        // At samples 0, 8, 16, 24 and 32 the coefficient of the sample before stays in force.
        // Sample 0 thus uses the one from the setter, sample 8 the one computed at sample 7, and
        // sample 9 takes its own again.
        if (i % 8 != 0)
            k = SaturatorEffect::coefficientFor (values[(size_t) i] * 0.9f);

        // The curve without the absolute value in the divisor, which is allowed because the input
        // is a constant 0.5 and so positive.
        const float expected = (1.0f + k) * 0.5f / (1.0f + k * 0.5f);
        EXPECT_NEAR (b.getSample (0, i), expected, 1e-6f) << i;
        EXPECT_NEAR (b.getSample (1, i), expected, 1e-6f) << i;
    }

    // The effect ends with the coefficient of sample 39, which is the one that sample 0 of a
    // following block would use.
    EXPECT_FLOAT_EQ (fx.getCurrentCoefficient(), k);
}

//==============================================================================
// Phaser

TEST_F (EffectModuleTest, PhaserMatchesTheScipyModelOfItsLoop)
{
    struct Case { float feedback, mix, position; };
    const Case cases[] = { { 0.0f, 1.0f, 0.3f }, { 0.7f, 1.0f, 0.3f }, { 0.7f, 0.6f, 0.8f } };

    for (const auto& c : cases)
    {
        PhaseFX fx (&mc, "ph");
        fx.setAttributeDirect (PhaseFX::Frequency1, 2000.0f); // reversed order: the same sweep
        fx.setAttributeDirect (PhaseFX::Frequency2, 300.0f);
        fx.setAttributeDirect (PhaseFX::Feedback, c.feedback);
        fx.setAttributeDirect (PhaseFX::Mix, c.mix);
        // The modulator keeps its function for as long as it lives, so the lambda captures a copy
        // of the number and not a reference to the case.
        const float position = c.position;
        fxmAddModulator (fx, 0, [position] (int) { return position; });
        fx.prepareToPlay (44100.0, 256);

        // The frequencies glide up from 0 over their first ramp: silence leaves the
        // all-pass state at 0 meanwhile.
        for (int i = 0; i < 12; ++i)
        {
            juce::AudioBuffer<float> silence (2, 256);
            silence.clear();
            fxmProcess (fx, silence);
            EXPECT_EQ (silence.getMagnitude (0, 256), 0.0f); // every channel
        }

        auto b = quor::test::effectNoise (2, 4096, 0.5f, 7);
        const auto input = b;
        fxmProcessInBlocks (fx, b, 256);

        juce::StringPairArray p;
        p.set ("fs", "44100");
        p.set ("f1", "2000");
        p.set ("f2", "300");
        // Nine decimals bring the number to the script practically as the float that the effect
        // uses. Rounding to fewer could use up part of the tolerance of 1e-5.
        p.set ("feedback", juce::String (c.feedback, 9));
        p.set ("mix", juce::String (c.mix, 9));
        p.set ("position", juce::String (c.position, 9));
        const auto expected = fxmRunModel ("phaser", input, p);
        EXPECT_LT (fxmMaxDifference (b, expected, 0, 4096), 1e-5f) << c.feedback << " " << c.mix;
    }
}

TEST_F (EffectModuleTest, PhaserMixZeroAndLimits)
{
    PhaseFX fx (&mc, "ph");
    fx.setAttributeDirect (PhaseFX::Mix, 0.0f);
    fx.prepareToPlay (44100.0, 128);
    auto b = quor::test::effectNoise (2, 128, 0.5f, 3);
    const auto dry = b;
    fxmProcess (fx, b);
    // At a mix of 0 the output has to be the input exactly, although the frequencies are still
    // gliding in this first block.
    EXPECT_TRUE (sameSamples (b, dry));

    fx.setAttributeDirect (PhaseFX::Feedback, 5.0f);
    // The limits are applied when an attribute is set, so reading it back gives the limited value:
    // 5 becomes 1, -5 becomes -1, and a negative frequency becomes 0.
    EXPECT_EQ (fx.getAttribute (PhaseFX::Feedback), 1.0f);
    fx.setAttributeDirect (PhaseFX::Feedback, -5.0f);
    EXPECT_EQ (fx.getAttribute (PhaseFX::Feedback), -1.0f);
    fx.setAttributeDirect (PhaseFX::Frequency1, -300.0f);
    EXPECT_EQ (fx.getAttribute (PhaseFX::Frequency1), 0.0f);
    // An index that belongs to no attribute reads as 1 here and does not fail.
    EXPECT_EQ (fx.getAttribute (17), 1.0f);
}

//==============================================================================
// Chorus

TEST_F (EffectModuleTest, ChorusMatchesTheRingModelWithTheOscillatorStopped)
{
    for (const float width : { 0.2f, 0.21f, 2.0f })
    {
        ChorusEffect fx (&mc, "ch");
        fx.setAttributeDirect (ChorusEffect::Rate, 0.0f); // stopped: the delay is D
        fx.setAttributeDirect (ChorusEffect::Width, width);
        fx.setAttributeDirect (ChorusEffect::Feedback, 0.8f);
        fx.setAttributeDirect (ChorusEffect::Delay, 0.7f);
        fx.prepareToPlay (44100.0, 128);
        // Confirms that the oscillator really stands still. With a moving delay the comparison
        // with the model would not hold.
        EXPECT_EQ (fx.getPhaseIncrement(), 0.0f);

        auto b = quor::test::effectNoise (2, 4096, 0.5f, 11);
        const auto input = b;
        // The ring carries over from block to block, so 32 blocks of 128 must give the same as the
        // model, which gets the 4096 samples in one piece.
        fxmProcessInBlocks (fx, b, 128);

        juce::StringPairArray p;
        p.set ("width", juce::String (width, 9));
        p.set ("feedback", "0.8");
        p.set ("delay", "0.7");
        const auto expected = fxmRunModel ("chorus", input, p);
        EXPECT_LT (fxmMaxDifference (b, expected, 0, 4096), 1e-5f) << width;
    }
}

TEST_F (EffectModuleTest, ChorusConstantInputAndDerivedValues)
{
    ChorusEffect fx (&mc, "ch");
    fx.setAttributeDirect (ChorusEffect::Width, 0.0f);
    // With a feedback coefficient of 0 nothing returns into the ring, so the output depends on the
    // constant input alone.
    fx.setAttributeDirect (ChorusEffect::Feedback, 0.5f); // coefficient 0
    fx.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> b (2, 64);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.5f, 64);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), -0.25f, 64);
    fxmProcess (fx, b);

    for (int i = 0; i < 64; ++i)
    {
        // The level is reached from the first sample on, without a fade: 0.5 gives 0.03 on the
        // left, and -0.25 gives -0.015 on the right.
        EXPECT_NEAR (b.getSample (0, i), 0.06f * 0.5f, 1e-6f) << i;
        EXPECT_NEAR (b.getSample (1, i), 0.06f * -0.25f, 1e-6f) << i;
    }

    // Rate 0.3 at 44.1 kHz: 10^-1.1 Hz, an increment of 2 f / sr per sample.
    fx.setAttributeDirect (ChorusEffect::Rate, 0.3f);
    // A block is processed between setting the rate and reading the increment, so that the effect
    // has taken over the new rate.
    fxmProcess (fx, b);
    // 10^-1.1 is about 0.0794 Hz, so the increment is 2 x 0.0794 / 44100, about 3.6e-6. That is
    // why the tolerance is as small as 1e-9.
    EXPECT_NEAR (fx.getPhaseIncrement(), 2.0 * std::pow (10.0, -1.1) / 44100.0, 1e-9);

    // Feedback outside 0 ... 1 is limited.
    fx.setAttributeDirect (ChorusEffect::Feedback, 3.0f);
    EXPECT_EQ (fx.getAttribute (ChorusEffect::Feedback), 1.0f);
    fx.setAttributeDirect (ChorusEffect::Feedback, -1.0f);
    EXPECT_EQ (fx.getAttribute (ChorusEffect::Feedback), 0.0f);
}

//==============================================================================
// Gain

TEST_F (EffectModuleTest, GainDefaultsAreBitExact)
{
    GainEffect fx (&mc, "g");
    fx.prepareToPlay (44100.0, 256);
    auto b = quor::test::effectNoise (2, 256, 0.9f, 5);
    const auto dry = b;
    fxmProcess (fx, b);
    // Neutral settings must give back the same samples and not merely close ones, so a
    // multiplication or a smoothing step that changes the last bit fails here.
    EXPECT_TRUE (sameSamples (b, dry));
}

TEST_F (EffectModuleTest, GainDelayAndLevelMatchSox)
{
    // 10 ms at 44.1 kHz: sox "delay 441s", once the first block's cross-fade is over.
    {
        GainEffect fx (&mc, "g");
        // Prepared before the delay is set, so the change meets a running effect and is faded in.
        // The comparison has to leave out that stretch.
        fx.prepareToPlay (44100.0, 512);
        fx.setAttributeDirect (GainEffect::Delay, 10.0f);
        auto b = quor::test::effectNoise (1, 8192, 0.5f, 21);
        const auto input = b;
        juce::AudioBuffer<float> stereo (2, 8192);
        stereo.copyFrom (0, 0, b, 0, 0, 8192);
        stereo.copyFrom (1, 0, b, 0, 0, 8192);
        fxmProcessInBlocks (fx, stereo, 512);
        EXPECT_EQ (fx.getLeftDelaySamples(), 441);

        const auto expected = fxmRunSox (input, { "delay", "441s" });

        for (int ch = 0; ch < 2; ++ch)
        {
            juce::AudioBuffer<float> one (1, 8192);
            one.copyFrom (0, 0, stereo, ch, 0, 8192);
            // The range starts at 512, after the first block. The delay of 441 samples is shorter
            // than that block, so the compared part already holds delayed signal.
            EXPECT_LT (fxmMaxDifference (one, expected, 512, 8192), 1e-6f) << ch;
        }
    }

    // -6 dB after its 50 ms ramp: sox "vol -6dB".
    {
        GainEffect fx (&mc, "g");
        // Blocks of 441 samples last 10 ms each, so the 50 ms ramp ends exactly after five blocks,
        // at sample 2205, where the comparison starts.
        fx.prepareToPlay (44100.0, 441);
        fx.setAttributeDirect (GainEffect::Gain, -6.0f);
        auto b = quor::test::effectNoise (1, 8820, 0.5f, 22);
        const auto input = b;
        juce::AudioBuffer<float> stereo (2, 8820);
        stereo.copyFrom (0, 0, b, 0, 0, 8820);
        stereo.copyFrom (1, 0, b, 0, 0, 8820);
        fxmProcessInBlocks (fx, stereo, 441);

        const auto expected = fxmRunSox (input, { "vol", "-6dB" });
        juce::AudioBuffer<float> left (1, 8820);
        left.copyFrom (0, 0, stereo, 0, 0, 8820);
        EXPECT_LT (fxmMaxDifference (left, expected, 2205, 8820), 1e-6f);

        // During the ramp the level lies between the two.
        EXPECT_GT (std::abs (stereo.getSample (0, 1000)), std::abs (expected.getSample (0, 1000)) - 1e-6f);
    }
}

TEST_F (EffectModuleTest, GainBalanceWidthAndPolarity)
{
    struct Case { float balance, width; bool invert; };
    // The third case combines all three settings, which also checks that polarity, width and
    // balance work together.
    const Case cases[] = { { 50.0f, 100.0f, false }, { 100.0f, 100.0f, false }, { -50.0f, 0.0f, true }, { 0.0f, 200.0f, false } };

    for (const auto& c : cases)
    {
        GainEffect fx (&mc, "g"); // unprepared: the balance is not smoothed
        fx.setAttributeDirect (GainEffect::Balance, c.balance);
        fx.setAttributeDirect (GainEffect::Width, c.width);
        fx.setAttributeDirect (GainEffect::InvertPolarity, c.invert ? 1.0f : 0.0f);

        auto b = quor::test::effectNoise (2, 32, 0.5f, 31);
        const auto in = b;
        fxmProcess (fx, b);

        const float sign = c.invert ? -1.0f : 1.0f;
        const float w = c.width / 100.0f;
        const float v = juce::jlimit (-1.0f, 1.0f, c.balance / 100.0f);
        // At a balance of 50, v is 0.5 and the angle 3 pi / 8, which gives 1.414 x 0.383 = 0.541
        // on the left and 1.414 x 0.924 = 1.307 on the right. The centre is written as exactly 1
        // because the formula reaches it only up to rounding.
        const float gl = c.balance == 0.0f ? 1.0f : std::sqrt (2.0f) * std::cos ((v + 1.0f) * juce::MathConstants<float>::pi / 4.0f);
        const float gr = c.balance == 0.0f ? 1.0f : std::sqrt (2.0f) * std::sin ((v + 1.0f) * juce::MathConstants<float>::pi / 4.0f);

        for (int i = 0; i < 32; ++i)
        {
            const float l = sign * in.getSample (0, i), r = sign * in.getSample (1, i);
            // The width scales only the difference of the channels. With l = 1, r = 0 and a width
            // of 200 the middle is 0.5 and the side -1, so the left becomes 1.5 and the right
            // -0.5. The balance follows after the width.
            const float mid = (l + r) * 0.5f, side = (r - l) * w * 0.5f;
            EXPECT_NEAR (b.getSample (0, i), (mid - side) * gl, 1e-6f) << c.balance << " " << i;
            EXPECT_NEAR (b.getSample (1, i), (mid + side) * gr, 1e-6f) << c.balance << " " << i;
        }
    }

    EXPECT_NEAR (effect_math::balanceGains (50.0f).left, 0.541f, 1e-3f);
    EXPECT_NEAR (effect_math::balanceGains (50.0f).right, 1.307f, 1e-3f);
    EXPECT_NEAR (effect_math::balanceGains (100.0f).left, 0.0f, 1e-6f);
    EXPECT_NEAR (effect_math::balanceGains (100.0f).right, std::sqrt (2.0f), 1e-6f);

    // A width chain value of 0.5 with Width 200: 1.5 for that block; Width still reads 200.
    GainEffect fx (&mc, "g");
    fx.setAttributeDirect (GainEffect::Width, 200.0f);
    fxmAddModulator (fx, GainEffect::WidthChain, [] (int) { return 0.5f; });
    fx.prepareToPlay (44100.0, 16);
    juce::AudioBuffer<float> b (2, 16);
    // With 0 on the left and 1 on the right, middle and side before the width are both 0.5. The
    // width of 1.5 turns the side into 0.75, so the output is -0.25 and 1.25.
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.0f, 16);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), 1.0f, 16);
    fxmProcess (fx, b);
    EXPECT_NEAR (b.getSample (0, 3), 0.5f - 0.75f, 1e-6f);
    EXPECT_NEAR (b.getSample (1, 3), 0.5f + 0.75f, 1e-6f);
    // The modulated width is used for the block only and is not written back, so a saved state
    // keeps the value that was set.
    EXPECT_EQ (fx.getAttribute (GainEffect::Width), 200.0f);
}

//==============================================================================
// Delay

TEST_F (EffectModuleTest, DelayMatchesTheScipyFeedbackModel)
{
    struct Case { float ms, feedback, mix; };
    const Case cases[] = { { 10.0f, 0.5f, 0.5f }, { 3.0f, -0.8f, 0.8f }, { 25.0f, 0.3f, 0.2f } };

    for (const auto& c : cases)
    {
        DelayEffect fx (&mc, "d");
        // Synchronisation goes off before the times are set. While it is on, a time that is set
        // becomes a note index and would not be kept as milliseconds.
        fx.setAttributeDirect (DelayEffect::TempoSync, 0.0f);
        fx.setAttributeDirect (DelayEffect::DelayTimeLeft, c.ms);
        fx.setAttributeDirect (DelayEffect::DelayTimeRight, c.ms);
        fx.setAttributeDirect (DelayEffect::FeedbackLeft, c.feedback);
        fx.setAttributeDirect (DelayEffect::FeedbackRight, c.feedback);
        fx.setAttributeDirect (DelayEffect::Mix, c.mix);
        fx.prepareToPlay (44100.0, 256);

        // The first block passes unchanged, even with the line set; then the 1024-sample
        // cross-fade to the new delay runs over silence.
        auto first = quor::test::effectNoise (2, 256, 0.5f, 40);
        const auto firstIn = first;
        fxmProcess (fx, first);
        EXPECT_TRUE (sameSamples (first, firstIn));

        // The silence is as long as the cross-fade and runs through in four blocks, so the noise
        // that follows meets a delay that has settled.
        juce::AudioBuffer<float> silence (2, 1024);
        silence.clear();
        fxmProcessInBlocks (fx, silence, 256);

        auto b = quor::test::effectNoise (2, 8192, 0.5f, 41);
        const auto input = b;
        fxmProcessInBlocks (fx, b, 256);

        // The conversion cuts off the fraction: 3 ms are 132.3 samples and become 132, and 25 ms
        // are 1102.5 and become 1102. The model gets the whole number, so both sides delay by the
        // same amount.
        const int samples = (int) (c.ms * 0.001 * 44100.0);
        EXPECT_EQ (fx.getDelaySamples (true), samples);

        juce::StringPairArray p;
        p.set ("samples", juce::String (samples));
        p.set ("feedback", juce::String (c.feedback, 9));
        p.set ("mix", juce::String (c.mix, 9));
        const auto expected = fxmRunModel ("delay", input, p);
        EXPECT_LT (fxmMaxDifference (b, expected, 0, 8192), 1e-5f) << c.ms;
    }
}

TEST_F (EffectModuleTest, DelayFollowsTheTempoWhileSynchronised)
{
    // The tempo is set before the effect exists, so the effect has to pick up the current tempo
    // itself and cannot rely on a later change.
    mc.updateCurrentBpm (120.0);
    DelayEffect fx (&mc, "d");
    fx.prepareToPlay (44100.0, 512);

    // The initial indices: "1/4T" and "1/4".
    EXPECT_NEAR (fx.getDelayTimeMs (true), 333.333f, 1e-3f);
    EXPECT_NEAR (fx.getDelayTimeMs (false), 500.0f, 1e-3f);
    EXPECT_EQ (fx.getDelaySamples (true), (int) (333.33334f * 0.001 * 44100.0));
    EXPECT_EQ (fx.getDelaySamples (false), 22050);

    // Changing the tempo alone must move both times, with no attribute set and no block processed:
    // 60000 / 90 gives 666.7 ms, and two thirds of it 444.4 ms.
    mc.updateCurrentBpm (90.0);
    EXPECT_NEAR (fx.getDelayTimeMs (true), 444.444f, 1e-3f);
    EXPECT_NEAR (fx.getDelayTimeMs (false), 666.667f, 1e-3f);
    EXPECT_EQ (fx.getDelaySamples (false), (int) (666.6667f * 0.001 * 44100.0));

    // 300 ms set while synchronised at 120 bpm: the nearest note value, "1/4T"; the other
    // channel's index stays "1/4" (it is no time in milliseconds).
    mc.updateCurrentBpm (120.0);
    fx.setAttributeDirect (DelayEffect::DelayTimeRight, 5.0f);
    fx.setAttributeDirect (DelayEffect::DelayTimeLeft, 300.0f);
    // 300 ms lies 33 ms from the quarter triplet at 333.3 ms but 50 ms from index 8 at 250 ms, so
    // index 6 is chosen. While synchronised the attribute reads as the index and not as the time.
    EXPECT_EQ (fx.getAttribute (DelayEffect::DelayTimeLeft), 6.0f);
    EXPECT_EQ (fx.getAttribute (DelayEffect::DelayTimeRight), 5.0f);

    // Only exactly 1 switches synchronisation on.
    fx.setAttributeDirect (DelayEffect::TempoSync, 0.99f);
    EXPECT_EQ (fx.getAttribute (DelayEffect::TempoSync), 0.0f);
    // Switching off keeps the last synchronised times.
    EXPECT_NEAR (fx.getAttribute (DelayEffect::DelayTimeLeft), 333.333f, 1e-3f);

    // A state saved synchronised with index 8 restores as index 8, not 8 ms.
    DelayEffect saved (&mc, "s");
    saved.setAttributeDirect (DelayEffect::DelayTimeLeft, 8.0f);
    const auto tree = saved.saveToValueTree();
    EXPECT_EQ ((double) tree["DelayTimeLeft"], 8.0);
    DelayEffect restored (&mc, "s");
    // Synchronisation is switched off beforehand, so the restore must first turn it on and then
    // read the 8 as an index. With the times restored first, the 8 would be taken as milliseconds.
    restored.setAttributeDirect (DelayEffect::TempoSync, 0.0f);
    restored.loadFromValueTree (tree);
    EXPECT_EQ (restored.getAttribute (DelayEffect::TempoSync), 1.0f);
    EXPECT_EQ (restored.getAttribute (DelayEffect::DelayTimeLeft), 8.0f);
    EXPECT_NEAR (restored.getDelayTimeMs (true), 250.0f, 1e-3f);

    // Limits: feedback +-1, a delay beyond the line's capacity.
    fx.setAttributeDirect (DelayEffect::FeedbackLeft, 2.0f);
    EXPECT_EQ (fx.getAttribute (DelayEffect::FeedbackLeft), 1.0f);
    // At this point the effect is no longer synchronised, so 5000 are milliseconds. They would
    // need 220500 samples and are held at 65535.
    fx.setAttributeDirect (DelayEffect::DelayTimeLeft, 5000.0f);
    EXPECT_EQ (fx.getDelaySamples (true), 65535);
}

TEST_F (EffectModuleTest, DelayResetSilencesTheLines)
{
    DelayEffect fx (&mc, "d");
    fx.setAttributeDirect (DelayEffect::TempoSync, 0.0f);
    fx.setAttributeDirect (DelayEffect::DelayTimeLeft, 2.0f);
    fx.setAttributeDirect (DelayEffect::DelayTimeRight, 2.0f);
    // At a mix of 1 the output is the delayed signal alone, so anything left in the lines would be
    // heard in full.
    fx.setAttributeDirect (DelayEffect::Mix, 1.0f);
    fx.prepareToPlay (44100.0, 256);

    // Eight blocks are 2048 samples, well past the cross-fade of 1024 and the delay of 88, so both
    // lines certainly hold noise when they are reset.
    for (int i = 0; i < 8; ++i)
    {
        auto b = quor::test::effectNoise (2, 256, 0.5f, 50 + i);
        fxmProcess (fx, b);
    }

    fx.reset();
    juce::AudioBuffer<float> silence (2, 1024);
    silence.clear();
    fxmProcessInBlocks (fx, silence, 256);
    // The silence is far longer than the delay, and with a magnitude of exactly 0 even a faint
    // remainder fails the test.
    EXPECT_EQ (silence.getMagnitude (0, 0, 1024), 0.0f);
    EXPECT_EQ (silence.getMagnitude (1, 0, 1024), 0.0f);
    EXPECT_TRUE (fx.hasTail());
}

//==============================================================================
// Stereo and routing

TEST_F (EffectModuleTest, StereoPanAndWidth)
{
    // Pan 50 with a chain value of 1: 0.541 / 1.307.
    {
        StereoEffect fx (&mc, "st", 4);
        fx.setAttributeDirect (StereoEffect::Pan, 50.0f);
        // A bipolar modulator at full value puts the chain at 1, so the pan position is the
        // attribute itself, 50 x 1.
        fxmAddModulator (fx, 0, [] (int) { return 1.0f; }, true);
        fx.prepareToPlay (44100.0, 128);
        fx.startVoice (0, QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));

        juce::AudioBuffer<float> b (2, 128);
        juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, 128);
        juce::FloatVectorOperations::fill (b.getWritePointer (1), 1.0f, 128);
        // The callback computes the chain for the block, and the voice reads its value from there.
        // It is therefore repeated before the second rendering below.
        fx.preRenderCallback (0, 128);
        ASSERT_NEAR (fx.getModulationChain (0)->getConstantOrVoiceValue (0), 1.0f, 1e-6f);
        fx.renderVoice (0, b, 0, 128);

        // Pan 50 is a position of 0.5 and an angle of (0.5 + 1) x pi / 4 = 3 pi / 8. The rounded
        // values in the next checks are read at sample 5, so the gain has to hold from the start
        // of the block.
        EXPECT_NEAR (b.getSample (0, 100), std::sqrt (2.0f) * std::cos (3.0f * juce::MathConstants<float>::pi / 8.0f), 1e-6f);
        EXPECT_NEAR (b.getSample (1, 100), std::sqrt (2.0f) * std::sin (3.0f * juce::MathConstants<float>::pi / 8.0f), 1e-6f);
        EXPECT_NEAR (b.getSample (0, 5), 0.541f, 1e-3f);
        EXPECT_NEAR (b.getSample (1, 5), 1.307f, 1e-3f);

        // Pan 0 (a position of 0): unity, no 3 dB loss.
        fx.setAttributeDirect (StereoEffect::Pan, 0.0f);
        // The chain still stands at 1, so it is the pan of 0 that brings the position to the
        // centre.
        auto c = quor::test::effectNoise (2, 128, 0.5f, 60);
        const auto in = c;
        fx.preRenderCallback (0, 128);
        fx.renderVoice (0, c, 0, 128);
        EXPECT_TRUE (sameSamples (c, in));
    }

    // An empty chain: unpanned, even at Pan -100.
    {
        StereoEffect fx (&mc, "st", 4);
        fx.setAttributeDirect (StereoEffect::Pan, -100.0f);
        fx.prepareToPlay (44100.0, 64);
        auto b = quor::test::effectNoise (2, 64, 0.5f, 61);
        const auto in = b;
        fx.preRenderCallback (0, 64);
        // Panning happens while a voice is rendered, whereas the width is applied to the whole
        // signal in renderNextBlock. The two are tested one after the other on the same buffer,
        // which is still equal to the input after this step.
        fx.renderVoice (0, b, 0, 64);
        EXPECT_TRUE (sameSamples (b, in));

        // Width 100 is exact; 0 is mono.
        fx.renderNextBlock (b, 0, 64);
        EXPECT_TRUE (sameSamples (b, in));
        fx.setAttributeDirect (StereoEffect::Width, 0.0f);
        fx.renderNextBlock (b, 0, 64);

        for (int i = 0; i < 64; ++i)
        {
            EXPECT_FLOAT_EQ (b.getSample (0, i), (in.getSample (0, i) + in.getSample (1, i)) * 0.5f);
            EXPECT_FLOAT_EQ (b.getSample (1, i), b.getSample (0, i));
        }
    }
}

TEST_F (EffectModuleTest, RouteSendsAddChannelsInAscendingOrder)
{
    RouteEffect fx (&mc, "r");
    auto& m = fx.getMatrix();
    m.setNumSourceChannels (4);
    m.setNumDestinationChannels (4);

    auto b = quor::test::effectNoise (4, 64, 0.5f, 70);
    // Channel 3 starts silent, so what it holds at the end came through the sends alone and can be
    // compared without rounding.
    b.clear (3, 0, 64);
    const auto in = b;

    // Without sends nothing changes.
    fx.processWholeBuffer (b);
    EXPECT_TRUE (sameSamples (b, in));

    ASSERT_TRUE (m.addSendConnection (0, 2));
    ASSERT_TRUE (m.addSendConnection (2, 3));
    // The send from 0 to 2 runs first and the one from 2 to 3 then takes along the sum. In the
    // other order channel 3 would get only the original channel 2.
    fx.processWholeBuffer (b);

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (b.getSample (0, i), in.getSample (0, i));
        EXPECT_EQ (b.getSample (2, i), in.getSample (2, i) + in.getSample (0, i));
        EXPECT_EQ (b.getSample (3, i), in.getSample (2, i) + in.getSample (0, i));
    }

    // The effect has no such attribute, and reading it gives 1 instead of failing.
    EXPECT_EQ (fx.getAttribute (3), 1.0f);
}

//==============================================================================
// Faults, bad input

TEST_F (EffectModuleTest, AOneChannelViewRunsTheLeftPathOnly)
{
    for (const char* type : { "Saturator", "PhaseFX", "Chorus", "SimpleGain", "Delay" })
    {
        auto stereoFx = create (type, "a");
        auto monoFx = create (type, "b");
        auto* s = static_cast<MasterEffectProcessor*> (stereoFx.get());
        auto* m = static_cast<MasterEffectProcessor*> (monoFx.get());

        for (auto* fx : { s, m })
        {
            // Moves the first attribute away from its initial value, equally in both effects: the
            // saturation goes from 0 to 0.1, the chorus rate from 0.3 to 0.25. The effects are
            // thus compared while they do some work.
            fx->setAttributeDirect (0, fx->getAttribute (0) * 0.5f + 0.1f);
            fx->prepareToPlay (44100.0, 128);
        }

        auto stereo = quor::test::effectNoise (2, 128, 0.5f, 80);
        juce::AudioBuffer<float> mono (1, 128);
        mono.copyFrom (0, 0, stereo, 0, 0, 128);

        // Each block processes the output of the one before, so a small difference between the
        // mono and the stereo path would grow over the four blocks.
        for (int block = 0; block < 4; ++block)
        {
            fxmProcess (*s, stereo);
            fxmProcess (*m, mono);
        }

        // Exact equality is required: the right channel must have no influence at all on the left.
        // The first mismatch ends the test to avoid 128 equal messages.
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << type << " " << i;
    }
}

TEST_F (EffectModuleTest, NonFiniteAttributesAreIgnoredAndNonFiniteSamplesAreSilence)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (const char* type : fxmEightTypes)
    {
        auto fx = create (type, "x");

        for (int i = 0; i < fx->getNumParameters(); ++i)
        {
            const float before = fx->getAttribute (i);

            // All three bad values are tried before the attribute is read once, so one that got
            // through would either remain or be replaced by the next bad one. The value from
            // before can only be read if none was taken.
            for (float v : bad)
                fx->setAttributeDirect (i, v);

            EXPECT_EQ (fx->getAttribute (i), before) << type << " " << i;
        }
    }

    for (const char* type : { "Saturator", "PhaseFX", "Chorus", "SimpleGain", "Delay" })
    {
        auto fx = create (type, "x");
        auto* m = static_cast<MasterEffectProcessor*> (fx.get());
        m->prepareToPlay (44100.0, 64);

        juce::AudioBuffer<float> b (2, 64);
        b.clear();

        for (int block = 0; block < 40; ++block)
        {
            b.clear();

            // The bad samples come in the second block, after a clean one, and on both channels.
            // The block itself only has to come out finite.
            if (block == 1)
            {
                b.setSample (0, 3, bad[0]);
                b.setSample (1, 9, bad[1]);
                b.setSample (0, 30, bad[2]);
            }

            fxmProcess (*m, b);
            ASSERT_TRUE (fxmAllFinite (b)) << type << " block " << block;

            if (block > 1)
            {
                // From here on the input is silent again, and the output must be exactly 0. A NaN
                // kept in a delay line or a filter would come back in one of these blocks, and a
                // replacement other than 0 would sound on.
                EXPECT_EQ (b.getMagnitude (0, 64), 0.0f) << type << " block " << block;
            }
        }
    }
}

TEST_F (EffectModuleTest, EveryMasterEffectKeepsHostileBlocksFiniteFromTheFirstBlockOn)
{
    // NaN, +inf and -inf in turn at every 7th and every 11th sample of noise.
    const auto hostileBlock = [] (int blockIndex)
    {
        auto b = test::effectNoise (2, 512, 0.5f, 77 + blockIndex);
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
        // The counter runs on over both channels, so the three kinds of bad value take turns and
        // appear on each channel.
        int n = 0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (i % 7 == 0 || i % 11 == 0)
                    b.setSample (c, i, bad[n++ % 3]);

        return b;
    };

    const auto countNonFinite = [] (const juce::AudioBuffer<float>& b)
    {
        int n = 0;

        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                n += std::isfinite (b.getSample (c, i)) ? 0 : 1;

        return n;
    };

    // Effects with state (at the settings given) must turn the bad samples into silence;
    // the three that leave the samples as they are pass them on bit for bit.
    struct Case
    {
        const char* type;
        // May be empty, which means that the effect runs with its initial settings.
        std::function<void (EffectProcessor&)> setUp;
        bool leavesSamplesAsTheyAre;
    };

    // Returns a function that holds its own copy of the list, since the argument is gone by the
    // time the function is called.
    const auto setAttributes = [] (std::vector<std::pair<int, float>> values)
    {
        return [values] (EffectProcessor& fx) { for (auto [index, value] : values) fx.setAttributeDirect (index, value); };
    };

    // The equaliser gets one band so that it has a filter whose state could be damaged. Its setup
    // casts without a check, which holds only as long as it stands beside its own type.
    const Case cases[] = {
        { "Saturator", {}, false },
        { "Dynamics", setAttributes ({ { 0, 1.0f }, { 5, 1.0f }, { 12, 1.0f } }), false },
        { "Convolution", {}, false },
        { "PhaseFX", {}, false },
        { "Chorus", {}, false },
        { "SimpleGain", {}, false },
        { "Delay", {}, false },
        { "CurveEq", [] (EffectProcessor& fx) { static_cast<CurveEq&> (fx).addFilterBand (1000.0, 2.0); }, false },
        { "ShapeFX", {}, false },
        { "RouteFX", {}, true },
        { "Analyser", {}, true },
        { "EmptyFX", {}, true },
    };

    for (const auto& c : cases)
    {
        auto fx = create (c.type, "x");
        ASSERT_NE (fx, nullptr) << c.type;
        auto* master = dynamic_cast<MasterEffectProcessor*> (fx.get());
        ASSERT_NE (master, nullptr) << c.type;

        // Calling an empty std::function would throw, so a case without a setup skips the call.
        if (c.setUp)
            c.setUp (*fx);

        master->prepareToPlay (44100.0, 512);

        for (int block = 0; block < 4; ++block)
        {
            // The input is kept unchanged beside the processed copy, because the three effects
            // that pass samples on are compared with it. The first block is already a hostile one.
            const auto input = hostileBlock (block);
            auto b = input;
            fxmProcess (*master, b);

            if (c.leavesSamplesAsTheyAre)
                EXPECT_TRUE (sameSamples (b, input)) << c.type << " block " << block;
            else
                EXPECT_EQ (countNonFinite (b), 0) << c.type << " block " << block;
        }
    }
}

TEST_F (EffectModuleTest, OddBlocksChannelCountsAndHugeAttributes)
{
    for (const char* type : fxmEightTypes)
    {
        auto fx = create (type, "x");
        auto tree = fx->saveToValueTree();

        // The huge values come in through a restored tree, the way a damaged preset would bring
        // them. 1e30 is finite as a float, so refusing NaN and infinity does not help here and
        // each attribute needs its own limits.
        for (int i = 0; i < fx->getNumParameters(); ++i)
            tree.setProperty (fx->getAttributeId (i), i % 2 == 0 ? 1.0e30 : -1.0e30, nullptr);

        // A key that no effect knows, with text in place of a number, must not disturb the
        // restore.
        tree.setProperty ("NoSuchAttribute", "text", nullptr);
        fx->loadFromValueTree (tree);
        fx->prepareToPlay (44100.0, 64);

        // The same effect goes through all the sizes without being prepared again, from an empty
        // block up to the full 64 samples and from one channel up to 17.
        for (const int numChannels : { 1, 2, 17 })
        {
            for (const int numSamples : { 0, 1, 64 })
            {
                auto b = quor::test::effectNoise (numChannels, numSamples, 0.5f, numChannels * 100 + numSamples);

                // Master and voice effects are driven through different methods, so the class
                // decides which ones are called. Each branch uses all the ways in which that class
                // gets audio.
                if (auto* master = dynamic_cast<MasterEffectProcessor*> (fx.get()))
                {
                    master->renderNextBlock (b, 0, numSamples);
                    master->processWholeBuffer (b);
                    fxmProcess (*master, b);
                }
                else if (auto* voice = dynamic_cast<VoiceEffectProcessor*> (fx.get()))
                {
                    voice->preRenderCallback (0, numSamples);
                    voice->renderVoice (0, b, 0, numSamples);
                    voice->renderNextBlock (b, 0, numSamples);
                }

                EXPECT_TRUE (fxmAllFinite (b)) << type << " " << numChannels << " x " << numSamples;
            }
        }
    }
}

//==============================================================================
// A chain under load

TEST_F (EffectModuleTest, ARootChainRendersWithoutAllocatingWhileAttributesMove)
{
    auto* synth = mc.getMainSynthChain();
    auto* fxChain = synth->getEffectChain();
    juce::ValueTree children (module_tree::ids::ChildProcessors);

    for (const char* type : { "Saturator", "SimpleGain", "Delay", "PhaseFX" })
    {
        juce::ValueTree node (module_tree::ids::Processor);
        node.setProperty (module_tree::ids::Type, type, nullptr);
        node.setProperty (module_tree::ids::ID, type, nullptr);
        children.appendChild (node, nullptr);
    }

    ASSERT_TRUE (restoreChainChildren (*fxChain, children));
    fxChain->prepareToPlay (44100.0, 256);

    // Plain pointers to effects that the chain owns. They are collected before the second thread
    // starts, and the chain's children must not change while that thread uses them.
    std::vector<Processor*> effects;
    for (int i = 0; i < fxChain->getHandler()->getNumProcessors(); ++i)
        effects.push_back (fxChain->getHandler()->getProcessor (i));

    ASSERT_EQ (effects.size(), 4u);

    std::atomic<bool> stop { false };
    std::atomic<int> moves { 0 };

    // From here to the join no ASSERT may be used: it would leave the function with a running
    // thread, and destroying a joinable std::thread ends the program.
    std::thread mover ([&]
    {
        juce::Random r (99);

        while (! stop.load())
        {
            // Each value is scaled by 0.9 to 1.1 and raised by up to 0.01. The small addition
            // matters for attributes that stand at 0, which scaling alone would leave there. No
            // notification is sent, so the thread does nothing but set values.
            for (auto* p : effects)
                for (int i = 0; i < p->getNumParameters(); ++i)
                    p->setAttribute (i, p->getAttribute (i) * (0.9f + 0.2f * r.nextFloat()) + r.nextFloat() * 0.01f, dispatch::DispatchType::dontDispatch);

            moves.fetch_add (1);
        }
    });

    QuorEventBuffer events;
    auto b = quor::test::effectNoise (2, 256, 0.3f, 90);
    int allocations = 0;
    int blocks = 0;

    // Until the other thread has moved every attribute many times (generous deadline).
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    // Both counters must reach 200, so neither a fast renderer nor a fast mover ends the test
    // before the other has done its share. The deadline of 20 seconds stops the loop if one of
    // them hangs, and the checks at the end then fail.
    while ((moves.load() < 200 || blocks < 200) && juce::Time::getMillisecondCounter() < deadline)
    {
        const test::ScopedAllocationCounter counter;
        fxChain->preRenderCallback (b, 0, 256);
        fxChain->processMasterEffects (b, events);
        // Read directly after the two calls of the chain, so the repair of the buffer below is not
        // part of the measured work.
        allocations += counter.getNumAllocations();
        ++blocks;

        // The buffer is used again as the input of the next block, and with randomly moved gains
        // and feedback its level can grow without end. Samples that are too large are set to 0 so
        // that the load stays realistic; this test checks allocations and not the sound.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (b.getSample (c, i)) || std::abs (b.getSample (c, i)) > 1.0e6f)
                    b.setSample (c, i, 0.0f);
    }

    // The flag has to be set before the join, as the other thread leaves its loop only when it
    // sees it.
    stop.store (true);
    mover.join();

    EXPECT_GE (moves.load(), 200);
    EXPECT_GE (blocks, 200);
    EXPECT_EQ (allocations, 0);
}

//==============================================================================
// Rates far from the usual ones

// Every effect type the factory makes, prepared at 1 Hz, 44.1 kHz and 10 MHz with blocks
// of 1 and 8192 samples: processing neither crashes nor allocates, and the output stays
// finite.
TEST_F (EffectModuleTest, EveryTypeRunsAtExtremeRatesAndBlockSizesFiniteAndWithoutAllocating)
{
    EffectProcessorChainFactoryType factory (8, mc.getMainSynthChain());
    // Makes sure that the factory really offers the types. With an empty list the loop below would
    // pass without testing anything.
    ASSERT_GT (factory.getTypeNames().size(), 10);

    for (const auto& entry : factory.getTypeNames())
    {
        const auto type = entry.type.toString();

        for (const double rate : { 1.0, 44100.0, 1.0e7 })
        {
            for (const int blockSize : { 1, 8192 })
            {
                const auto name = type + " at " + juce::String (rate) + " Hz, blocks of " + juce::String (blockSize);
                auto fx = create (type, "x");
                ASSERT_NE (fx, nullptr) << name;
                // Each combination prepares a new effect outside the counted part, so memory may
                // be reserved here but not while blocks are processed.
                fx->prepareToPlay (rate, blockSize);

                auto* master = dynamic_cast<MasterEffectProcessor*> (fx.get());
                auto* voice = dynamic_cast<VoiceEffectProcessor*> (fx.get());
                auto* mono = dynamic_cast<MonophonicEffectProcessor*> (fx.get());
                // The last branch below uses voice without a check, so one of the three classes
                // has to match before the loop starts.
                ASSERT_TRUE (master != nullptr || voice != nullptr || mono != nullptr) << name;

                auto b = quor::test::effectNoise (2, blockSize, 0.5f, blockSize);
                int allocations = 0;

                for (int block = 0; block < 3; ++block)
                {
                    // The counter is new for every block, and its count is added at the end of the
                    // same pass. An allocation that happens only in the first block is therefore
                    // counted too.
                    const test::ScopedAllocationCounter counter;

                    if (master != nullptr)
                    {
                        fxmProcess (*master, b);
                    }
                    else if (mono != nullptr)
                    {
                        mono->renderNextBlock (b, 0, blockSize);
                    }
                    else
                    {
                        voice->preRenderCallback (0, blockSize);
                        voice->renderVoice (0, b, 0, blockSize);
                    }

                    allocations += counter.getNumAllocations();
                }

                // The checks stand outside the counted loop, so building their messages cannot add
                // to the allocations. The buffer was processed in place three times, so a value
                // that became non-finite in an early block has normally spread to the last one.
                EXPECT_TRUE (fxmAllFinite (b)) << name;
                EXPECT_EQ (allocations, 0) << name;
            }
        }
    }
}
