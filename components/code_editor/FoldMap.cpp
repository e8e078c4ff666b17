/*
 * Builds the outline rows from the document's fold tree and keeps their marks in step with the
 * caret and the scrolled view. rebuild() makes fresh Items from the root ranges; an Item's
 * constructor reads its label, classifies it and creates its children, so sizes are worked out
 * from the leaves up. layoutItems() stacks the top rows and Item::resized() the nested ones. Caret
 * and scroll callbacks walk the existing rows through forEachItem() to refresh their flags, while
 * setSelected() sends a choice back to the document.
 */
#include "components/code_editor/FoldMap.h"

namespace mcl
{

namespace
{
// Visits a parent before its children, depth first. getFlatItems() and the arrow keys rely on
// this, as it is the order of the rows from top to bottom.
void forEachItem (const juce::OwnedArray<FoldMap::Item>& list, const std::function<void (FoldMap::Item&)>& f)
{
    for (auto* i : list)
    {
        f (*i);
        forEachItem (i->children, f);
    }
}
} // namespace

// Returns 1 for a class or struct, 2 for a namespace, 3 for an enum, 4 for the rest and 0 for a
// row to leave out; paint() picks the row's colour by it. The label loses its keyword: "template
// <typename T> class Foo" becomes "class Foo", then "Foo" with kind 1.
int FoldMap::Item::classify (juce::String& label)
{
    const auto trimmed = label.trim();

    for (auto* skip : { "for", "if", "else", "while", "switch", "/*", "```", "---" })
        if (trimmed.startsWith (skip))
            return 0;

    if (label.startsWith ("template"))
        label = label.containsChar ('>') ? label.fromFirstOccurrenceOf (">", false, false).trim() : juce::String();

    auto strip = [&label] (const char* word)
    {
        label = label.fromFirstOccurrenceOf (word, false, false).trim();
    };

    if (label.startsWith ("class"))
    {
        strip ("class");
        return 1;
    }

    if (label.startsWith ("struct"))
    {
        strip ("struct");
        return 1;
    }

    if (label.startsWith ("namespace"))
    {
        strip ("namespace");
        return 2;
    }

    if (label.startsWith ("enum"))
    {
        strip ("enum");
        return 3;
    }

    // One pass in list order, where a word is tested against what the previous ones left: "static
    // inline void foo()" shrinks to "foo()".
    for (auto* word : { "static", "inline", "function", "void", "int", "float", "double" })
        if (label.startsWith (word))
            strip (word);

    return 4;
}

FoldMap::Item::Item (FoldMap& o, FoldableLineRange::WeakPtr r, int d) : owner (o), range (r), depth (d)
{
    label = owner.getRangeLabel (range);

    if (owner.adjustFoldLabel)
        owner.adjustFoldLabel (label);

    kind = classify (label);

    // Returning before the children are made drops the whole subtree, as the code that creates
    // Items discards those of kind 0.
    if (kind == 0)
        return;

    // Measured in bold because paint() draws the label bold while the caret is inside, so the row
    // needs no more width then. The depth term matches the indent used there.
    auto bold = getLabelFont().boldened();
    preferredWidth = juce::jmin (600, (int) std::ceil (bold.getStringWidthFloat (label)) + juce::roundToInt ((float) depth * 5.0f));

    if (auto* rr = range.get())
    {
        for (auto* child : rr->children)
        {
            auto item = std::make_unique<Item> (owner, child, depth + 1);

            if (item->kind == 0)
                continue;

            addAndMakeVisible (*item);
            preferredWidth = juce::jmax (preferredWidth, item->preferredWidth + 10);
            children.add (item.release());
        }
    }

    // The height must be right by now, since the parent's getItemHeight() adds up its children's
    // getHeight(). The real width comes later, from layoutItems().
    setBounds (getX(), getY(), 1, getItemHeight());
}

int FoldMap::Item::getItemHeight() const
{
    if (folded)
        return headerHeight;

    int h = headerHeight;

    for (auto* c : children)
        h += c->getHeight();

    return h;
}

juce::Range<int> FoldMap::Item::getSpan() const
{
    if (auto* r = range.get())
    {
        const auto s = r->start.getLineNumber();
        return { s, juce::jmax (s, r->end.getLineNumber() + 1) };
    }

    return {};
}

juce::Font FoldMap::Item::getLabelFont() const
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, selected ? juce::Font::bold : juce::Font::plain);
}

// Works from the changed row outwards, as a parent's height depends on its children's. It ends at
// a top row, whose parent is not an Item; the caller restacks those through owner.resized().
void FoldMap::Item::updateHeights()
{
    setSize (getWidth(), getItemHeight());

    if (auto* parent = dynamic_cast<Item*> (getParentComponent()))
        parent->updateHeights();
}

void FoldMap::Item::mouseDown (const juce::MouseEvent&)
{
    folded = ! folded;

    for (auto* c : children)
        c->setVisible (! folded);

    updateHeights();
    owner.resized();
    repaint();
}

void FoldMap::Item::mouseDoubleClick (const juce::MouseEvent&)
{
    // Both presses of a double click have gone through mouseDown(), so the row's folding is back
    // to what it was.
    setSelected (true, true);
}

void FoldMap::Item::setSelected (bool shouldBeSelected, bool focusEditor)
{
    selected = shouldBeSelected;

    if (selected)
    {
        const auto span = getSpan();
        auto& doc = owner.document;
        doc.setVisibleLines (span);

        // In these points x is the line and y the column.
        juce::Point<int> p { span.getStart(), 0 };
        doc.move (p, TextDocument::StopAt::lineEnd, TextDocument::Heading::forwards);
        doc.move (p, TextDocument::StopAt::lineIndent, TextDocument::Heading::backwards);
        doc.setSelections ({ Selection (p) }, true);

        if (focusEditor && owner.focusEditor)
            owner.focusEditor();
    }

    repaint();
}

void FoldMap::Item::resized()
{
    if (folded)
        return;

    int y = headerHeight;

    for (auto* c : children)
    {
        c->setBounds (0, y, getWidth(), c->getHeight());
        y += c->getHeight();
    }
}

void FoldMap::Item::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) juce::jmin (getHeight(), headerHeight);
    const auto s = juce::jmin (w, h);
    const juce::Rectangle<float> header (0.0f, 0.0f, w, h);

    // Two layers of the same faint white: a row that also has fullyShown set gets both and looks
    // brighter.
    if (partlyShown)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 8));
        g.fillRect (header);

        if (fullyShown)
            g.fillRect (header);
    }

    if (isMouseOver())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
        g.fillRect (header);
        g.drawRect (header, 1.0f);
    }

    const juce::uint32 colours[] = { 0, 0xff5b617b, 0xffa0916c, 0xff849667, 0xff8c6175 };
    g.setColour (juce::Colour (colours[juce::jlimit (0, 4, kind)]));

    if (! children.isEmpty())
    {
        juce::Path p;
        // Points down for an open row; the quarter turn makes it point right. Scaling to the icon
        // area afterwards also brings the turned path back into place.
        p.addTriangle (0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f);

        if (folded)
            p.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi));

        const juce::Rectangle<float> area (5.0f, 5.0f, juce::jmax (s - 10.0f, 0.0f), juce::jmax (h - 10.0f, 0.0f));

        if (! area.isEmpty())
            p.applyTransform (p.getTransformToScaleToFit (area, true));

        g.fillPath (p);

        if (containsCaret)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 128));
            g.strokePath (p, juce::PathStrokeType (1.0f));
        }
    }
    else
    {
        const juce::Rectangle<float> dot (7.0f, 7.0f, juce::jmax (s - 14.0f, 0.0f), juce::jmax (h - 14.0f, 0.0f));
        g.fillEllipse (dot);

        if (containsCaret)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 128));
            g.drawEllipse (dot, 1.0f);
        }
    }

    auto font = getLabelFont();

    if (containsCaret)
        font = font.boldened();

    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (containsCaret ? 255 : 153)));
    // The icon stays at the left edge and the text alone is indented, by 5 per level. The cap
    // keeps the text width from going negative in a narrow row.
    const auto indent = juce::jmin (w - s, (float) depth * 5.0f);
    g.drawText (label, juce::Rectangle<float> (s + indent, 0.0f, w - s - indent, h), juce::Justification::centredLeft, true);
}

//==============================================================================
FoldMap::FoldMap (TextDocument& doc) : document (doc)
{
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    setWantsKeyboardFocus (true);
    document.getFoldableLineRangeTree().addListener (this);
    document.addSelectionListener (this);
    displayedRange = document.getVisibleLines();
    rebuild();
}

FoldMap::~FoldMap()
{
    document.getFoldableLineRangeTree().removeListener (this);
    document.removeSelectionListener (this);
    items.clear();
}

juce::String FoldMap::getRangeLabel (FoldableLineRange::WeakPtr r) const
{
    auto* range = r.get();
    auto& code = document.getCodeDocument();

    if (range == nullptr || range->start.getLineNumber() >= code.getNumLines())
        return {};

    return code.getLine (range->start.getLineNumber()).trimCharactersAtEnd ("\r\n");
}

// Throws the rows away with their folded and selected states, so the outline comes back unfolded.
// It must run again after adjustFoldLabel changes, as labels are made while Items are constructed.
void FoldMap::rebuild()
{
    items.clear();
    int height = 0;

    for (auto* r : document.getFoldableLineRangeTree().getRoots())
    {
        auto item = std::make_unique<Item> (*this, r, 0);

        if (item->kind == 0)
            continue;

        content.addAndMakeVisible (*item);
        height += item->getHeight();
        items.add (item.release());
    }

    // layoutItems() keeps this width, so it is here that the rows are fitted to the panel's width.
    content.setBounds (content.getX(), content.getY(), juce::jmax (0, getWidth() - viewport.getScrollBarThickness()), height);
    layoutItems();
    // New rows carry no marks, so both callbacks are run by hand to restore the caret and the
    // tint.
    selectionChanged();
    visibleLinesChanged (displayedRange);
}

void FoldMap::layoutItems()
{
    int y = 0;

    for (auto* i : items)
    {
        i->setBounds (0, y, content.getWidth(), i->getItemHeight());
        y += i->getHeight();
    }

    content.setSize (content.getWidth(), y);
    repaint();
}

// A row of width 100 with a child of 120 reports max (100, 120 + 10) = 130, which gives 130 + 35 +
// 10 = 175 here. An empty outline gives 10.
int FoldMap::getPreferredWidth() const
{
    int w = 0;

    for (auto* i : items)
        w = juce::jmax (w, i->preferredWidth + 35);

    return w + 10;
}

void FoldMap::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xe3212121));
}

void FoldMap::resized()
{
    layoutItems();
    const auto i = juce::jmin (getWidth(), 10);
    viewport.setBounds (i, 0, getWidth() - i, getHeight());
}

void FoldMap::selectionChanged()
{
    // With several carets, or none, the marks stay as they were.
    if (document.getNumSelections() != 1)
        return;

    const auto line = document.getSelection (0).caret.x;

    forEachItem (items, [line] (Item& i)
    {
        i.containsCaret = i.getSpan().contains (line);
        i.repaint();
    });
}

void FoldMap::visibleLinesChanged (juce::Range<int> r)
{
    displayedRange = r;
    const auto a = r.getStart(), b = r.getEnd();

    forEachItem (items, [a, b] (Item& i)
    {
        const auto span = i.getSpan();
        const auto s = span.getStart(), e = span.getEnd();
        i.fullyShown = a <= s && e <= b;
        // A span that covers the whole view gets no tint. With lines { 10, 50 } on screen, { 20,
        // 30 } is fully and partly shown, { 40, 60 } partly, and { 0, 100 } neither.
        i.partlyShown = (a < e && s < b) && ! (s <= a && e >= b);
        i.repaint();
    });

    repaint();
}

juce::Array<FoldMap::Item*> FoldMap::getFlatItems() const
{
    juce::Array<Item*> flat;
    forEachItem (items, [&flat] (Item& i) { flat.add (&i); });
    return flat;
}

bool FoldMap::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    if ((code != juce::KeyPress::upKey && code != juce::KeyPress::downKey) || mods.isShiftDown() || mods.isCtrlDown()
        || mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto flat = getFlatItems();

    if (! flat.isEmpty())
    {
        if (code == juce::KeyPress::downKey)
        {
            if (flat.getLast()->containsCaret)
                return false;

            // Searches from the end because the enclosing rows contain the caret too. With a class
            // and its methods a and b, a caret in a marks the class and a; the last marked row is
            // a, so Down goes to b.
            for (int i = flat.size() - 1; --i >= 0;)
            {
                if (flat[i]->containsCaret)
                {
                    flat[i]->selected = false;
                    flat[i]->repaint();
                    flat[i + 1]->setSelected (true, false);
                    return true;
                }
            }
        }
        else
        {
            // The first row has none above it, so the search stops at the second one and Up is
            // left unhandled there.
            for (int i = flat.size() - 1; --i >= 0;)
            {
                if (flat[i + 1]->containsCaret)
                {
                    flat[i + 1]->selected = false;
                    flat[i + 1]->repaint();
                    flat[i]->setSelected (true, false);
                    return true;
                }
            }
        }
    }

    repaint();
    return false;
}

} // namespace mcl
