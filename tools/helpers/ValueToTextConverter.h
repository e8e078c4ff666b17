#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace quor
{

/** Turns a control's value into the text shown to the user and typed text back
    into a value.

    A small value type, copied freely and callable both ways, so owners keep it
    in a std::function from double to juce::String and in one from juce::String
    to double. It offers five built-in conversion pairs ("Frequency", "Time",
    "TempoSync", "Pan", "NormalizedPercentage"), an item list for stepped
    controls, and otherwise a plain number with a number of decimals that follows
    the step size and a suffix. An inactive converter formats and parses plain
    numbers.

    Owners save it with toString() (a Base64 text of a compressed
    "ValueConverter" tree) and rebuild it with the constructor that takes that
    text. The step size is not saved: a rebuilt converter has step 0.01.

    No shared state, no locks: every copy is independent.
*/
struct ValueToTextConverter
{
    using ValueToTextFunction = juce::String (*) (double);
    using TextToValueFunction = double (*) (const juce::String&);

    ValueToTextConverter() = default;

    /** Rebuilds a converter from the text toString() wrote. Empty, undecodable or
        damaged text gives the defaults; it never fails. */
    explicit ValueToTextConverter (const juce::String& savedText);

    juce::String operator() (double value) const;
    double operator() (const juce::String& text) const;

    /** The value of a text this converter shows, for a reader that must refuse every other
        text (a host's text field): blanks around it aside, one of the items (in its case), one of
        the tempo names, or one number with at most one unit the converter writes ("440 Hz",
        "1.2 kHz", "250ms", "1.5s", "50L", "50R", "50%", the suffix of a plain number). A number
        alone is in the unit of its pair's smaller texts (Hz, ms, a pan's or a percentage's
        percent, the sign a pan's side); a side (L, R) takes no sign. extraUnit, when not empty,
        may follow a number too, as the plain number (the label a host shows beside the text).
        An inactive converter reads one number with at most extraUnit. Nothing for any other
        text ("12 dB dB", "3,5", "6 Hz" where the unit is dB, "loud", "nan", "Invalid"), and
        for a number that is not finite. operator() (text) reads leniently, as before. */
    std::optional<double> readShownText (const juce::String& text, const juce::String& extraUnit = {}) const;

    /** The saved-text form. */
    juce::String toString() const;

    /** Installs the named pair; false (and both functions cleared) for an unknown name. */
    bool setFunctionPair (const juce::String& functionName);

    /** The name of the installed pair, empty when none is set. */
    juce::String getFunctionPairName() const;

    //==============================================================================
    // The built-in pairs, also called directly by parameter displays.

    static juce::String frequencyToText (double hz);
    static double textToFrequency (const juce::String& text);
    static juce::String timeToText (double milliSeconds);
    static double textToTime (const juce::String& text);
    static juce::String tempoSyncToText (double tempoIndex);
    static double textToTempoSync (const juce::String& text);
    static juce::String panToText (double pan);
    static double textToPan (const juce::String& text);
    static juce::String normalizedPercentageToText (double value);
    static double textToNormalizedPercentage (const juce::String& text);

    //==============================================================================
    bool active = false;
    ValueToTextFunction valueToTextFunction = nullptr;
    TextToValueFunction textToValueFunction = nullptr;
    juce::StringArray itemList;
    double stepSize = 0.01;
    juce::String suffix;
};

/** Hz as the engine shows it: below 30 with one decimal and " Hz", below 1000 a whole
    number and " Hz", otherwise kHz with one decimal (the "Frequency" pair's text). */
juce::String frequencyToString (double hz);

} // namespace quor
