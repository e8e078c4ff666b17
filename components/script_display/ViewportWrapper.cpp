/*
 * Shows a script's viewport component as one of three widgets: a table when it has a table model,
 * a list of text rows when its useList property is set, or else a scrolling canvas. The
 * constructor picks the mode, builds the widget and connects the listeners; later changes from the
 * script arrive through the apply methods. In the other direction, a row click or the return key
 * stores the row as the value, and a scroll bar move stores a position between 0 and 1. The widget
 * points to a model and a look-and-feel held here, so the destructor's order matters.
 */
#include "components/script_display/ViewportWrapper.h"

#include "components/script_display/ScriptTableCells.h"

#include "components/panels/ScriptContentComponent.h"
#include "components/script_display/ScriptCreatedComponentWrappers.h"
#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "scripting/content/ScriptedViewport.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

// Fades diagonally from white at the top left to black at the bottom right, both at alpha 51 of
// 255 (20 %), inside a one pixel outline at 153 of 255 (60 %), so what lies behind stays visible.
void DummyComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 51), 0.0f, 0.0f,
                                             juce::Colours::black.withAlpha ((juce::uint8) 51), w, h, false));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 153));
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);
}

namespace ScriptCreatedComponentWrappers
{

namespace
{
/** A row's stand-in component: it only repaints its row when the mouse enters or leaves,
    so the hover highlight follows the pointer. */
struct RowRepainter : public juce::Component
{
    explicit RowRepainter (juce::ListBox& l) : list (&l) { setInterceptsMouseClicks (false, false); }

    void mouseEnter (const juce::MouseEvent&) override { repaintRow(); }
    void mouseExit (const juce::MouseEvent&) override { repaintRow(); }

    void repaintRow()
    {
        // The list is held weakly, so a call after its deletion does nothing.
        if (auto* l = list.getComponent())
            l->repaintRow (row);
    }

    juce::Component::SafePointer<juce::ListBox> list;
    // Set by refreshComponentForRow each time the list assigns the component a row; -1 until then.
    int row = -1;
};
} // namespace

//==============================================================================
ViewportWrapper::ColumnListBoxModel::ColumnListBoxModel (ViewportWrapper& owner) : parent (owner) {}

// Draws one list row. A style sheet look-and-feel gets the first try; when there is none, or its
// drawListBoxRow returns false, the plain drawing with the script's colours and font follows.
void ViewportWrapper::ColumnListBoxModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // JUCE may ask for row numbers past the last item.
    if (! juce::isPositiveAndBelow (rowNumber, items.size()))
        return;

    if (auto* list = parent.getListBox())
    {
        if (auto* css = findStyleSheetLookAndFeel (*list))
        {
            auto* row = list->getComponentForRowNumber (rowNumber);

            // The row's component is handed over when there is one, otherwise the list itself
            // takes its place.
            if (css->drawListBoxRow (g, items[rowNumber], row != nullptr ? row : list, width, height, rowIsSelected, rowNumber == hoverRow))
                return;
        }
    }

    // One pixel stays free above and below: a 30 pixel row fills 28, so the fills of neighbouring
    // rows lie 2 pixels apart. The jmax keeps a very low row from giving a negative height.
    const juce::Rectangle<float> area (0.0f, 1.0f, (float) width, (float) juce::jmax (0, height - 2));
    g.setColour (rowIsSelected ? itemColour : bgColour);
    g.fillRect (area);

    if (rowIsSelected)
    {
        g.setColour (itemColour2);
        g.drawRect (area, 1.0f);
    }

    g.setColour (textColour);
    g.setFont (font);
    // Ten pixels of margin on both sides: a width of 200 leaves 180 for the text. The last
    // argument ends text that does not fit with an ellipsis.
    g.drawText (items[rowNumber], juce::Rectangle<int> (10, 0, juce::jmax (0, width - 20), height), justification, true);
}

// Gives the style sheet look-and-feel in force for the list, or null. Painting calls it for each
// row, so the style is set up only when the look-and-feel differs from the one remembered in
// styledWith.
simple_css::StyleSheetLookAndFeel* ViewportWrapper::ColumnListBoxModel::findStyleSheetLookAndFeel (juce::ListBox& list)
{
    // The list's own look-and-feel, else its nearest parent's, else the default one.
    auto& laf = list.getLookAndFeel();
    auto* css = dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&laf);

    if (css != nullptr && styledWith != &laf)
    {
        styledWith = &laf;
        css->setupComponentStyle (list, simple_css::Selector (simple_css::ElementType::TableRow));
    }

    return css;
}

// Keeps to the JUCE contract for row components: the one passed in is either returned for reuse or
// deleted here, and the list owns what is returned.
juce::Component* ViewportWrapper::ColumnListBoxModel::refreshComponentForRow (int rowNumber, bool, juce::Component* existing)
{
    auto* repainter = dynamic_cast<RowRepainter*> (existing);

    if (repainter == nullptr)
    {
        delete existing;

        auto* list = parent.getListBox();

        if (list == nullptr)
            return nullptr;

        repainter = new RowRepainter (*list);
    }

    // A scrolling list reuses its components for other rows, so the number is renewed on each
    // call.
    repainter->row = rowNumber;
    return repainter;
}

// Common path of the click and the return key. The value is stored before changed() is called, so
// that whatever this sets off finds the new row.
void ViewportWrapper::ColumnListBoxModel::sendRow (int row)
{
    if (auto* v = parent.getViewport())
    {
        v->setValue (row);
        v->changed();
    }
}

void ViewportWrapper::ColumnListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    sendRow (row);
}

void ViewportWrapper::ColumnListBoxModel::returnKeyPressed (int lastRowSelected)
{
    sendRow (lastRowSelected);
}

void ViewportWrapper::ColumnListBoxModel::repaintRow (int row)
{
    // Both hover fields use -1 for "no row"; testing it here spares the callers the check.
    if (auto* l = parent.getListBox(); l != nullptr && row >= 0)
        l->repaintRow (row);
}

// Tracks the row under the pointer. The model listens to the list and its nested components, so
// the event may come from a scroll bar, which counts as no row.
void ViewportWrapper::ColumnListBoxModel::mouseMove (const juce::MouseEvent& e)
{
    repaintRow (previousHoverRow);
    repaintRow (hoverRow);

    auto* l = parent.getListBox();

    if (l == nullptr || dynamic_cast<juce::ScrollBar*> (e.eventComponent) != nullptr)
    {
        previousHoverRow = hoverRow;
        hoverRow = -1;
        return;
    }

    // The event is relative to the component it came from, so it is converted to the list's
    // coordinates. With rows 30 high, y 25 and a scroll of 60, (25 + 60) / 30 gives row 2. The
    // jmax avoids a division by zero.
    const auto pos = e.getEventRelativeTo (l).getPosition();
    const auto scroll = l->getViewport() != nullptr ? l->getViewport()->getViewPositionY() : 0;
    int row = (pos.y + scroll) / juce::jmax (1, l->getRowHeight());

    // Beside the list or below its last row, nothing is hovered.
    if (pos.x < 0 || pos.x >= l->getWidth() || row >= getNumRows())
        row = -1;

    previousHoverRow = hoverRow;
    hoverRow = row;
}

void ViewportWrapper::ColumnListBoxModel::mouseExit (const juce::MouseEvent&)
{
    // Repaints are only queued here, so the rows are painted after hoverRow is cleared and lose
    // their highlight.
    repaintRow (previousHoverRow);
    repaintRow (hoverRow);
    previousHoverRow = hoverRow;
    hoverRow = -1;
}

void ViewportWrapper::ColumnListBoxModel::mouseDown (const juce::MouseEvent&)
{
    repaintRow (hoverRow);
}

//==============================================================================
ViewportWrapper::ViewportWrapper (ScriptContentComponent& cc, int i) : ScriptCreatedComponentWrapper (cc, i)
{
    auto* v = getViewport();
    jassert (v != nullptr);

    // A table model wins over useList. The widget is built once for this mode, and the apply
    // methods branch on it.
    tableModel = v->getTableModel();
    mode = tableModel != nullptr ? Mode::Table : ((bool) v->getPropertyValueAt (ScriptedViewport::useList) ? Mode::List : Mode::Viewport);

    if (mode == Mode::Table)
    {
        // The cell creator has to be in place before the table is set up and asks for cells.
        registerScriptTableCells();
        auto table = std::make_unique<juce::TableListBox>();
        tableModel->setup (*table);
        scrollingViewport = table->getViewport();

        // The table is moved into component below, so the callbacks hold a weak pointer that turns
        // null when the table is deleted.
        juce::Component::SafePointer<juce::TableListBox> safeTable (table.get());

        tableModel->rowsChangedBroadcaster.addListener (*this, [safeTable] (ViewportWrapper&, int)
        {
            if (auto* t = safeTable.getComponent())
            {
                t->updateContent();
                t->repaint();
            }
        }, false);

        tableModel->columnRepaintBroadcaster.addListener (*this, [safeTable] (ViewportWrapper&, int columnId)
        {
            if (auto* t = safeTable.getComponent())
            {
                // Only the strip of the changed column is repainted, over the table's full height.
                // The id is first turned into an index among the visible columns, because
                // getColumnPosition takes an index.
                const auto column = t->getHeader().getColumnPosition (t->getHeader().getIndexOfColumnId (columnId, true));
                t->repaint (column.getX(), 0, column.getWidth(), t->getHeight());
            }
        }, false);

        component = std::move (table);
    }
    else if (mode == Mode::List)
    {
        // The list keeps a raw pointer to the model, so the model is made first and must outlive
        // the list.
        listModel = std::make_unique<ColumnListBoxModel> (*this);
        auto list = std::make_unique<juce::ListBox> ("", listModel.get());
        list->setMultipleSelectionEnabled (false);
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 38));
        list->setRowHeight (30);
        list->getViewport()->setSingleStepSizes (20, 30);
        list->updateContent();
        // Without keyboard focus the return key would not reach returnKeyPressed.
        list->setWantsKeyboardFocus (true);
        list->getViewport()->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        // The true includes events of nested components; without it, movement over the rows would
        // not reach the hover tracking.
        list->addMouseListener (listModel.get(), true);
        scrollingViewport = list->getViewport();
        component = std::move (list);
    }
    else
    {
        auto viewport = std::make_unique<juce::Viewport> (v->getName().toString());
        auto* content = new DummyComponent();
        content->setSize (4000, 4000);
        // The true hands the canvas over to the viewport, which then deletes it.
        viewport->setViewedComponent (content, true);

        // Under a global script look-and-feel the canvas's viewport draws through it.
        if (auto* p = getProcessor(); p != nullptr && p->getMainController() != nullptr
                                      && p->getMainController()->getCurrentScriptLookAndFeel() != nullptr)
        {
            ownLookAndFeel = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (p->getMainController());
            viewport->setLookAndFeel (ownLookAndFeel.get());
        }

        scrollingViewport = viewport.get();
        component = std::move (viewport);
    }

    scrollingViewport->getVerticalScrollBar().addListener (this);
    scrollingViewport->getHorizontalScrollBar().addListener (this);

    initAllProperties();
    // Comes after the properties, because a juce::ListBox can select only rows it already knows
    // of.
    selectRowOfValue (v->getValue());

    // Registering delivers the last position at once; a widget that has no size yet scrolls
    // there when the content component first places it (a rebuilt widget returns to it).
    v->positionBroadcaster.addListener (*this, [] (ViewportWrapper& w, double x, double y) { w.scrollTo (x, y); });
    // A widget that already has a size took the position during the registration; for an empty
    // one, componentMovedOrResized does it later.
    positionRestored = ! component->getLocalBounds().isEmpty();
    component->addComponentListener (this);
}

void ViewportWrapper::scrollTo (double x, double y)
{
    auto* vp = getScrollingViewport();

    if (vp == nullptr)
        return;

    // The script's position is kept as it gave it, not re-read from the rounded scroll bars.
    const juce::ScopedValueSetter<bool> applying (applyingScriptPosition, true);
    // Both values are shares of the scrollable distance: x 0.5 for a 4000 wide canvas in a 400
    // wide view scrolls to 0.5 * (4000 - 400) = 1800.
    vp->setViewPositionProportionately (x, y);
}

void ViewportWrapper::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // Acts once, on the first resize to a non-empty area; moves and later resizes do not scroll.
    if (! wasResized || positionRestored || c.getLocalBounds().isEmpty())
        return;

    positionRestored = true;

    if (auto* v = getViewport())
    {
        const auto [x, y] = v->positionBroadcaster.getLastValue();
        scrollTo (x, y);
    }
}

// Listeners come off first, while the widget and the script component they are registered with can
// still be reached.
ViewportWrapper::~ViewportWrapper()
{
    if (component != nullptr)
        component->removeComponentListener (this);

    if (auto* vp = getScrollingViewport())
    {
        vp->getVerticalScrollBar().removeListener (this);
        vp->getHorizontalScrollBar().removeListener (this);
    }

    if (auto* v = getViewport())
        v->positionBroadcaster.removeListener (*this);

    if (tableModel != nullptr)
    {
        tableModel->rowsChangedBroadcaster.removeListener (*this);
        tableModel->columnRepaintBroadcaster.removeListener (*this);
    }

    if (auto* list = getListBox(); list != nullptr && listModel != nullptr)
        list->removeMouseListener (listModel.get());

    // The widget goes before listModel and ownLookAndFeel, because it points to both.
    component.reset();
    listModel.reset();
    masterReference.clear();
    ownLookAndFeel.reset();
    tableModel = nullptr;
}

// Null when there is no script component or it is of another type.
ScriptedViewport* ViewportWrapper::getViewport() const
{
    return dynamic_cast<ScriptedViewport*> (getScriptComponent());
}

// Base properties go through the base class first in every mode; the rest adds what the kind of
// widget needs.
void ViewportWrapper::applyProperty (int propertyIndex, const juce::var& v)
{
    if (propertyIndex < ScriptComponent::numBaseProperties)
        ScriptCreatedComponentWrapper::applyProperty (propertyIndex, v);

    // The canvas takes just the thumb colour and the bar thickness here; font and item properties
    // end at this return.
    if (mode == Mode::Viewport)
    {
        if (propertyIndex == ScriptComponent::itemColour)
            component->setColour (juce::ScrollBar::thumbColourId, colourFromProperty (v));
        else if (propertyIndex == ScriptedViewport::scrollBarThickness)
            applyScrollBarThickness();

        return;
    }

    switch (propertyIndex)
    {
        case ScriptComponent::tooltip:
            if (auto* l = getListBox())
                l->setTooltip (v.toString());
            break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour: applyColours(); break;
        case ScriptedViewport::scrollBarThickness: applyScrollBarThickness(); break;
        // In table mode there is no listModel, and applyItems returns without doing anything.
        case ScriptedViewport::items: applyItems(); break;
        case ScriptedViewport::fontName:
        case ScriptedViewport::fontSize:
        case ScriptedViewport::fontStyle:
        case ScriptedViewport::alignment: applyFont(); break;
        default: break;
    }
}

void ViewportWrapper::applyAllProperties()
{
    switch (mode)
    {
        case Mode::Viewport:
            applyScrollBarThickness();
            component->setColour (juce::ScrollBar::thumbColourId,
                                  colourFromProperty (getViewport()->getPropertyValueAt (ScriptComponent::itemColour)));
            break;
        case Mode::Table:
            applyScrollBarThickness();
            applyColours();
            applyFont();

            if (auto* l = getListBox())
                l->updateContent();
            break;
        case Mode::List:
            // The font decides the row height and applyItems ends with updateContent, so the rows
            // are laid out once height and items are both in place.
            applyFont();
            applyColours();
            applyItems();
            break;
    }
}

void ViewportWrapper::applyValue (const juce::var& newValue)
{
    selectRowOfValue (newValue);
}

// The value is a row index counted from 0: 2 selects the third row, and a row the list does not
// have, such as -1, clears the selection. An array leaves the selection alone.
void ViewportWrapper::selectRowOfValue (const juce::var& value)
{
    if (auto* l = getListBox(); l != nullptr && ! value.isArray())
        l->selectRow ((int) value);
}

// Turns the move of one scroll bar into a stored position between 0 and 1, the reverse of
// scrollTo.
void ViewportWrapper::scrollBarMoved (juce::ScrollBar* bar, double)
{
    auto* v = getViewport();

    // Scroll bars that move while the widget is set up or scrolled by the script store nothing.
    if (v == nullptr || bar == nullptr || applyingScriptPosition || ! positionRestored)
        return;

    const auto total = bar->getRangeLimit();
    const auto visible = bar->getCurrentRange();
    auto scrollable = total.getEnd() - visible.getLength();
    // With a range of 0 to 4000 and 900 to 1300 in view, scrollable is 4000 - 400 = 3600 and the
    // position 900 / 3600 = 0.25. The jmin keeps the result from dropping below zero.
    scrollable -= juce::jmin (scrollable, total.getStart());

    // Everything fits into the view, so there is no position to store and nothing to divide by.
    if (scrollable <= 0.0)
        return;

    const auto position = juce::jlimit (0.0, 1.0, visible.getStart() / scrollable);
    // A bar knows only its own axis; the other is read from its property to complete the pair that
    // is sent.
    auto x = parser_text::toDouble (v->getPropertyValueAt (ScriptedViewport::viewPositionX));
    auto y = parser_text::toDouble (v->getPropertyValueAt (ScriptedViewport::viewPositionY));
    const bool vertical = bar->isVertical();
    (vertical ? y : x) = position;

    v->positionBroadcaster.sendMessage (juce::dontSendNotification, x, y);
    // Only the property of the moved axis is written; the other keeps its stored value.
    v->setPropertyValue (vertical ? ScriptedViewport::viewPositionY : ScriptedViewport::viewPositionX, position,
                         juce::dontSendNotification);
}

void ViewportWrapper::applyScrollBarThickness()
{
    if (auto* vp = getScrollingViewport())
        vp->setScrollBarThickness ((int) getViewport()->getPropertyValueAt (ScriptedViewport::scrollBarThickness));
}

// Hands the script's colours to whatever draws with them: the row model of a list or table, both
// scroll bars (thumb in itemColour) and the list box itself (background in bgColour, outline in
// itemColour2).
void ViewportWrapper::applyColours()
{
    auto* l = getListBox();
    auto* v = getViewport();

    if (l == nullptr || v == nullptr)
        return;

    const auto item = colourFromProperty (v->getPropertyValueAt (ScriptComponent::itemColour));
    const auto item2 = colourFromProperty (v->getPropertyValueAt (ScriptComponent::itemColour2));
    const auto bg = colourFromProperty (v->getPropertyValueAt (ScriptComponent::bgColour));
    const auto text = colourFromProperty (v->getPropertyValueAt (ScriptComponent::textColour));

    if (listModel != nullptr)
    {
        listModel->itemColour = item;
        listModel->itemColour2 = item2;
        listModel->bgColour = bg;
        listModel->textColour = text;
    }

    if (tableModel != nullptr)
        tableModel->setLookAndFeelColours (text, bg, item, item2);

    l->getViewport()->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, item);
    l->getViewport()->getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, item);
    l->setColour (juce::ListBox::backgroundColourId, bg);
    l->setColour (juce::ListBox::outlineColourId, item2);
    // Writing the list model's plain fields triggers no redraw, so one is requested here.
    l->repaint();
}

// Builds the font from the script's name, style and size and passes it, with the justification, to
// the model that draws the rows.
void ViewportWrapper::applyFont()
{
    auto* l = getListBox();
    auto* v = getViewport();

    if (l == nullptr || v == nullptr)
        return;

    const auto name = v->getPropertyValueAt (ScriptedViewport::fontName).toString();
    const auto style = v->getPropertyValueAt (ScriptedViewport::fontStyle).toString();
    const auto size = (float) parser_text::toDouble (v->getPropertyValueAt (ScriptedViewport::fontSize));
    auto font = fontFromProperties (name, style, size);

    // The project's own fonts before a system font of that name.
    if (name != "Oxygen" && name != "Default" && name != "Source Code Pro")
        if (auto* p = getProcessor())
            if (auto t = p->getMainController()->getFontHandler().findCustomTypeface (name))
                font = juce::Font (t).withHeight (font.getHeight());

    const auto j = v->getJustification();

    if (tableModel != nullptr)
        tableModel->setFont (font, j);

    if (listModel != nullptr)
    {
        listModel->font = font;
        listModel->justification = j;
        // The row height follows the font: a height of 16 gives 16 + 15 = 31 and replaces the 30
        // from the constructor. Fractions of the font height are cut off.
        l->setRowHeight ((int) font.getHeight() + 15);
    }

    l->repaint();
}

void ViewportWrapper::applyItems()
{
    auto* l = getListBox();
    auto* v = getViewport();

    if (l == nullptr || v == nullptr || listModel == nullptr)
        return;

    const auto items = v->getItemList();

    // Setting the same items again keeps the selection. With new items a selected index could
    // stand for another text, so the selection is cleared.
    if (listModel->items != items)
    {
        listModel->items = items;
        l->deselectAllRows();
        l->repaint();
    }

    // Runs whether or not the items differ, so that the list reads its row count again.
    l->updateContent();
}

} // namespace ScriptCreatedComponentWrappers
} // namespace quor
