#pragma once

#include "core/processors/Modulation.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor::modulator_tree_keys
{

/** "Intensity" (double, always), then "Bipolar" (only outside gain mode). */
void writeIntensityThenBipolar (juce::ValueTree& v, const Modulation& m);
void writeBipolarThenIntensity (juce::ValueTree& v, const Modulation& m);

/** A missing or non-numeric "Intensity" restores 1.0. */
void readIntensity (const juce::ValueTree& v, Modulation& m);

/** Read only outside gain mode; missing: true, in global mode false. */
void readBipolar (const juce::ValueTree& v, Modulation& m);

} // namespace quor::modulator_tree_keys
