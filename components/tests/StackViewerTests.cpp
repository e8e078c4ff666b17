// The debugger's view of a fixed-layout stack: its size, the rows it reads on each tick, the
// fading of changed cells, the texts of the cells, its pixels and its registration as the
// stack's popup.
#include "WidgetTestSupport.h"
#include "components/script_debug/StackViewer.h"
#include "scripting_base/builtins/fixobj/Factory.h"

namespace quor::stack_viewer_tests
{
using Viewer = fixobj::Stack::Viewer;

/** A factory of the members, a stack of the slots, and helpers to fill it. */
struct StackFixture
{
    // The member list becomes the properties of a prototype object, and the factory made from that
    // prototype creates the stack. The names and their order therefore fix the columns the viewer
    // shows.
    StackFixture (std::initializer_list<std::pair<const char*, juce::var>> members, int numSlots)
    {
        juce::DynamicObject::Ptr prototype (new juce::DynamicObject());

        for (auto& m : members)
            prototype->setProperty (m.first, m.second);

        factory.reset (new fixobj::Factory (nullptr, prototype.get()));
        stackValue = factory->createStack (numSlots);
        // A borrowed pointer: stackValue holds the reference that keeps the stack alive.
        stack = dynamic_cast<fixobj::Stack*> (stackValue.getObject());
    }

    /** Inserts an element whose members take the values. */
    void insert (std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        const auto o = factory->create();

        // Each name has to be one of the constructor's members, since the result of getMember is
        // used at once. Members left out are not touched here.
        for (auto& v : values)
            fixobj::ObjectReference::fromVar (o)->getMember (v.first)->setValue (v.second);

        stack->insert (o);
    }

    // Declared before stackValue and so destroyed after it: the fixture drops its stack first,
    // then the factory that made it.
    std::unique_ptr<fixobj::Factory> factory;
    juce::var stackValue;
    fixobj::Stack* stack = nullptr;
};

TEST (StackViewer, IsAHundredPointsPerMemberAndShowsAtMostSixteenRows)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    StackFixture big ({ { "gain", 0.5 }, { "note", 60 }, { "vel", 100 } }, 40);
    Viewer viewer (*big.stack, nullptr, nullptr);
    EXPECT_EQ (viewer.getName(), "FixObjectStack Viewer");
    // 3 members at 100 points plus 32 for the index column.
    EXPECT_EQ (viewer.getWidth(), 332);
    // 16 rows of 24 points; all 40 slots would need 960.
    EXPECT_EQ (viewer.getHeight(), 384);
    EXPECT_EQ (viewer.getMemberNames(), juce::StringArray ({ "gain", "note", "vel" }));
    // The cap limits the height alone: there is still a row entry for each slot.
    EXPECT_EQ (viewer.getRows().size(), 40);

    StackFixture small ({ { "a", 1 } }, 3);
    Viewer smallViewer (*small.stack, nullptr, nullptr);
    // Below the cap the height follows the slots: 3 * 24 = 72, and one member gives 32 + 100 =
    // 132.
    EXPECT_EQ (smallViewer.getBounds(), juce::Rectangle<int> (0, 0, 132, 72));
}

TEST (StackViewer, ChangedCellsLightUpAndFadeByAStepPerTick)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The third member holds two values, which makes it the case for a cell that stays void.
    StackFixture f ({ { "gain", 0.5 }, { "note", 60 }, { "steps", juce::Array<juce::var> { 0, 0 } } }, 8);
    f.insert ({ { "note", 61 } });
    f.insert ({ { "note", 62 }, { "gain", 0.25 } });

    Viewer viewer (*f.stack, nullptr, nullptr);
    // The ticks are called by hand, so the number of fading steps is exact. This first one reads
    // the elements inserted before the viewer existed.
    viewer.timerCallback();

    const auto& rows = viewer.getRows();
    EXPECT_TRUE (rows[0].inUse);
    EXPECT_TRUE (rows[1].inUse);
    EXPECT_FALSE (rows[2].inUse);
    EXPECT_EQ ((int) rows[1].cells[1].value, 62);
    EXPECT_DOUBLE_EQ ((double) rows[1].cells[0].value, 0.25);
    EXPECT_TRUE (rows[1].cells[2].value.isVoid()) << "a member of several values is not read";
    EXPECT_FLOAT_EQ (rows[0].cells[1].highlight, 1.0f) << "new values light up";
    EXPECT_FLOAT_EQ (rows[2].cells[1].highlight, 0.0f) << "uncounted slots are not read";

    // Tick 1 leaves 0.95 and tick 20 reaches 0; ticks 21 to 30 check that the value is held there.
    // The tolerance covers the rounding of repeated float steps.
    for (int tick = 1; tick <= 30; ++tick)
    {
        viewer.timerCallback();
        EXPECT_NEAR (viewer.getRows()[0].cells[1].highlight, juce::jmax (0.0f, 1.0f - 0.05f * (float) tick), 1.0e-5f) << tick;
    }

    EXPECT_EQ (viewer.getRows()[0].cells[1].highlight, 0.0f) << "never below 0";

    // Writes into the element already in slot 0, without a new insert: the tick has to notice the
    // change by the value alone. Only the note's cell goes back to 1.
    fixobj::ObjectReference::fromVar (f.stack->getAssignedValue (0))->getMember ("note")->setValue (70);
    viewer.timerCallback();
    EXPECT_FLOAT_EQ (viewer.getRows()[0].cells[1].highlight, 1.0f);
    EXPECT_FLOAT_EQ (viewer.getRows()[0].cells[0].highlight, 0.0f) << "the unchanged member keeps fading";

    // Cell texts: floats as code text, integers and booleans as integers, void as nothing.
    EXPECT_EQ (Viewer::getCellText (viewer.getRows()[1].cells[0]), "0.25f");
    EXPECT_EQ (Viewer::getCellText (viewer.getRows()[0].cells[1]), "70");
    EXPECT_EQ (Viewer::getCellText (viewer.getRows()[0].cells[2]), "");
}

TEST (StackViewer, PaintsTheHeaderCountedRowsBrighterAndTheChangeOnTop)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    StackFixture f ({ { "gain", 0.5 }, { "note", 60 } }, 4);
    f.insert ({ { "note", 61 } });
    Viewer viewer (*f.stack, nullptr, nullptr);

    // Alpha is enough to tell the fills apart, because the viewer is painted onto a transparent
    // image.
    const auto alphaAt = [] (const juce::Image& image, int x, int y) { return (int) image.getPixelAt (x, y).getAlpha(); };

    // Painted before any tick, so even the slot that holds an element still has the faint fill.
    auto image = test::paintToImage (viewer);
    EXPECT_EQ (viewer.getWidth(), 232);
    EXPECT_EQ (alphaAt (image, 10, 10), 0) << "the index column of the header is empty";
    // The columns start at x = 32 and the rows are 24 high. Thus (34, 3) is the header of "gain",
    // (34, 28) its cell in slot 0 and (34, 52) its cell in slot 1.
    EXPECT_EQ (alphaAt (image, 34, 3), 0x1A) << "a header cell, inset by a point";
    EXPECT_EQ (alphaAt (image, 32, 3), 0) << "the inset";
    EXPECT_EQ (alphaAt (image, 34, 28), 0x05) << "a slot not read yet: faint";

    viewer.timerCallback();
    image = test::paintToImage (viewer);
    const int lit = alphaAt (image, 34, 28), unused = alphaAt (image, 34, 52);
    EXPECT_GT (lit, 0x60) << "the changed cell of the counted slot";
    EXPECT_EQ (unused, 0x05) << "an uncounted slot stays faint";

    // 20 ticks take a highlight from 1 to 0; 25 leave some to spare.
    for (int tick = 0; tick < 25; ++tick)
        viewer.timerCallback();

    image = test::paintToImage (viewer);
    EXPECT_EQ (alphaAt (image, 34, 28), 0x0D) << "faded out: the counted slot's own fill";

    // Counts the pixels of the texts. The threshold 0x40 lies above the header's fill (0x1A) and
    // the faded row's fill (0x0D), so the fills alone add nothing.
    int inkedHeader = 0, inkedValue = 0;

    for (int y = 2; y < 22; ++y)
        for (int x = 40; x < 128; ++x)
            inkedHeader += alphaAt (image, x, y) > 0x40 ? 1 : 0;

    // The second column runs from x = 132 to 231 and slot 0 from y = 24 to 47; this area lies
    // inside that cell.
    for (int y = 26; y < 46; ++y)
        for (int x = 140; x < 228; ++x)
            inkedValue += alphaAt (image, x, y) > 0x40 ? 1 : 0;

    EXPECT_GT (inkedHeader, 20) << "the member name";
    EXPECT_GT (inkedValue, 10) << "the note's value";
}

TEST (StackViewer, IsThePopupOfAStacksDebuggerEntryOnceRegistered)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    StackFixture f ({ { "note", 60 } }, 4);
    // A static call that names no stack, and it has to come before createPopupComponent is asked
    // for the viewer.
    Viewer::registerAsStackPopup();
    juce::Component parent;
    const auto e = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &parent, &parent, juce::Time(), {}, juce::Time(), 1, false);
    // The caller owns the popup, hence the unique_ptr.
    std::unique_ptr<juce::Component> popup (f.stack->createPopupComponent (e, &parent));
    ASSERT_NE (dynamic_cast<Viewer*> (popup.get()), nullptr);
    EXPECT_EQ (popup->getWidth(), 132);

    // The array's popup is none: only stacks have a viewer.
    const auto arrayValue = f.factory->createArray (4);
    EXPECT_EQ (dynamic_cast<fixobj::Array*> (arrayValue.getObject())->createPopupComponent (e, &parent), nullptr);
}

} // namespace quor::stack_viewer_tests
