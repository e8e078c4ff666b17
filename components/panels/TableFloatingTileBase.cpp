/*
 * Shows the rows of a derived panel in a five-column table and turns cell edits into calls back to
 * that panel. Row data is read through getRowData when it is needed; a cell component remembers
 * its row index and asks again when edited. refreshComponentForCell makes or reuses the sliders
 * and switches, whose listeners call setRange and setInverted. The columns and the header's look
 * do not exist until initTable has run. Inside a style-sheet root, painting, row height and column
 * widths follow the sheets that apply; without one, the stored colours and font are used.
 */
#include "components/panels/TableFloatingTileBase.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/simple_css/FlexboxComponent.h"
#include "tools/simple_css/Renderer.h"

namespace quor
{

namespace
{
// Takes one pixel off each side, or nothing where half the size is 0, so a tiny cell does not get
// a negative size. A 70 x 22 cell gives 68 x 20 at (1, 1); a width of 1 stays 1.
juce::Rectangle<int> insetByOne (juce::Rectangle<int> r)
{
    return r.reduced (juce::jmin (1, r.getWidth() / 2), juce::jmin (1, r.getHeight() / 2));
}
} // namespace

//==============================================================================
void TableFloatingTileBase::ValueSliderColumn::RangeSlider::mouseDown (const juce::MouseEvent& e)
{
    // A click that the modifier action has handled does not reach the slider, so it cannot also
    // start a drag.
    if (! performModifierAction (e, false))
        juce::Slider::mouseDown (e);
}

void TableFloatingTileBase::ValueSliderColumn::RangeSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (performModifierAction (e, true))
        return;

    if (isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled()))
        juce::Slider::mouseDoubleClick (e);
}

TableFloatingTileBase::ValueSliderColumn::ValueSliderColumn (TableFloatingTileBase& owner) : table (owner)
{
    laf.setFontForAll (owner.getTableFont());
    addAndMakeVisible (slider);
    slider.setLookAndFeel (&laf);
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0x38ffffff));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff90ffb1));
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff000000));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x38ffffff));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff000000));
    slider.setTextBoxIsEditable (true);
    slider.addListener (this);
}

TableFloatingTileBase::ValueSliderColumn::~ValueSliderColumn()
{
    // laf is declared after slider and is therefore destroyed before it, so the slider has to let
    // go of it here. InvertedButton does the same for its button.
    slider.setLookAndFeel (nullptr);
}

// Binds the cell to a row. The table hands the same component back for other rows, so everything
// that depends on the row is set again on each call: range, value, colours, reset value and text
// conversion.
void TableFloatingTileBase::ValueSliderColumn::setRowAndColumn (int newRow, int newColumnId)
{
    row = newRow;
    columnId = newColumnId;

    const auto current = table.getParameterRange (row);
    const auto full = table.getFullRange (row);
    const bool isMin = columnId == MinColumn;

    slider.setDoubleClickReturnValue (true, isMin ? full.start : full.end);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::thumbColourId, table.getHighlightColour());
    slider.setColour (juce::Slider::textBoxTextColourId, table.getTextColour());

    juce::NormalisableRange<double> r (full.start, full.end, full.interval, full.skew, false);

    // A slider needs an end above its start, so an empty or reversed range is not passed on and
    // the slider keeps the range it had.
    if (r.end > r.start)
        slider.setNormalisableRange (r);

    // The value comes after the range because the slider clamps it to the range in force: a stored
    // 500 in a range of 20 to 20000 would be cut to 10 by the slider's initial 0 to 10. No
    // notification is sent, since showing a row must not write it back through sliderValueChanged.
    slider.setValue (isMin ? current.start : current.end, juce::dontSendNotification);

    const auto converter = table.getValueToTextConverter (row);
    slider.textFromValueFunction = [converter] (double v) { return converter (v); };
    slider.valueFromTextFunction = [converter] (const juce::String& t) { return converter (t); };
    slider.updateText();
}

void TableFloatingTileBase::ValueSliderColumn::resized()
{
    slider.setBounds (insetByOne (getLocalBounds()));
}

void TableFloatingTileBase::ValueSliderColumn::sliderValueChanged (juce::Slider*)
{
    if (! table.hasEntry (row))
        return;

    // The range is read afresh and one end replaced, so the other end, the interval and the skew
    // go back as the panel holds them.
    auto r = table.getParameterRange (row);
    const double v = slider.getValue();

    if (columnId == MinColumn)
    {
        // The comparison is strict so that the stored range keeps a positive length. With 0.2 to
        // 0.6, a Min of 0.5 is stored as 0.5 to 0.6; a Min of 0.6 or more stores nothing and the
        // slider is set to 0.6, silently, so that this method is not entered again. The Max branch
        // mirrors this.
        if (v < r.end)
        {
            r.start = v;
            table.setRange (row, r);
        }
        else
        {
            slider.setValue (r.end, juce::dontSendNotification);
        }
    }
    else
    {
        if (v > r.start)
        {
            r.end = v;
            table.setRange (row, r);
        }
        else
        {
            slider.setValue (r.start, juce::dontSendNotification);
        }
    }
}

//==============================================================================
TableFloatingTileBase::InvertedButton::InvertedButton (TableFloatingTileBase& owner) : table (owner)
{
    laf.setFontForAll (owner.getTableFont());
    addAndMakeVisible (button);
    button.setLookAndFeel (&laf);
    button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    button.addListener (this);
    button.setTooltip ("Invert the range of the macro control for this parameter.");
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x88000000));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x88ffffff));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xaa000000));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0x99ffffff));
    // The button flips its state before it tells its listeners, so buttonClicked reads the new
    // state.
    button.setClickingTogglesState (true);
}

TableFloatingTileBase::InvertedButton::~InvertedButton()
{
    button.setLookAndFeel (nullptr);
}

void TableFloatingTileBase::InvertedButton::resized()
{
    button.setBounds (insetByOne (getLocalBounds()));
}

void TableFloatingTileBase::InvertedButton::buttonClicked (juce::Button*)
{
    const bool on = button.getToggleState();
    button.setButtonText (on ? "Inverted" : "Normal");
    table.setInverted (row, on);
}

//==============================================================================
TableFloatingTileBase::TableFloatingTileBase (FloatingTile* parent)
    : FloatingTileContent (parent), font (FrameworkFonts::getLatoRegular (13.0f))
{
}

TableFloatingTileBase::~TableFloatingTileBase()
{
    // headerLookAndFeel is declared after table and is destroyed first, so the header must drop it
    // here. The model is this object, whose derived part is already gone; clearing it keeps the
    // table from calling back while it is destroyed.
    table.getHeader().setLookAndFeel (nullptr);
    table.setModel (nullptr);
}

simple_css::StyleSheet::Ptr TableFloatingTileBase::sheetFor (simple_css::ElementType type)
{
    auto* root = simple_css::CSSRootComponent::find (this);
    return root != nullptr ? root->css.getWithAllStates (this, simple_css::Selector (type)) : nullptr;
}

simple_css::StyleSheet::Ptr TableFloatingTileBase::rangeSliderSheet()
{
    auto* root = simple_css::CSSRootComponent::find (this);
    return root != nullptr ? root->css.getWithAllStates (this, simple_css::Selector (simple_css::SelectorType::Class, "range-slider"))
                           : nullptr;
}

void TableFloatingTileBase::setFixedColumnWidth (int columnId, int width)
{
    // The header keeps a column's limits private: the column is added again at its place with
    // the width as its width, minimum and maximum.
    auto& header = table.getHeader();
    width = juce::jmax (1, width);

    // resized comes through here on each styled layout; an unchanged width must not cost a removal
    // and a new column, with the header changes they trigger.
    if (header.getColumnWidth (columnId) == width)
        return;

    // Place and name are taken before the removal, which would lose both. Column ids are unique
    // within a header, so the old column has to go before the new one is added.
    const int index = header.getIndexOfColumnId (columnId, false);
    const auto name = header.getColumnName (columnId);
    const int flags = columnId == SourceColumn ? juce::TableHeaderComponent::visible : juce::TableHeaderComponent::defaultFlags;
    // With stretching on, the header would go on sharing out the table's width among the columns
    // that are not pinned.
    header.setStretchToFitActive (false);
    header.removeColumn (columnId);
    header.addColumn (name, columnId, width, width, width, flags, index);
    header.repaint();
}

// Cannot be called from this base's own constructor: getIndexName is pure virtual here and has no
// override to run until the derived part is being built.
void TableFloatingTileBase::initTable()
{
    addAndMakeVisible (table);
    table.setModel (this);

    textColour = juce::Colour (0x80ffffff);

    for (const int id : { ColourHolder::textColour, ColourHolder::itemColour1, ColourHolder::itemColour2, ColourHolder::itemColour3 })
        setDefaultColour (id, juce::Colour (0x80ffffff));

    setDefaultColour (ColourHolder::bgColour, juce::Colours::transparentBlack);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    table.setOutlineThickness (0);
    table.setMultipleSelectionEnabled (false);
    table.getViewport()->setScrollBarsShown (true, false, true, false);

    headerLookAndFeel = std::make_unique<TableHeaderLookAndFeel>();
    auto& header = table.getHeader();
    header.setLookAndFeel (headerLookAndFeel.get());
    header.setSize (getWidth(), headerHeight);
    table.setHeaderHeight (headerHeight);
    // Without mouse input the user cannot sort, drag or resize the columns, although the default
    // column flags would allow it.
    header.setInterceptsMouseClicks (false, false);

    const auto indexName = getIndexName();
    // Spare width goes to the first two columns: -1 means no upper limit, while the other three
    // have 70 as both limits. A title 40 px wide gives this column 60 to start with.
    header.addColumn (indexName, SourceColumn, font.getStringWidth (indexName) + 20, 30, -1, juce::TableHeaderComponent::visible);
    header.addColumn ("Parameter", ParameterColumn, 70, 30, -1);
    header.addColumn ("Inverted", InvertedColumn, 70, 70, 70);
    header.addColumn ("Min", MinColumn, 70, 70, 70);
    header.addColumn ("Max", MaxColumn, 70, 70, 70);
    header.setStretchToFitActive (true);
}

int TableFloatingTileBase::fromDynamicObject (const juce::var& object)
{
    const int n = FloatingTileContent::fromDynamicObject (object);

    table.setColour (juce::ListBox::backgroundColourId, getColour (ColourHolder::bgColour));
    textColour = getColour (ColourHolder::textColour);
    highlightColour = getColour (ColourHolder::itemColour1);
    font = getFont();

    if (headerLookAndFeel != nullptr)
    {
        headerLookAndFeel->headerFont = font;
        headerLookAndFeel->bgColour = highlightColour;
        headerLookAndFeel->textColour = textColour;
    }

    // Updating the content also runs refreshComponentForCell for the rows on show, which is how
    // existing sliders and switches pick up the new colours.
    table.updateContent();
    repaint();
    return n;
}

void TableFloatingTileBase::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    auto* root = simple_css::CSSRootComponent::find (this);
    auto sheet = sheetFor (simple_css::ElementType::TableRow);

    if (root == nullptr || sheet == nullptr)
    {
        if (selected)
        {
            g.setColour (juce::Colour (0x33ffffff));
            g.fillRect (0, 0, width, height);
        }

        return;
    }

    using PC = simple_css::PseudoClassType;
    const auto mouse = table.getMouseXYRelative();
    // The call carries no hover flag, so the row under the mouse is worked out from the table's
    // current mouse position. A selected row under a pressed mouse gets Hover, Active and Focus
    // together; other rows do not become active.
    const int hovered = juce::isPositiveAndBelow (mouse.x, table.getWidth()) ? table.getRowContainingPosition (mouse.x, mouse.y) : -1;
    int state = 0;

    if (hovered == row && hovered >= 0 && hovered < numRows)
    {
        state |= PC::Hover;

        if (juce::ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown())
            state |= PC::Active;
    }

    if (selected)
        state |= PC::Focus;

    simple_css::Renderer r (this, root->stateWatcher);
    r.setPseudoClassState (state, true);
    r.drawBackground (g, { 0.0f, 0.0f, (float) width, (float) height }, sheet);
}

juce::String TableFloatingTileBase::getCellText (int row, int columnId) const
{
    if (columnId == SourceColumn)
        return getRowData (row).sourceText;

    if (columnId == ParameterColumn)
        return getRowData (row).parameterText;

    return {};
}

void TableFloatingTileBase::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected)
{
    auto* root = simple_css::CSSRootComponent::find (this);

    if (auto sheet = sheetFor (simple_css::ElementType::TableCell); root != nullptr && sheet != nullptr)
    {
        // The state is that of the whole panel, not of the cell under the mouse; selection is
        // added as focus, as for the row.
        const int state = simple_css::Renderer::getPseudoClassState (this) | (selected ? simple_css::PseudoClassType::Focus : 0);
        simple_css::Renderer r (this, root->stateWatcher);
        r.setPseudoClassState (state, true);
        const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
        r.drawBackground (g, area, sheet);
        r.renderText (g, area, getCellText (row, columnId), sheet);
        return;
    }

    g.setColour (textColour);
    g.setFont (font);
    // Both sides keep 2 px free: a 70 px cell leaves 66 px for the text, and a longer one is
    // shortened with an ellipsis.
    g.drawText (getCellText (row, columnId), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

// By the table's contract, existing must be returned or deleted here, and what is returned belongs
// to the table. A failed cast means there was no component or one of another kind; deleting null
// does nothing. New or reused, the component is then bound to the row it now stands for.
juce::Component* TableFloatingTileBase::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    if (auto* root = simple_css::CSSRootComponent::find (this); root != nullptr && styleSheetLookAndFeel == nullptr)
    {
        styleSheetLookAndFeel = std::make_unique<simple_css::StyleSheetLookAndFeel> (*root);

        if (sheetFor (simple_css::ElementType::TableHeader) != nullptr)
            table.getHeader().setLookAndFeel (styleSheetLookAndFeel.get());
    }

    if (columnId == MinColumn || columnId == MaxColumn)
    {
        auto* c = dynamic_cast<ValueSliderColumn*> (existing);

        if (c == nullptr)
        {
            delete existing;
            c = new ValueSliderColumn (*this);

            // Replaces the look the cell's constructor has set. The class selector is written
            // first, so that it is in place when the style-sheet look and feel takes over the
            // slider.
            if (styleSheetLookAndFeel != nullptr && rangeSliderSheet() != nullptr)
            {
                simple_css::FlexboxComponent::Helpers::writeClassSelectors (
                    &c->slider, { simple_css::Selector (simple_css::SelectorType::Class, "range-slider") }, true);
                c->slider.setLookAndFeel (styleSheetLookAndFeel.get());
                c->slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
                c->slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            }
        }

        c->setRowAndColumn (row, columnId);
        return c;
    }

    if (columnId == InvertedColumn)
    {
        auto* c = dynamic_cast<InvertedButton*> (existing);

        if (c == nullptr)
        {
            delete existing;
            c = new InvertedButton (*this);
        }

        auto& b = c->button;

        if (styleSheetLookAndFeel != nullptr && sheetFor (simple_css::ElementType::Button) != nullptr)
            b.setLookAndFeel (styleSheetLookAndFeel.get());

        b.setColour (juce::TextButton::buttonOnColourId, highlightColour);
        b.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        b.setColour (juce::TextButton::textColourOnId, textColour);
        b.setColour (juce::TextButton::textColourOffId, textColour);
        c->setRow (row);

        const bool inverted = isInverted (row);
        // With a notification, merely showing the row would run buttonClicked and write the state
        // back as if the user had clicked.
        b.setToggleState (inverted, juce::dontSendNotification);
        b.setButtonText (inverted ? "Inverted" : "Normal");
        return c;
    }

    delete existing;
    return nullptr;
}

void TableFloatingTileBase::deleteKeyPressed (int lastSelectedRow)
{
    if (hasEntry (lastSelectedRow))
        removeEntry (lastSelectedRow);

    table.updateContent();
    repaint();
}

void TableFloatingTileBase::paint (juce::Graphics& g)
{
    auto* root = simple_css::CSSRootComponent::find (this);
    auto sheet = styleSheetLookAndFeel != nullptr ? sheetFor (simple_css::ElementType::Table) : nullptr;

    if (root == nullptr || sheet == nullptr)
        return;

    const int state = simple_css::Renderer::getPseudoClassState (this);
    root->stateWatcher.setPseudoState (this, sheet, state);
    simple_css::Renderer r (this, root->stateWatcher);
    r.drawBackground (g, getLocalBounds().toFloat(), sheet);
}

void TableFloatingTileBase::resized()
{
    auto* root = simple_css::CSSRootComponent::find (this);

    if (root == nullptr)
    {
        table.setBounds (getLocalBounds());
        return;
    }

    // Later steps override earlier ones: the "th" texts size the Inverted, Min and Max columns
    // first, and the "button" and ".range-slider" boxes replace those widths where such sheets
    // exist.
    auto& header = table.getHeader();
    int w1 = 0;

    if (auto th = sheetFor (simple_css::ElementType::TableHeader))
    {
        root->stateWatcher.registerComponentToUpdate (&header);
        header.repaint();
        w1 = (int) std::ceil (th->getSizeForText (header.getColumnName (SourceColumn)).getWidth());

        // Visible index 0 is the source column and 1 the parameter column, so the loop starts at
        // Inverted. setFixedColumnWidth puts a column back at its old index, which keeps the
        // loop's indexes valid.
        for (int i = 2; i < header.getNumColumns (true); ++i)
        {
            const int id = header.getColumnIdOfIndex (i, true);
            setFixedColumnWidth (id, (int) std::ceil (th->getSizeForText (header.getColumnName (id)).getWidth()));
        }
    }

    if (auto td = sheetFor (simple_css::ElementType::TableCell))
    {
        table.setRowHeight (juce::jmax (1, (int) std::ceil (td->getSizeForText ("M").getHeight())));
        // The source column fits its title and its longest row text: a title of 48 px and rows of
        // 30 and 71.2 px give 72, rounded up so that the text is not cut.
        int widest = w1;

        for (int row = 0; row < numRows; ++row)
            widest = juce::jmax (widest, (int) std::ceil (td->getSizeForText (getCellText (row, SourceColumn)).getWidth()));

        setFixedColumnWidth (SourceColumn, widest);
    }

    // The sheets' boxes are measured within an area as wide as the panel; just the width of the
    // result is used.
    const juce::Rectangle<float> probe (0.0f, 0.0f, (float) getWidth(), 10.0f);

    if (auto button = sheetFor (simple_css::ElementType::Button); button != nullptr && header.getNumColumns (true) > 2)
        setFixedColumnWidth (header.getColumnIdOfIndex (2, true), (int) std::ceil (button->getBounds (probe, simple_css::PseudoState (0)).getWidth()));

    if (auto slider = rangeSliderSheet())
    {
        const int width = (int) std::ceil (slider->getBounds (probe, simple_css::PseudoState (0)).getWidth());

        for (int i = 3; i < 5 && i < header.getNumColumns (true); ++i)
            setFixedColumnWidth (header.getColumnIdOfIndex (i, true), width);
    }

    if (auto t = sheetFor (simple_css::ElementType::Table))
    {
        const auto s = simple_css::PseudoState (0);
        // The margin comes off first, then the padding from what remains, and rounding is last: a
        // margin of 4 and a padding of 6 on all sides put the table of a 300 x 200 panel at (10,
        // 10) with 280 x 180.
        table.setBounds (t->getArea (t->getArea (getLocalBounds().toFloat(), { "margin", s }), { "padding", s }).toNearestInt());
    }
    else
    {
        table.setBounds (getLocalBounds());
    }
}

} // namespace quor
