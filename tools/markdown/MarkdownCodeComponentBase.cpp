/*
 * Displays code in a read-only editor, folding long code to two lines under an overlay with an
 * expand button, or shows a picture in place of the editor. The constructor only fills the
 * document; initialiseEditor and then setupExpandButton must follow before there is a height or
 * anything to see. The owner asks for the preferred height, sets the bounds, and resized arranges
 * the children to match the folded state. Clicking the button changes that state and asks the
 * renderer for a new layout. The snapshot variant fetches its picture while its height is being
 * computed.
 */
#include "MarkdownCodeComponentBase.h"

#include "MarkdownCodeBlock.h"
#include "MarkdownCodeTokeniser.h"
#include "MarkdownLinkResolver.h"
#include "MarkdownRenderer.h"

namespace quor
{

// While this is null, script languages get no tokeniser and their code appears in the editor's
// default text colour.
std::atomic<MarkdownCodeComponentBase::TokeniserFactory> MarkdownCodeComponentBase::scriptTokeniserFactory { nullptr };

namespace
{
using Language = MarkdownParser::CodeBlock::Language;

/** Two overlapping sheets, the front one outlined: the copy icon. */
juce::Path makeCopyIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 14.0f, 17.0f, 2.0f);
    p.addRoundedRectangle (2.0f, 2.0f, 10.0f, 13.0f, 1.0f);
    p.addRoundedRectangle (6.0f, 5.0f, 14.0f, 17.0f, 2.0f);
    p.addRoundedRectangle (8.0f, 7.0f, 10.0f, 13.0f, 1.0f);
    // With the even-odd rule each inner rectangle cuts a hole in its outer one, leaving a frame 2
    // units wide; non-zero winding would fill both sheets solid.
    p.setUsingNonZeroWinding (false);
    return p;
}

void setCppColourScheme (juce::CodeEditorComponent& editor)
{
    juce::CodeEditorComponent::ColourScheme scheme;
    // The order matters as well as the names: the editor uses the tokeniser's token number as an
    // index into the scheme. Keyword is token 2 of JUCE's C++ tokeniser, so it has to be the third
    // entry.
    const std::pair<const char*, juce::uint32> types[] = {
        { "Error", 0xffbb3333 },      { "Comment", 0xff77cc77 },     { "Keyword", 0xffbbbbff },
        { "Operator", 0xffcccccc },   { "Identifier", 0xffddddff },  { "Integer", 0xffddaadd },
        { "Float", 0xffeeaa00 },      { "String", 0xffddaaaa },      { "Bracket", 0xffffffff },
        { "Punctuation", 0xffcccccc }, { "Preprocessor Text", 0xffcc7777 }
    };

    for (const auto& [name, colour] : types)
        scheme.set (name, juce::Colour (colour));

    editor.setColourScheme (scheme);
}
} // namespace

juce::Path MarkdownCodeComponentBase::Factory::createPath (const juce::String& name)
{
    ids.addIfNotAlreadyThere ("copy");
    return name == "copy" ? makeCopyIcon() : juce::Path();
}

// A size that is not finite or not above 0 becomes 14, and larger sizes stop at 200, so 500 gives
// 200. The editor is not made here; until initialiseEditor has run, line height and preferred
// height are 0.
MarkdownCodeComponentBase::MarkdownCodeComponentBase (int lang, const juce::String& codeText, float size,
                                                      MarkdownParser* p)
    : language (lang),
      fontSize (std::isfinite (size) && size > 0.0f ? juce::jmin (size, 200.0f) : 14.0f),
      document (std::make_unique<juce::CodeDocument>()),
      tokeniser (createTokeniser (lang)),
      parser (p)
{
    document->replaceAllContent (codeText);
}

MarkdownCodeComponentBase::~MarkdownCodeComponentBase()
{
    if (expandButton != nullptr)
        expandButton->removeListener (this);

    // The editor refers to the document and the tokeniser without owning them, so it is destroyed
    // here while both still exist.
    expandButton = nullptr;
    editor = nullptr;
}

std::unique_ptr<juce::CodeTokeniser> MarkdownCodeComponentBase::createTokeniser (int lang)
{
    switch (lang)
    {
        case Language::Cpp:     return std::make_unique<juce::CPlusPlusCodeTokeniser>();
        case Language::Xml:     return std::make_unique<juce::XmlTokeniser>();
        case Language::Snippet: return std::make_unique<MarkdownParser::SnippetTokeniser>();
        case Language::Javascript:
        case Language::ExclamationJavascript:
        case Language::DoubleExclamationJavascript:
        case Language::FloatingTile:
        case Language::ScriptContent:
            // The factory returns a raw pointer whose ownership passes to the caller. It is loaded
            // once, so the pointer tested is the pointer called.
            if (auto f = scriptTokeniserFactory.load())
                return std::unique_ptr<juce::CodeTokeniser> (f());
            return {};
        default:
            return {};
    }
}

void MarkdownCodeComponentBase::addImageLinks (juce::Array<MarkdownLink>&) {}

juce::String MarkdownCodeComponentBase::generateHtml() const
{
    return MarkdownParser::CodeBlock::createHtml (language, document->getAllContent());
}

// May run again to replace the editor. The new one is not yet a child of this component;
// setupExpandButton adds it.
void MarkdownCodeComponentBase::initialiseEditor()
{
    const juce::MessageManagerLock lock;

    if (editor != nullptr)
        removeChildComponent (editor.get());

    editor = std::make_unique<juce::CodeEditorComponent> (*document, tokeniser.get());

    if (language == Language::Cpp)
        setCppColourScheme (*editor);

    using CE = juce::CodeEditorComponent;
    editor->setColour (CE::backgroundColourId, juce::Colour (backgroundColour));
    editor->setColour (CE::defaultTextColourId, juce::Colour (0xffcccccc));
    editor->setColour (CE::lineNumberTextId, juce::Colour (0xffcccccc));
    editor->setColour (CE::lineNumberBackgroundId, juce::Colour (0xff363636));
    editor->setColour (CE::highlightColourId, juce::Colour (0xff666666));
    editor->setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffdddddd));
    editor->setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x3dffffff));
    // The font sets the editor's line height and character width, on which getPreferredHeight and
    // getRangeBounds are based.
    editor->setFont (juce::Font ("Consolas", "Regular", fontSize));
    editor->setLineNumbersShown (true);
    editor->setReadOnly (true);
}

void MarkdownCodeComponentBase::setupExpandButton()
{
    if (editor != nullptr)
        addAndMakeVisible (editor.get());

    // Children are stacked in the order they are added: the overlay covers the editor, and the
    // button lies above the overlay, where it can be clicked.
    addAndMakeVisible (overlay);

    if (expandButton != nullptr)
        expandButton->removeListener (this);

    expandButton = std::make_unique<juce::TextButton> ("Expand this code");
    addAndMakeVisible (expandButton.get());
    expandButton->addListener (this);
}

int MarkdownCodeComponentBase::getLineHeight() const
{
    return editor != nullptr ? editor->getLineHeight() : 0;
}

float MarkdownCodeComponentBase::getCharacterWidth() const
{
    return editor != nullptr ? editor->getCharWidth() : 0.0f;
}

bool MarkdownCodeComponentBase::isCollapsed() const
{
    return ! expanded && document->getNumLines() > collapseLineLimit;
}

int MarkdownCodeComponentBase::getPreferredHeight() const
{
    // Unfolded code gets two spare lines: 10 lines at a line height of 16 need 12 * 16 = 192
    // pixels. Folded code takes 32, however long it is.
    return getLineHeight() * (isCollapsed() ? 2 : document->getNumLines() + 2);
}

void MarkdownCodeComponentBase::resized()
{
    if (editor == nullptr)
        return;

    editor->setBounds (getLocalBounds());
    // Folded code has room for two lines only, and these should be the first two.
    editor->scrollToLine (0);

    const bool collapsed = isCollapsed();
    overlay.setVisible (collapsed);

    if (expandButton != nullptr)
        expandButton->setVisible (collapsed);

    if (! collapsed)
        return;

    // The overlay leaves the line numbers uncovered. Taking the smaller value keeps its width from
    // going negative in a component narrower than the gutter.
    const auto g = juce::jmin (getWidth(), gutterWidth);
    overlay.setBounds (g, 0, getWidth() - g, getHeight());

    if (expandButton != nullptr)
    {
        const auto h = getLineHeight();
        // Centred in the area right of the gutter: with g = 50, a width of 800 and a button 150
        // wide, x is 50 + (750 - 150) / 2 = 350.
        expandButton->setBounds (g + (getWidth() - g - expandButtonWidth) / 2, (getHeight() - h) / 2, expandButtonWidth, h);
    }
}

void MarkdownCodeComponentBase::buttonClicked (juce::Button* b)
{
    if (b == nullptr || b != expandButton.get())
        return;

    expanded = true;

    // The greater height takes effect only when the component is sized again, which is left to the
    // renderer. With a null parser or one of another kind, the cast gives null and nothing is
    // resized here.
    if (auto* r = dynamic_cast<MarkdownRenderer*> (parser))
        r->updateHeight();
}

// Walks the text once, so the ranges must be in ascending order and must not overlap. Positions
// count every character, line breaks included. A range over several lines gives one box around all
// its characters; a range that runs past the end of the text gives none.
juce::Array<juce::Rectangle<float>> MarkdownCodeComponentBase::getRangeBounds (const juce::Array<juce::Range<int>>& ranges) const
{
    juce::Array<juce::Rectangle<float>> boxes;

    if (editor == nullptr)
        return boxes;

    const auto charWidth = editor->getCharWidth();
    const auto lineHeight = (float) editor->getLineHeight();
    const auto firstLine = editor->getFirstLineOnScreen();
    // At least 1, since the tab step below divides by it.
    const auto tabSize = juce::jmax (1, editor->getTabSize());
    const auto gutter = gutterWidth;

    auto bounds = [&] (int line, int column)
    {
        // The left edge is cut to a whole pixel and the width is rounded: column 3 at a character
        // width of 7.7 starts 23 pixels after the gutter and is 8 wide.
        const auto x = (float) (int) ((float) column * charWidth + (float) gutter);
        return juce::Rectangle<float> (x, (float) (line - firstLine) * lineHeight, (float) juce::roundToInt (charWidth), lineHeight);
    };

    const auto code = document->getAllContent();
    juce::Rectangle<float> box;
    int line = 0, column = 0, index = 0, r = 0;

    for (auto p = code.getCharPointer(); ! p.isEmpty() && r < ranges.size(); ++p, ++index)
    {
        const auto& range = ranges.getReference (r);
        const auto c = *p;

        if (index >= range.getStart() && c != '\n' && c != '\r')
        {
            const auto b = bounds (line, column);
            box = box.isEmpty() ? b : box.getUnion (b);
        }

        if (index + 1 >= range.getEnd())
        {
            // A range made up of line breaks alone adds an empty box, which keeps the boxes in
            // step with the ranges.
            boxes.add (box);
            box = {};
            ++r;
        }

        if (c == '\n')
        {
            ++line;
            column = 0;
        }
        else if (c == '\t')
        {
            // Moves to the next tab stop: with a tab size of 4, column 5 goes to 8, and column 4,
            // already on a stop, also goes to 8.
            column += tabSize - (column % tabSize);
        }
        else if (c != '\r')
        {
            ++column;
        }
    }

    return boxes;
}

//==============================================================================
SnapshotMarkdownCodeComponent::SnapshotMarkdownCodeComponent (int lang, const juce::String& codeText, MarkdownParser* p)
    : MarkdownCodeComponentBase (lang, codeText, p != nullptr ? p->getStyleData().fontSize : 14.0f, p)
{
    if (lang == MarkdownParser::CodeBlock::FloatingTile)
        snapshotLink = MarkdownParser::CodeBlock::createSnapshotLink (codeText);

    // The editor is never shown once resized has run, but getRangeBounds needs it to measure
    // search matches.
    initialiseEditor();
    setupExpandButton();
}

SnapshotMarkdownCodeComponent::~SnapshotMarkdownCodeComponent()
{
    snapshot = {};
    snapshotLink = {};
}

void SnapshotMarkdownCodeComponent::paint (juce::Graphics& g)
{
    // The picture comes from getPreferredHeight, so nothing is painted until a height has been
    // asked for.
    if (snapshot.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (snapshot, 0, 0);
}

void SnapshotMarkdownCodeComponent::resized()
{
    // Does not call the base version, so overlay and button are not laid out and the picture stays
    // uncovered.
    if (editor != nullptr)
        editor->setVisible (false);
}

void SnapshotMarkdownCodeComponent::addImageLinks (juce::Array<MarkdownLink>& links)
{
    if (language == MarkdownParser::CodeBlock::FloatingTile)
        links.add (snapshotLink);
}

juce::String SnapshotMarkdownCodeComponent::generateHtml() const
{
    return MarkdownParser::CodeBlock::createHtml (language, {});
}

int SnapshotMarkdownCodeComponent::getPreferredHeight() const
{
    // Fetched on demand and kept. As long as no provider has a valid picture, each call asks them
    // all again, so one that arrives later is still picked up.
    if (language == MarkdownParser::CodeBlock::FloatingTile && ! snapshot.isValid() && parser != nullptr)
    {
        for (auto* provider : parser->getImageProviders())
        {
            if (auto image = provider->getImage (snapshotLink, (float) snapshotWidth); image.isValid())
            {
                snapshot = image;
                // The first provider with a valid picture wins, so their order sets the priority.
                break;
            }
        }
    }

    return snapshot.isValid() ? juce::jmax (minimumHeight, snapshot.getHeight()) : minimumHeight;
}

} // namespace quor
