#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace nodeflow
{

/** A value range with skew, step and inversion, and the rules every node
    parameter, connection, dynamic parameter target and range preset uses to map
    values to and from 0..1.

    The mapping deliberately differs from juce::NormalisableRange: the step is
    applied by truncating toward zero to a multiple of the interval counted from 0
    (not from the start; a value within rounding of a multiple keeps it), values
    outside the range are not clamped, and the skew path never snaps to the
    interval. Stored files and compiled nodes rely on
    these numbers.

    Ranges are stored in value trees and JSON objects under one of four naming
    sets (see IdSet). A plain value; copy it freely.
*/
struct InvertibleParameterRange
{
    /** The property names a range is stored under. */
    enum IdSet
    {
        NodeTreeIds = 0,          // "MinValue", "MaxValue", "StepSize", "SkewFactor": node trees, OSC
        ScriptSliderIds = 1,      // "min", "max", "stepSize", "middlePosition": slider JSON, read only
        MidiAutomationIds = 2,    // "Start", "End", "Interval", "Skew"
        MidiAutomationFullIds = 3 // "FullStart", "FullEnd", "Interval", "Skew"
    };

    InvertibleParameterRange() = default;
    InvertibleParameterRange (double start, double end, double interval = 0.0, double skew = 1.0, bool inverted = false);

    /** Range value to 0..1 (no clamping). A skewed range maps values below the
        start symmetrically below 0 instead of producing NaN. */
    double convertTo0to1 (double value, bool applyInversion) const noexcept;

    /** 0..1 to a range value (no clamping; the step is applied only without skew). */
    double convertFrom0to1 (double proportion, bool applyInversion) const noexcept;

    /** 0..1, skew 1 and not inverted; the interval does not matter. */
    bool isIdentity() const noexcept;

    /** Refreshes the identity cache that the conversions use to return values
        unchanged. Call after changing the fields. */
    void updateIdentity() noexcept { identity = isIdentity(); }

    /** "[first - middle - last]", the middle being the value at 0.5. */
    juce::String toText() const;

    bool operator== (const InvertibleParameterRange& other) const noexcept;
    bool operator!= (const InvertibleParameterRange& other) const noexcept { return ! (*this == other); }

    /** Equal flags, and every difference of start, upper end, skew and interval
        below |tolerance|. */
    bool equalsWithTolerance (const InvertibleParameterRange& other, double tolerance) const noexcept;

    /** Reads a range stored under the naming set. Missing ends read as 0 and 1,
        equal ends get 0.01 added to the end, the step is limited to 0..1 and the
        skew to 0.001..100. The identity cache is left for the caller to update. */
    static InvertibleParameterRange fromTree (const juce::ValueTree& tree, int idSet = NodeTreeIds);

    /** As fromTree, from the properties of a JSON object (also "Inverted"). */
    static InvertibleParameterRange fromVar (const juce::var& object, int idSet = NodeTreeIds);

    /** Writes the range with the node-tree names; inversion exchanges the ends. */
    static void storeInTree (const InvertibleParameterRange& range, juce::ValueTree& tree, juce::UndoManager* undoManager = nullptr);

    /** Writes the range into a JSON object (made one when it is not). Set 0
        exchanges the ends for inversion, the others write "Inverted". */
    static void storeInVar (const InvertibleParameterRange& range, juce::var& object, int idSet = NodeTreeIds);

    /** "MaxValue" below "MinValue"; false for an invalid tree. */
    static bool isInvertedInTree (const juce::ValueTree& tree);

    /** Removes the node-tree range properties and "Enabled". */
    static void removeRangeProperties (juce::ValueTree& tree, juce::UndoManager* undoManager = nullptr);

    /** One of the four node-tree range ids. */
    static bool isRangeId (const juce::Identifier& id);

    /** The set's start, end, interval and fourth id, then "Value" when asked.
        Empty for an unknown set. */
    static juce::Array<juce::Identifier> getRangeIds (bool withValue, int idSet = NodeTreeIds);

    juce::NormalisableRange<double> rng;
    bool inverted = false;
    bool identity = false; // cache of isIdentity(), see updateIdentity()
};

} // namespace nodeflow
