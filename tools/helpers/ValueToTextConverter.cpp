/*
 * Turns parameter values into display text and back, by one of several modes tried in a fixed
 * order: plain number when inactive, then the item list, then a function pair, then decimals with
 * a suffix. The same order is used in both directions and in the stricter reading, so a new mode
 * has to be added to all three. The settings are saved as a value tree that is compressed with
 * zstd and written as base64, and the constructor undoes those steps in reverse. Function pointers
 * cannot be saved, so the pair's name stands in for them.
 */
#include "ValueToTextConverter.h"

#include "tools/clock/TempoTable.h"
#include "tools/text/BoundedBase64.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/ValueTextReading.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

#include <juce_data_structures/juce_data_structures.h>
#include <zstd.h>

#include <cmath>

namespace quor
{

namespace value_to_text_detail
{
const juce::Identifier treeType ("ValueConverter");
const juce::Identifier itemsId ("items");
const juce::Identifier activeId ("active");
const juce::Identifier suffixId ("suffix");
const juce::Identifier functionId ("function");

constexpr int compressionLevel = 19;

// A converter tree is a few hundred bytes; anything claiming more than this is
// damaged or hostile and is not expanded.
constexpr size_t maxExpandedSize = 1 << 20;
constexpr size_t maxSavedTextBytes = 1 << 20;

struct NamedPair
{
    const char* name;
    ValueToTextConverter::ValueToTextFunction toText;
    ValueToTextConverter::TextToValueFunction toValue;
};

// These names are written into saved texts and compared in readShownText, so changing one makes
// existing texts load without their function pair.
const NamedPair namedPairs[] = {
    { "Frequency", &ValueToTextConverter::frequencyToText, &ValueToTextConverter::textToFrequency },
    { "Time", &ValueToTextConverter::timeToText, &ValueToTextConverter::textToTime },
    { "TempoSync", &ValueToTextConverter::tempoSyncToText, &ValueToTextConverter::textToTempoSync },
    { "Pan", &ValueToTextConverter::panToText, &ValueToTextConverter::textToPan },
    { "NormalizedPercentage", &ValueToTextConverter::normalizedPercentageToText, &ValueToTextConverter::textToNormalizedPercentage },
};

// Halving a tie moves it off the halfway point, so the nearest whole number can be doubled to an
// even result: 2.5 gives 1.25, then 1, then 2, and 3.5 gives 1.75, then 2, then 4.
double roundHalfEven (double x) noexcept
{
    if (std::abs (x - std::trunc (x)) == 0.5)
        return 2.0 * std::round (x / 2.0);

    return std::round (x);
}

// Going through the integer avoids a decimal point and a negative zero, so -0.3 rounded shows as
// "0". Values too large for a safe cast, and NaN, whose comparison is false, take the text of the
// double.
juce::String integerText (double roundedValue)
{
    if (std::abs (roundedValue) < 9.0e15)
        return juce::String ((juce::int64) roundedValue);

    return juce::String (roundedValue);
}

// round (-log10 (step)) clamped to 0 .. 4; a step of 0 or less shows the most.
int decimalsForStep (double step) noexcept
{
    // Written as a negation so that NaN is caught here too.
    if (! (step > 0.0))
        return 4;

    // A step of 0.01 gives 2 decimals, 0.25 gives 0.6 and so 1, and 10 gives -1, clamped to 0.
    return (int) juce::jlimit (0.0, 4.0, roundHalfEven (-std::log10 (step)));
}

juce::String fixedDecimals (double value, int decimals)
{
    // juce::String takes 0 places to mean no rounding at all, so whole numbers need their own
    // path.
    if (decimals == 0)
        return integerText (roundHalfEven (value));

    return juce::String (value, decimals);
}

bool decodeBase64 (const juce::String& text, juce::MemoryBlock& result)
{
    return BoundedBase64::decode (text, result, maxSavedTextBytes).wasOk();
}

juce::MemoryBlock compress (const juce::MemoryBlock& source)
{
    // The block starts at zstd's worst-case size for this input and is cut to the real size
    // afterwards. An error gives an empty block.
    juce::MemoryBlock compressed (ZSTD_compressBound (source.getSize()));
    const auto size = ZSTD_compress (compressed.getData(), compressed.getSize(), source.getData(), source.getSize(), compressionLevel);

    if (ZSTD_isError (size))
        return {};

    compressed.setSize (size);
    return compressed;
}

bool expand (const juce::MemoryBlock& frame, juce::MemoryBlock& result)
{
    // The size the frame claims is checked before memory is set aside for it. Frames that do not
    // state a size are refused; those from compress do state it, because a one-shot compression
    // records it.
    const auto contentSize = ZSTD_getFrameContentSize (frame.getData(), frame.getSize());

    if (contentSize == ZSTD_CONTENTSIZE_ERROR || contentSize == ZSTD_CONTENTSIZE_UNKNOWN || contentSize > maxExpandedSize)
        return false;

    result.setSize ((size_t) contentSize);
    const auto size = ZSTD_decompress (result.getData(), result.getSize(), frame.getData(), frame.getSize());

    // A frame that expands to fewer bytes than it claimed is refused, as the rest of the block
    // would not hold its data.
    return ! ZSTD_isError (size) && size == contentSize;
}

juce::ValueTree readSavedTree (const juce::String& text)
{
    juce::MemoryBlock frame, data;

    if (! decodeBase64 (text, frame) || ! expand (frame, data))
    {
        juce::Logger::writeToLog ("Value-to-text converter: the saved text does not decode");
        // An invalid tree has no properties, so the constructor reads empty values from it and
        // ends up inactive, without items, functions or suffix.
        return {};
    }

    juce::ValueTree tree;
    const auto result = BoundedValueTreeReader::read (data, tree);

    if (result.failed())
        juce::Logger::writeToLog ("Value-to-text converter: the saved text was refused: " + result.getErrorMessage());

    return tree;
}

/** A unit a number of a converter's text may carry, and what it multiplies the number by. */
struct Unit
{
    juce::String name;
    double factor;
    bool takesSign = true;
};

/** The number the whole text names, times the factor of the unit after it (bareFactor for a
    number alone, or one with extraUnit after it); nothing for other text. */
std::optional<double> readNumberWithUnit (const juce::String& text, std::initializer_list<Unit> units, double bareFactor,
                                          const juce::String& extraUnit)
{
    const auto t = text.trim();
    std::optional<double> factor;

    if (isWholeNumber (t, extraUnit))
        factor = bareFactor;

    // A bare number is excluded here so that it keeps bareFactor, which matters when the unit's
    // name is an empty suffix. A unit that takes no sign clears the factor for signed text, so
    // "-50L" is refused.
    for (const auto& unit : units)
        if (isWholeNumber (t, unit.name) && ! isWholeNumber (t))
            factor = (unit.takesSign || ! (t.startsWithChar ('-') || t.startsWithChar ('+'))) ? std::optional<double> (unit.factor) : std::nullopt;

    if (! factor.has_value())
        return std::nullopt;

    // readDouble: an exponent of more digits than the readers take is an infinite value here,
    // and refused, where readNumber gives 0 for it ("1e1000000 Hz" would set 0 Hz).
    auto digits = t.getCharPointer();
    // The unit's factor carries scale and direction together: "50L" gives 50 * -0.01 = -0.5.
    const auto value = parser_text::readDouble (digits) * *factor;
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}
} // namespace value_to_text_detail

//==============================================================================
ValueToTextConverter::ValueToTextConverter (const juce::String& savedText)
{
    using namespace value_to_text_detail;

    if (savedText.isEmpty())
        return;

    const auto tree = readSavedTree (savedText);

    active = (bool) tree[activeId];

    // Values select items by index, so blank lines are removed before any index is taken.
    itemList = juce::StringArray::fromLines (tree[itemsId].toString().trim());
    itemList.removeEmptyStrings (true);

    // A missing or unknown name clears both functions, which leaves the decimals and suffix in
    // use.
    setFunctionPair (tree[functionId].toString());

    // Written by toString, so read back: a converter keeps its suffix through a
    // save and load.
    suffix = tree[suffixId].toString();
}

// Items, suffix and function name are written only when present, since a missing property reads
// back as empty. stepSize is not part of the text.
juce::String ValueToTextConverter::toString() const
{
    using namespace value_to_text_detail;

    juce::ValueTree tree (treeType);

    if (! itemList.isEmpty())
        tree.setProperty (itemsId, itemList.joinIntoString ("\n"), nullptr);

    tree.setProperty (activeId, active, nullptr);

    if (suffix.isNotEmpty())
        tree.setProperty (suffixId, suffix, nullptr);

    const auto name = getFunctionPairName();

    if (name.isNotEmpty())
        tree.setProperty (functionId, name, nullptr);

    juce::MemoryOutputStream out;
    // The tree is written in JUCE's binary form, which is what the constructor expects after
    // decoding and expanding.
    tree.writeToStream (out);

    return compress (out.getMemoryBlock()).toBase64Encoding();
}

// The two pointers are always changed together, and a name without a match drops the pair set
// before, so false also means that the converter has no functions now.
bool ValueToTextConverter::setFunctionPair (const juce::String& functionName)
{
    for (const auto& p : value_to_text_detail::namedPairs)
    {
        if (functionName == p.name)
        {
            valueToTextFunction = p.toText;
            textToValueFunction = p.toValue;
            return true;
        }
    }

    valueToTextFunction = nullptr;
    textToValueFunction = nullptr;
    return false;
}

juce::String ValueToTextConverter::getFunctionPairName() const
{
    // Both pointers have to match the same entry. A custom or mixed pair has no name, so toString
    // leaves it out.
    for (const auto& p : value_to_text_detail::namedPairs)
        if (valueToTextFunction == p.toText && textToValueFunction == p.toValue)
            return p.name;

    return {};
}

juce::String ValueToTextConverter::operator() (double value) const
{
    using namespace value_to_text_detail;

    if (! active)
        return juce::String (value);

    if (! itemList.isEmpty())
    {
        // The clamp admits the item count itself, which reads as the empty text.
        const auto index = (int) juce::jlimit (0.0, (double) itemList.size(), roundHalfEven (value));
        return itemList[index];
    }

    if (valueToTextFunction != nullptr)
        return valueToTextFunction (value);

    // With a stepSize of 0.1 and the suffix " dB", 3.14159 becomes "3.1 dB".
    return fixedDecimals (value, decimalsForStep (stepSize)) + suffix;
}

double ValueToTextConverter::operator() (const juce::String& text) const
{
    if (! active)
        return parser_text::readNumber (text);

    // The comparison is exact, and a text that is not in the list gives -1.
    if (! itemList.isEmpty())
        return (double) itemList.indexOf (text);

    if (textToValueFunction != nullptr)
        return textToValueFunction (text);

    return parser_text::readNumber (text);
}

// Unlike the text operator, this reports text it cannot read as no value instead of turning it
// into a number. extraUnit is a further unit that may follow the number without changing its
// scale.
std::optional<double> ValueToTextConverter::readShownText (const juce::String& text, const juce::String& extraUnit) const
{
    using value_to_text_detail::readNumberWithUnit;

    if (! active)
        return readNumberWithUnit (text, {}, 1.0, extraUnit);

    if (! itemList.isEmpty())
    {
        // The exact text is tried first because an item may itself begin or end with spaces; only
        // then is the trimmed text looked up.
        const auto index = itemList.contains (text) ? itemList.indexOf (text) : itemList.indexOf (text.trim());
        return index >= 0 ? std::optional<double> ((double) index) : std::nullopt;
    }

    const auto pair = getFunctionPairName();

    if (pair == "TempoSync")
    {
        const auto name = text.trim();
        // Membership is tested first, so an unknown name gives no value whatever index the table
        // would return for it.
        return TempoTable::getTempoNames().contains (name) ? std::optional<double> ((double) TempoTable::getTempoIndex (name)) : std::nullopt;
    }

    // The factors lead to the unit the parameter is held in, Hz here and milliseconds for Time:
    // "1.5 kHz" gives 1500 and "2s" gives 2000.
    if (pair == "Frequency")            return readNumberWithUnit (text, { { "Hz", 1.0 }, { "kHz", 1000.0 } }, 1.0, extraUnit);
    if (pair == "Time")                 return readNumberWithUnit (text, { { "ms", 1.0 }, { "s", 1000.0 } }, 1.0, extraUnit);
    // The letter already names the side, so L and R refuse a sign. A bare number may carry one:
    // "-50" gives -0.5.
    if (pair == "Pan")                  return readNumberWithUnit (text, { { "L", -0.01, false }, { "R", 0.01, false } }, 0.01, extraUnit);
    if (pair == "NormalizedPercentage") return readNumberWithUnit (text, { { "%", 0.01 } }, 0.01, extraUnit);

    if (valueToTextFunction != nullptr || textToValueFunction != nullptr)
        return std::nullopt; // a pair without a name: no texts known to read

    return readNumberWithUnit (text, { { suffix, 1.0 } }, 1.0, extraUnit);
}

//==============================================================================
juce::String frequencyToString (double hz)
{
    return ValueToTextConverter::frequencyToText (hz);
}

juce::String ValueToTextConverter::frequencyToText (double hz)
{
    using namespace value_to_text_detail;

    // The unrounded value chooses the range, so 29.96 shows as "30.0 Hz" and 999.7 as "1000 Hz",
    // while 1500 becomes "1.5 kHz".
    if (hz < 30.0)
        return juce::String (hz, 1) + " Hz";

    if (hz < 1000.0)
        return integerText (roundHalfEven (hz)) + " Hz";

    return juce::String (hz / 1000.0, 1) + " kHz";
}

double ValueToTextConverter::textToFrequency (const juce::String& text)
{
    const auto v = parser_text::readNumber (text);
    // A lower-case k anywhere in the text scales the number, so "1.5 kHz" gives 1500.
    return text.containsChar ('k') ? v * 1000.0 : v;
}

juce::String ValueToTextConverter::timeToText (double milliSeconds)
{
    // Exactly 1000 still shows as "1000ms"; 1500 becomes "1.5s".
    if (milliSeconds > 1000.0)
        return juce::String (milliSeconds * 0.001, 1) + "s";

    return value_to_text_detail::integerText (value_to_text_detail::roundHalfEven (milliSeconds)) + "ms";
}

double ValueToTextConverter::textToTime (const juce::String& text)
{
    const auto v = parser_text::readNumber (text);
    // An s counts as seconds only without an m, as "ms" contains both: "1.5s" gives 1500 and
    // "20ms" gives 20.
    return (text.containsChar ('s') && ! text.containsChar ('m')) ? v * 1000.0 : v;
}

juce::String ValueToTextConverter::tempoSyncToText (double tempoIndex)
{
    const auto rounded = value_to_text_detail::roundHalfEven (tempoIndex);

    // The range is checked before the cast to int, and the negation sends NaN to "Invalid" as
    // well.
    if (! (rounded >= 0.0 && rounded < (double) TempoTable::numTempos))
        return "Invalid";

    return TempoTable::getTempoName ((int) rounded);
}

double ValueToTextConverter::textToTempoSync (const juce::String& text)
{
    return (double) TempoTable::getTempoIndex (text);
}

juce::String ValueToTextConverter::panToText (double pan)
{
    // The sign is shown only by the letter: -0.25 becomes "25L" and 0.25 "25R". The centre, not
    // being above 0, shows as "0L".
    return value_to_text_detail::integerText (value_to_text_detail::roundHalfEven (std::abs (pan) * 100.0))
           + (pan > 0.0 ? "R" : "L");
}

double ValueToTextConverter::textToPan (const juce::String& text)
{
    const auto v = parser_text::readNumber (text) * 0.01;
    // The text must end in a capital L to be negated, so "25L" gives -0.25; any other ending keeps
    // the number's own sign.
    return text.endsWithChar ('L') ? -v : v;
}

juce::String ValueToTextConverter::normalizedPercentageToText (double value)
{
    // Ties go to the even percentage, so 0.125 gives 12.5 and shows as "12%". Reading that text
    // back gives 0.12, as the display keeps whole percentages only.
    return value_to_text_detail::integerText (value_to_text_detail::roundHalfEven (value * 100.0)) + "%";
}

double ValueToTextConverter::textToNormalizedPercentage (const juce::String& text)
{
    return parser_text::readNumber (text) * 0.01;
}

} // namespace quor
