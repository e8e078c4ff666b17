#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/MidiProcessorChainFactoryType.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/CurveEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace quor;

// A state read from XML holds every number as text. JUCE's number reader sums the digits of
// an exponent in an int, so a text such as "1e4294967306" must restore as the text "0" does
// (the shared guard reads an unsafe text as 0), never as whatever the wrapped sum gives.
namespace number_text_restore_tests
{
const char* const hugeExponent = "1e4294967306";

struct Registration
{
    Registration() { registerModuleTypes(); }
};

/** Equal floats, or both NaN (an attribute may keep a NaN it was given). */
bool sameAttribute (float a, float b)
{
    return a == b || (std::isnan (a) && std::isnan (b));
}

/** The state with every number property of its root (the module's own keys, not its
    children's) set to the text. */
juce::ValueTree withNumbersAsText (const juce::ValueTree& state, const juce::String& text)
{
    auto copy = state.createCopy();

    for (int i = 0; i < state.getNumProperties(); ++i)
    {
        const auto key = state.getPropertyName (i);

        if (state[key].isDouble())
            copy.setProperty (key, text, nullptr);
    }

    return copy;
}

int numNumberProperties (const juce::ValueTree& state)
{
    int n = 0;

    for (int i = 0; i < state.getNumProperties(); ++i)
        n += state[state.getPropertyName (i)].isDouble() ? 1 : 0;

    return n;
}

struct NumberTextRestoreFixture : public ::testing::Test
{
    Registration registration;
    MainController mc;

    /** Every factory a module tree makes its modules with, by family. */
    std::vector<std::unique_ptr<FactoryType>> makeFactories()
    {
        auto* owner = mc.getMainSynthChain();
        std::vector<std::unique_ptr<FactoryType>> f;
        f.push_back (std::make_unique<EffectProcessorChainFactoryType> (8, owner));
        f.push_back (std::make_unique<ModulatorSynthChainFactoryType> (8, owner));
        f.push_back (std::make_unique<MidiProcessorChainFactoryType> (owner));
        f.push_back (std::make_unique<VoiceStartModulatorFactoryType> (8, Modulation::GainMode, owner));
        f.push_back (std::make_unique<TimeVariantModulatorFactoryType> (Modulation::GainMode, owner));
        f.push_back (std::make_unique<EnvelopeModulatorFactoryType> (8, Modulation::GainMode, owner));
        return f;
    }
};
} // namespace number_text_restore_tests

using namespace number_text_restore_tests;

// For every type the factories make: save its state, give each number of the module's own
// keys as the huge-exponent text, restore it into a fresh module of the type and compare
// every attribute with the same state restored with "0" in those places.
TEST_F (NumberTextRestoreFixture, EveryModuleTypeRestoresAHugeExponentTextAsTheTextZero)
{
    int typesWithNumbers = 0;

    for (auto& factory : makeFactories())
    {
        for (int t = 0; t < factory->getTypeNames().size(); ++t)
        {
            const auto type = factory->getTypeNames()[t].type.toString();
            std::unique_ptr<Processor> original (factory->createProcessor (t, "original"));

            // A type listed by name whose creator a higher library registers (the script
            // processors, the network's voice killer) is not made here.
            if (original == nullptr)
                continue;

            const auto state = original->saveToValueTree();

            if (numNumberProperties (state) == 0)
                continue;

            ++typesWithNumbers;

            std::unique_ptr<Processor> fromHuge (factory->createProcessor (t, "original"));
            std::unique_ptr<Processor> fromZero (factory->createProcessor (t, "original"));
            fromHuge->loadFromValueTree (withNumbersAsText (state, hugeExponent));
            fromZero->loadFromValueTree (withNumbersAsText (state, "0"));

            ASSERT_EQ (fromHuge->getNumAttributes(), fromZero->getNumAttributes()) << type;

            for (int i = 0; i < fromZero->getNumAttributes(); ++i)
                EXPECT_PRED2 (sameAttribute, fromHuge->getAttribute (i), fromZero->getAttribute (i))
                    << type << ": attribute " << fromZero->getAttributeId (i).toString();

            // What the module saves again holds the same numbers (its keys that are no
            // attribute, such as a modulator's intensity, included).
            const auto savedHuge = fromHuge->saveToValueTree(), savedZero = fromZero->saveToValueTree();

            for (int i = 0; i < savedZero.getNumProperties(); ++i)
            {
                const auto key = savedZero.getPropertyName (i);

                if (savedZero[key].isDouble() && savedHuge[key].isDouble())
                {
                    EXPECT_PRED2 (sameAttribute, (float) (double) savedHuge[key], (float) (double) savedZero[key])
                        << type << ": saved " << key.toString();
                }
            }
        }
    }

    EXPECT_GT (typesWithNumbers, 20) << "the factories list the module types";
}

// An EQ's state holds its band count and one key per band value: each of them in turn given
// as the huge-exponent text restores as the same state with "0" there.
TEST_F (NumberTextRestoreFixture, AnEqsBandCountAndBandTextsWithAHugeExponentRestoreAsTheTextZero)
{
    EffectProcessorChainFactoryType factory (8, mc.getMainSynthChain());
    const int type = factory.getProcessorTypeIndex ("CurveEq");
    ASSERT_GE (type, 0);

    auto makeEq = [&]
    {
        std::unique_ptr<Processor> p (factory.createProcessor (type, "eq"));
        std::unique_ptr<CurveEq> eq (dynamic_cast<CurveEq*> (p.get()));

        if (eq != nullptr)
            p.release();

        return eq;
    };

    auto original = makeEq();
    ASSERT_NE (original, nullptr);
    original->addFilterBand (100.0, 2.0);
    original->addFilterBand (1000.0, 0.5);
    const auto state = original->saveToValueTree();

    juce::StringArray keys { "NumFilters" };

    for (int i = 0; i < state.getNumProperties(); ++i)
        if (state.getPropertyName (i).toString().startsWith ("Band"))
            keys.add (state.getPropertyName (i).toString());

    ASSERT_EQ (keys.size(), 1 + 2 * CurveEq::bandStride);

    auto restoredWith = [&] (const juce::String& key, const char* text)
    {
        auto edited = state.createCopy();
        edited.setProperty (juce::Identifier (key), text, nullptr);
        auto eq = makeEq();
        eq->loadFromValueTree (edited);
        return eq->saveToValueTree().toXmlString();
    };

    for (const auto& key : keys)
        EXPECT_EQ (restoredWith (key, hugeExponent), restoredWith (key, "0")) << key;
}
