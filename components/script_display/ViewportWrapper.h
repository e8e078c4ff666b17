#pragma once

#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "components/look_and_feel/StyleSheetLookAndFeel.h"
#include "components/script_display/ScriptCreatedComponentWrapper.h"
#include "scripting/table/ScriptTableListModel.h"

namespace quor
{

class ScriptedViewport;

/** The content of a plain script viewport: an empty canvas with a faint diagonal gradient
    (white to black, both at alpha 51) and a white outline at alpha 153. */
class DummyComponent : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};

namespace ScriptCreatedComponentWrappers
{

/** Shows a script viewport as one of three widgets, chosen once when the wrapper is built:
    a table when the viewport has a table model, a list of its item lines when "useList" is
    set, otherwise a juce::Viewport over a 4000 x 4000 DummyComponent.

    - List: a click or the return key sets the viewport's value to the row and runs its
      control callback; rows are the font's height + 15 pixels high.
    - Table: the table model sets the table up and handles its events; this wrapper gives it
      colours and font, refreshes the table when new rows arrive and repaints columns that
      ask for a periodic repaint.
    - Plain viewport: while the main controller holds a global script look-and-feel, the
      viewport draws through a forwarding look-and-feel of its own.
    - List: under a style-sheet look-and-feel the rows come from its "tr" rules (the list is
      set up with them once that look-and-feel is in effect).
    - All: moving a scroll bar stores the normalised position in "viewPositionX"/"Y" without
      notification (no script callback runs); a script's change of those properties scrolls
      the widget and keeps the value the script gave; a rebuilt widget starts at the stored
      position.

    Message thread only.
*/
class ViewportWrapper : public ScriptCreatedComponentWrapper,
                        public juce::ScrollBar::Listener,
                        private juce::ComponentListener
{
public:
    enum class Mode
    {
        List = 0,
        Table = 1,
        Viewport = 2
    };

    /** The list model of list mode: the item texts drawn in the component's colours and font. */
    class ColumnListBoxModel : public juce::ListBoxModel,
                               public juce::MouseListener
    {
    public:
        explicit ColumnListBoxModel (ViewportWrapper& owner);

        int getNumRows() override { return items.size(); }
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existing) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void returnKeyPressed (int lastRowSelected) override;

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;

        juce::Justification justification { juce::Justification::centredLeft };
        juce::Colour bgColour, itemColour, itemColour2, textColour;
        juce::Font font { 14.0f };
        juce::StringArray items;
        int previousHoverRow = -1, hoverRow = -1;

    private:
        /** The style-sheet look-and-feel in effect for the list, or null; the first time one
            is found the list takes its "tr" rules. */
        simple_css::StyleSheetLookAndFeel* findStyleSheetLookAndFeel (juce::ListBox& list);
        juce::LookAndFeel* styledWith = nullptr;

        void repaintRow (int row);
        void sendRow (int row);

        ViewportWrapper& parent;
    };

    ViewportWrapper (ScriptContentComponent& cc, int index);
    ~ViewportWrapper() override;

    void applyProperty (int propertyIndex, const juce::var& newValue) override;
    void applyAllProperties() override;
    void applyValue (const juce::var& newValue) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    Mode getMode() const noexcept { return mode; }
    juce::Viewport* getScrollingViewport() const { return scrollingViewport.getComponent(); }
    ColumnListBoxModel* getListModel() const noexcept { return listModel.get(); }
    juce::ListBox* getListBox() const { return dynamic_cast<juce::ListBox*> (component.get()); }

private:
    /** The first time the widget has a size, it scrolls to the stored position. */
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void scrollTo (double x, double y);

    ScriptedViewport* getViewport() const;
    void applyColours();
    void applyFont();
    void applyItems();
    void applyScrollBarThickness();
    void selectRowOfValue (const juce::var& value);

    Mode mode = Mode::Viewport;
    ScriptTableListModel::Ptr tableModel;
    juce::Component::SafePointer<juce::Viewport> scrollingViewport;
    std::unique_ptr<ColumnListBoxModel> listModel;
    std::unique_ptr<ScriptingObjects::ScriptedLookAndFeel::Laf> ownLookAndFeel; // plain viewport, global script look only
    bool applyingScriptPosition = false;
    bool positionRestored = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ViewportWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace quor
