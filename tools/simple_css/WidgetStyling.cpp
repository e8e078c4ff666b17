/*
 * Copies style sheet values into JUCE widgets through their own setters. setupComponent picks the
 * work by dynamic_cast, and the text editor and list box helpers first apply what the widget's own
 * sheet gives. They then look up a second sheet in the root's css, for the selection or the
 * scrollbar, so without a root they stop before that step.
 */
#include "tools/simple_css/WidgetStyling.h"

#include "tools/simple_css/CSSRootComponent.h"

namespace quor::simple_css
{

void setColourFromProperty (juce::Component* c, StyleSheet::Ptr sheet, int stateFlags, int colourId, const juce::String& name)
{
    if (c == nullptr || sheet == nullptr)
        return;

    const auto current = c->findColour (colourId, false);
    juce::Rectangle<float> area;
    // Only the colour half of the result is used, since a colour id can't hold a gradient.
    c->setColour (colourId, sheet->getColourOrGradient (area, { name, stateFlags }, current).first);
}

void setupTextEditor (CSSRootComponent* root, StyleSheet::Ptr sheet, juce::TextEditor* e, int s)
{
    if (e == nullptr || sheet == nullptr)
        return;

    setColourFromProperty (e, sheet, s, juce::CaretComponent::caretColourId, "caret-color");

    const auto w = (float) e->getWidth();
    const auto h = (float) e->getHeight();
    // Padding is taken inside the margin area, so each border side is the sum of both. With height
    // 30, margin 2 and padding 3, p runs from 5 to 25, which gives a border of 5 above and 30 - 25
    // = 5 below.
    const auto m = sheet->getArea ({ 0.0f, 0.0f, w, h }, { "margin", s });
    const auto p = sheet->getArea (m, { "padding", s });
    e->setBorder (juce::BorderSize<int> (juce::roundToInt (p.getY()), juce::roundToInt (p.getX()),
                                         juce::roundToInt (h - p.getBottom()), juce::roundToInt (w - p.getRight())));

    const juce::Justification j (sheet->getJustification (PseudoState (s), juce::Justification::left));

    if (j != e->getJustificationType())
        e->setJustification (j);

    // The font is read for state 0 whatever s holds, so a state change can alter colours and
    // border but not the font.
    const auto f = sheet->getFont (PseudoState (0), { 0.0f, 0.0f, w, h });
    e->setIndents (0, 0);
    e->applyFontToAllText (f, true);
    e->setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);

    setColourFromProperty (e, sheet, s, juce::TextEditor::textColourId, "color");
    // Setting the colour id doesn't recolour text already in the editor, so it is applied to the
    // whole text as well. The id must be set first, because the colour is read back from it.
    e->applyColourToAllText (e->findColour (juce::TextEditor::textColourId), true);

    if (root == nullptr)
        return;

    if (auto selection = root->css.getWithAllStates (e, Selector (SelectorType::Class, "::selection")))
    {
        setColourFromProperty (e, selection, 0, juce::TextEditor::highlightedTextColourId, "color");
        setColourFromProperty (e, selection, 0, juce::TextEditor::highlightColourId, "background");
    }
}

void setupListBox (CSSRootComponent* root, StyleSheet::Ptr sheet, juce::ListBox* list)
{
    if (list == nullptr || sheet == nullptr)
        return;

    // The cast drops the fraction, and the lower limit of 1 keeps a height below one pixel from
    // becoming a zero row height.
    const auto rowHeight = juce::jmax (1, (int) sheet->getSizeForText ("M").getHeight());
    list->setRowHeight (rowHeight);
    // The vertical step equals the row height, so one scroll step moves by one row.
    list->getViewport()->setSingleStepSizes (20, rowHeight);

    if (root == nullptr)
        return;

    if (auto scrollbar = root->css.getWithAllStates (list, Selector (ElementType::Scrollbar)))
    {
        auto* vp = list->getViewport();
        vp->setScrollBarThickness ((int) scrollbar->getPixelValue ({}, { "width", 0 }, (float) vp->getScrollBarThickness()));
    }
}

void setupComponent (StyleSheet::Ptr sheet, CSSRootComponent* root, juce::Component* c, int stateFlags)
{
    if (sheet == nullptr || c == nullptr)
        return;

    if (auto* editor = dynamic_cast<juce::TextEditor*> (c))
        setupTextEditor (root, sheet, editor, stateFlags);

    if (auto* header = dynamic_cast<juce::TableHeaderComponent*> (c))
    {
        if (auto* table = header->findParentComponentOfClass<juce::TableListBox>())
        {
            // A header without a larger height of its own still gets room for one line of text.
            const auto h = juce::jmax (sheet->getFlexItem (header, {}).height, sheet->getSizeForText ("M").getHeight());
            auto& tableHeader = table->getHeader();
            tableHeader.setBounds (tableHeader.getX(), tableHeader.getY(), tableHeader.getWidth(), (int) h);
            // The rows start below the header, so the table is laid out again after the header's
            // height changes.
            table->resized();
        }
    }

    // A juce::TableListBox is a ListBox too, so a table gets its row height here, while its header
    // is sized when the header component itself is passed.
    if (auto* list = dynamic_cast<juce::ListBox*> (c))
        setupListBox (root, sheet, list);
}

} // namespace quor::simple_css
