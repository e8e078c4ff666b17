/*
 * Stores a modulator's intensity and bipolar flag as tree properties and reads them back. A
 * ValueTree keeps properties in the order they were first set, so the two writers differ only in
 * the order of the saved form.
 */
#include "core/processors/ModulatorTreeKeys.h"
#include "tools/text/ParserTextCheck.h"

namespace quor::modulator_tree_keys
{

namespace
{
const juce::Identifier intensityId ("Intensity");
const juce::Identifier bipolarId ("Bipolar");

void writeBipolar (juce::ValueTree& v, const Modulation& m)
{
    if (m.getMode() != Modulation::GainMode)
        v.setProperty (bipolarId, m.isBipolar(), nullptr);
}
} // namespace

void writeIntensityThenBipolar (juce::ValueTree& v, const Modulation& m)
{
    v.setProperty (intensityId, (double) m.getIntensity(), nullptr);
    writeBipolar (v, m);
}

void writeBipolarThenIntensity (juce::ValueTree& v, const Modulation& m)
{
    writeBipolar (v, m);
    v.setProperty (intensityId, (double) m.getIntensity(), nullptr);
}

void readIntensity (const juce::ValueTree& v, Modulation& m)
{
    const auto value = v.getProperty (intensityId, 1.0);
    // Arrays, objects and missing values count as 1.0 without reaching the parser; text such as
    // "0.5" is parsed, and a NaN or infinite result is replaced by 1.0 before the cast.
    const double d = value.isDouble() || value.isInt() || value.isInt64() || value.isBool() || value.isString() ? parser_text::toDouble (value) : 1.0;
    m.setIntensity (std::isfinite (d) ? (float) d : 1.0f);
}

void readBipolar (const juce::ValueTree& v, Modulation& m)
{
    if (m.getMode() == Modulation::GainMode)
        return;

    m.setBipolar ((bool) v.getProperty (bipolarId, m.getMode() != Modulation::GlobalMode));
}

} // namespace quor::modulator_tree_keys
