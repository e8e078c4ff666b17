/*
 * Shows a table's curve and turns mouse input into edits of it. The editor works on its own sorted
 * list of DragPoint children; updateTable writes that list back to the table, and rebuildPath then
 * fetches the outline from the table, so the two run in that order. Adding, deleting, dragging and
 * bending with the mouse go through TableAction, which can undo them, while a double click removes
 * a point directly. Drag steps leave the lookup stale until mouseUp refills it. Changes reported
 * by the table lead to a full rebuild, except during a drag.
 */
#include "tools/complex_data/TableEditor.h"

#include "tools/events/CallOnMessageThreadSafe.h"
#include "tools/events/SafeAsyncCall.h"
#include "tools/helpers/QuorDeviceSimulator.h"
#include "tools/helpers/StandardPath.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/platform/ClipboardText.h"

#include <cmath>

namespace quor
{

namespace
{
// The finite test has to come first: NaN fails every comparison, so jlimit would hand it through.
float clampUnit (float v) noexcept
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

/** The points as the editor shows them: inside the unit square, with a start and an end.
    A table restored from a bad text may hold fewer than two points or values outside. */
juce::Array<Table::GraphPoint> pointsToShow (juce::Array<Table::GraphPoint> points)
{
    // Works on a copy, so the repair is for display and the table keeps its own points until an
    // edit writes the list back.
    for (auto& p : points)
    {
        p.x = clampUnit (p.x);
        p.y = clampUnit (p.y);
        p.curve = std::isfinite (p.curve) ? juce::jlimit (0.0f, 1.0f, p.curve) : 0.5f;
    }

    using P = Table::GraphPoint;

    if (points.isEmpty())
        return juce::Array<P> { P { 0.0f, 0.0f, 0.5f }, P { 1.0f, 1.0f, 0.5f } };

    // A lone point becomes a level line at its height: y = 0.3 is shown from (0, 0.3) to (1, 0.3).
    if (points.size() == 1)
        return juce::Array<P> { P { 0.0f, points[0].y, 0.5f }, P { 1.0f, points[0].y, 0.5f } };

    return points;
}
} // namespace

//==============================================================================
void TableEditor::LookAndFeelMethods::drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double)
{
    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (bgColour));
        // Fills whatever is being redrawn, margin included, and not just the table area.
        g.fillRect (g.getClipBounds());
        return;
    }

    g.setColour (juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 0x1a));
    g.drawRect (area, 1.0f);
}

void TableEditor::LookAndFeelMethods::drawTablePath (juce::Graphics& g, TableEditor& te, const juce::Path& p,
                                                     juce::Rectangle<float>, float thickness)
{
    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (fillColour));
        g.fillPath (p);
        g.setColour (te.findColour (lineColour));
        g.strokePath (p, juce::PathStrokeType (thickness));
        return;
    }

    drawStandardPath (g, p);
}

void TableEditor::LookAndFeelMethods::drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area,
                                                      bool, bool isHover, bool)
{
    // The drawn shape is 3 pixels smaller on every side than the component, whose full bounds take
    // the mouse. A 20 pixel point shows a 14 pixel square with a corner radius of 2.8.
    const float w = juce::jmax (0.0f, area.getWidth() - 6.0f);
    const float corner = w * 0.2f;
    const auto inner = area.reduced (3.0f);

    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (lineColour));
        g.fillRoundedRectangle (inner, corner);
        return;
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.drawRoundedRectangle (inner, corner, isHover ? 2.0f : 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    g.fillRoundedRectangle (inner, corner);
}

void TableEditor::LookAndFeelMethods::drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area,
                                                      float thickness, double rulerPosition)
{
    const float x = (float) rulerPosition * area.getWidth();

    if (te.isUsingFlatDesign())
    {
        g.setColour (te.findColour (rulerColour));
        g.drawLine (x, 0.0f, x, area.getHeight(), thickness);
        return;
    }

    g.setColour (juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 0x0d));
    // The glow reaches 5 pixels to either side of the line. At position 0 its left half would fall
    // outside, so it starts at 0 and is 5 wide instead of 10.
    g.fillRect (juce::jmax (x - 5.0f, 0.0f), 0.0f, rulerPosition == 0.0 ? 5.0f : 10.0f, area.getHeight());
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.drawLine (x, 0.0f, x, area.getHeight(), 0.5f);
}

void TableEditor::LookAndFeelMethods::drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f,
                                                           const juce::String& text, juce::Rectangle<int> area)
{
    if (! te.isShowingValuePopup())
        return;

    g.setColour (te.findColour (overlayBgColour));
    g.fillRect (area);
    g.setColour (te.findColour (overlayTextId));
    g.drawRect (area, 1);
    g.setFont (f);
    g.drawText (text, area, juce::Justification::centred);
}

//==============================================================================
/** One graph point: a small component centred on the point's pixel. The editor handles the
    mouse (the point takes no clicks), so hover is set by the editor's mouse moves. */
class TableEditor::DragPoint : public juce::Component
{
public:
    // The size set here is also the area in which findDragPointAt accepts the mouse, so the larger
    // sizes off the desktop make points easier to hit. End points are larger than inner ones on
    // either kind of device.
    DragPoint (TableEditor& e, bool start, bool end) : editor (e), isStart (start), isEnd (end)
    {
        setInterceptsMouseClicks (false, false);
        const bool desktop = QuorDeviceSimulator::getDeviceType() == QuorDeviceSimulator::Desktop;
        const int size = isEdge() ? (desktop ? 20 : 50) : (desktop ? 14 : 35);
        setSize (size, size);
    }

    bool isEdge() const noexcept { return isStart || isEnd; }

    /** Centres the point on pixel p, keeping its normalised values. */
    void place (juce::Point<int> p)
    {
        // Kept apart from the component's bounds because undo finds points by comparing this exact
        // pixel.
        pixel = p;
        setCentrePosition (p.x, p.y);
    }

    void paint (juce::Graphics& g) override
    {
        editor.getTableLookAndFeel().drawTablePoint (g, editor, getLocalBounds().toFloat(), isEdge(), hover, false);
    }

    TableEditor& editor;
    const bool isStart, isEnd;
    bool hover = false;
    juce::Point<int> pixel;
    // The curve belongs to the segment that ends at this point, so the start point's value has no
    // visible effect.
    float x = -1.0f, y = -1.0f, curve = 0.5f;
};

/** The display-index line over the whole editor; takes no clicks. */
class TableEditor::Ruler : public juce::Component
{
public:
    // The ruler spans the whole editor, so it has to let clicks through to reach the points and
    // the background.
    explicit Ruler (TableEditor& e) : editor (e) { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics& g) override
    {
        editor.getTableLookAndFeel().drawTableRuler (g, editor, editor.getTableArea(), editor.getLineThickness(), value);
    }

    TableEditor& editor;
    float value = 0.0f;
};

//==============================================================================
TableEditor::TableAction::TableAction (TableEditor& e, Type t, int i, int newX, int newY, float c, int ox, int oy, float oc)
    : editor (&e), actionType (t), index (i), x (newX), y (newY), curve (c), oldX (ox), oldY (oy), oldCurve (oc)
{
}

// The undo manager may keep an action longer than the editor lives, hence the null test. A false
// result makes juce::UndoManager discard the action instead of recording it.
bool TableEditor::TableAction::perform()
{
    auto* e = editor.get();

    if (e == nullptr)
        return false;

    switch (actionType)
    {
        case Add: return e->addPoint (x, y, curve);
        case Delete: return e->removePointAt (oldX, oldY);
        case Drag:
            // The move may carry the point past a neighbour and so change its index. If point 1
            // ends up as point 2, undo has to move point 2.
            indexAfter = e->movePoint (index, x, y);
            return indexAfter >= 0;
        case Curve:
            // For this type, curve holds a mouse delta and not a curve value. The old value is
            // saved because subtracting the delta would not restore a clamped one: 0.98 plus 0.05
            // stops at 1, and taking 0.05 off again gives 0.95.
            bentIndex = e->bendCurve (x, curve, curveBefore);
            return true;
    }

    return false;
}

// A false result here makes juce::UndoManager clear its history, as the recorded steps no longer
// fit the state.
bool TableEditor::TableAction::undo()
{
    auto* e = editor.get();

    if (e == nullptr)
        return false;

    switch (actionType)
    {
        case Add: return e->removePointAt (x, y);
        // Deleted points are never ends, so bringing one back as an inner point with its old curve
        // is a full restore.
        case Delete: return e->addPoint (oldX, oldY, oldCurve);
        case Drag: return e->movePoint (indexAfter >= 0 ? indexAfter : index, oldX, oldY) >= 0;
        case Curve:
            e->restoreCurve (bentIndex, curveBefore);
            return true;
    }

    return false;
}

//==============================================================================
TableEditor::TableEditor (juce::UndoManager* undoManager, Table* table)
{
    setSpecialLookAndFeel (&defaultLookAndFeel, false);

    setColour (bgColour, juce::Colour (0x00000000));
    setColour (lineColour, juce::Colour (0xffffffff));
    setColour (fillColour, juce::Colour (0x33ffffff));
    setColour (rulerColour, juce::Colour (0xffffffff));
    setColour (overlayTextId, juce::Colour (0xdd000000));
    setColour (overlayBgColour, juce::Colour (0xbbffffff));

    popupTextFunction = [this] (float px, float py) { return getPopupText (px, py); };

    // Must exist before setEditedTable and before the first resize, since both use the ruler
    // without a null test.
    ruler = std::make_unique<Ruler> (*this);
    addAndMakeVisible (*ruler);
    rulerReference = ruler.get();

    if (table == nullptr)
    {
        // With no table given, the editor works on one of its own, so it can be used right away.
        ownTable = new SampleLookupTable();
        table = ownTable.get();
    }

    setEditedTable (table);

    // The undo manager is stored in the table, and getUndoManager asks the table for it, so
    // editors of one table share one history.
    if (undoManager != nullptr && editedTable != nullptr)
        editedTable->setUndoManager (undoManager);
}

// Weak references go first, so a callback still under way finds no editor. The table then loses
// its listener, the child components are destroyed, and the look and feel is detached before the
// member it points to goes away.
TableEditor::~TableEditor()
{
    masterReference.clear();
    setEditedTable (nullptr);
    dragPoints.clear();
    ruler = nullptr;
    setLookAndFeel (nullptr);
}

//==============================================================================
void TableEditor::setEditedTable (Table* table)
{
    // Detaching before attaching means that setting the same table again does not register the
    // editor twice.
    if (auto* old = editedTable.get())
        old->removeEventListener (this);

    editedTable = table;

    if (table != nullptr)
    {
        table->addEventListener (this);
        // Takes over the last known position, so the ruler is right at once and does not wait for
        // the next message.
        const float index = table->getUpdater().getLastDisplayValue();
        displayedIndex.store (index);
        ruler->value = index;
    }

    currentDragPoint = nullptr;
    rebuildAll();
}

void TableEditor::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Data of another kind, and null as well, leaves the current table in place.
    if (auto* t = dynamic_cast<Table*> (newData))
        setEditedTable (t);
}

juce::UndoManager* TableEditor::getUndoManager (bool useUndoManager) const
{
    // A null result is a normal case: perform then runs the edit directly, with no undo.
    auto* t = editedTable.get();
    return t != nullptr ? t->getUndoManager (useUndoManager) : nullptr;
}

//==============================================================================
void TableEditor::setUseFlatDesign (bool shouldUseFlatDesign)
{
    useFlatDesign = shouldUseFlatDesign;
    repaint();
}

void TableEditor::setLineThickness (float thickness)
{
    lineThickness = thickness;
    repaint();
}

void TableEditor::setMargin (float newMargin)
{
    // The pixels stored in the drag points depend on the margin, so a repaint alone would leave
    // them in the old place.
    margin = juce::jmax (0.0f, newMargin);
    rebuildAll();
}

juce::Rectangle<float> TableEditor::getTableArea() const
{
    const auto b = getLocalBounds().toFloat();
    // A 220 by 120 editor with margin 10 gives a 200 by 100 area at (10, 10). Sizes stop at 0 when
    // the margin eats up the editor.
    return { margin, margin, juce::jmax (0.0f, b.getWidth() - 2.0f * margin), juce::jmax (0.0f, b.getHeight() - 2.0f * margin) };
}

void TableEditor::setPopupTextFunction (std::function<juce::String (float, float)> f)
{
    // An empty function brings back the default text. Storing it as it is would make paint throw
    // when it calls it.
    if (f)
        popupTextFunction = std::move (f);
    else
        popupTextFunction = [this] (float px, float py) { return getPopupText (px, py); };
}

juce::String TableEditor::getPopupText (float x, float y) const
{
    auto* t = editedTable.get();

    if (t == nullptr)
        return {};

    return t->getXValueText (x) + " | " + t->getYValueText (y);
}

TableEditor::LookAndFeelMethods& TableEditor::getTableLookAndFeel()
{
    // A look and feel without the table drawing methods falls back to the built-in one, so callers
    // get a usable object either way.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *methods;

    return defaultLookAndFeel;
}

//==============================================================================
void TableEditor::setSnapValues (const juce::var& values)
{
    // A value that is not an array just clears the list. Entries that are not numbers, such as
    // strings and bools, are skipped.
    snapValues.clearQuick();

    if (auto* a = values.getArray())
        for (const auto& v : *a)
            if (v.isDouble() || v.isInt() || v.isInt64())
                snapValues.add ((float) quor::parser_text::toDouble (v));
}

float TableEditor::snapX (float px) const
{
    const auto area = getTableArea();
    const float w = area.getWidth();

    if (w <= 0.0f)
        return px;

    const float d = (px - margin) / w;
    const float t = (float) snapTolerancePixels / w;

    // The first value in list order that is close enough wins, even if a later one is nearer. The
    // tolerance is set in pixels and converted to a share of the width, so it feels the same at
    // any size. In an area 200 pixels wide, a hit on 0.25 returns margin + 50.
    for (auto s : snapValues)
        if (s - t <= d && d < juce::jmax (s + t, s - t))
            return margin + (float) (int) (w * s);

    return px;
}

void TableEditor::addEditListener (EditListener* l)
{
    const juce::ScopedLock sl (editListenerLock);
    editListeners.addIfNotAlreadyThere (l);
}

void TableEditor::removeEditListener (EditListener* l)
{
    const juce::ScopedLock sl (editListenerLock);
    editListeners.removeAllInstancesOf (l);
}

template <typename Callback>
void TableEditor::callEditListeners (Callback&& c)
{
    // The lock is held during the callbacks, so a removal from another thread waits until the
    // round is over. Entries whose listener is gone read as null and are passed over.
    const juce::ScopedLock sl (editListenerLock);

    for (auto& l : editListeners)
        if (auto* listener = l.get())
            c (*listener);
}

juce::Point<int> TableEditor::getDragPointPosition (int index) const
{
    // The array gives null for an index outside its range, and the answer is then (0, 0).
    if (auto* dp = dragPoints[index])
        return dp->pixel;

    return {};
}

float TableEditor::getRulerValue() const noexcept
{
    return ruler != nullptr ? ruler->value : 0.0f;
}

void TableEditor::setHighlightArea (juce::Rectangle<int> area)
{
    if (area != highlightArea)
    {
        highlightArea = area;
        repaint();
    }
}

//==============================================================================
juce::Point<int> TableEditor::toPixels (float x, float y) const
{
    const auto area = getTableArea();
    // y is flipped because pixels grow downwards. In a 200 by 100 area with margin 10, (0.25,
    // 0.75) lands on pixel (60, 35), and toNormalised turns that back into the same values.
    return { juce::roundToInt (margin + x * area.getWidth()), juce::roundToInt (margin + (1.0f - y) * area.getHeight()) };
}

juce::Point<float> TableEditor::toNormalised (juce::Point<int> p) const
{
    // The inverse of toPixels over the same area, so a margin moves both ways alike.
    const auto area = getTableArea();
    // An editor without size has an area of zero, so the division is avoided and the coordinate
    // becomes 0.
    const float x = area.getWidth() > 0.0f ? ((float) p.x - margin) / area.getWidth() : 0.0f;
    const float y = area.getHeight() > 0.0f ? 1.0f - ((float) p.y - margin) / area.getHeight() : 0.0f;
    return { clampUnit (x), clampUnit (y) };
}

// The hover and drag pointers refer to components this list owns, so they are dropped before clear
// deletes them. Pointers to drag points do not survive a call to this method.
void TableEditor::rebuildDragPoints()
{
    if (hoverPoint != nullptr)
        hoverPoint = nullptr;

    currentDragPoint = nullptr;
    dragPoints.clear();

    auto* t = editedTable.get();

    if (t == nullptr)
        return;

    const auto points = pointsToShow (t->getGraphPoints());

    for (int i = 0; i < points.size(); ++i)
    {
        const auto& p = points.getReference (i);
        // The first and last points of the list become the ends, which cannot be deleted or moved
        // sideways.
        addDragPointAt (toPixels (p.x, p.y), p.x, p.y, p.curve, i == 0, i == points.size() - 1);
    }
}

void TableEditor::rebuildPath()
{
    path.clear();

    if (auto* t = editedTable.get())
    {
        // The outline comes from the table and not from the drag points, so an edit must have
        // reached updateTable by now. The table draws in a unit square with y already flipped;
        // scaling and the margin shift are all that is left.
        t->createPath (path, getTableLookAndFeel().shouldClosePath(), true);
        const auto area = getTableArea();
        path.applyTransform (juce::AffineTransform::scale (area.getWidth(), area.getHeight()).translated (margin, margin));
    }

    repaint();
}

void TableEditor::rebuildAll()
{
    rebuildDragPoints();
    rebuildPath();
}

TableEditor::DragPoint* TableEditor::addDragPointAt (juce::Point<int> pixels, float x, float y, float curve, bool isStart, bool isEnd)
{
    // The dragPoints array owns the component; adding it as a child does not transfer ownership.
    auto* dp = new DragPoint (*this, isStart, isEnd);
    dp->x = x;
    dp->y = y;
    dp->curve = curve;
    dp->setAlpha (isEnabled() ? 1.0f : 0.2f);
    dp->place (pixels);

    // Sorted by x: the new point goes behind every point that is not to its right.
    int lo = 0;

    for (int hi = dragPoints.size(); lo < hi;)
    {
        const int mid = (lo + hi) / 2;

        // Equal positions move on to the right: with points at 0, 0.5 and 1, a new point at 0.5 is
        // inserted at index 2. Drawing and curve segments depend on this order.
        if (dragPoints.getUnchecked (mid)->x <= x)
            lo = mid + 1;
        else
            hi = mid;
    }

    dragPoints.insert (lo, dp);
    addAndMakeVisible (dp);
    return dp;
}

TableEditor::DragPoint* TableEditor::findDragPointAt (juce::Point<int> pixels) const
{
    for (auto* dp : dragPoints)
        if (dp->pixel == pixels)
            return dp;

    return nullptr;
}

TableEditor::DragPoint* TableEditor::findDragPointAt (juce::Point<float> mousePosition) const
{
    // The topmost point under the mouse (points added later lie above earlier ones).
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* dp = dynamic_cast<DragPoint*> (getChildComponent (i)))
            if (dp->getBounds().toFloat().contains (mousePosition))
                return dp;

    return nullptr;
}

void TableEditor::sortDragPoints()
{
    struct ByX
    {
        static int compareElements (const DragPoint* a, const DragPoint* b) noexcept
        {
            return a->x < b->x ? -1 : (b->x < a->x ? 1 : 0);
        }
    } comparator;

    // The true asks for a stable sort, so points with the same x do not swap places, and with them
    // their curves, from one update to the next.
    dragPoints.sort (comparator, true);
}

// Sorts first, so indices taken before this call may be out of date afterwards. With
// refreshLookUpTable false the table gets the points and announces the change, but its lookup
// stays as it was until a later call passes true.
void TableEditor::updateTable (bool refreshLookUpTable)
{
    auto* t = editedTable.get();

    if (t == nullptr)
        return;

    sortDragPoints();
    juce::Array<Table::GraphPoint> points;

    for (auto* dp : dragPoints)
        points.add ({ dp->x, dp->y, dp->curve });

    t->setGraphPoints (points, points.size(), refreshLookUpTable);
}

void TableEditor::setHover (DragPoint* dp)
{
    if (dp == hoverPoint)
        return;

    if (hoverPoint != nullptr)
    {
        // Repaints just the two points concerned; the editor and its path are left alone on mouse
        // moves.
        hoverPoint->hover = false;
        hoverPoint->repaint();
    }

    hoverPoint = dp;

    if (hoverPoint != nullptr)
    {
        hoverPoint->hover = true;
        hoverPoint->repaint();
    }
}

//==============================================================================
void TableEditor::perform (TableAction::Type type, int index, int x, int y, float curve, int oldX, int oldY, float oldCurve)
{
    // The undo manager takes ownership of the action. Without one, the action runs once and is
    // deleted at the end of this method.
    auto action = std::make_unique<TableAction> (*this, type, index, x, y, curve, oldX, oldY, oldCurve);

    if (auto* um = getUndoManager())
        um->perform (action.release());
    else
        action->perform();
}

bool TableEditor::addPoint (int px, int py, float curve)
{
    const auto n = toNormalised ({ px, py });
    // The given pixel is stored unchanged, so that undoing an add, which looks for that pixel,
    // finds the point.
    addDragPointAt ({ px, py }, n.x, n.y, curve, false, false);
    updateTable (false);
    rebuildPath();
    return true;
}

bool TableEditor::removePointAt (int px, int py)
{
    auto* dp = findDragPointAt (juce::Point<int> (px, py));

    // Refusing the ends keeps a start and an end in the list whatever is deleted.
    if (dp == nullptr || dp->isEdge())
        return false;

    // Both pointers must let go of the point before removeObject deletes it.
    if (hoverPoint == dp)
        hoverPoint = nullptr;

    if (currentDragPoint == dp)
        currentDragPoint = nullptr;

    dragPoints.removeObject (dp);
    updateTable (false);
    rebuildPath();
    return true;
}

int TableEditor::movePoint (int index, int px, int py)
{
    auto* dp = dragPoints[index];

    // An index outside the list yields null, and -1 reports it; TableAction turns that into a
    // failed action.
    if (dp == nullptr)
        return -1;

    const auto n = toNormalised ({ px, py });

    if (! dp->isEdge())
        dp->x = n.x;

    dp->y = n.y;
    // An end point follows the mouse in height alone, so its pixel x stays in step with its
    // unchanged x value.
    dp->place ({ dp->isEdge() ? dp->pixel.x : px, py });
    updateTable (false);
    rebuildPath();
    // Looked up after updateTable has sorted the list, since undo needs the new index.
    return dragPoints.indexOf (dp);
}

int TableEditor::bendCurve (int px, float delta, float& curveBefore)
{
    // The segment whose span holds px: its right point carries the curve.
    for (int i = 1; i < dragPoints.size(); ++i)
    {
        auto* left = dragPoints.getUnchecked (i - 1);
        auto* right = dragPoints.getUnchecked (i);

        // A pixel on a shared point counts for the segment to its right. Left of the first point,
        // or from the last one on, no segment matches and the result is -1.
        if (left->pixel.x <= px && px < right->pixel.x)
        {
            // A higher curve value bends a rising segment up but a falling one down. Turning the
            // sign for falling segments makes an upward mouse move bend both upwards.
            const float d = left->y > right->y ? -delta : delta;
            curveBefore = right->curve;
            right->curve = juce::jlimit (0.0f, 1.0f, right->curve + d * 0.1f);
            // Bending refills the lookup on every step, unlike moving a point.
            updateTable (true);
            rebuildPath();
            return i;
        }
    }

    return -1;
}

void TableEditor::restoreCurve (int index, float curve)
{
    // A bend that hit no segment has index -1, which gives null here, so its undo changes nothing.
    if (auto* dp = dragPoints[index])
    {
        dp->curve = curve;
        updateTable (true);
        rebuildPath();
    }
}

void TableEditor::deletePointAndRefresh (DragPoint* dp)
{
    // Accepts null, so the double click handler can pass on whatever it found under the mouse.
    if (dp == nullptr || dp->isEdge())
        return;

    if (hoverPoint == dp)
        hoverPoint = nullptr;

    if (currentDragPoint == dp)
        currentDragPoint = nullptr;

    dragPoints.removeObject (dp);
    // Refills the lookup at once, as this edit stands alone and is not a step of a longer one.
    updateTable (true);
    rebuildPath();
}

//==============================================================================
juce::String TableEditor::getCopyText() const
{
    auto* t = editedTable.get();

    if (t == nullptr)
        return {};

    const auto text = t->exportData();
    // The default curve exports as "", which would leave the clipboard empty, so its points are
    // written out in full.
    return text.isNotEmpty() ? text : Table::convertVarArrayToText (t->getTablePointsAsVarArray());
}

void TableEditor::copyAction()
{
    if (editedTable != nullptr)
        juce::SystemClipboard::copyTextToClipboard (getCopyText());
}

juce::Result TableEditor::pasteAction()
{
    return pasteFromText (outside_data::readClipboardText());
}

juce::Result TableEditor::pasteFromText (const juce::String& text)
{
    auto* t = editedTable.get();

    if (t == nullptr)
        return juce::Result::fail ("No table to paste into");

    // The points are examined before the table sees the text, because fromBase64String treats an
    // empty text as a reset, and a paste must not reset the curve that way. The table keeps its
    // points when a paste fails.
    const auto points = Table::convertTextToVarArray (text);
    bool valid = points.isArray() && points.size() >= 2;

    for (int i = 0; valid && i < points.size(); ++i)
        for (int k = 0; k < 3; ++k)
            valid = valid && std::isfinite (quor::parser_text::toDouble (points[i][k]));

    if (! valid || ! t->fromBase64String (text))
        return juce::Result::fail ("The clipboard holds no " + getObjectTypeName());

    // Shows the new curve at once and does not rely on the table's change message.
    rebuildAll();
    return juce::Result::ok();
}

//==============================================================================
void TableEditor::paint (juce::Graphics& g)
{
    if (editedTable == nullptr)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.setFont (juce::Font (defaultFontHeight));
        g.drawText ("No table", getLocalBounds(), juce::Justification::centred);
        return;
    }

    auto& laf = getTableLookAndFeel();
    const auto area = getTableArea();

    laf.drawTableBackground (g, *this, area, ruler->value);
    laf.drawTablePath (g, *this, path, area, lineThickness);

    // The value label appears only while a point is being dragged.
    if (auto* dp = currentDragPoint)
    {
        const auto text = popupTextFunction (dp->x, dp->y);
        const int w = (int) std::ceil (font.getStringWidthFloat (text)) + 10;
        const int h = (int) std::ceil (font.getHeight()) + 10;
        // Centred on the point and starting 20 pixels above it, then pushed back inside the table
        // area, so it stays readable near the borders.
        auto label = juce::Rectangle<int> (dp->pixel.x - w / 2, dp->pixel.y - 20, w, h);
        label = label.constrainedWithin (area.toNearestInt());
        laf.drawTableValueLabel (g, *this, font, text, label);
    }
}

void TableEditor::paintOverChildren (juce::Graphics& g)
{
    drawSelectionOutline (g);
}

void TableEditor::resized()
{
    ruler->setBounds (getLocalBounds());
    // The drag points hold pixels of the old size, so they are made anew. This also drops the
    // point being dragged.
    rebuildAll();
}

void TableEditor::enablementChanged()
{
    // Disabled editors show their points faded.
    for (auto* dp : dragPoints)
        dp->setAlpha (isEnabled() ? 1.0f : 0.2f);

    repaint();
}

//==============================================================================
bool TableEditor::ignoresMouse (const juce::MouseEvent& e) const
{
    return ! isEnabled() || e.mods.isAltDown() || editedTable == nullptr;
}

void TableEditor::mouseMove (const juce::MouseEvent& e)
{
    // Points take no mouse events themselves, so the editor looks up which one is hovered. A
    // disabled editor clears the hover.
    setHover (isEnabled() ? findDragPointAt (e.position) : nullptr);
}

void TableEditor::mouseExit (const juce::MouseEvent&)
{
    setHover (nullptr);
}

void TableEditor::mouseDown (const juce::MouseEvent& e)
{
    if (ignoresMouse (e))
        return;

    claimCopyPasteFocus();

    // One transaction per press: all the small steps of a drag are then undone together.
    if (auto* um = getUndoManager())
        um->beginNewTransaction();

    auto* dp = findDragPointAt (e.position);
    clickedPointIndex = dragPoints.indexOf (dp);
    mouseDownPosition = e.getPosition();

    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        if (dp != nullptr && ! dp->isEdge())
        {
            // Pixel and curve are read before the call because the action deletes dp. Undo uses
            // them to put the point back.
            perform (TableAction::Delete, clickedPointIndex, 0, 0, 0.0f, dp->pixel.x, dp->pixel.y, dp->curve);
            // The action itself leaves the lookup stale, so the refill is done here.
            updateTable (true);
            editedTable->getUpdater().postContentChangeForAll();
        }

        // Starting height for bending with the right button; mouseDrag measures its first step
        // from here.
        lastMouseY = (float) e.y;
    }
    else if (dp != nullptr)
    {
        currentDragPoint = dp;
        callEditListeners ([dp] (EditListener& l) { l.pointDragStarted (dp->pixel, dp->x, dp->y); });
    }
    else
    {
        // Clicking an empty spot adds a point that ends a straight segment. It is not taken as the
        // dragged point, so moving on with the same press does not move it.
        const int x = juce::roundToInt (snapX ((float) e.x));
        perform (TableAction::Add, -1, x, e.y, 0.5f, 0, 0, 0.0f);
    }

    updateTable (false);
    rebuildPath();
}

void TableEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (ignoresMouse (e))
        return;

    const auto area = getTableArea();

    if (auto* dp = currentDragPoint)
    {
        // Shift holds the point at the x where the mouse was pressed, leaving vertical movement.
        const float rawX = e.mods.isShiftDown() ? (float) mouseDownPosition.x : (float) e.x;
        // Stays one pixel inside both borders before snapping, so a dragged inner point does not
        // land on the ends: with margin 0 and width 200, x runs from 1 to 199. jmax keeps the
        // limits in order in a very narrow editor.
        const float minX = margin + 1.0f, maxX = juce::jmax (minX, margin + area.getWidth() - 1.0f);
        const int x = juce::roundToInt (snapX (juce::jlimit (minX, maxX, rawX)));
        const int y = juce::roundToInt (juce::jlimit (margin, margin + area.getHeight(), (float) e.y));
        const int index = dragPoints.indexOf (dp);

        // No pixel changed, so no action is made and the undo history does not fill with empty
        // steps.
        if (x == dp->pixel.x && y == dp->pixel.y)
            return;

        perform (TableAction::Drag, index, x, y, dp->curve, dp->pixel.x, dp->pixel.y, dp->curve);

        // The table's change message may have led to a rebuild that deleted the points. That would
        // have cleared currentDragPoint, so dp is used only while it is still set.
        if (currentDragPoint != nullptr)
            callEditListeners ([dp] (EditListener& l) { l.pointDragged (dp->pixel, dp->x, dp->y); });

        return;
    }

    if (e.mods.isRightButtonDown() && getHeight() > 0)
    {
        // Upward movement is positive. Moving up by a quarter of the height gives a delta of 1,
        // which bendCurve turns into a curve change of 0.1.
        const float delta = ((float) e.y - lastMouseY) / (float) getHeight() * -4.0f;

        if (delta != 0.0f)
        {
            perform (TableAction::Curve, -1, e.x, e.y, delta, e.x, e.y, -delta);

            for (int i = 1; i < dragPoints.size(); ++i)
            {
                // Same segment test as in bendCurve, repeated to report the curve value after
                // clamping instead of the delta.
                if (dragPoints.getUnchecked (i - 1)->pixel.x <= e.x && e.x < dragPoints.getUnchecked (i)->pixel.x)
                {
                    const auto curve = dragPoints.getUnchecked (i)->curve;
                    const auto position = e.getPosition();
                    callEditListeners ([position, curve] (EditListener& l) { l.curveChanged (position, curve); });
                    break;
                }
            }
        }

        // Each event measures from the one before it, so the steps add up to the whole movement.
        lastMouseY = (float) e.y;
    }
}

void TableEditor::mouseUp (const juce::MouseEvent& e)
{
    if (ignoresMouse (e))
        return;

    // The drag is over before updateTable sends its change, and the lookup, left stale by the drag
    // steps, is refilled now.
    currentDragPoint = nullptr;
    updateTable (true);
    rebuildPath();
    callEditListeners ([] (EditListener& l) { l.pointDragEnded(); });
}

void TableEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (ignoresMouse (e))
        return;

    deletePointAndRefresh (findDragPointAt (e.position));
}

//==============================================================================
void TableEditor::indexChanged (float newIndex)
{
    displayedIndex.store (newIndex);

    // The value is stored straight away, while the ruler, being a component, is updated through
    // the message thread helper. An unchanged value causes no repaint.
    callOnMessageThreadSafe (ruler.get(), [newIndex] (Ruler& r) {
        if (r.value != newIndex)
        {
            r.value = newIndex;
            r.repaint();
        }
    });
}

void TableEditor::graphHasChanged (int)
{
    if (auto* editor = self.get())
        SafeAsyncCall::call (*editor, [] (TableEditor& te) {
            // A rebuild deletes all drag points, including the one held by the mouse, so it is
            // left out during a drag. The editor's own list is the newer state then anyway.
            if (! te.isDraggingPoint())
                te.rebuildAll();
        });
}

} // namespace quor
