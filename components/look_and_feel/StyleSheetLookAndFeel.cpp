/*
 * Draws JUCE widgets from style sheets held by a CSS root component, and in general hands a widget
 * without a sheet to the inherited look-and-feel or back to the caller. A drawing method finds the
 * sheet, works out the pseudo-class state (hover, active and so on), gives it to a Renderer, then
 * paints the background and after it the text. For real components the state is also reported to
 * the root's state watcher; popup menus have no component, so their state is passed by hand.
 * Values a sheet needs, such as a slider position, are set as variables on a writable sheet before
 * the background is drawn.
 */
#include "components/look_and_feel/StyleSheetLookAndFeel.h"

#include "tools/simple_css/ExpressionParser.h"
#include "tools/simple_css/HeaderContentFooter.h"
#include "tools/simple_css/Renderer.h"
#include "tools/simple_css/WidgetStyling.h"

namespace quor::simple_css
{

namespace
{
constexpr int hover = PseudoClassType::Hover;
constexpr int active = PseudoClassType::Active;

// The search starts at the parent, so the component itself is not considered. Callers must handle
// a null result, which means no root encloses the component.
CSSRootComponent* rootAbove (juce::Component& c) { return CSSRootComponent::find (c.getParentComponent()); }

juce::Rectangle<float> fullBox (juce::Component& c) { return c.getLocalBounds().toFloat(); }

/** Every program that links this look-and-feel has its styled frames install it. */
const bool registeredWithFrames = [] { StyleSheetLookAndFeel::registerWithFrames(); return true; }();
} // namespace

// The other methods use root without a null test, so the root component has to be alive whenever
// something is drawn or measured through this object.
StyleSheetLookAndFeel::StyleSheetLookAndFeel (CSSRootComponent& r) : root (&r) {}

StyleSheetLookAndFeel::~StyleSheetLookAndFeel() = default;

// This runs during static initialisation through registeredWithFrames, so it should do no more
// than store the factory: JUCE need not be running yet.
void StyleSheetLookAndFeel::registerWithFrames()
{
    // The lambda captures nothing and builds a new object per call, so a look-and-feel is tied to
    // the root it was made for and is owned by whoever called the factory.
    HeaderContentFooter::setLookAndFeelFactory ([] (CSSRootComponent& r) -> std::unique_ptr<juce::LookAndFeel>
    {
        return std::make_unique<StyleSheetLookAndFeel> (r);
    });
}

// Gives the slider's place in its range as a 0 to 1 number with four decimals. For a range of 0 to
// 100, a value of 25 and a skew factor of 0.5, the result is "0.2500" unskewed and "0.5000"
// skewed, since 0.25 to the power 0.5 is 0.5.
juce::String StyleSheetLookAndFeel::getValueText (const juce::Slider& s, bool skewed)
{
    const auto low = s.getMinimum();
    // A maximum below the minimum is raised to it, so a reversed range counts as an empty one and
    // yields 0 instead of a division by zero or a negative span.
    const auto high = juce::jmax (s.getMaximum(), low);
    auto p = high > low ? (s.getValue() - low) / (high - low) : 0.0;
    // The finite test has to come first: jlimit works by comparisons, which are all false for NaN,
    // so NaN would pass through the clamp unchanged.
    p = std::isfinite (p) ? juce::jlimit (0.0, 1.0, p) : 0.0;

    if (skewed && s.getSkewFactor() != 1.0)
        p = std::pow (p, s.getSkewFactor());

    // The power can itself leave the finite range, for example 0 raised to a negative factor, so
    // the result is checked and clamped a second time.
    return juce::String (std::isfinite (p) ? juce::jlimit (0.0, 1.0, p) : 0.0, 4);
}

// Clamps before scaling: 0.5 becomes 50 percent, 1.5 becomes 100 percent, and both NaN and the
// negative values JUCE uses for an indeterminate bar become 0 percent.
juce::String StyleSheetLookAndFeel::getProgressText (double progress)
{
    const auto p = std::isfinite (progress) ? juce::jlimit (0.0, 1.0, progress) : 0.0;
    return juce::String (p * 100.0) + "%";
}

// Scrollbars -------------------------------------------------------------------------------

void StyleSheetLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                           bool vertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    auto sheet = root->css.getWithAllStates (&bar, Selector (ElementType::Scrollbar));

    if (sheet == nullptr)
    {
        scrollbarLaf.drawScrollbar (g, bar, x, y, width, height, vertical, thumbStart, thumbSize, isMouseOver, isMouseDown);
        return;
    }

    // A pressed bar counts as hovered too, so a drag that wanders off the bar keeps the hover
    // rules along with the active ones.
    const auto s = (isMouseOver || isMouseDown ? hover : 0) | (isMouseDown ? active : 0);
    Renderer r (&bar, root->stateWatcher);
    r.setPseudoClassState (s, true);
    root->stateWatcher.setPseudoState (&bar, sheet, s);

    const auto thumb = vertical ? juce::Rectangle<int> (x, y + thumbStart, width, thumbSize)
                                : juce::Rectangle<int> (x + thumbStart, y, thumbSize, height);
    // Just the thumb is painted from the sheet; the track behind it gets no drawing on this path.
    r.drawBackground (g, thumb.toFloat(), sheet);
}

// Buttons ----------------------------------------------------------------------------------

void StyleSheetLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& colour, bool highlighted,
                                                  bool down)
{
    // Buttons use the nearest root above them rather than the stored one, so a button inside a
    // nested root takes that root's sheets and reports its state to that root's watcher.
    auto* a = rootAbove (b);
    auto sheet = a != nullptr ? a->css.getWritableForComponent (&b) : nullptr;

    if (sheet == nullptr)
    {
        AlertWindowLookAndFeel::drawButtonBackground (g, b, colour, highlighted, down);
        return;
    }

    Renderer r (&b, a->stateWatcher);
    // The sheet is fetched as writable because this changes it. It must happen before
    // drawBackground, which reads the sheet. The colour, highlighted and down arguments serve the
    // fallback alone; here the state is read from the button itself.
    sheet->setDefaultColour ("background-color", b.findColour (juce::TextButton::buttonColourId, false).getARGB());
    a->stateWatcher.setPseudoState (&b, sheet, Renderer::getPseudoClassState (&b));
    r.drawBackground (g, fullBox (b), sheet);
}

// Draws the button's text from its sheet, or draws nothing and returns false when there is no root
// or sheet, which tells drawButtonText to fall back. It does not report the state, as
// drawButtonBackground does that.
bool StyleSheetLookAndFeel::drawComponentText (juce::Graphics& g, juce::Button& b)
{
    auto* a = rootAbove (b);
    auto sheet = a != nullptr ? a->css.getWritableForComponent (&b) : nullptr;

    if (sheet == nullptr)
        return false;

    Renderer r (&b, a->stateWatcher);
    // The "off" text colour is used whatever the toggle state, so a different colour for a button
    // that is on has to come from the sheet.
    sheet->setDefaultColour ("color", b.findColour (juce::TextButton::textColourOffId, false).getARGB());
    r.renderText (g, fullBox (b), b.getButtonText(), sheet, PseudoElementType::None, 0, true);
    return true;
}

void StyleSheetLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool highlighted, bool down)
{
    if (! drawComponentText (g, b))
        AlertWindowLookAndFeel::drawButtonText (g, b, highlighted, down);
}

void StyleSheetLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool highlighted, bool down)
{
    auto* a = rootAbove (b);

    if (a != nullptr && a->css.getForComponent (&b) != nullptr)
    {
        // The empty colour is harmless here because drawButtonBackground reads that argument only
        // when it finds no sheet.
        drawButtonBackground (g, b, juce::Colour(), highlighted, down);
        drawComponentText (g, b);
        return;
    }

    GlobalQuorLookAndFeel::drawToggleButton (g, b, highlighted, down);
}

// Text editors -----------------------------------------------------------------------------

void StyleSheetLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& e)
{
    auto* a = rootAbove (e);

    // Outside any root nothing is painted, not even a plain background. Under a root but without a
    // sheet, the code below draws JUCE's standard fill and outline.
    if (a == nullptr)
        return;

    auto sheet = a->css.getWritableForComponent (&e);

    if (sheet == nullptr)
    {
        juce::LookAndFeel_V2::fillTextEditorBackground (g, width, height, e);
        juce::LookAndFeel_V3::drawTextEditorOutline (g, width, height, e);
        return;
    }

    Renderer r (&e, a->stateWatcher);
    a->stateWatcher.setPseudoState (&e, sheet, Renderer::getPseudoClassState (&e));
    sheet->setDefaultColour ("background-color", e.findColour (juce::TextEditor::backgroundColourId, false).getARGB());
    sheet->setDefaultColour ("color", e.findColour (juce::TextEditor::textColourId, false).getARGB());
    r.drawBackground (g, fullBox (e), sheet);
}

// Popup menus ------------------------------------------------------------------------------

StyleSheet::Ptr StyleSheetLookAndFeel::getPopupSheet (bool forItem)
{
    // With a null component the lookup rests on the class selector alone, so the menus drawn
    // through this object share one "popup" sheet and one "popup-item" sheet.
    return root->css.getWithAllStates (nullptr, Selector (SelectorType::Class, forItem ? "popup-item" : "popup"));
}

void StyleSheetLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                                const juce::PopupMenu::Options&)
{
    auto sheet = getPopupSheet (false);

    if (sheet == nullptr)
    {
        drawPopupMenuBackground (g, width, height);
        return;
    }

    Renderer r (nullptr, root->stateWatcher);
    r.drawBackground (g, { 0.0f, 0.0f, (float) width, (float) height }, sheet);
}

void StyleSheetLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool highlighted,
                                                          const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    // An empty submenu counts only when the item has no id of its own: an item with id 5 and an
    // empty submenu is drawn as an ordinary entry.
    const auto hasSubMenu = item.subMenu != nullptr && (item.itemID == 0 || item.subMenu->getNumItems() > 0);

    if (getPopupSheet (true) == nullptr)
    {
        // An all-zero ARGB value stands for "no colour set", and the null pointer lets the base
        // class choose its own text colour.
        const auto* colour = item.colour.getARGB() != 0 ? &item.colour : nullptr;
        drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, highlighted, item.isTicked, hasSubMenu, item.text,
                           item.shortcutKeyDescription, item.image.get(), colour);
        return;
    }

    // Menu properties are mapped onto pseudo-classes: ticked is active, disabled is Disabled, and
    // having a submenu is Root. They combine, so a highlighted, ticked item with a submenu carries
    // hover, active and Root at once. Separators and section headers never get hover.
    auto s = highlighted && ! item.isSeparator && ! item.isSectionHeader ? hover : 0;

    if (item.isTicked)
        s |= active;
    if (! item.isEnabled)
        s |= PseudoClassType::Disabled;
    if (hasSubMenu)
        s |= PseudoClassType::Root;

    // Only the text and the separator flag go along; on the styled path the shortcut, the icon and
    // the item's colour are not drawn.
    drawPopupItem (g, area.toFloat(), s, item.text, item.isSeparator);
}

void StyleSheetLookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                   const juce::String& name, const juce::PopupMenu::Options&)
{
    // Focus marks a section header within the shared "popup-item" sheet.
    // getIdealPopupMenuItemSizeWithOptions uses the same mark, so keep the two in step or headers
    // are measured with other rules than they are drawn with.
    drawPopupItem (g, area.toFloat(), PseudoClassType::Focus, name, false);
}

void StyleSheetLookAndFeel::drawPopupItem (juce::Graphics& g, juce::Rectangle<float> area, int s, const juce::String& text,
                                           bool separator)
{
    auto p = getPopupSheet (true);

    if (p == nullptr)
        return;

    Renderer r (nullptr, root->stateWatcher);
    r.setPseudoClassState (s);
    r.drawBackground (g, area, p);

    if (! separator)
    {
        r.renderText (g, area, text, p, PseudoElementType::None, 0, true);
        return;
    }

    // A separator is a line inside the item's padding; the item background has already been
    // painted over the whole area.
    const auto inner = p->getArea (area, { "padding", s });

    // A ruler sheet takes charge of the line: its own margin and padding shrink the space, and its
    // border width is the thickness. With 10 pixels of height left from y = 2 and a border of 2,
    // the line starts at 2 + (10 - 2) * 0.5 = 6 and so sits centred.
    if (auto h = root->css.getWithAllStates (nullptr, Selector (ElementType::Ruler)))
    {
        const auto l = h->getArea (h->getArea (inner, { "margin", s }), { "padding", s });
        const auto t = h->getPixelValue (area, { "border-width", s }, 0.0f);
        const juce::Rectangle<float> line (l.getX(), l.getY() + (l.getHeight() - t) * 0.5f, l.getWidth(), t);
        setFillFromProperty (g, h, line, { "border-color", s }, juce::Colour (0xff000000));
        g.fillRoundedRectangle (line, h->getPixelValue (line, { "border-top-left-radius", s }, 0.0f));
        return;
    }

    // Without a ruler sheet the line is one pixel high, centred, in the item's text colour or else
    // black.
    setFillFromProperty (g, p, inner, { "color", s }, juce::Colour (0xff000000));
    g.fillRect (juce::Rectangle<float> (inner.getX(), inner.getY() + (inner.getHeight() - 1.0f) * 0.5f, inner.getWidth(), 1.0f));
}

// The font is taken for the plain state with an empty area, so a font size that changes on hover
// does not affect the menu's measured size.
juce::Font StyleSheetLookAndFeel::getPopupMenuFont()
{
    if (auto p = getPopupSheet (true))
        return p->getFont (PseudoState (0), {});

    return juce::Font (14.0f);
}

// Measures an item from the inside out: text, then pseudo-elements, then padding, then margin.
// With a text width of 60, 20 for the pseudo-elements, 5 of padding and 2 of margin on each side,
// the width is 60 + 20 + 10 + 4 = 94. The separator flag matters only to the fallback.
void StyleSheetLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardHeight,
                                                                  int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&)
{
    auto p = getPopupSheet (true);

    if (p == nullptr)
    {
        getIdealPopupMenuItemSize (text, isSeparator, standardHeight, idealWidth, idealHeight);
        return;
    }

    const auto f = getPopupMenuFont();
    // JUCE passes a standard height of -1 when it measures a section header, which selects the
    // Focus rules used to draw one.
    const auto s = standardHeight == -1 ? PseudoClassType::Focus : 0;
    const auto w = f.getStringWidthFloat (p->getText (text, PseudoState (0)));
    auto h = f.getHeight();

    for (const auto& prop : p->getProperties (PseudoElementType::None))
    {
        if (prop.name != "height")
            continue;

        const auto heightText = prop.getProperty (s).getValue (p->varProperties.get());

        // Relative heights are worked out against the font height, the one size known at this
        // point. An empty value leaves h at the font height, and the upper limit keeps the later
        // rounding to int within range.
        if (heightText.isNotEmpty())
            h = juce::jlimit (0.0f, 1.0e6f, ExpressionParser::evaluate (heightText, { false, { 0.0f, 0.0f, h, h }, h }));

        break;
    }

    juce::Rectangle<float> area (0.0f, 0.0f, w, h);
    // Room for the before and after elements is added to the width, so they do not eat into the
    // text.
    const auto b = p->getPseudoArea (area, s, PseudoElementType::Before).getWidth()
                   + p->getPseudoArea (area, s, PseudoElementType::After).getWidth();

    if (b != 0.0f)
        area = { -b * 0.5f, 0.0f, w + b, h };

    area = p->expandArea (p->expandArea (area, { "padding", s }), { "margin", s });
    idealWidth = juce::roundToInt (area.getWidth());
    idealHeight = juce::roundToInt (area.getHeight());
}

// Combo boxes and labels -------------------------------------------------------------------

void StyleSheetLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool down, int bx, int by, int bw, int bh,
                                          juce::ComboBox& box)
{
    // A combo box is looked up in the stored root, unlike buttons and text editors. The sheet is
    // not modified here, so the read-only lookup is enough.
    auto sheet = root->css.getForComponent (&box);

    if (sheet == nullptr)
    {
        PopupLookAndFeel::drawComboBox (g, width, height, down, bx, by, bw, bh, box);
        return;
    }

    Renderer r (&box, root->stateWatcher);
    root->stateWatcher.setPseudoState (&box, sheet, r.getDrawingState());
    r.drawBackground (g, fullBox (box), sheet);
    r.renderText (g, fullBox (box), box.getText(), sheet, PseudoElementType::None, 0, true);
}

// The base class lays the label out first, then the label is hidden: drawComboBox renders the text
// of a styled box itself, and a visible label would show it twice.
void StyleSheetLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    PopupLookAndFeel::positionComboBoxText (box, label);
    label.setVisible (false);
}

void StyleSheetLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto sheet = root->css.getForComponent (&label);

    if (sheet == nullptr)
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    Renderer r (&label, root->stateWatcher);
    const auto editing = label.getCurrentTextEditor() != nullptr;
    // For a label, Focus means "being edited", not keyboard focus, so the bit is cleared first and
    // set again only while a text editor is open.
    auto s = r.getDrawingState() & ~PseudoClassType::Focus;

    if (editing)
        s |= PseudoClassType::Focus;

    r.setPseudoClassState (s, true);
    root->stateWatcher.setPseudoState (&label, sheet, s);
    r.drawBackground (g, fullBox (label), sheet);

    // While editing, the text editor shows the text; drawing the label's text too would let it
    // show through behind the editor.
    if (! editing)
        r.renderText (g, fullBox (label), label.getText(), sheet, PseudoElementType::None, 0, true);
}

// The font is that of the plain state, measured against the label's whole box, and does not follow
// hover or editing.
juce::Font StyleSheetLookAndFeel::getLabelFont (juce::Label& label)
{
    if (auto sheet = root->css.getForComponent (&label))
        return sheet->getFont (PseudoState (0), fullBox (label));

    return label.getFont();
}

// Sliders ----------------------------------------------------------------------------------

void StyleSheetLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float minPos,
                                              float maxPos, juce::Slider::SliderStyle style, juce::Slider& s)
{
    auto sheet = root->css.getWritableForComponent (&s);

    if (sheet == nullptr)
    {
        GlobalQuorLookAndFeel::drawLinearSlider (g, x, y, width, height, pos, minPos, maxPos, style, s);
        return;
    }

    // The variable has to be set before drawBackground so that the sheet draws the current
    // position. Linear sliders pass the skewed proportion; the pixel positions given by JUCE are
    // used only by the fallback.
    sheet->setVariable ("value", getValueText (s, true));
    Renderer r (&s, root->stateWatcher);
    root->stateWatcher.setPseudoState (&s, sheet, r.getDrawingState());
    r.drawBackground (g, fullBox (s), sheet);
    r.renderText (g, fullBox (s), s.getTextFromValue (s.getValue()), sheet, PseudoElementType::None, 0, false);
}

void StyleSheetLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float startAngle,
                                              float endAngle, juce::Slider& s)
{
    auto sheet = root->css.getWritableForComponent (&s);

    if (sheet == nullptr)
    {
        GlobalQuorLookAndFeel::drawRotarySlider (g, x, y, width, height, pos, startAngle, endAngle, s);
        return;
    }

    // Rotary sliders pass the unskewed proportion, so with a skew factor other than 1 the same
    // value gives a knob and a linear slider different "value" texts.
    sheet->setVariable ("value", getValueText (s, false));
    Renderer r (&s, root->stateWatcher);
    root->stateWatcher.setPseudoState (&s, sheet, Renderer::getPseudoClassState (&s));
    r.drawBackground (g, fullBox (s), sheet);
    r.renderText (g, fullBox (s), s.getTextFromValue (s.getValue()), sheet, PseudoElementType::None, 0, true);
}

// Tables, progress bars and list rows ------------------------------------------------------

void StyleSheetLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& name,
                                                   int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                                   int columnFlags)
{
    auto sheet = root->css.getForComponent (&header);

    if (sheet == nullptr)
    {
        juce::LookAndFeel_V2::drawTableHeaderColumn (g, header, name, columnId, width, height, isMouseOver, isMouseDown, columnFlags);
        return;
    }

    // Index and count both cover visible columns only, so hiding the leftmost column makes the
    // next one First. A lone visible column is First and Last together.
    const auto i = header.getIndexOfColumnId (columnId, true);
    const auto n = header.getNumColumns (true);
    auto s = (i == 0 ? PseudoClassType::First : 0) | (n == i + 1 ? PseudoClassType::Last : 0) | (isMouseDown ? active : 0)
             | (isMouseOver ? hover : 0);

    // The columns share one header component in the watcher, so the position bits are removed;
    // otherwise the reported state would flip from column to column within a single paint.
    root->stateWatcher.setPseudoState (&header, sheet, s & ~(PseudoClassType::First | PseudoClassType::Last));

    Renderer r (nullptr, root->stateWatcher);
    // The renderer gets the full state, including First and Last, so the sheet can still style the
    // end columns differently.
    r.setPseudoClassState (s);
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, name, sheet, PseudoElementType::None, 0, true);
}

void StyleSheetLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                             const juce::String& text)
{
    auto sheet = root->css.getWritableForComponent (&bar);

    if (sheet == nullptr)
    {
        AlertWindowLookAndFeel::drawProgressBar (g, bar, width, height, progress, text);
        return;
    }

    Renderer r (&bar, root->stateWatcher);
    root->stateWatcher.setPseudoState (&bar, sheet, Renderer::getPseudoClassState (&bar));
    // Set before the background is drawn, since that is where a sheet can turn the percentage into
    // the filled part of the bar.
    sheet->setVariable ("progress", getProgressText (progress));
    r.drawBackground (g, fullBox (bar), sheet);
    r.renderText (g, fullBox (bar), text, sheet, PseudoElementType::None, 0, true);
}

// A selector of type None means the component's own sheet is looked up; any other selector picks
// the sheet by that selector. Without a sheet the component is left as it is.
void StyleSheetLookAndFeel::setupComponentStyle (juce::Component& c, const Selector& selector)
{
    auto sheet = selector.type != SelectorType::None ? root->css.getWithAllStates (&c, selector) : root->css.getForComponent (&c);

    if (sheet != nullptr)
        setupComponent (sheet, root, &c, 0);
}

// Returns false without drawing when there is no list or no row sheet, so the caller has to paint
// the row itself in that case.
bool StyleSheetLookAndFeel::drawListBoxRow (juce::Graphics& g, const juce::String& text, juce::Component* list, int width,
                                            int height, bool selected, bool mouseOver)
{
    if (list == nullptr)
        return false;

    auto sheet = root->css.getWithAllStates (list, Selector (ElementType::TableRow));

    if (sheet == nullptr)
        return false;

    auto s = (selected ? PseudoClassType::Checked : 0) | (mouseOver ? hover : 0);

    // The pressed state belongs to the whole list box, including its children, so the mouse-over
    // test confines active to the row under the mouse. The search for the box begins at the parent
    // of the given component.
    if (auto* box = list->findParentComponentOfClass<juce::ListBox>(); box != nullptr && mouseOver && box->isMouseButtonDown (true))
        s |= active;

    Renderer r (list, root->stateWatcher);
    r.setPseudoClassState (s, true);
    // Rows have no component of their own here, so their state is reported under the list, and the
    // row drawn last determines what the watcher holds.
    root->stateWatcher.setPseudoState (list, sheet, s);

    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, text, sheet, PseudoElementType::None, 0, true);
    return true;
}

} // namespace quor::simple_css
