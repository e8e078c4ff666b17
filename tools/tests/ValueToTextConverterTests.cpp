/*
 * Turns values into shown text and back for several kinds of converter: a named function pair, a
 * list of items, a plain number with a suffix, and an inactive one. Three paths are checked:
 * operator() with a number, the lenient operator() with a text, and the strict readShownText,
 * which gives an empty optional for a text it refuses. The saved form is checked from both sides,
 * by decoding toString with an independent reader and by giving hand-made or damaged text to the
 * constructor. stepSize is not part of that saved form.
 */
#include "tools/helpers/ValueToTextConverter.h"

#include <juce_data_structures/juce_data_structures.h>
#include <gtest/gtest.h>
#include <zstd.h>

namespace value_to_text_tests
{
using quor::ValueToTextConverter;

ValueToTextConverter withPair (const char* name)
{
    // A default converter is inactive, so the flag is set here along with the pair. EXPECT is used
    // because a gtest ASSERT cannot return from a function that has a result; with an unknown name
    // the test fails but goes on.
    ValueToTextConverter c;
    c.active = true;
    EXPECT_TRUE (c.setFunctionPair (name));
    return c;
}

TEST (ValueToTextConverter, ValueToTextTable)
{
    struct Case { const char* pair; double value; const char* text; };

    // The unit is chosen from the value before rounding: 999.6 is below 1000 and so becomes 1000
    // Hz, not 1.0 kHz. The limits differ between pairs: 1000.0 Hz is already shown in kHz, while
    // 1000.0 ms stays in ms and 1000.5 goes to seconds. A pan of 0 gets the letter of the left
    // side.
    const Case cases[] = {
        { "Frequency", 29.96, "30.0 Hz" },   { "Frequency", 12.34, "12.3 Hz" },
        { "Frequency", 440.4, "440 Hz" },    { "Frequency", 440.5, "440 Hz" }, // half to even
        { "Frequency", 441.5, "442 Hz" },    { "Frequency", 999.6, "1000 Hz" },
        { "Frequency", 1000.0, "1.0 kHz" },  { "Frequency", 12345.0, "12.3 kHz" },
        { "Time", 1000.0, "1000ms" },        { "Time", 1000.5, "1.0s" },
        { "Time", 12.5, "12ms" },            { "Time", 2500.0, "2.5s" },
        { "TempoSync", 5.4, "1/4" },         { "TempoSync", 11.0, "1/16" },
        { "TempoSync", 19.0, "Invalid" },    { "TempoSync", -1.0, "Invalid" },
        { "TempoSync", 18.5, "1/64T" },      // 18.5 rounds to the even 18
        { "Pan", 0.5, "50R" },               { "Pan", -0.25, "25L" },
        { "Pan", 0.0, "0L" },                { "Pan", 1.0, "100R" },
        { "NormalizedPercentage", 0.333, "33%" }, { "NormalizedPercentage", 1.0, "100%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pair) + " " + juce::String (c.value));
        EXPECT_EQ (withPair (c.pair) (c.value), c.text);
    }
}

TEST (ValueToTextConverter, TextToValueTable)
{
    struct Case { const char* pair; const char* text; double value; };

    // A text without a unit is taken in the smaller unit, so 2.5 means Hz and 80 means ms. A tempo
    // text that matches nothing gives 5, the index shown as 1/4.
    const Case cases[] = {
        { "Frequency", "2.5 kHz", 2500.0 }, { "Frequency", "2.5", 2.5 }, { "Frequency", "440 Hz", 440.0 },
        { "Frequency", "2.5 KHz", 2.5 },    // only a lower-case k multiplies
        { "Time", "1.5s", 1500.0 },         { "Time", "250ms", 250.0 }, { "Time", "80", 80.0 },
        { "TempoSync", "1/8T", 9.0 },       { "TempoSync", "whatever", 5.0 },
        { "Pan", "50R", 0.5 },              { "Pan", "25L", -0.25 },
        { "NormalizedPercentage", "75%", 0.75 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pair) + " " + c.text);
        EXPECT_DOUBLE_EQ (withPair (c.pair) (juce::String (c.text)), c.value);
    }

    // A host's or a user's text with an exponent past what an int sums reads as 0, as JUCE's
    // reader would otherwise sum it into a wrapped exponent (1e4294967306 came out as 1e10).
    for (auto* pair : { "Frequency", "Time", "Pan", "NormalizedPercentage" })
    {
        // Pairs meet the suffixes of other pairs here too. The expected value comes from the same
        // text with 0 as its number, so the test asks for equal treatment and fixes no result for
        // a foreign suffix.
        for (auto* text : { "1e4294967306", "1e4294967306 kHz", "1e4294967306s", "1e4294967306R", "1e4294967306%" })
        {
            SCOPED_TRACE (juce::String (pair) + " " + text);
            EXPECT_DOUBLE_EQ (withPair (pair) (juce::String (text)), withPair (pair) (juce::String (text).replace ("1e4294967306", "0")));
        }
    }

    EXPECT_DOUBLE_EQ (ValueToTextConverter() (juce::String ("1e4294967306")), 0.0) << "inactive: the plain number";
}

TEST (ValueToTextConverter, ItemsStepsAndInactive)
{
    ValueToTextConverter items;
    items.active = true;
    items.itemList = { "Low", "High" };

    struct Case { double value; const char* text; };
    // The value is rounded to an index, halves to even: 0.5 gives 0, and 1.6 gives 2, which is
    // past the two items and so empty. Below the list the first item is used, above it nothing,
    // and 1.0e30 tries an index that no int can hold.
    for (auto c : { Case { 0.5, "Low" }, Case { 1.4, "High" }, Case { 1.6, "" }, Case { -3.0, "Low" }, Case { 1.0e30, "" } })
        EXPECT_EQ (items (c.value), c.text) << c.value;

    // Items are matched with their exact case, and -1 means no match.
    EXPECT_EQ (items (juce::String ("High")), 1.0);
    EXPECT_EQ (items (juce::String ("high")), -1.0);

    ValueToTextConverter plain;
    plain.active = true;
    plain.suffix = " dB";

    struct StepCase { double step; double value; const char* text; };
    // The step sets the number of decimals and does not snap the value: 12.7 with a step of 10 is
    // 13, not 10. A step of 0.25 gives one decimal, while 0.00001 and 0 both give four. Without
    // decimals, 2.5 goes to the even 2.
    for (auto c : { StepCase { 0.01, 1.2345, "1.23 dB" }, StepCase { 1.0, 2.5, "2 dB" }, StepCase { 0.25, 0.26, "0.3 dB" },
                    StepCase { 0.001, 1.0, "1.000 dB" }, StepCase { 0.00001, 1.0, "1.0000 dB" },
                    StepCase { 10.0, 12.7, "13 dB" }, StepCase { 0.0, 1.0, "1.0000 dB" } })
    {
        plain.stepSize = c.step;
        EXPECT_EQ (plain (c.value), c.text) << c.step;
    }

    EXPECT_EQ (plain (juce::String ("-6.5 dB")), -6.5); // the suffix is ignored by the number

    const ValueToTextConverter inactive ("");
    EXPECT_FALSE (inactive.active);
    EXPECT_EQ (inactive (0.5), juce::String (0.5));
    EXPECT_EQ (inactive (juce::String ("12.5 Hz")), 12.5);

    ValueToTextConverter unknown;
    EXPECT_FALSE (unknown.setFunctionPair ("Decibel"));
    EXPECT_TRUE (unknown.getFunctionPairName().isEmpty());
}

// A reader that must refuse what names no value (a host's text field) reads each text a
// converter of every kind shows back to the value it was written from (within the text's
// resolution), the number alone too, and refuses other text. operator() (text) reads the number at the start of anything.
TEST (ValueToTextConverter, EachKindReadsOnlyTheTextsItShows)
{
    // A row holds values that must survive writing and reading, and texts that the kind must
    // refuse. Since a shown text is rounded, resolution gives the largest error allowed at a
    // value.
    struct Kind
    {
        const char* name;
        ValueToTextConverter converter;
        std::vector<double> values;
        juce::StringArray foreign; // texts of other kinds
        std::function<double (double)> resolution; // half the step of the text at a value
    };

    ValueToTextConverter decibels;
    decibels.active = true;
    decibels.suffix = " dB";
    decibels.stepSize = 0.1;
    ValueToTextConverter items;
    items.active = true;
    items.itemList = { "Hard", "Smooth", "True Peak" };

    // Frequencies show one decimal below 30 Hz, whole Hz below 1 kHz and one decimal of kHz
    // above; times whole ms up to a second and one decimal of seconds above.
    const auto hz = [] (double v) { return v < 30.0 ? 0.05 : v < 1000.0 ? 0.5 : 50.0; };
    // The tolerances follow the rounding of the texts: 1234 Hz shows as 1.2 kHz and reads back as
    // 1200, which is 34 off and within the 50 allowed. The comparison here is <= because 1000.0
    // still shows whole ms.
    const auto ms = [] (double v) { return v <= 1000.0 ? 0.5 : 50.0; };
    // For kinds that lose no more than rounding noise; jmax keeps the tolerance from shrinking to
    // zero at a value of 0.
    const auto exact = [] (double v) { return 1.0e-9 * juce::jmax (1.0, std::abs (v)); };
    const auto half = [] (double step) { return [step] (double) { return step * 0.5 + 1.0e-9; }; };

    std::vector<Kind> kinds {
        { "Frequency", withPair ("Frequency"), { 20.0, 29.96, 440.0, 999.6, 1000.0, 1234.0, 19999.0 }, { "6 dB", "6 ms", "6%", "6L", "6s" }, hz },
        { "Time", withPair ("Time"), { 0.0, 12.5, 999.0, 1000.5, 2500.0, 20000.0 }, { "6 Hz", "6 dB", "6%", "6R" }, ms },
        { "TempoSync", withPair ("TempoSync"), { 0.0, 5.0, 9.0, 18.0 }, { "6", "6 Hz", "Invalid", "1/4 ms", "1/4T1/4" }, exact },
        { "Pan", withPair ("Pan"), { -1.0, -0.25, 0.0, 0.5, 1.0 }, { "6 Hz", "6 dB", "6%", "-50L", "+50R", "50LR" }, half (0.01) },
        { "NormalizedPercentage", withPair ("NormalizedPercentage"), { 0.0, 0.07, 0.333, 1.0 }, { "6 Hz", "6 dB", "6L", "50%%" }, half (0.01) },
        { "a plain number with a suffix", decibels, { -100.0, -18.0, -0.5, 0.0, 6.0 }, { "6 Hz", "6 ms", "6%", "6 dBdB" }, half (0.1) },
        { "items", items, { 0.0, 1.0, 2.0 }, { "hard", "0", "1", "Hard Hard", "True" }, exact },
        { "inactive", ValueToTextConverter(), { -3.5, 0.0, 0.25, 1.0e-5, 12345.0 }, { "6 Hz", "6 dB", "6%" }, exact },
    };

    // The kinds above refuse these for different reasons: no digits, a doubled unit, a decimal
    // comma, a number beyond the range of a double, or an exponent beyond that of an int.
    const juce::StringArray textsThatNameNoValue { "", "  ", "loud", "nan", "inf", "-inf", "-", ".", "12 dB dB", "3,5", "0x10", "1e",
                                                   "++1", "6 %dB", "1 2", "5 Hz Hz", "5 kHz kHz", "5ms ms", "50L L", "1e400",
                                                   "1e1000000", "1e4294967306 Hz", "1e1000000%" };

    for (const auto& kind : kinds)
    {
        const auto& c = kind.converter;

        for (auto value : kind.values)
        {
            const auto text = c (value);

            for (const auto& form : { text, " " + text + " " })
            {
                const auto read = c.readShownText (form);
                // This has to be an ASSERT, since reading *read from an empty optional is
                // undefined.
                ASSERT_TRUE (read.has_value()) << kind.name << ": its own text '" << form << "' is refused";
                EXPECT_NEAR (*read, value, kind.resolution (value)) << kind.name << ": '" << form << "'";
            }

            // The number alone, in the unit of the pair's smaller texts.
            const auto number = text.initialSectionContainingOnly ("+-.0123456789e");

            // Cutting 1.2 kHz down to 1.2 changes its meaning to 1.2 Hz, so the test asks just
            // that the number is accepted, not for its value. Items and tempo texts are left out:
            // 1/4 would be cut to 1, which is not a tempo text.
            if (c.itemList.isEmpty() && c.getFunctionPairName() != "TempoSync")
            {
                EXPECT_TRUE (c.readShownText (number).has_value()) << kind.name << ": '" << number << "'";
            }
        }

        for (const auto& text : textsThatNameNoValue)
            EXPECT_FALSE (c.readShownText (text).has_value()) << kind.name << ": '" << text << "'";

        for (const auto& text : kind.foreign)
            EXPECT_FALSE (c.readShownText (text).has_value()) << kind.name << ": '" << text << "'";
    }

    // The units in either case, the bare number in the smaller unit, a side without a sign, and
    // a label a host shows beside a plain number.
    struct Case { const char* kind; const char* text; double value; };
    const Case cases[] = {
        { "Frequency", "2.5 KHZ", 2500.0 }, { "Frequency", "2.5", 2.5 },   { "Frequency", "-5 hz", -5.0 },
        { "Time", "1.5 S", 1500.0 },        { "Time", "80", 80.0 },        { "Time", "80 MS", 80.0 },
        { "Pan", "25l", -0.25 },            { "Pan", "-25", -0.25 },       { "Pan", "25", 0.25 },
        { "NormalizedPercentage", "75", 0.75 }, { "a plain number with a suffix", "-6.5dB", -6.5 },
    };

    // The kind in a case must be spelled exactly as the name in kinds, because a case without a
    // match is passed over silently.
    for (const auto& c : cases)
        for (const auto& kind : kinds)
            if (juce::String (kind.name) == c.kind)
            {
                const auto read = kind.converter.readShownText (c.text);
                ASSERT_TRUE (read.has_value()) << c.kind << ": '" << c.text << "'";
                EXPECT_DOUBLE_EQ (*read, c.value) << c.kind << ": '" << c.text << "'";
            }

    EXPECT_EQ (ValueToTextConverter().readShownText ("-18.0 dB", " dB"), -18.0) << "inactive, with the label after it";
    EXPECT_EQ (withPair ("Frequency").readShownText ("440 Hz!", "Hz!"), 440.0) << "a slider's own suffix after a number";
    // The label does not loosen the rules of the pair: cutting R off this text would leave -50, a
    // form Pan accepts by itself, and yet the whole is refused.
    EXPECT_FALSE (withPair ("Pan").readShownText ("-50 R", "R").has_value()) << "a side takes no sign, also as the label";
    EXPECT_FALSE (ValueToTextConverter().readShownText ("6 Hz", " dB").has_value());
}

//==============================================================================
// An independent reader of the saved text: JUCE's Base64 variant ("<bytes>."
// then 6-bit groups, least significant bits first, alphabet ".A-Za-z0-9+"),
// then a plain zstd frame, then the binary value tree.
juce::MemoryBlock decodeJuceBase64 (const juce::String& text)
{
    // The position in this string is the six-bit value, so '.' is 0 and 'A' is 1. The first dot of
    // the text ends the byte count; later dots are data.
    const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
    const auto dot = text.indexOfChar ('.');
    const auto numBytes = (size_t) text.substring (0, dot).getIntValue();

    std::vector<uint8_t> bytes (numBytes, 0);
    // bit runs on across characters, because six-bit groups straddle byte borders. In 1.AA the
    // first A sets bit 0 and the second sets bit 6, which makes the single byte 65; the last four
    // bits lie past the byte count and are dropped.
    size_t bit = 0;

    for (auto c : text.substring (dot + 1))
    {
        const auto value = alphabet.indexOfChar (c);
        EXPECT_GE (value, 0);

        for (int b = 0; b < 6; ++b, ++bit)
            if ((value >> b) & 1)
                if (bit / 8 < numBytes)
                    bytes[bit / 8] |= (uint8_t) (1u << (bit % 8));
    }

    return { bytes.data(), bytes.size() };
}

juce::ValueTree decodeSavedText (const juce::String& text)
{
    const auto frame = decodeJuceBase64 (text);

    // A zstd frame: magic 0xFD2FB528 (little endian), then the frame header
    // descriptor, whose bit 2 is the checksum flag.
    const auto* bytes = static_cast<const uint8_t*> (frame.getData());
    EXPECT_GE (frame.getSize(), 5u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0xFD2FB528u);
    EXPECT_EQ (bytes[4] & 0x04, 0);                                      // no checksum
    EXPECT_EQ (ZSTD_getDictID_fromFrame (frame.getData(), frame.getSize()), 0u); // no dictionary

    // zstd returns its two highest values for an unknown size and for an error, the error value
    // being the lower, so a smaller result rules out both. The buffer below is sized from it.
    const auto contentSize = ZSTD_getFrameContentSize (frame.getData(), frame.getSize());
    EXPECT_LT (contentSize, ZSTD_CONTENTSIZE_ERROR); // the size is stated

    std::vector<char> expanded ((size_t) contentSize);
    const auto size = ZSTD_decompress (expanded.data(), expanded.size(), frame.getData(), frame.getSize());
    EXPECT_FALSE (ZSTD_isError (size));

    return juce::ValueTree::readFromData (expanded.data(), size);
}

TEST (ValueToTextConverter, SavedTextHoldsACompressedValueConverterTree)
{
    ValueToTextConverter c;
    c.active = true;
    c.itemList = { "Sine", "Saw", "Square" };
    c.suffix = " dB";
    c.setFunctionPair ("Pan");

    const auto tree = decodeSavedText (c.toString());
    EXPECT_EQ (tree.getType().toString(), "ValueConverter");
    EXPECT_EQ (tree["items"].toString(), "Sine\nSaw\nSquare");
    EXPECT_TRUE ((bool) tree["active"]);
    EXPECT_EQ (tree["suffix"].toString(), " dB");
    EXPECT_EQ (tree["function"].toString(), "Pan");
    EXPECT_FALSE (tree.hasProperty ("stepSize"));

    // Empty parts are left out.
    const auto bare = decodeSavedText (ValueToTextConverter().toString());
    EXPECT_EQ (bare.getNumProperties(), 1);
    EXPECT_FALSE ((bool) bare["active"]);
}

TEST (ValueToTextConverter, SaveAndLoadKeepsEverythingButTheStep)
{
    struct Case { bool active; juce::StringArray items; const char* suffix; const char* pair; };

    for (const auto& c : { Case { true, {}, " Hz", "Frequency" }, Case { true, { "A", "B" }, "", "" },
                           Case { false, {}, "%", "" }, Case { true, {}, " dB", "" }, Case { true, {}, "", "TempoSync" },
                           Case { true, {}, "", "Time" }, Case { true, {}, "", "NormalizedPercentage" } })
    {
        SCOPED_TRACE (juce::String (c.suffix) + "/" + c.pair);
        ValueToTextConverter saved;
        saved.active = c.active;
        saved.itemList = c.items;
        saved.suffix = c.suffix;
        // A step other than the default 0.01 shows that loading does not restore it. It is set to
        // 0.01 further down so that the texts of both converters can be compared.
        saved.stepSize = 1.0;
        saved.setFunctionPair (c.pair);

        const ValueToTextConverter loaded (saved.toString());
        EXPECT_EQ (loaded.active, saved.active);
        EXPECT_EQ (loaded.itemList, saved.itemList);
        EXPECT_EQ (loaded.suffix, saved.suffix);
        EXPECT_EQ (loaded.getFunctionPairName(), c.pair);
        EXPECT_EQ (loaded.stepSize, 0.01);

        saved.stepSize = 0.01;
        for (double v : { 0.0, 0.4, 1.0, 7.25, 440.0 })
            EXPECT_EQ (loaded (v), saved (v)) << v;
    }
}

TEST (ValueToTextConverter, ItemsAreReadAsTrimmedNonEmptyLines)
{
    juce::ValueTree tree ("ValueConverter");
    tree.setProperty ("items", "  \r\nOne\r\n\r\n  \nTwo\rThree\n\n", nullptr);
    tree.setProperty ("active", true, nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    // The buffer starts at the largest size zstd may need and is then cut to the size
    // ZSTD_compress returns, so that the encoded text states the true byte count.
    juce::MemoryBlock frame (ZSTD_compressBound (out.getDataSize()));
    frame.setSize (ZSTD_compress (frame.getData(), frame.getSize(), out.getData(), out.getDataSize(), 19));

    const ValueToTextConverter c (frame.toBase64Encoding());
    EXPECT_TRUE (c.active);
    EXPECT_EQ (c.itemList, juce::StringArray ({ "One", "Two", "Three" }));
}

TEST (ValueToTextConverter, DamagedSavedTextGivesTheDefaults)
{
    // The intact text holds settings that differ from the defaults, so loading a part of its
    // shortened form would show in active or suffix.
    const auto good = ValueToTextConverter ([] { ValueToTextConverter c; c.active = true; c.suffix = "x"; return c; }()).toString();

    // The inputs are wrong in different ways: no byte count, a count that does not fit the data, a
    // negative or overflowing count, a frame cut short, and readable Base64 whose bytes are no
    // zstd frame.
    for (const auto& text : { juce::String ("nonsense"), juce::String ("12.ABC"), juce::String ("2000000000.AB"),
                              juce::String ("-5.AAAA"), juce::String ("99999999999999999999.A"),
                              good.dropLastCharacters (3), juce::String ("4.AAAAAA"),
                              juce::MemoryBlock ("not a zstd frame", 16).toBase64Encoding() })
    {
        SCOPED_TRACE (text);
        const ValueToTextConverter c (text);
        EXPECT_FALSE (c.active);
        EXPECT_TRUE (c.itemList.isEmpty());
        EXPECT_TRUE (c.suffix.isEmpty());
        EXPECT_EQ (c.valueToTextFunction, nullptr);
    }
}

} // namespace value_to_text_tests
