#pragma once

#include "MarkdownFrontMatter.h"
#include "MarkdownLink.h"
#include "MarkdownReader.h"
#include "MarkdownStyleData.h"
#include "MarkdownStyledText.h"

namespace quor
{

class MarkdownDatabaseHolder;

/** Turns a markdown text in the engine's own line-oriented dialect into an ordered list of
    elements (paragraphs, headlines, lists, quotes, rulers, buttons, tables, code blocks,
    images), and follows links to other pages through a registry of link resolvers; images
    come from a registry of image providers. Renderers and the HTML converter derive from it.

    The dialect: a block is recognised by the first character of its line ('#' headline,
    '-' list, '1'-'9' numbered list, '>' quote, '|' table, "```" code, "![" image, "$[" button,
    "---"/"___"/"***" ruler, anything else a paragraph); inline text knows **bold**, *italic*,
    `code`, [links](target) and two blanks as a line break. A page may open with a front matter
    block (MarkdownFrontMatter).

    Parsing never throws: errors end the parse, the elements made so far stay, and
    getParseResult() carries the message. Inline bold/italic/code state is reset at every block.

    Message thread only (or one thread that owns the parser); no locks.
*/
class MarkdownParser
{
public:
    using Reader = MarkdownReader;
    using StringWidthFunction = std::function<float (const juce::Font&, const juce::String&)>;

    /** One link inside an element's text. */
    struct TextLink
    {
        bool valid = false;
        juce::Rectangle<float> area;   ///< where it was drawn, element coordinates; zero until laid out
        MarkdownLink url;
        juce::String tooltip;
        juce::String displayText;
        juce::Range<int> range;        ///< characters of the link text in the element's text
    };

    class Element;
    class StyledTextElement;
    class TextBlock;
    class HorizontalRuler;
    class Headline;
    class Comment;
    class BulletPointList;
    class EnumerationList;
    class ActionButton;
    class MarkdownTable;
    class CodeBlock;
    class ImageElement;
    class ContentFooter;

    class LinkResolver;
    class ImageProvider;
    class DefaultLinkResolver;
    class FileLinkResolver;
    class FolderTocCreator;
    class FileBasedImageProvider;
    class URLImageProvider;
    class GlobalPathProvider;
    class SnippetTokeniser;

    /** The most blocks and list items one page may have. A short block or item takes a few
        hundred bytes once laid out (its text, its glyphs, its layout's numbers), so a page at
        the bound stays within a few hundred megabytes; a page past it is refused whole with a
        message that names the bound. */
    static constexpr int maxBlocksPerPage = 500000;

    /** The most code blocks, images (headline icons included) and buttons one page may have:
        each keeps an interface component or a picture of its own once laid out (kilobytes for
        a code block, a picture of the view's width for an image). Past it the page is refused
        whole with a message that names the bound. */
    static constexpr int maxComponentBlocksPerPage = 1000;

    /** The most links one page may have: each keeps its target, its text and its drawn
        glyphs (about a kilobyte). Past it the page is refused whole with a message. */
    static constexpr int maxLinksPerPage = 200000;

    /** Keeps the text (line endings normalised) without parsing it; an empty width function
        means juce::Font::getStringWidthFloat. */
    MarkdownParser (const juce::String& markdownText, StringWidthFunction widthFunction = {});
    virtual ~MarkdownParser();

    /** The parse core: reads the text from the reader's position to its end and appends the
        elements. Never throws; the outcome is getParseResult(). */
    virtual void parse();

    /** Scrolls to the anchor of the current link; nothing in the parser itself. */
    virtual void scrollToCurrentAnchor() {}

    /** Shows the page the link points to: the same page only scrolls to its anchor; otherwise
        the resolvers may handle the click (a web page in the browser) or give the page text,
        which is then parsed ("Can't resolve link ..." when none can). Always true. */
    virtual bool followLink (const MarkdownLink& link);

    /** Deletes the elements, normalises line endings (CR LF and lone CR become LF), stores the
        text and parses it. */
    void setNewText (const juce::String& newText);

    /** Copies the style; a non-empty text is parsed again with it. */
    void setStyleData (MarkdownStyleData newStyle);
    const MarkdownStyleData& getStyleData() const noexcept { return styleData; }

    /** Sets the style's font size without a re-parse. */
    void setFontSize (float newSize) { styleData.fontSize = newSize; }

    void setDatabaseHolder (MarkdownDatabaseHolder* newHolder) { databaseHolder = newHolder; }
    MarkdownDatabaseHolder* getHolder() const noexcept { return databaseHolder; }

    /** The holder's root directory, or the empty file without a holder. */
    juce::File getRootDirectory() const;

    /** When set, every parse ends with a ContentFooter element. */
    void setCreateFooter (bool shouldCreate) { createFooter = shouldCreate; }

    juce::String getCurrentText() const { return markdownCode; }
    MarkdownLink getCurrentLink() const { return currentLink; }

    /** The page the text belongs to (exporters set it; followLink sets it too). */
    void setCurrentLink (const MarkdownLink& link) { currentLink = link; }
    juce::Result getParseResult() const { return parseResult; }
    const MarkdownFrontMatter& getFrontMatter() const noexcept { return frontMatter; }

    /** Whether the last parse made a link. */
    bool hasLinks() const noexcept { return linksFound; }

    const juce::OwnedArray<Element>& getElements() const noexcept { return elements; }
    const StringWidthFunction& getStringWidthFunction() const noexcept { return stringWidthFunction; }

    /** Registers a provider (owned from now on) in descending priority, after equal ones;
        one whose id is already registered is deleted. */
    void setImageProvider (ImageProvider* newProvider);
    void setLinkResolver (LinkResolver* newResolver);

    /** Removes every resolver and provider. */
    void clearResolvers();

    const juce::OwnedArray<LinkResolver>& getLinkResolvers() const noexcept { return linkResolvers; }
    const juce::OwnedArray<ImageProvider>& getImageProviders() const noexcept { return imageProviders; }

    /** The first valid image of the providers, in registry order. */
    juce::Image findImage (const MarkdownLink& link, float width);

    /** A provider now has a picture it could not give before (a finished download): the image
        elements of that link ask the providers again at their next layout. A renderer lays
        the page out again at once. Message thread. */
    virtual void imageArrived (const MarkdownLink& imageLink);

    /** The first non-empty text of the resolvers; else "Can't resolve link " + the link. */
    juce::String resolveLinkContent (const MarkdownLink& link);

    /** The image links of every element, in document order. */
    juce::Array<MarkdownLink> collectImageLinks();

    /** A headline as a table of contents lists it: level 1 to 4, the text and its anchor. */
    struct HeadlineSummary
    {
        int level = 1;
        juce::String text;
        juce::String anchor;
    };

    /** The front matter and the headlines of a page without building its elements: what
        parse() and a walk over its Headline elements would give, at a fraction of the cost
        (the documentation database reads every page of a folder this way). False when the
        page holds something only the full parse can place: code blocks, links, tables, images
        or action buttons, a headline with markup or an empty one, bytes that are not UTF-8,
        a carriage return, a front matter that does not read; the caller parses such a page. */
    static bool scanHeadlines (const juce::String& text, MarkdownFrontMatter& frontMatter,
                               std::vector<HeadlineSummary>& headlines);

    /** The anchor of a headline text: "#" + the text in lower case with blanks as '-'. */
    static juce::String headlineAnchor (const juce::String& text);

    /** Turns CR LF pairs and lone CRs into LF. */
    static juce::String normaliseLineEndings (const juce::String& text);

    static constexpr juce::uint32 headlineAndLinkColour = 0xff90ffb1u;

protected:
    juce::OwnedArray<Element> elements;
    juce::String markdownCode;
    MarkdownLink currentLink;
    MarkdownStyleData styleData;
    Reader reader;
    juce::Result parseResult { juce::Result::fail ("Nothing parsed yet") };

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownParser)

    // The parse core, one function per block kind.
    void parseBlock();
    bool parseHorizontalRuler();
    void parseFrontMatter();
    /** Reads the block between the "---" lines into fm (the reader at its first "---"). */
    static void readFrontMatterBlock (Reader& r, MarkdownFrontMatter& fm);
    void parseHeadline();
    void parseBulletList();
    /** Appends a copy of currentLinks that holds no room beyond its links. */
    void addItemLinks (juce::Array<juce::Array<TextLink>>& itemLinks) const;
    void parseEnumerationList();
    void parseComment();
    void parseCodeBlock();
    void parseTable();
    juce::Array<int> parseTableColumnWidths();
    struct ParsedCell;
    bool parseTableCell (bool isHeader, ParsedCell& cell);
    bool hasRoomForTableCell (int cellsInRow) const noexcept;
    /** The raw text up to the line end (not consumed), and a line feed. */
    void readRestOfLineInto (std::u32string& text);
    /** The raw text of every following line that starts with '|'. */
    void readTableLinesInto (std::u32string& text);
    /** A text block of raw text in the regular font (nothing for no text). */
    void addPlainTextBlock (int line, const std::u32string& text);
    void parseImageElement();
    void parseActionButton();
    void parseTextBlock();
    /** What an inline text run stopped at: the end, a line end, or a '|' (a table cell's end). */
    enum class TextEnd { endOfText, lineEnd, pipe };
    TextEnd parseText();
    void parseLink();

    struct ParsedImage { juce::String name, url; int line = 0; };
    ParsedImage parseImage();

    juce::String readUntil (juce::juce_wchar terminator);
    void resetCurrentBlock();
    void resetForNewBlock();
    void resetInlineState();
    void skipMarkerAndSpace();
    void addCharacter (juce::juce_wchar c);
    bool isImageLink() const { return reader.startsWith ("!["); }
    void toggleCode();

    bool linksFound = false;
    size_t noLinkBefore = 0; ///< a '[' before this byte of the page forms no link (see parseLink)
    int numTableCells = 0; ///< of the page so far: see MarkdownTable::maxCellsPerPage

    int numBlocks = 0;     ///< blocks and list items of the page so far
    int numComponentBlocks = 0, numLinks = 0;
    void countBlock();
    void countComponentBlock();
    void countLink();
    /** Refuses the page whole: it has more than bound of what. */
    [[noreturn]] void refusePastBound (int bound, const char* what) const;
    bool createFooter = false;
    MarkdownDatabaseHolder* databaseHolder = nullptr;
    MarkdownFrontMatter frontMatter;
    StringWidthFunction stringWidthFunction;

    /** The style's regular font at its size (also underlined, for links) and the headline
        fonts of the four levels, made once per parse: the runs of every block share their
        data instead of holding a font record each. */
    juce::Font regularFont, underlinedFont;
    juce::Font headlineFonts[4];

    bool isBold = false, isItalic = false, isCode = false;
    juce::Colour currentColour;
    juce::Font currentFont;
    MarkdownStyledText currentBlock;
    juce::Array<TextLink> currentLinks;

    juce::OwnedArray<ImageProvider> imageProviders;
    juce::OwnedArray<LinkResolver> linkResolvers;

    friend class Element;
};

} // namespace quor
