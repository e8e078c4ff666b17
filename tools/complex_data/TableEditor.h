#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "tools/complex_data/Table.h"
#include "tools/helpers/CopyPasteTarget.h"

namespace quor
{

/** The editor of a table (quor::Table): the curve over a background, a vertical ruler at the
    table's display index, and graph points the user adds, moves, deletes and bends.

    Mouse (ignored while the editor or a parent is disabled, and with Alt held):
    - click on empty space: adds a point at the (snapped) mouse position;
    - drag a point: moves it (with Shift only vertically); start and end keep their x;
    - right-click or Ctrl-click on an inner point, or double-click it: deletes it;
    - right-drag on empty space: bends the segment under the mouse (up straightens towards
      one corner, down towards the other).
    With an undo manager (the table's, see ComplexDataUIBase::setUndoManager) every mouse
    gesture is one undo step (a new transaction starts at each mouse-down); add, delete by
    right/Ctrl-click, move and bend are undoable, the double-click delete is not.

    Geometry: the drawing area is the bounds inset by the margin (0 unless set); a point
    (x, y) sits at (m + x W, m + (1 - y) H). New and dragged points snap to the snap values
    (normalised x) within 10 pixels.

    Points read from the table are clamped into the unit square, and a table with fewer than
    two points is shown with a start and an end point, so a restored bad table can be drawn
    and edited; the table itself changes only when the user edits it.

    Drawing goes through LookAndFeelMethods of the current look-and-feel when it provides them
    (scripted and style-sheet look-and-feels do), else through the built-in
    QuorTableLookAndFeel. Colours are the ColourIds set on the editor.

    Copy and paste ("Table Data"): the table's text form goes to and comes from the system
    clipboard; a clipboard text that is no table text changes nothing (see pasteFromText).

    Thread contract: the message thread. Table events may arrive on other threads: display
    index moves and graph changes are handed to the message thread (a graph change rebuilds
    the points there, never while a point is dragged); the edit-listener list has its own lock.
*/
class TableEditor : public juce::Component,
                    public juce::SettableTooltipClient,
                    public CopyPasteTarget,
                    public Table::Listener,
                    public ComplexDataUIBase::EditorBase
{
public:
    enum ColourIds
    {
        bgColour = 1024,   ///< 0x00000000: background of the flat style
        lineColour,        ///< 0xffffffff: curve outline and points of the flat style
        fillColour,        ///< 0x33ffffff: curve fill of the flat style
        rulerColour,       ///< 0xffffffff: ruler line of the flat style
        overlayTextId,     ///< 0xdd000000: value label text and outline
        overlayBgColour    ///< 0xbbffffff: value label background
    };

    /** The drawing operations; scripted look-and-feels override them under these names. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        /** Whether the curve is closed into an area (true). */
        virtual bool shouldClosePath() const { return true; }

        /** Flat: fills the clip area with bgColour; else a faint grey outline of area. */
        virtual void drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double rulerPosition);

        /** Flat: fills with fillColour and strokes with lineColour; else the standard path look. */
        virtual void drawTablePath (juce::Graphics& g, TableEditor& te, const juce::Path& p, juce::Rectangle<float> area, float lineThickness);

        /** A rounded square inset by 3 pixels: flat filled with lineColour, else outlined in
            faint white (2 pixels while hovered) and filled fainter. */
        virtual void drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isEdge, bool isHover, bool isDragged);

        /** Flat: a line in rulerColour; else a faint 10-pixel band and a thin white line at the
            ruler's x (rulerPosition x the area's width). */
        virtual void drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness, double rulerPosition);

        /** While the editor shows the value popup: the label box in overlayBgColour, outlined
            and lettered in overlayTextId. */
        virtual void drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f, const juce::String& text, juce::Rectangle<int> area);
    };

    /** The built-in look-and-feel: every method at its default. */
    struct QuorTableLookAndFeel : public juce::LookAndFeel_V3,
                                  public LookAndFeelMethods
    {
    };

    /** Hears point drags (positions in editor pixels, x and y normalised). */
    struct EditListener
    {
        virtual ~EditListener() { masterReference.clear(); }
        virtual void pointDragStarted (juce::Point<int> /*position*/, float /*x*/, float /*y*/) {}
        virtual void pointDragEnded() {}
        virtual void pointDragged (juce::Point<int> /*position*/, float /*x*/, float /*y*/) {}

        /** A right-button drag bent the curve of the segment under the mouse: the mouse
            position and the segment's new curve value (0..1). */
        virtual void curveChanged (juce::Point<int> /*position*/, float /*curveValue*/) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (EditListener)
    };

    /** One edit of the point list as an undoable action; positions in editor pixels. */
    struct TableAction : public juce::UndoableAction
    {
        enum Type
        {
            Add = 0,
            Delete,
            Drag,
            Curve
        };

        TableAction (TableEditor& editor, Type type, int index, int x, int y, float curve, int oldX, int oldY, float oldCurve);

        bool perform() override;
        bool undo() override;

    private:
        juce::WeakReference<TableEditor> editor;
        Type actionType;
        int index;
        int x, y;
        float curve;
        int oldX, oldY;
        float oldCurve;

        // Filled when performed, so that undo restores exactly what the step changed: the
        // dragged point's index after the move (a drag may pass a neighbour) and the bent
        // point with its curve before the step (a clamped bend is not undone by the negated
        // delta).
        int indexAfter = -1;
        int bentIndex = -1;
        float curveBefore = 0.5f;
    };

    static constexpr float defaultFontHeight = 14.0f;
    static constexpr int snapTolerancePixels = 10;

    /** Edits table, or a table of its own when it is null. With an undo manager it becomes
        the edited table's undo manager. */
    explicit TableEditor (juce::UndoManager* undoManager = nullptr, Table* table = nullptr);
    ~TableEditor() override;

    //==========================================================================
    // Data

    /** Shows another table (null: none, the editor then paints "No table"). */
    void setEditedTable (Table* table);
    Table* getEditedTable() const noexcept { return editedTable.get(); }

    /** Takes the object when it is a table; other kinds are ignored. */
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;

    /** The edited table's undo manager, or null when useUndoManager is false. */
    juce::UndoManager* getUndoManager (bool useUndoManager = true) const;

    //==========================================================================
    // Look

    void setUseFlatDesign (bool shouldUseFlatDesign);
    bool isUsingFlatDesign() const noexcept { return useFlatDesign; }

    void setLineThickness (float thickness);
    float getLineThickness() const noexcept { return lineThickness; }

    /** Inset of the drawing area on every side, in pixels. */
    void setMargin (float newMargin);
    float getMargin() const noexcept { return margin; }

    /** The bounds inset by the margin (sizes not below 0). */
    juce::Rectangle<float> getTableArea() const;

    void setShowValuePopup (bool shouldShow) { showValuePopup = shouldShow; repaint(); }
    bool isShowingValuePopup() const noexcept { return showValuePopup; }

    void setFont (juce::Font f) { font = f; repaint(); }
    juce::Font getFont() const { return font; }

    /** The text of the value label of a point (normalised x and y); getPopupText by default. */
    void setPopupTextFunction (std::function<juce::String (float, float)> f);

    /** The table's x text, " | ", its y text ("50% | 25%" with the default converters). */
    juce::String getPopupText (float x, float y) const;

    /** The methods of the current look-and-feel, or the built-in ones. */
    LookAndFeelMethods& getTableLookAndFeel();

    //==========================================================================
    // Editing

    /** Positions (normalised x) that new and dragged points snap to: an array of numbers. */
    void setSnapValues (const juce::var& values);

    /** The snapped pixel x: the first snap value within 10 pixels, else px. */
    float snapX (float px) const;

    void addEditListener (EditListener* l);
    void removeEditListener (EditListener* l);

    /** The number of graph points shown and the centre of one in editor pixels. */
    int getNumDragPoints() const noexcept { return dragPoints.size(); }
    juce::Point<int> getDragPointPosition (int index) const;

    /** True from a mouse-down on a point to the mouse-up. */
    bool isDraggingPoint() const noexcept { return currentDragPoint != nullptr; }

    /** The curve scaled to the drawing area, as last built. */
    const juce::Path& getPath() const noexcept { return path; }

    /** The display index as last heard from the table (the ruler follows it). */
    float getDisplayedIndex() const noexcept { return displayedIndex.load(); }
    float getRulerValue() const noexcept;

    /** A range of the editor to mark, in editor pixels; empty (width or height 0) at first.
        A look-and-feel may shade the area under the curve across its x range. */
    void setHighlightArea (juce::Rectangle<int> area);
    juce::Rectangle<int> getHighlightArea() const noexcept { return highlightArea; }

    //==========================================================================
    // Copy and paste

    juce::String getObjectTypeName() override { return "Table Data"; }
    void copyAction() override;
    juce::Result pasteAction() override;

    /** Restores the table from a text of its text form and rebuilds the points. A text that
        does not decode into at least two points of finite numbers is refused: nothing
        changes and the result says so. */
    juce::Result pasteFromText (const juce::String& text);

    /** The text copyAction puts on the clipboard (also for the default curve, which the
        table itself exports as ""). */
    juce::String getCopyText() const;

    //==========================================================================
    // juce::Component

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    // Table::Listener
    void indexChanged (float newIndex) override;
    void graphHasChanged (int point) override;

private:
    class DragPoint;
    class Ruler;

    bool ignoresMouse (const juce::MouseEvent& e) const;

    // Geometry
    juce::Point<int> toPixels (float x, float y) const;
    juce::Point<float> toNormalised (juce::Point<int> pixels) const;

    // Points
    void rebuildDragPoints();
    void rebuildPath();
    void rebuildAll();
    DragPoint* addDragPointAt (juce::Point<int> pixels, float x, float y, float curve, bool isStart, bool isEnd);
    DragPoint* findDragPointAt (juce::Point<int> pixels) const;
    DragPoint* findDragPointAt (juce::Point<float> mousePosition) const;
    void sortDragPoints();
    void updateTable (bool refreshLookUpTable);
    void setHover (DragPoint* dp);

    // Edits (the undoable ones run through TableAction when there is an undo manager)
    void perform (TableAction::Type type, int index, int x, int y, float curve, int oldX, int oldY, float oldCurve);
    bool addPoint (int x, int y, float curve);
    bool removePointAt (int x, int y);
    /** Moves the point and returns its index after the move (-1 when there is none). */
    int movePoint (int index, int x, int y);
    int bendCurve (int x, float delta, float& curveBefore);
    void restoreCurve (int index, float curve);
    void deletePointAndRefresh (DragPoint* dp);

    template <typename Callback>
    void callEditListeners (Callback&& c);

    friend struct TableAction;

    float margin = 0.0f;
    bool showValuePopup = true;
    juce::Rectangle<int> highlightArea;
    QuorTableLookAndFeel defaultLookAndFeel;

    juce::CriticalSection editListenerLock;
    juce::Array<juce::WeakReference<EditListener>> editListeners;

    int clickedPointIndex = -1;
    juce::WeakReference<Table> editedTable;
    SampleLookupTable::Ptr ownTable;
    float lastMouseY = 0.0f;
    juce::Font font { defaultFontHeight };

    juce::OwnedArray<DragPoint> dragPoints;
    DragPoint* currentDragPoint = nullptr;
    DragPoint* hoverPoint = nullptr;
    juce::Point<int> mouseDownPosition;

    std::unique_ptr<Ruler> ruler;
    bool useFlatDesign = false;
    float lineThickness = 2.0f;
    juce::Array<float> snapValues;
    std::atomic<float> displayedIndex { 0.0f };
    std::function<juce::String (float, float)> popupTextFunction;
    juce::Path path;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TableEditor)

    // Made on the message thread at construction: events from other threads post through them.
    juce::WeakReference<TableEditor> self { this };
    juce::Component::SafePointer<juce::Component> rulerReference;
};

} // namespace quor
