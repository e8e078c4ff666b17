// A script's texts come from outside (its own source, the files it reads). Where the engine
// compares a double with a text, the text is read as toDouble reads it: a text whose exponent
// JUCE's number reader cannot read safely compares as 0, never as the number that reader makes.
#include "ScriptTestSupport.h"

namespace quor::script_test
{

namespace
{
/** "error: <located message>" or "printed: <lines>" after running the script. */
juce::String outcomeOf (const juce::String& code)
{
    ScriptFixture f;
    auto error = f.run (code);
    return error.isNotEmpty() ? "error: " + error : "printed: " + f.printed.joinIntoString ("|");
}

juce::String fill (const juce::String& pattern, const juce::String& text, const juce::String& number)
{
    return pattern.replace ("TEXT", text).replace ("NUMBER", number);
}
} // namespace

// Each row compares a double with the text in one of the engine's readers. With the text
// "1e4294967306" the outcome is the one the text "0" gives, for a double that is 0 and for one
// that is 1e10 (the number JUCE's reader makes of that text when its int wraps).
TEST (EngineTextAgainstNumber, AnUnreadableExponentComparesAsZero)
{
    struct Row { const char* reader; const char* pattern; };

    const Row rows[] = {
        { "== of two arrays", "print([\"TEXT\"] == [NUMBER]);" },
        { "!= of two arrays", "print([\"TEXT\"] != [NUMBER]);" },
        { "=== of two arrays", "print([\"TEXT\"] === [NUMBER]);" },
        { "== of nested arrays", "print([[NUMBER]] == [[\"TEXT\"]]);" },
        { "switch", "switch (\"TEXT\") { case NUMBER: print(\"case\"); break; default: print(\"default\"); }" },
        { "Array.contains", "print([\"x\", \"TEXT\"].contains(NUMBER));" },
        { "Array.indexOf", "print([NUMBER].indexOf(\"TEXT\"));" },
        { "Array.remove", "var a = [\"x\", \"TEXT\"]; a.remove(NUMBER); print(a.length);" },
        { "Array.pushIfNotAlreadyThere", "var a = [\"TEXT\"]; a.pushIfNotAlreadyThere(NUMBER); print(a.length);" },
    };

    const juce::String unreadable = "1e4294967306", readable = "0";
    const juce::String zero = "(0.5 - 0.5)", large = "1e10";

    for (const auto& row : rows)
    {
        const auto withZero = outcomeOf (fill (row.pattern, readable, zero));
        const auto withLarge = outcomeOf (fill (row.pattern, readable, large));

        EXPECT_TRUE (withZero.startsWith ("printed: ")) << row.reader << ": " << withZero;
        EXPECT_NE (withZero, withLarge) << row.reader << ": the row tells 0 from 1e10";

        EXPECT_EQ (outcomeOf (fill (row.pattern, unreadable, zero)), withZero) << row.reader;
        EXPECT_EQ (outcomeOf (fill (row.pattern, unreadable, large)), withLarge) << row.reader;
    }
}

} // namespace quor::script_test
