// The parse core of MarkdownParser: one pass over the text, one function per block kind.

#include "MarkdownParser.h"

#include "MarkdownCodeBlock.h"
#include "MarkdownContentFooter.h"
#include "MarkdownImageElement.h"
#include "MarkdownTable.h"
#include "MarkdownTextElements.h"
#include "tools/helpers/FontVariants.h"
#include "tools/text/Utf8.h"

namespace quor
{
namespace
{
// Shared by parseBlock, parseCodeBlock and scanHeadlines, so the three agree on what opens a code
// block.
const juce::String fence ("```");

// ASCII digits including '0'. parseBlock opens a numbered list on '1' to '9' alone, but once a
// list is open a line such as "0. x" continues it, because parseEnumerationList tests with this
// function.
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// The characters that end a paragraph (and an enumeration item) when they open the next line.
bool endsParagraph (juce::juce_wchar c)
{
    // '*', '_', '$' and '`' are absent: a line that opens with one of them directly after a
    // paragraph line is read as more text of that paragraph, not as a block of its own.
    return c == '\n' || c == '!' || c == '#' || c == '-' || c == '>' || c == '|' || isDigit (c);
}

juce::Font codeFont (float height)
{
    return juce::Font ("Consolas", 14.0f, juce::Font::plain).withHeight (height);
}
} // namespace

// Defined here and not in the header because MarkdownTable is just forward-declared there, so its
// nested Cell cannot be named.
struct MarkdownParser::ParsedCell
{
    MarkdownTable::Cell cell;
};

// Appends to elements and reads on from the reader's position, so a caller that wants a fresh page
// clears the elements and replaces the reader first, as setNewText does. The bounds, the link
// guard and the shared fonts are set up before the first block because the block functions rely on
// them.
void MarkdownParser::parse()
{
    // Every link of the page that names no file by its exact spelling looks in its folder
    // without regard to case: each folder is listed once for the whole page.
    const MarkdownLink::ScopedFolderListings folderListings;

    linksFound = false;
    // This is a byte offset into the text. A value left from the previous page would turn the
    // links at the start of this one into plain characters.
    noLinkBefore = 0;
    numTableCells = 0;
    numBlocks = 0;
    numComponentBlocks = 0;
    numLinks = 0;
    // Made before any block is read: resetForNewBlock, parseHeadline and parseLink copy these
    // fonts. A font size set through setFontSize therefore reaches the text at the next parse.
    regularFont = styleData.getRegularFont();
    underlinedFont = regularFont;
    underlinedFont.setUnderline (true);

    // Levels count from 1 and the arrays from 0. The style holds a factor for each level, so a
    // factor of 2 at a font size of 16 gives a headline 32 high.
    for (int level = 1; level <= 4; ++level)
        headlineFonts[level - 1] = styleData.getBoldFont().withHeight (styleData.headlineFontSize[level - 1] * styleData.fontSize);

    // A page with bytes that are not UTF-8 is refused whole, with the place of the first one:
    // showing the part before it would hide that the rest is lost.
    if (const auto invalid = reader.getInvalidByteOffset(); invalid >= 0)
    {
        parseResult = juce::Result::fail ("Line " + juce::String (reader.getLineNumberAtByte ((size_t) invalid))
                                          + " - " + utf8::describeInvalidByte (invalid));
        return;
    }

    try
    {
        resetInlineState();

        // Front matter is recognised at the start of the parse alone; further down the same dashes
        // are a ruler or, inside a list, part of it.
        if (reader.startsWith ("---"))
            parseFrontMatter();

        while (! reader.isAtEnd())
        {
            const auto before = reader.getCharacterIndex();
            parseBlock();

            // Every block consumes text; this guards the loop should one ever not.
            if (reader.getCharacterIndex() == before)
                reader.next();
        }

        // The check of the last element keeps a second footer from being added when parse() finds
        // one already at the end.
        if (createFooter && (elements.isEmpty() || dynamic_cast<ContentFooter*> (elements.getLast()) == nullptr))
        {
            // currentLinks still holds the links of the last text block. It is emptied before an
            // element without inline text is built, here as for rulers, code blocks, images and
            // buttons.
            currentLinks.clearQuick();
            elements.add (new ContentFooter (*this, reader.getLineNumber(), frontMatter));
        }

        // Reached when all blocks were read without an error; an exception skips this line and the
        // footer.
        parseResult = juce::Result::ok();
    }
    catch (const MarkdownParseError& e)
    {
        // Set by refusePastBound, so a page past a bound shows nothing, while an ordinary syntax
        // error keeps the elements made before it.
        if (e.dropsElements)
            elements.clear();

        parseResult = juce::Result::fail (e.message);
    }
}

// The true at the end of the error is dropsElements, which makes parse() delete what it has built.
// The line in the message is where the reader stands when the bound is passed.
void MarkdownParser::refusePastBound (int bound, const char* what) const
{
    throw MarkdownParseError { "Line " + juce::String (reader.getLineNumber()) + " - The page has more than "
                                   + juce::String (bound) + " " + what + ": split it into smaller pages",
                               true };
}

void MarkdownParser::countBlock()
{
    // Counted before comparing, so block 500000 is still accepted and block 500001 refuses the
    // page.
    if (++numBlocks > maxBlocksPerPage)
        refusePastBound (maxBlocksPerPage, "blocks and list items");
}

// Callers count before they build the element, so the one past the bound is never made. Pictures
// in table cells go through parseImage directly and are limited by the cell caps instead.
void MarkdownParser::countComponentBlock()
{
    if (++numComponentBlocks > maxComponentBlocksPerPage)
        refusePastBound (maxComponentBlocksPerPage, "code blocks, images and buttons");
}

void MarkdownParser::countLink()
{
    if (++numLinks > maxLinksPerPage)
        refusePastBound (maxLinksPerPage, "links");
}

void MarkdownParser::resetInlineState()
{
    isBold = isItalic = isCode = false;
}

// Leaves the font, the colour and the bold, italic and code flags alone; resetForNewBlock resets
// those as well. clearQuick keeps the array's storage for the next block.
void MarkdownParser::resetCurrentBlock()
{
    currentBlock.clear();
    currentLinks.clearQuick();
}

// Copies regularFont, so it gives the right font once parse() has set that up.
void MarkdownParser::resetForNewBlock()
{
    // Inline markup left open (an unclosed '*' or backtick) ends with its block.
    resetInlineState();
    currentFont = regularFont;
    currentColour = styleData.textColour;
    resetCurrentBlock();
}

// Expects the reader on the marker ('-', '>' or the '.' of a number). One blank after it is
// dropped; a second one stays and becomes the first character of the text.
void MarkdownParser::skipMarkerAndSpace()
{
    if (! reader.isAtEnd())
        reader.next();

    reader.advanceIf (' ');
}

void MarkdownParser::addCharacter (juce::juce_wchar c)
{
    currentBlock.appendCharacter (c, currentFont, currentColour);
}

// The terminator is consumed but not returned: reading "name](x)" up to ']' gives "name" and
// leaves the reader at '('. Brackets are not paired, so the first terminator ends the part:
// "a(b)c)" read up to ')' gives "a(b".
juce::String MarkdownParser::readUntil (juce::juce_wchar terminator)
{
    // The part of a form ends on its own line: one left open is refused where its line ends,
    // before its address or name takes the lines (and pages of text) after it.
    std::u32string text;

    for (;;)
    {
        if (reader.isAtEnd())
            reader.failExpecting (terminator, "the text's end");

        const auto c = reader.peek();

        if (MarkdownReader::isLineEnd (c))
            reader.failExpecting (terminator, "the line's end");

        reader.next();

        if (c == terminator)
            return MarkdownStyledText::fromCodePoints (text);

        text.push_back ((char32_t) c);
    }
}

// Picks the block by its first character. The block functions called here expect the reader still
// on that character, since it is peeked and not consumed.
void MarkdownParser::parseBlock()
{
    resetInlineState();

    if (reader.isAtEnd())
        return parseTextBlock();

    const auto c = reader.peek();

    // Blank lines are free. A bullet list counts once here and once more for each item, so a list
    // of three items adds four to the count.
    if (c != '\n')
        countBlock();

    // Tried before the switch because '-' would otherwise open a list. When it declines it has
    // consumed nothing, so "-", "*" or "_" lines go on to their usual block.
    if ((c == '*' || c == '-' || c == '_') && parseHorizontalRuler())
        return;

    switch (c)
    {
        case '\n': reader.next(); return;
        // A '!' without '[' starts a paragraph. Since endsParagraph lists '!', such a line does
        // not join the paragraph above it.
        case '!':  return isImageLink() ? parseImageElement() : parseTextBlock();
        case '#':  return parseHeadline();
        case '$':  return parseActionButton();
        case '-':  return parseBulletList();
        case '>':  return parseComment();
        case '`':  return reader.startsWith (fence) ? parseCodeBlock() : parseTextBlock();
        case '|':  return parseTable();
        default:   break;
    }

    // Whether a '.' follows the digits is decided in parseEnumerationList, which turns to a
    // paragraph when it is missing.
    if (c >= '1' && c <= '9')
        return parseEnumerationList();

    parseTextBlock();
}

bool MarkdownParser::parseHorizontalRuler()
{
    // Three characters decide. Whatever else is on the line is read away with it and not shown.
    const auto start = reader.peekText (3);

    if (start != "---" && start != "___" && start != "***")
        return false;

    reader.readLine();
    currentLinks.clearQuick();
    elements.add (new HorizontalRuler (*this, reader.getLineNumber()));
    return true;
}

// Static and free of parser state so that parseFrontMatter and scanHeadlines read the block by the
// same rules. It leaves the reader behind the closing line, or throws.
void MarkdownParser::readFrontMatterBlock (Reader& r, MarkdownFrontMatter& fm)
{
    r.advance (3);
    r.expect ('\n');

    juce::StringArray lines;

    // A blank line also stops the collecting. The closing dashes must then follow at once, or the
    // expect calls at the end refuse the block.
    while (! r.startsWith ("---"))
    {
        const auto line = r.readLine().trim();

        if (line.isEmpty())
            break;

        lines.add (line);
    }

    fm.clear();

    for (const auto& line : lines)
    {
        // A line is either "key: value", which opens an entry, or a list value for the entry
        // before it. A leading '-' decides for the list even when a ':' follows, so "- a: b" adds
        // the value "a: b". The first ':' splits, so "time: 10:30" has the value "10:30".
        if (line.containsChar (':') && ! line.startsWithChar ('-'))
        {
            const auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
            // A key without a value gets an empty list, which the "- item" lines below it then
            // fill.
            fm.addEntry (key, value.isNotEmpty() ? juce::StringArray (value) : juce::StringArray());
            continue;
        }

        const auto value = line.containsChar ('-') ? line.fromFirstOccurrenceOf ("-", false, false).trim()
                                                   : juce::String();

        // Also reached by a line that has neither ':' nor '-'.
        if (value.isEmpty())
            throw MarkdownParseError { "Error at YAML Header parsing: no value" };

        // There is no entry to append to when a list value comes before the first key.
        if (! fm.appendToLastEntry (value))
            throw MarkdownParseError { "Error at YAML Header parsing: no item for list" };
    }

    r.expect ('-');
    r.expect ('-');
    r.expect ('-');
    r.expect ('\n');
}

// The title becomes the page's first headline without passing through parseText, so markup
// characters in it are shown as typed.
void MarkdownParser::parseFrontMatter()
{
    readFrontMatterBlock (reader, frontMatter);

    const auto title = frontMatter.getTitleKeyword();

    if (title.isNotEmpty())
    {
        MarkdownStyledText text;
        // At a font size of 16 the title is 1.5 * 16 + 21 = 45 high.
        text.append (title, styleData.getBoldFont().withHeight (1.5f * styleData.fontSize + 21.0f),
                     juce::Colour (headlineAndLinkColour));

        elements.add (new Headline (*this, reader.getLineNumber(), 1, frontMatter.getIconLink(),
                                    text.toAttributedString(), true));
    }
}

juce::String MarkdownParser::headlineAnchor (const juce::String& text)
{
    // "Getting Started" gives "#getting-started". Punctuation stays and each blank becomes its own
    // '-'. Two headlines with the same text get the same anchor.
    return "#" + text.toLowerCase().replaceCharacter (' ', '-');
}

// Must agree with what parse() does with the same text: a change to the block rules or to
// parseText needs a matching look here. In doubt it returns false, which costs a full parse but no
// wrong headline.
bool MarkdownParser::scanHeadlines (const juce::String& text, MarkdownFrontMatter& fm,
                                    std::vector<HeadlineSummary>& headlines)
{
    // Without links, tables and code blocks every block of the parse core ends at a line end,
    // and a line that starts with '#' always opens a new block: a headline. So the headlines
    // are the lines that start with '#', as long as none of these is on the page.
    if (text.contains (fence) || text.containsAnyOf ("[|\r"))
        return false;

    Reader r (text);

    if (r.getInvalidByteOffset() >= 0)
        return false;

    // The earlier returns leave the caller's objects untouched. Later ones may leave them partly
    // filled, so their content counts only after a true result.
    fm.clear();
    headlines.clear();

    if (r.startsWith ("---"))
    {
        try
        {
            readFrontMatterBlock (r, fm);
        }
        catch (const MarkdownParseError&)
        {
            return false;
        }

        // Mirrors parseFrontMatter, which adds the title as a level 1 headline before the page's
        // own.
        const auto title = fm.getTitleKeyword();

        if (title.isNotEmpty())
            headlines.push_back ({ 1, title, headlineAnchor (title) });
    }

    while (! r.isAtEnd())
    {
        const auto c = r.peek();

        if (c == '!' || c == '$')
            return false;

        if (c != '#')
        {
            // A list item that is empty where its marker ends hands the rest of its line to
            // the next block, which may be a headline mid-line.
            const auto line = r.readLine();
            // The index just behind a list marker, or -1 for a line that is no list item.
            int marker = -1;

            const auto start = line.substring (0, 3);

            // Tested before the list markers, in the order parseBlock uses; otherwise the second
            // dash of a ruler would look like an empty list item and refuse the page.
            if (start == "---" || start == "___" || start == "***")
                continue;

            if (c == '-')
            {
                marker = 1;
            }
            else if (isDigit (c))
            {
                marker = 0;

                while (marker < line.length() && isDigit (line[marker]))
                    ++marker;

                // For "12. text" the digits end at 2, the '.' moves the marker to 3 and the blank
                // below to 4, where the text starts. "3 apples" has no '.', gets -1 and passes as
                // a paragraph.
                marker = (marker < line.length() && line[marker] == '.') ? marker + 1 : -1;
            }

            if (marker >= 0)
            {
                if (line[marker] == ' ')
                    ++marker;

                // "1. #x" stops here: the item ends before the '#', and the full parse makes a
                // headline of it.
                if (marker >= line.length() || endsParagraph (line[marker]))
                    return false;
            }

            continue;
        }

        int level = 0;

        while (r.advanceIf ('#'))
            ++level;

        auto line = r.readLine();

        if (line.endsWithChar ('\n'))
            line = line.dropLastCharacters (1);

        const auto content = line.trimStart();

        // These are the cases where parseText would change the text: '*' and '`' vanish as markup
        // and two blanks turn into a line break. A leading '!' is an icon to parseHeadline.
        if (content.trim().isEmpty() || content.startsWithChar ('!') || content.containsAnyOf ("*`")
            || content.contains ("  "))
            return false;

        headlines.push_back ({ juce::jlimit (1, 4, level), content, headlineAnchor (content) });
    }

    return true;
}

// Sets its own font and colour instead of calling resetForNewBlock; the inline flags were already
// reset by parseBlock.
void MarkdownParser::parseHeadline()
{
    resetCurrentBlock();
    const auto line = reader.getLineNumber();
    currentColour = juce::Colour (headlineAndLinkColour);

    int level = 0;

    while (reader.advanceIf ('#'))
        ++level;

    // More than four '#' count as level 4. The clamp also keeps the index into headlineFonts
    // within 0 to 3.
    level = juce::jlimit (1, 4, level);
    currentFont = headlineFonts[level - 1];

    reader.skipWhitespace();

    juce::String imageURL;

    // A '!' here has to open an icon, so "# ![x](a.png) Title" yields the address "a.png" and the
    // rest of the line as text. The name in the square brackets is read and dropped.
    if (reader.peek() == '!')
    {
        reader.expect ('!');
        reader.expect ('[');
        readUntil (']');
        reader.expect ('(');
        imageURL = readUntil (')');
        countComponentBlock();
    }

    parseText();
    isBold = false;

    // The last argument tells whether this is the page's first element; after a front matter title
    // it is false.
    elements.add (new Headline (*this, line, level, imageURL, currentBlock.toAttributedString(), elements.isEmpty()));
}

void MarkdownParser::addItemLinks (juce::Array<juce::Array<TextLink>>& itemLinks) const
{
    // A copied array keeps room for eight links; an item keeps room for its own only.
    itemLinks.add (currentLinks);
    itemLinks.getReference (itemLinks.size() - 1).minimiseStorageOverheads();
}

// An item is one line: parseText runs once for each, unlike in a numbered list, where the
// following lines can continue the item.
void MarkdownParser::parseBulletList()
{
    const auto line = reader.getLineNumber();
    juce::Array<juce::AttributedString> items;
    juce::Array<juce::Array<TextLink>> itemLinks;

    while (reader.peek() == '-')
    {
        countBlock();
        skipMarkerAndSpace();
        resetCurrentBlock();
        resetForNewBlock();
        parseText();
        addItemLinks (itemLinks);
        items.add (currentBlock.toAttributedString());
    }

    elements.add (new BulletPointList (*this, line, std::move (items), std::move (itemLinks)));
    currentFont = regularFont;
}

void MarkdownParser::parseEnumerationList()
{
    const auto line = reader.getLineNumber();
    juce::Array<juce::AttributedString> items;
    juce::Array<juce::Array<TextLink>> itemLinks;

    // Shared by both ways out of the function. An empty list adds no element, so a first line such
    // as "5 apples" gives just the paragraph.
    const auto appendList = [&]
    {
        if (! items.isEmpty())
            elements.add (new EnumerationList (*this, line, std::move (items), std::move (itemLinks)));

        currentFont = regularFont;
    };

    while (isDigit (reader.peek()))
    {
        // A digit line without '.' is a paragraph: the items collected so far are kept, and
        // the paragraph keeps its digits.
        const auto ahead = reader.peekText (32);
        int numDigits = 0;

        while (numDigits < ahead.length() && isDigit (ahead[numDigits]))
            ++numDigits;

        // The look ahead consumes nothing, so the paragraph still has its number. With 32
        // characters in view, a number of up to 31 digits can be followed by its '.'; a longer one
        // counts as a paragraph.
        if (numDigits >= ahead.length() || ahead[numDigits] != '.')
        {
            appendList();
            return parseTextBlock();
        }

        countBlock();
        reader.advance (numDigits);
        skipMarkerAndSpace();
        resetCurrentBlock();
        resetForNewBlock();

        // Takes the following lines into the item until one opens with a character of
        // endsParagraph. An item without text skips the loop, leaving its line feed to end the
        // list. The offset check stops the loop if parseText ever makes no progress.
        for (auto before = reader.getByteOffset(); ! reader.isAtEnd() && ! endsParagraph (reader.peek()); before = reader.getByteOffset())
        {
            parseText();

            if (reader.getByteOffset() == before)
                break;
        }

        addItemLinks (itemLinks);
        items.add (currentBlock.toAttributedString());
    }

    appendList();
}

// One line makes one element, so three '>' lines in a row give three Comment elements.
void MarkdownParser::parseComment()
{
    resetForNewBlock();
    skipMarkerAndSpace();
    const auto line = reader.getLineNumber();
    parseText();
    elements.add (new Comment (*this, line, currentBlock.toAttributedString()));
}

void MarkdownParser::parseCodeBlock()
{
    countComponentBlock();
    const auto line = reader.getLineNumber();

    for (int i = 0; i < 3; ++i)
        reader.expect ('`');

    std::u32string buffer;
    int backticks = 0;
    bool closed = false;
    juce::juce_wchar c = 0;

    while (reader.readChar (c))
    {
        buffer.push_back ((char32_t) c);
        // Any other character starts the count again, so one or two backticks inside the code do
        // not close the block.
        backticks = (c == '`') ? backticks + 1 : 0;

        if (backticks == 3)
        {
            closed = true;
            break;
        }
    }

    // By now the search has read to the end of the text. The error ends the parse with the earlier
    // elements kept.
    if (! closed)
        throw MarkdownParseError { "end tag ``` missing" };

    // The buffer still ends with the three closing backticks; this cuts them off.
    auto content = MarkdownStyledText::fromCodePoints (buffer).upToFirstOccurrenceOf (fence, false, false);
    auto language = CodeBlock::Undefined;

    // The first word that fits wins, so a word that begins with another one must come before it in
    // the enum. A word that is not known stays as the start of the code and the language remains
    // Undefined.
    for (int l = CodeBlock::Cpp; l < CodeBlock::numLanguages; ++l)
    {
        const auto word = CodeBlock::getFenceWord ((CodeBlock::Language) l);

        if (content.startsWith (word))
        {
            language = (CodeBlock::Language) l;
            content = content.substring (word.length());
            break;
        }
    }

    currentLinks.clearQuick();
    elements.add (new CodeBlock (*this, line, content.trim(), language));
}

// Reads one cell, with the reader on its first character, and leaves it behind the closing '|'.
// False means there was no cell to add.
bool MarkdownParser::parseTableCell (bool isHeader, ParsedCell& parsed)
{
    resetForNewBlock();

    if (isImageLink())
    {
        parsed.cell.imageLink = MarkdownLink ({}, parseImage().url);

        // The rest of the cell up to its '|' holds nothing.
        while (reader.peek() == ' ')
            reader.next();

        reader.advanceIf ('|');
        return true;
    }

    const auto end = parseText();

    // Header text is bold throughout whatever its markup. Links are kept for body cells; in a
    // header cell just their text remains.
    if (isHeader)
        currentBlock.setFontForAll (styleData.getBoldFont());
    else
        parsed.cell.links = currentLinks;

    parsed.cell.content = currentBlock.toAttributedString();

    // Text after the row's last '|' is no cell unless it holds something.
    return end == TextEnd::pipe || parsed.cell.content.getText().trim().isNotEmpty();
}

bool MarkdownParser::hasRoomForTableCell (int cellsInRow) const noexcept
{
    return cellsInRow < MarkdownTable::maxCellsPerRow && numTableCells < MarkdownTable::maxCellsPerPage;
}

void MarkdownParser::readRestOfLineInto (std::u32string& text)
{
    juce::juce_wchar c = 0;

    // The line end stays unread because the callers step over it themselves.
    while (! reader.isAtEnd() && MarkdownReader::isNotLineEnd (reader.peek()) && reader.readChar (c))
        text.push_back ((char32_t) c);

    text.push_back ('\n');
}

void MarkdownParser::readTableLinesInto (std::u32string& text)
{
    while (reader.peek() == '|')
    {
        readRestOfLineInto (text);
        reader.next();
    }
}

void MarkdownParser::addPlainTextBlock (int line, const std::u32string& text)
{
    if (text.empty())
        return;

    resetForNewBlock();
    // The text is not parsed again, so the '|' and '*' of the cut rows show as typed. trimEnd
    // drops the line feed after the last row. Alpha 0xcc is 204 of 255, or 80 percent, as in
    // parseTextBlock.
    currentBlock.append (MarkdownStyledText::fromCodePoints (text).trimEnd(), regularFont,
                         styleData.textColour.withAlpha ((juce::uint8) 0xcc));
    elements.add (new TextBlock (*this, line, currentBlock.toAttributedString()));
}

/** The table's line of dashes: each column's width from its dashes, or a fixed width after
    a ':' (given as 100000 + the width). */
juce::Array<int> MarkdownParser::parseTableColumnWidths()
{
    juce::Array<int> columnWidths;

    // Each pass takes the text up to the next '|'. For "|---|:120|" the opening '|' gives an empty
    // text of width 0, which is not added; "---" then gives 3 and ":120" gives 100120.
    while (! reader.isAtEnd() && MarkdownReader::isNotLineEnd (reader.peek()))
    {
        resetCurrentBlock();
        parseText();

        const auto t = currentBlock.getText();
        const auto s = t.trim();
        int width = 0;

        if (! s.containsChar (':'))
        {
            if (! s.containsOnly ("-=_ "))
                throw MarkdownParseError { "Table lines illegal text: " + t };

            width = s.length();
        }
        else
        {
            // The offset lets one int carry both kinds: a count of dashes stays far below 100000,
            // a fixed width starts there.
            width = 100000 + t.fromFirstOccurrenceOf (":", false, false).getIntValue();
        }

        // Columns past the cap have no cells to take their width.
        if (width != 0 && columnWidths.size() < MarkdownTable::maxCellsPerRow)
            columnWidths.add (width);
    }

    return columnWidths;
}

void MarkdownParser::parseTable()
{
    const auto line = reader.getLineNumber();

    // Every cell costs a few hundred bytes: past the caps (cells per row, rows per table,
    // table cells per page) the rest of the table shows as plain text after it.
    std::u32string overflow;

    // With the page's cells used up, the whole table is taken as raw lines and none of it is
    // parsed.
    if (numTableCells >= MarkdownTable::maxCellsPerPage)
    {
        readTableLinesInto (overflow);
        return addPlainTextBlock (line, overflow);
    }

    juce::Array<MarkdownTable::Cell> headerCells;

    const auto skipCellStart = [this] (bool firstOfLine)
    {
        // Only a row's opening '|' is skipped: parseText has already consumed the '|' that
        // closes each cell, so skipping one character blindly would eat the next cell's first.
        if (firstOfLine)
            reader.advanceIf ('|');

        reader.advanceIf (' ');
    };

    for (bool first = true; ! reader.isAtEnd() && MarkdownReader::isNotLineEnd (reader.peek()); first = false)
    {
        skipCellStart (first);

        if (first && (reader.peek() == '-' || reader.peek() == '='))
            break;

        // Asked before the cell is parsed, so that what does not fit is still in the reader with
        // its markup intact. The line end is left for the reader.next() after the loop.
        if (! hasRoomForTableCell (headerCells.size()))
        {
            readRestOfLineInto (overflow);
            break;
        }

        ParsedCell parsed;

        if (parseTableCell (true, parsed))
        {
            headerCells.add (parsed.cell);
            ++numTableCells;
        }
    }

    if (! reader.next())
        throw MarkdownParseError { "Table lines needed" };

    const auto columnWidths = parseTableColumnWidths();

    if (! reader.next())
        throw MarkdownParseError { "No table rows defined" };

    juce::Array<juce::Array<MarkdownTable::Cell>> rows;

    while (reader.peek() == '|')
    {
        // Checked between rows, so the lines from here on go to the overflow whole, with their
        // opening '|'.
        if (rows.size() >= MarkdownTable::maxRowsPerTable || numTableCells >= MarkdownTable::maxCellsPerPage)
        {
            readTableLinesInto (overflow);
            break;
        }

        juce::Array<MarkdownTable::Cell> row;

        for (bool first = true;; first = false)
        {
            // The way out of a row: its line end is consumed here, which puts the next row's '|'
            // in front of the outer loop.
            if (reader.isAtEnd() || MarkdownReader::isLineEnd (reader.peek()))
            {
                reader.next();
                break;
            }

            skipCellStart (first);

            if (! hasRoomForTableCell (row.size()))
            {
                // The continue returns to the line end check above, which finishes the row. The
                // cells already read stay in the table and the rest of the line shows below it.
                readRestOfLineInto (overflow);
                continue;
            }

            ParsedCell parsed;

            if (parseTableCell (false, parsed))
            {
                row.add (parsed.cell);
                ++numTableCells;
            }
        }

        rows.add (row);
    }

    elements.add (new MarkdownTable (*this, line, headerCells, columnWidths, rows));
    addPlainTextBlock (line, overflow);
}

MarkdownParser::ParsedImage MarkdownParser::parseImage()
{
    ParsedImage image;
    reader.expect ('!');
    reader.expect ('[');
    image.name = readUntil (']');
    reader.expect ('(');
    image.url = readUntil (')');
    image.line = reader.getLineNumber();
    return image;
}

void MarkdownParser::parseImageElement()
{
    countComponentBlock();
    const auto image = parseImage();
    currentLinks.clearQuick();
    elements.add (new ImageElement (*this, image.line, image.name, image.url));
}

// A line that opens with '$' has to be a button: without the '[' right after it, the parse ends
// with an error.
void MarkdownParser::parseActionButton()
{
    countComponentBlock();
    reader.expect ('$');
    reader.expect ('[');
    const auto text = readUntil (']');
    reader.expect ('(');
    const auto url = readUntil (')');
    currentLinks.clearQuick();
    elements.add (new ActionButton (*this, reader.getLineNumber(), text, url));
}

// Joins lines until one opens another block. A '|' outside code also ends parseText, which has
// dropped it by then; the loop reads on behind it unless the next character ends a paragraph.
void MarkdownParser::parseTextBlock()
{
    resetForNewBlock();
    currentColour = styleData.textColour.withAlpha ((juce::uint8) 0xcc);
    const auto line = reader.getLineNumber();

    for (;;)
    {
        const auto before = reader.getByteOffset();
        parseText();

        if (reader.isAtEnd() || endsParagraph (reader.peek()) || reader.getByteOffset() == before)
            break;
    }

    elements.add (new TextBlock (*this, line, currentBlock.toAttributedString()));
}

// Switches the typeface but carries over height, bold, italic and underline, so code inside a
// headline keeps the headline's size.
void MarkdownParser::toggleCode()
{
    isCode = ! isCode;

    const auto height = currentFont.getHeight();
    const bool bold = currentFont.isBold() || currentFont.getTypefaceStyle().contains ("Bold");
    const bool italic = currentFont.isItalic();
    const bool underlined = currentFont.isUnderlined();

    auto f = isCode ? juce::Font ("Consolas", 14.0f, juce::Font::plain) : styleData.getRegularFont();
    f.setHeight (height);
    f.setBold (bold);
    f.setItalic (italic);
    f.setUnderline (underlined);
    currentFont = f;

    currentColour = isCode ? styleData.textColour : styleData.textColour.withAlpha ((juce::uint8) 0xcc);
}

// Appends inline text to currentBlock and its links to currentLinks. The character it stops at is
// already consumed and not part of the text, so callers look at the result, not at the reader, to
// learn what ended the run.
MarkdownParser::TextEnd MarkdownParser::parseText()
{
    juce::juce_wchar c = 0;

    while (reader.readChar (c))
    {
        switch (c)
        {
            case '\n':
            case '\r':
                return TextEnd::lineEnd;

            case ' ':
                // Blanks are taken in pairs, so three of them give a line break followed by one
                // blank.
                addCharacter (reader.advanceIf (' ') ? '\n' : ' ');
                break;

            case '*':
                if (isCode)
                {
                    addCharacter ('*');
                }
                else if (reader.advanceIf ('*'))
                {
                    isBold = ! isBold;
                    // The height comes from the current font, so bold in a headline keeps the
                    // headline's size.
                    currentFont = (isBold ? styleData.getBoldFont() : styleData.getRegularFont()).withHeight (currentFont.getHeight());
                }
                else
                {
                    isItalic = ! isItalic;
                    currentFont = isItalic ? getItalicVariant (currentFont) : getPlainVariant (currentFont);
                }
                break;

            case '`':
                toggleCode();
                break;

            case '[':
                if (isCode)
                    addCharacter ('[');
                else
                    parseLink();
                break;

            case '|':
                // Inside code the '|' is an ordinary character, which lets a table cell show one.
                if (! isCode)
                    return TextEnd::pipe;

                addCharacter ('|');
                break;

            default:
                addCharacter (c);
                break;
        }
    }

    return TextEnd::endOfText;
}

void MarkdownParser::parseLink()
{
    // A link is "[text](address)" on one line. Anything else keeps its '[' as a plain
    // character, and the text after it is read again as usual: nothing of it is lost.
    if (reader.getByteOffset() < noLinkBefore)
    {
        addCharacter ('[');
        return;
    }

    // A copy of the whole reader, position included, to return to when this turns out to be no
    // link.
    const auto afterBracket = reader;
    std::u32string textChars;
    bool isCodeLink = false;
    bool closed = false;
    juce::juce_wchar c = 0;

    while (reader.readChar (c) && ! MarkdownReader::isLineEnd (c))
    {
        if (c == ']')
        {
            closed = true;
            break;
        }

        // One backtick anywhere in the brackets sets the whole link text in the code font; the
        // backticks themselves are left out.
        if (c == '`')
            isCodeLink = true;
        else
            textChars.push_back ((char32_t) c);
    }

    auto text = MarkdownStyledText::fromCodePoints (textChars);
    juce::String urlText;
    bool complete = false;

    // The '(' must follow the ']' directly: "[a] (b)" is plain text.
    if (closed && reader.advanceIf ('('))
    {
        std::u32string urlChars;

        while (reader.readChar (c) && ! MarkdownReader::isLineEnd (c))
        {
            if (c == ')')
            {
                complete = true;
                break;
            }

            urlChars.push_back ((char32_t) c);
        }

        urlText = MarkdownStyledText::fromCodePoints (urlChars);
    }

    if (! complete)
    {
        // A '[' between this one and where it failed would find the same ']' and the same
        // missing '(' or ')': those are plain characters without a second look, so a line
        // of brackets is read once, not once per bracket.
        noLinkBefore = reader.getByteOffset();
        reader = afterBracket;
        addCharacter ('[');
        return;
    }

    // The prefix is matched without regard to case, so "BUTTON: Go" shows as "Go".
    if (text.toLowerCase().startsWith ("button: "))
        text = text.fromFirstOccurrenceOf ("Button: ", false, true);

    // Taken before the text is appended, so that the range covers exactly the link: a text of 4
    // characters after 10 others gives 10 to 14.
    const auto start = currentBlock.length();
    auto linkFont = underlinedFont;

    if (isCodeLink)
    {
        linkFont = codeFont (styleData.fontSize);
        linkFont.setUnderline (true);
    }

    // Appended as it is, so '*' inside the square brackets shows as a character and does not
    // switch the font.
    currentBlock.append (text, linkFont, juce::Colour (headlineAndLinkColour));

    currentFont = isCode ? codeFont (styleData.fontSize) : regularFont;

    TextLink link;
    link.valid = true;
    link.url = MarkdownLink (getRootDirectory(), urlText);
    link.displayText = text;
    link.range = { start, currentBlock.length() };
    currentLinks.add (link);
    linksFound = true;
    // Counting after the link was added does no harm: past the bound the error drops all elements
    // of the page.
    countLink();
}

} // namespace quor
