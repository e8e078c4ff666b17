// The table editor driven by synthesized mouse events: adding, moving, deleting and bending
// points with their undo steps, snapping, the value label, copy and paste, and tables restored
// from bad data.

#include "EditorTestSupport.h"
#include "TablePointsSupport.h"

#include "tools/complex_data/TableEditor.h"
#include "quor_test/ClipboardLock.h"

#include <thread>

namespace quor
{
namespace
{
using namespace test::editors;
using GP = Table::GraphPoint;

/** A 200 x 100 editor (one pixel is 0.005 in x and 0.01 in y) over its own table. */
struct TableEditorFixture : public ::testing::Test
{
    // Every test starts with a new table whose two points are (0, 0) and (1, 1). On screen they
    // lie at the bottom left (0, 100) and the top right (200, 0), because y is turned upside down.
    void SetUp() override
    {
        table = new SampleLookupTable();
        editor = std::make_unique<TableEditor> (&undo, table.get());
        editor->setSize (200, 100);
    }

    void setPoints (std::initializer_list<GP> list)
    {
        // Writes straight to the table, not through the undo manager, so tests can expect an empty
        // undo history afterwards.
        table->setGraphPoints (pointsOf (list), -1, true);
        // The editor rebuilds its drag points through a message, so a gesture made before that
        // would meet the old points. The wait compares counts only: a list must differ in size
        // from the one shown, as with the 3 or 4 points set here on a new editor's 2.
        test::pumpUntil ([&] { return editor->getNumDragPoints() == (int) list.size(); }, 2000);
    }

    // Reads the table, whereas getNumDragPoints and getDragPointPosition read the editor. The two
    // can differ until the change message is delivered.
    juce::Array<GP> current() const { return table->getGraphPoints(); }

    // The order of these members matters. The editor is declared last and so destroyed first,
    // while the table and the undo manager it was given still exist.
    SampleLookupTable::Ptr table;
    juce::UndoManager undo;
    std::unique_ptr<TableEditor> editor;
};

/** Records what the editor asks its look-and-feel to draw. */
struct RecordingTableLookAndFeel : public TableEditor::QuorTableLookAndFeel
{
    void drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f, const juce::String& text, juce::Rectangle<int> area) override
    {
        // Text and area are added together, so equal indices belong to the same label. The base
        // class still draws, which keeps the snapshot realistic.
        labels.add (text);
        labelAreas.add (area);
        QuorTableLookAndFeel::drawTableValueLabel (g, te, f, text, area);
    }

    void drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isEdge, bool isHover, bool isDragged) override
    {
        ++numPointsDrawn;
        QuorTableLookAndFeel::drawTablePoint (g, te, area, isEdge, isHover, isDragged);
    }

    juce::StringArray labels;
    juce::Array<juce::Rectangle<int>> labelAreas;
    int numPointsDrawn = 0;
};

TEST_F (TableEditorFixture, AClickOnEmptySpaceAddsAPointThatOneUndoRemoves)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // x is 100 / 200 = 0.5 and y is 1 - 50 / 100 = 0.5. The table holds the new point as soon as
    // the click returns; only the editor's drag points need the message loop.
    click (*editor, { 100.0f, 50.0f });
    ASSERT_EQ (current().size(), 3);
    EXPECT_FLOAT_EQ (current()[1].x, 0.5f);
    EXPECT_FLOAT_EQ (current()[1].y, 0.5f);
    EXPECT_FLOAT_EQ (current()[1].curve, 0.5f);

    // The table's change rebuilds the points on the message thread; the undo still finds it.
    ASSERT_TRUE (test::pumpUntil ([&] { return editor->getNumDragPoints() == 3; }));
    EXPECT_EQ (editor->getDragPointPosition (1), juce::Point<int> (100, 50));

    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_EQ (current().size(), 2);
    // One undo must empty the history, so a click may not leave a second step behind.
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (TableEditorFixture, StartAndEndPointsSurviveRightCtrlAndDoubleClicks)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const auto before = current();

    struct Case
    {
        const char* name;
        juce::Point<float> at;
        std::function<void (juce::Component&, juce::Point<float>)> gesture;
    };

    // The positions two pixels off the corner show that a point is hit near its centre too, not
    // just exactly on it.
    const std::vector<Case> cases {
        { "right-click start", { 0.0f, 100.0f }, [] (juce::Component& c, juce::Point<float> p) { click (c, p, rightButton()); } },
        { "right-click end", { 200.0f, 0.0f }, [] (juce::Component& c, juce::Point<float> p) { click (c, p, rightButton()); } },
        { "ctrl-click start", { 2.0f, 98.0f }, [] (juce::Component& c, juce::Point<float> p) { click (c, p, leftButton (juce::ModifierKeys::ctrlModifier)); } },
        { "double-click start", { 0.0f, 100.0f }, [] (juce::Component& c, juce::Point<float> p) { doubleClick (c, p); } },
        { "double-click end", { 198.0f, 2.0f }, [] (juce::Component& c, juce::Point<float> p) { doubleClick (c, p); } },
        { "right-click on empty space", { 150.0f, 80.0f }, [] (juce::Component& c, juce::Point<float> p) { click (c, p, rightButton()); } },
    };

    // The cases share one editor and are compared with the same starting points, so a gesture that
    // changed something would also fail the cases after it.
    for (const auto& c : cases)
    {
        c.gesture (*editor, c.at);
        EXPECT_TRUE (samePoints (current(), before)) << c.name << ": " << describe (current());
        EXPECT_EQ (editor->getNumDragPoints(), 2) << c.name;
    }
}

TEST_F (TableEditorFixture, InnerPointsAreDeletedByCtrlClickUndoablyAndByDoubleClick)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    setPoints ({ { 0.0f, 0.0f, 0.5f }, { 0.25f, 0.5f, 0.5f }, { 0.75f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } });
    const auto before = current();

    // The point at x 0.25 and y 0.5 lies at pixel (50, 50).
    click (*editor, { 50.0f, 50.0f }, leftButton (juce::ModifierKeys::ctrlModifier));
    ASSERT_EQ (current().size(), 3);
    undo.undo();
    EXPECT_TRUE (samePoints (current(), before)) << describe (current());

    // The undo brings the point back to the table first. The editor needs its four drag points
    // again before the double-click can hit the one at pixel 150.
    ASSERT_TRUE (test::pumpUntil ([&] { return editor->getNumDragPoints() == 4; }));
    doubleClick (*editor, { 150.0f, 50.0f });
    ASSERT_EQ (current().size(), 3);
    // The double-click took the point at 0.75, so the one at 0.25 is still there.
    EXPECT_FLOAT_EQ (current()[1].x, 0.25f);
}

TEST_F (TableEditorFixture, NewPointsSnapWithinTenPixels)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    editor->setSnapValues (juce::Array<juce::var> { 0.5 });

    struct Case
    {
        float clickX, expectedX;
    };

    // The snap value 0.5 is pixel 100. Clicks 4 and 9 pixels away land on it, while those 11
    // pixels away keep their own place: 89 / 200 = 0.445 and 111 / 200 = 0.555.
    for (auto c : { Case { 96.0f, 0.5f }, Case { 109.0f, 0.5f }, Case { 89.0f, 0.445f }, Case { 111.0f, 0.555f } })
    {
        click (*editor, { c.clickX, 30.0f });
        const auto p = current();
        ASSERT_EQ (p.size(), 3) << c.clickX;
        EXPECT_NEAR (p[1].x, c.expectedX, 1.0e-6) << c.clickX;
        // Takes the point away again, so the next case also ends with three points and finds its
        // own at index 1.
        undo.undo();
    }

    // snapX takes and returns pixels, not table values.
    EXPECT_FLOAT_EQ (editor->snapX (96.0f), 100.0f);
}

TEST_F (TableEditorFixture, TheValueLabelOfADraggedPointShowsItsPercentages)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    EXPECT_EQ (editor->getPopupText (0.5f, 0.25f), "50% | 25%");

    RecordingTableLookAndFeel laf;
    // The look-and-feel is a local that dies before the fixture's editor, so it has to be taken
    // off again at the end of the test.
    editor->setLookAndFeel (&laf);
    setPoints ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.25f, 0.5f }, { 1.0f, 1.0f, 0.5f } });

    // A press without a release keeps the drag going while the snapshot is painted, which is when
    // the label is drawn.
    editor->mouseDown (mouseAt (*editor, { 100.0f, 75.0f }));
    ASSERT_TRUE (editor->isDraggingPoint());
    snapshot (*editor);
    ASSERT_EQ (laf.labels.size(), 1);
    EXPECT_EQ (laf.labels[0], "50% | 25%");

    // Centred on the point, its top 20 pixels above the point, inside the editor.
    const auto area = laf.labelAreas[0];
    // The point lies at x = 0.5 x 200 = 100 and y = (1 - 0.25) x 100 = 75, so the label's top is
    // at 75 - 20 = 55.
    EXPECT_EQ (area.getCentreX(), 100);
    EXPECT_EQ (area.getY(), 55);
    EXPECT_TRUE (editor->getLocalBounds().contains (area));

    // The empty modifiers stand for no button held, as at a real release.
    editor->mouseUp (mouseAt (*editor, { 100.0f, 75.0f }, {}));
    laf.labels.clear();
    snapshot (*editor);
    EXPECT_TRUE (laf.labels.isEmpty()) << "no label once the point is released";
    editor->setLookAndFeel (nullptr);
}

TEST_F (TableEditorFixture, ADisabledEditorIgnoresTheMouseAndFadesItsPoints)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    setPoints ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } });
    editor->setUseFlatDesign (true);
    // Taken before disabling, so the same pixel can be compared in both states.
    const auto enabledShot = snapshot (*editor);
    const auto before = current();

    editor->setEnabled (false);
    // The gestures aim at empty space, at the middle point and at a segment, covering adding,
    // moving, deleting and bending. The points and the undo history must both stay as they were.
    click (*editor, { 150.0f, 80.0f });
    drag (*editor, { 100.0f, 50.0f }, { { 120.0f, 20.0f } });
    click (*editor, { 100.0f, 50.0f }, rightButton());
    doubleClick (*editor, { 100.0f, 50.0f });
    drag (*editor, { 150.0f, 20.0f }, { { 150.0f, 5.0f } }, rightButton());

    EXPECT_TRUE (samePoints (current(), before)) << describe (current());
    EXPECT_FALSE (undo.canUndo());

    // A flat point is filled with the line colour: full alpha when enabled, faded when not
    // (probed inside the point, above the curve and its fill).
    const auto disabledShot = snapshot (*editor);
    // The pixel is 2 left of and 3 above the point's centre at (100, 50). The curve passes x = 98
    // at about y = 51, so neither it nor its fill reaches this pixel.
    EXPECT_EQ (enabledShot.getPixelAt (98, 47).getAlpha(), 255);
    EXPECT_LT (disabledShot.getPixelAt (98, 47).getAlpha(), 100);
}

TEST_F (TableEditorFixture, ARightDragBendsTheCurveAndItsUndoRestoresTheExactPoints)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const auto before = current();

    // Upwards by 20 pixels per step: each step adds 0.8 x 0.1 to the segment's curve.
    drag (*editor, { 100.0f, 60.0f }, { { 100.0f, 40.0f }, { 100.0f, 20.0f } }, rightButton());
    // Each step is 20 / 100 of the height times 0.8 = 0.08, so the curve goes from 0.5 to 0.66. A
    // segment's curve is stored in the point at its right end, here the last one.
    EXPECT_NEAR (current()[1].curve, 0.5f + 2.0f * 0.08f, 1.0e-5);
    // Entry 256 of a straight line over 512 entries would be 256 / 511, about 0.501.
    EXPECT_GT (table->getReadPointer()[256], 256.0f / 511.0f + 0.02f) << "the bent curve rises above the straight line";

    undo.undo();
    EXPECT_TRUE (samePoints (current(), before)) << describe (current());

    // A bend that runs into the limit is undone exactly as well.
    drag (*editor, { 100.0f, 99.0f }, { { 100.0f, 0.0f }, { 100.0f, -300.0f }, { 100.0f, -600.0f } }, rightButton());
    // The first step alone adds 0.99 x 0.8 = 0.792 and already reaches the limit of 1. Subtracting
    // the steps again would not lead back to 0.5, so the undo has to restore the stored points.
    EXPECT_FLOAT_EQ (current()[1].curve, 1.0f);
    undo.undo();
    EXPECT_TRUE (samePoints (current(), before)) << describe (current());
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (TableEditorFixture, ADragMovesAPointAsOneUndoStepEvenPastItsNeighbour)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    setPoints ({ { 0.0f, 0.0f, 0.5f }, { 0.3f, 0.5f, 0.5f }, { 0.6f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } });
    const auto before = current();

    // The dragged point starts at pixel 60 and passes its neighbour at pixel 120.
    drag (*editor, { 60.0f, 50.0f }, { { 100.0f, 40.0f }, { 140.0f, 30.0f }, { 160.0f, 20.0f } });
    const auto moved = current();
    ASSERT_EQ (moved.size(), 4);
    // Points are kept in order of x, so the neighbour at 0.6 moves to index 1 and the dragged
    // point, now at 160 / 200 = 0.8, to index 2.
    EXPECT_FLOAT_EQ (moved[1].x, 0.6f);
    EXPECT_FLOAT_EQ (moved[2].x, 0.8f);
    EXPECT_FLOAT_EQ (moved[2].y, 0.8f);

    undo.undo();
    EXPECT_TRUE (samePoints (current(), before)) << describe (current());
    EXPECT_FALSE (undo.canUndo()) << "the whole drag was one step";
    undo.redo();
    EXPECT_TRUE (samePoints (current(), moved)) << describe (current());

    // With Shift the point keeps its x; the start point never leaves x = 0.
    undo.undo();
    // Pixel 120 would be x = 0.6, but only the height follows: 1 - 10 / 100 = 0.9.
    drag (*editor, { 60.0f, 50.0f }, { { 120.0f, 10.0f } }, leftButton (juce::ModifierKeys::shiftModifier));
    EXPECT_FLOAT_EQ (current()[1].x, 0.3f);
    EXPECT_FLOAT_EQ (current()[1].y, 0.9f);

    // The start point follows the mouse in height only: 1 - 60 / 100 = 0.4, with x still 0.
    drag (*editor, { 0.0f, 100.0f }, { { 80.0f, 60.0f } });
    EXPECT_FLOAT_EQ (current()[0].x, 0.0f);
    EXPECT_FLOAT_EQ (current()[0].y, 0.4f);
}

TEST_F (TableEditorFixture, EditListenersHearADragFromStartToEnd)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Listener : public TableEditor::EditListener
    {
        // Positions are recorded in pixels and dragged values in table units, so the expected text
        // covers both, as well as the order of the calls.
        void pointDragStarted (juce::Point<int> p, float, float) override { events.add ("start " + p.toString()); }
        void pointDragged (juce::Point<int> p, float x, float y) override { events.add ("drag " + p.toString() + " " + juce::String (x, 2) + " " + juce::String (y, 2)); }
        void pointDragEnded() override { events.add ("end"); }
        juce::StringArray events;
    } listener;

    setPoints ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } });
    editor->addEditListener (&listener);
    drag (*editor, { 100.0f, 50.0f }, { { 120.0f, 40.0f } });
    // Pixel (120, 40) is 120 / 200 = 0.60 and 1 - 40 / 100 = 0.60.
    EXPECT_EQ (listener.events.joinIntoString ("; "), "start 100, 50; drag 120, 40 0.60 0.60; end");

    // The listener is a local that the editor would outlive, so it is removed here. The next drag
    // then leaves the three recorded events as they are.
    editor->removeEditListener (&listener);
    drag (*editor, { 120.0f, 40.0f }, { { 130.0f, 40.0f } });
    EXPECT_EQ (listener.events.size(), 3);
}

TEST_F (TableEditorFixture, ACopiedTablePastedIntoASecondEditorGivesEqualData)
{
    // The clipboard is shared by the whole system, so the lock is taken first and, being a local,
    // held until the test ends.
    const quor::test::ClipboardLock clipboardLock;
    QUOR_SKIP_WITHOUT_DISPLAY();

    setPoints ({ { 0.0f, 0.1f, 0.5f }, { 0.2f, 0.9f, 0.3f }, { 0.7f, 0.4f, 0.8f }, { 1.0f, 0.6f, 0.5f } });

    SampleLookupTable::Ptr second = new SampleLookupTable();
    // This editor has no undo manager and another size: pasting must work without undo, and the
    // points travel in table units, not in pixels.
    TableEditor other (nullptr, second.get());
    other.setSize (300, 150);

    EXPECT_EQ (editor->getObjectTypeName(), "Table Data");
    editor->copyAction();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), table->exportData());
    const auto result = other.pasteAction();
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (samePoints (second->getGraphPoints(), current())) << describe (second->getGraphPoints());
    // No messages are pumped in between, so the paste itself must bring the drag points up to
    // date.
    EXPECT_EQ (other.getNumDragPoints(), 4);
    EXPECT_EQ (second->exportData(), table->exportData());

    // The default curve exports as "", yet it copies as a text that pastes back.
    table->reset();
    editor->copyAction();
    EXPECT_TRUE (other.pasteAction().wasOk());
    EXPECT_EQ (second->exportData(), "");
}

TEST_F (TableEditorFixture, TextThatIsNoTableDataIsRefusedAndChangesNothing)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    setPoints ({ { 0.0f, 0.2f, 0.5f }, { 0.5f, 0.7f, 0.5f }, { 1.0f, 0.3f, 0.5f } });
    const auto before = current();

    juce::MemoryBlock onePoint, nanPoints;
    // A point is three floats: x, y and curve. This is well-formed data for one point, but a table
    // needs a start and an end.
    const float one[] = { 0.5f, 0.5f, 0.5f };
    onePoint.append (one, sizeof (one));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two points, but the first one's y is not a number.
    const float bad[] = { 0.0f, nan, 0.5f, 1.0f, 1.0f, 0.5f };
    nanPoints.append (bad, sizeof (bad));

    // JUCE's Base64 text begins with the byte count and a dot, so "9999999.AAAA" announces far
    // more data than its four characters hold. "12.abc" announces the size of one point.
    for (const auto& text : { juce::String(), juce::String ("hello"), juce::String ("12.abc"), juce::String ("9999999.AAAA"),
                                     onePoint.toBase64Encoding(), nanPoints.toBase64Encoding() })
    {
        // Takes the text directly instead of from the system clipboard, so this test needs no
        // clipboard lock.
        const auto result = editor->pasteFromText (text);
        EXPECT_TRUE (result.failed()) << text;
        EXPECT_TRUE (result.getErrorMessage().contains ("Table Data")) << result.getErrorMessage();
        EXPECT_TRUE (samePoints (current(), before)) << text << ": " << describe (current());
    }
}

TEST_F (TableEditorFixture, TablesRestoredFromBadDataAreShownWithinTheUnitSquare)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* name;
        juce::Array<GP> points;
    };

    const std::vector<Case> cases {
        { "no points", {} },
        { "one point", pointsOf ({ { 0.4f, 0.7f, 0.5f } }) },
        { "outside", pointsOf ({ { -0.5f, 1.5f, 2.0f }, { 0.5f, -3.0f, -1.0f }, { 4.0f, 0.5f, 0.5f } }) },
        { "not finite", pointsOf ({ { 0.0f, std::numeric_limits<float>::infinity(), 0.5f }, { 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f } }) },
    };

    for (const auto& c : cases)
    {
        table->setGraphPoints (c.points, -1, false);
        // Setting the table again makes the editor read the points now, without waiting for a
        // message.
        editor->setEditedTable (table.get());
        // Read back from the table and not from the case, so that the last check concerns the
        // painting alone and not what the table made of the input.
        const auto stored = current();

        // Even an empty table or a single point must be shown with a start at x = 0 and an end at
        // x = 200.
        ASSERT_GE (editor->getNumDragPoints(), 2) << c.name;
        EXPECT_EQ (editor->getDragPointPosition (0).x, 0) << c.name;
        EXPECT_EQ (editor->getDragPointPosition (editor->getNumDragPoints() - 1).x, 200) << c.name;

        for (int i = 0; i < editor->getNumDragPoints(); ++i)
            EXPECT_TRUE (juce::Rectangle<int> (0, 0, 201, 101).contains (editor->getDragPointPosition (i))) << c.name << " " << i;

        snapshot (*editor);
        EXPECT_EQ (current().size(), stored.size()) << c.name << ": showing changes nothing";
    }
}

TEST_F (TableEditorFixture, TheRulerFollowsTheDisplayIndexFromAnyThread)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    table->getUpdater().sendDisplayIndexMessage (0.25f, juce::sendNotificationSync);
    // Read straight after the call, with no messages pumped.
    EXPECT_FLOAT_EQ (editor->getRulerValue(), 0.25f) << "on the message thread at once";

    std::thread other ([&] { table->getUpdater().sendDisplayIndexMessage (0.75f, juce::sendNotificationSync); });
    other.join();
    // From another thread the index is stored at once, but the ruler moves only when the message
    // thread handles the posted update.
    EXPECT_FLOAT_EQ (editor->getDisplayedIndex(), 0.75f);
    EXPECT_TRUE (test::pumpUntil ([&] { return editor->getRulerValue() == 0.75f; }));
}

TEST_F (TableEditorFixture, AChangeOfTheTableRebuildsThePointsButNotDuringADrag)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    setPoints ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } });

    editor->mouseDown (mouseAt (*editor, { 100.0f, 50.0f }));
    // Replaces three points with two while the button is held. The messages are then delivered, so
    // the editor has had its chance to rebuild and must have kept its points.
    table->setGraphPoints (pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.5f } }), -1, true);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (editor->getNumDragPoints(), 3) << "the dragged point stays";
    editor->mouseUp (mouseAt (*editor, { 100.0f, 50.0f }, {}));

    // Four points differ from both the three shown and the two set during the drag, so the wait
    // cannot be met by an earlier state.
    table->setGraphPoints (pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 0.1f, 0.2f, 0.5f }, { 0.2f, 0.3f, 0.5f }, { 1.0f, 1.0f, 0.5f } }), -1, true);
    EXPECT_TRUE (test::pumpUntil ([&] { return editor->getNumDragPoints() == 4; }));
}

TEST_F (TableEditorFixture, TheEditorClaimsTheCopyAndPasteFocusAndDrawsItsOutline)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Handler : public CopyPasteTarget::Handler
    {
        void setCopyPasteTarget (CopyPasteTarget* t) override
        {
            // One target is selected at a time: the previous one is told before the new one is
            // stored. A second click on the same editor leaves it selected.
            if (current != nullptr && current != t)
                current->deselect();

            current = t;
        }

        CopyPasteTarget* current = nullptr;
    } handler;

    click (*editor, { 150.0f, 90.0f });
    EXPECT_FALSE (editor->isSelected()) << "no handler installed";

    const auto unselected = snapshot (*editor).getPixelAt (100, 0);
    // The lookup is global and refers to a local handler, so it is cleared at the end of the test
    // before that handler is destroyed.
    CopyPasteTarget::setHandlerLookup ([&] (juce::Component&) { return &handler; });
    click (*editor, { 150.0f, 80.0f });
    EXPECT_EQ (handler.current, editor.get());
    EXPECT_TRUE (editor->isSelected());

    // The outline's green-blue over the faint grey frame.
    const auto selected = snapshot (*editor).getPixelAt (100, 0);
    EXPECT_GT (selected.getAlpha(), unselected.getAlpha());
    EXPECT_GT (selected.getGreen(), selected.getRed());

    SampleLookupTable::Ptr t2 = new SampleLookupTable();
    TableEditor other (nullptr, t2.get());
    other.setSize (100, 100);
    // Clicking the second editor passes it to the handler, which deselects the first one.
    click (other, { 50.0f, 50.0f });
    EXPECT_EQ (handler.current, &other);
    EXPECT_FALSE (editor->isSelected());
    CopyPasteTarget::setHandlerLookup (nullptr);
}

TEST (TableEditor, WithoutATableItPaintsItsNoticeAndIgnoresTheMouse)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    TableEditor editor;
    // A default editor starts with its own table, so the state without one has to be set
    // explicitly.
    ASSERT_NE (editor.getEditedTable(), nullptr) << "a table of its own";
    editor.setSize (120, 60);
    editor.setEditedTable (nullptr);
    click (editor, { 60.0f, 30.0f });

    const auto shot = snapshot (editor);
    // Counts every pixel that is not fully transparent. The text's exact shape depends on the
    // font, so a low threshold is enough.
    int lit = 0;

    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            lit += shot.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (lit, 20) << "the \"No table\" text";
    // Without a table there is nothing to add a point to, so the click must leave no drag point
    // behind.
    EXPECT_EQ (editor.getNumDragPoints(), 0);
}

} // namespace
} // namespace quor
