// Tables from outside pages: every cell costs several hundred bytes, so a page of one long
// row or of endless rows once took hundreds of times its size. Past the caps the rest of a
// table is shown as plain text after it, and a page stays within a few times its size.
#include "tools/markdown/MarkdownParser.h"
#include "tools/markdown/MarkdownTable.h"
#include "tools/markdown/MarkdownTextElements.h"

#include "quor_test/MemoryLimit.h"

#include <gtest/gtest.h>

namespace markdown_table_cap_tests
{

using quor::MarkdownParser;
using Table = MarkdownParser::MarkdownTable;

juce::String repeated (const char* s, int n) { return juce::String::repeatedString (s, n); }

/** The tables of a parsed page, and the text of the blocks after them. */
struct ParsedPage
{
    explicit ParsedPage (const juce::String& text) : parser (juce::String()) { parser.setNewText (text); }

    juce::Array<const Table*> tables() const
    {
        juce::Array<const Table*> found;

        for (auto* e : parser.getElements())
            if (auto* t = dynamic_cast<const Table*> (e))
                found.add (t);

        return found;
    }

    juce::String plainTextAfterTables() const
    {
        juce::String text;

        for (auto* e : parser.getElements())
            if (e->getKindName() == "TextBlock")
                text << e->getPlainText();

        return text;
    }

    MarkdownParser parser;
};

TEST (MarkdownTableCaps, CellsPastTheCapsAreShownAsPlainText)
{
    // A header of 100 cells: 64 make the row, the rest of the line follows as text.
    juce::String wide ("|");

    for (int i = 0; i < 100; ++i)
        wide << "c" << i << "|";

    const ParsedPage page (wide + "\n|-|\n|x|\n\nAfter.");
    ASSERT_TRUE (page.parser.getParseResult().wasOk()) << page.parser.getParseResult().getErrorMessage();
    ASSERT_EQ (page.tables().size(), 1);
    EXPECT_EQ (page.tables()[0]->getHeader().cells.size(), Table::maxCellsPerRow);
    EXPECT_TRUE (page.plainTextAfterTables().startsWith ("c64|c65|")) << page.plainTextAfterTables().substring (0, 40);
    EXPECT_TRUE (page.plainTextAfterTables().contains ("c99|"));
    EXPECT_TRUE (page.plainTextAfterTables().contains ("After."));

    // Rows past the cap: the table keeps its first rows, the others are text, in order.
    const ParsedPage tall ("|h|\n|-|\n" + repeated ("|r|\n", Table::maxRowsPerTable + 3) + "|last|\n");
    ASSERT_EQ (tall.tables().size(), 1);
    EXPECT_EQ (tall.tables()[0]->getRows().size(), Table::maxRowsPerTable);
    EXPECT_EQ (tall.plainTextAfterTables(), repeated ("|r|\n", 3) + "|last|");

    // A page's cells are counted over all its tables: past the budget a table is text.
    const juce::String small = "|a|b|c|d|\n|-|-|-|-|\n" + repeated ("|1|2|3|4|\n", 255) + "\n";
    const int tablesInBudget = Table::maxCellsPerPage / (4 * 256);
    const ParsedPage many (repeated (small.toRawUTF8(), tablesInBudget + 2));
    EXPECT_EQ (many.tables().size(), tablesInBudget);
    EXPECT_TRUE (many.plainTextAfterTables().startsWith ("|a|b|c|d|\n|-|-|-|-|\n|1|2|3|4|"));
}

TEST (MarkdownTableCaps, AMegabyteOfTablePagesParsesWithin64MB)
{
    if (! quor::test::canLimitMemory())
        GTEST_SKIP() << "no memory limit in this build (sanitizers)";

    const juce::String pages[] = {
        "|" + repeated ("a|", 1 << 19) + "\n|-|\n|b|\n",           // one row of a megabyte
        "|h|\n|-|\n" + repeated ("|c|\n", 1 << 18),                 // a quarter million rows
        repeated (("|a|b|\n|-|-|\n" + repeated ("|1|2|\n", 80) + "\n").toRawUTF8(), 2127), // 2127 small tables
    };

    for (const auto& text : pages)
    {
        EXPECT_EQ (text.getNumBytesAsUTF8() / (1024 * 1024), 1u);
        EXPECT_TRUE (quor::test::runsWithinMemory (64 * 1024 * 1024, [&text]
        {
            MarkdownParser parser { juce::String() };
            parser.setNewText (text);

            if (parser.getParseResult().failed())
                throw std::runtime_error (parser.getParseResult().getErrorMessage().toStdString());
        })) << text.substring (0, 20);
    }
}

} // namespace markdown_table_cap_tests
