#pragma once

#include "tools/complex_data/Table.h"
#include "tools/text/ParserTextCheck.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

class MainController;

/** Small helpers the modulators share for their tables and stored attributes. */
namespace modulator_tables
{
/** Restores the table from its stored text; a text that is no table (see restoreTableText)
    restores the default table instead of keeping a stale curve, with a console line.
    Message or loading thread. */
void restoreOrReset (Table& table, const juce::String& text, MainController* mc, const juce::String& moduleId, const juce::String& key);

/** The same with the module's own default curve (for instance a falling release line). */
void restoreOrReset (Table& table, const juce::String& text, MainController* mc, const juce::String& moduleId, const juce::String& key,
                     const juce::Array<Table::GraphPoint>& defaultPoints);

/** The table as the 512-point lookup the modulators read (every processor table is one). */
inline SampleLookupTable* asLookup (Table* t) noexcept { return dynamic_cast<SampleLookupTable*> (t); }

/** A stored number as float; the fallback when the tree lacks the key. */
inline float readNumber (const juce::ValueTree& v, const juce::Identifier& key, float fallback)
{
    return (float) parser_text::toDouble (v.getProperty (key, (double) fallback));
}

/** NaN and infinities count as 0. */
inline float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

/** A seed drawn from the system's random source (never the clock: modules built in the
    same millisecond must not share a sequence). */
juce::int64 makeSystemSeed();

/** "64" for 0.5: the value as a MIDI value. */
inline juce::String midiValueText (float x) { return juce::String (juce::roundToInt (x * 127.0f)); }

/** "0" for 0.5: the value as a pitch-wheel position around the centre. */
inline juce::String pitchWheelText (float x) { return juce::String (juce::roundToInt (x * 16384.0f - 8192.0f)); }
} // namespace modulator_tables

} // namespace quor
