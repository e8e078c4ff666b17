/*
 * Checks how a raw::MainProcessor publishes plain floats as parameters through getter and setter
 * lambdas, and how their values travel to and from value trees. The fixture owns the floats and
 * registers four parameters, two of them with one lambda left empty. The tests then save or
 * restore, either the whole preset or a single control tree, and look at the floats directly to
 * see what was written.
 */
#include "core/main_controller/MainController.h"
#include "modules/synths/RawMainProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quor;

namespace
{
struct RawFixture : public ::testing::Test
{
    // Registration order fixes the indices the tests use: Gain 0, Mix 1, ReadOnly 2, WriteOnly 3.
    // A parameter inserted before the end shifts both getRawParameter() and the preset's property
    // positions.
    RawFixture()
    {
        processor.addParameter ("Gain", [this] { return gain; }, [this] (float v) { gain = v; });
        processor.addParameter ("Mix", [this] { return mix; }, [this] (float v) { mix = v; });
        processor.addParameter ("ReadOnly", [this] { return readOnly; }, {});
        processor.addParameter ("WriteOnly", {}, [this] (float v) { writeOnly = v; });
    }

    MainController mc;
    // Declared after mc because it takes its address: it is built after the controller and
    // destroyed before it.
    raw::MainProcessor processor { &mc, "Interface" };
    // All start away from zero, so a restore that writes 0 can be told from one that writes
    // nothing.
    float gain = 0.5f, mix = 0.25f, readOnly = 3.0f, writeOnly = 7.0f;
};

TEST_F (RawFixture, DescribesItselfAndSavesAPresetInRegistrationOrder)
{
    EXPECT_EQ (processor.getType().toString(), "Interface");
    EXPECT_EQ (processor.getName(), "Interface");
    EXPECT_EQ (processor.getDescription(), "the main interface");

    const auto preset = processor.exportAsValueTree();
    EXPECT_EQ (preset.getType().toString(), "Preset");
    ASSERT_EQ (preset.getNumProperties(), 4);
    EXPECT_EQ (preset.getPropertyName (0).toString(), "Gain");
    EXPECT_EQ (preset.getPropertyName (3).toString(), "WriteOnly");
    EXPECT_DOUBLE_EQ ((double) preset["Mix"], 0.25);
    EXPECT_TRUE (preset["WriteOnly"].isVoid()); // no getter: a void value

    const auto control = processor.getRawParameter (0)->saveToValueTree();
    EXPECT_EQ (control.getType().toString(), "Control");
    EXPECT_EQ (control["id"].toString(), "Gain");
    EXPECT_TRUE (control["value"].isDouble());
    EXPECT_DOUBLE_EQ ((double) control["value"], 0.5);
}

TEST_F (RawFixture, RestoringAPresetSetsEveryParameterAndMissingOnesToZero)
{
    juce::ValueTree preset ("Preset");
    preset.setProperty ("Gain", 0.8, nullptr);
    preset.setProperty ("ReadOnly", 1.0, nullptr);
    processor.restoreFromValueTree (preset);

    EXPECT_FLOAT_EQ (gain, 0.8f);
    EXPECT_FLOAT_EQ (mix, 0.0f);       // lacks its id: set to 0
    EXPECT_FLOAT_EQ (readOnly, 3.0f);  // no setter: ignores restores
    EXPECT_FLOAT_EQ (writeOnly, 0.0f);

    // Values that are text or not finite are 0.
    struct Case { juce::var value; float expected; };
    // Numeric text is not parsed, so "0.7" gives 0. The last case is finite but beyond float's
    // range of about 3.4e38, and arrives as 3.0e38 instead of infinity.
    const Case cases[] = {
        { juce::var ("0.7"), 0.0f },
        { juce::var ("loud"), 0.0f },
        { juce::var (std::numeric_limits<double>::quiet_NaN()), 0.0f },
        { juce::var (std::numeric_limits<double>::infinity()), 0.0f },
        { juce::var (juce::Array<juce::var> { 1, 2 }), 0.0f },
        { juce::var (true), 1.0f },
        { juce::var (2), 2.0f },
        { juce::var (1.0e300), 3.0e38f },
    };

    for (const auto& c : cases)
    {
        // Without this reset, a 0 left by the previous case would hide a restore that wrote
        // nothing.
        gain = 0.5f;
        preset.setProperty ("Gain", c.value, nullptr);
        processor.restoreFromValueTree (preset);
        EXPECT_FLOAT_EQ (gain, c.expected) << c.value.toString();
    }

    // An invalid tree has no properties, so Gain falls from the last case's 3.0e38 to 0.
    processor.restoreFromValueTree ({});
    EXPECT_FLOAT_EQ (gain, 0.0f);
}

TEST_F (RawFixture, AControlTreeOnlyRestoresItsOwnParameter)
{
    auto* mixParameter = processor.getRawParameter (1);

    juce::ValueTree other ("Control");
    other.setProperty ("id", "Gain", nullptr);
    other.setProperty ("value", 0.9, nullptr);
    mixParameter->loadFromValueTree (other);
    EXPECT_FLOAT_EQ (mix, 0.25f);

    other.setProperty ("id", "Mix", nullptr);
    mixParameter->loadFromValueTree (other);
    EXPECT_FLOAT_EQ (mix, 0.9f);

    // A parameter without setter ignores it, one without getter reads void.
    other.setProperty ("id", "ReadOnly", nullptr);
    // The id matches here, so only the empty setter keeps the value at 3.
    processor.getRawParameter (2)->loadFromValueTree (other);
    EXPECT_FLOAT_EQ (readOnly, 3.0f);
    EXPECT_TRUE (processor.getRawParameter (3)->getValue().isVoid());
}
} // namespace
