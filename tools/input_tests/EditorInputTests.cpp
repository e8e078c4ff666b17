// The complex-data editors in windows on the test's own X display, driven by xdotool (the
// events reach them through JUCE's X11 peer as a user's would) and checked on screen grabs
// of the display (ImageMagick's import) and on the data they edit.

#include "tools/tests/EditorTestSupport.h"
#include "tools/tests/TablePointsSupport.h"

#include "quor_test/AudioFixtures.h"
#include "quor_test/ExternalProgram.h"
#include "tools/complex_data/FilterGraph.h"
#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"
#include "tools/complex_data/Plotter.h"
#include "tools/complex_data/SliderPack.h"
#include "tools/complex_data/TableEditor.h"
#include "tools/markdown/MarkdownContentFooter.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"
#include "tools/markdown/MarkdownFileResolvers.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace quor
{
namespace
{
using namespace test::editors;
using GP = Table::GraphPoint;

bool canRun()
{
    return test::canSendRealInput() && test::isProgramAvailable ({ "import", "-version" });
}

#define QUOR_SKIP_WITHOUT_REAL_INPUT() \
    if (! canRun())                    \
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick's import (scripts/setup.sh)"

/** An opaque desktop window at a fixed screen position holding the editor under test, and a
    marker button: clicking it after other input proves that input has been handled. */
struct EditorWindow : public juce::Component
{
    EditorWindow (int w, int h)
    {
        setBounds (60, 60, w, h);
        setOpaque (true);
        marker.setBounds (0, 0, 16, 16);
        marker.onClick = [this] { ++markerClicks; };
        addAndMakeVisible (marker);
    }

    ~EditorWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202428)); }

    // "mousemove --sync" waits for a motion event, which never comes when the pointer already
    // stands at the target: an unsynchronised move elsewhere first makes the synchronised one real.
    bool show()
    {
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        return test::pumpUntil ([&] { return isShowing() && getPeer() != nullptr; }, 30000)
               && test::xdotool ({ "mousemove", "0", "0" }) && test::xdotool ({ "mousemove", "--sync", "10", "10" });
    }

    /** The xdotool arguments that move the pointer to a point of a component. */
    static juce::StringArray at (juce::Component& c, juce::Point<int> p)
    {
        const auto s = c.localPointToGlobal (p);
        return { "mousemove", "--sync", juce::String (s.x), juce::String (s.y) };
    }

    static juce::StringArray at (juce::Component& c, int x, int y) { return at (c, { x, y }); }

    /** Clicks the marker and waits for it: every event sent before has been handled. */
    bool sync()
    {
        const auto before = markerClicks;
        auto args = at (marker, 8, 8);
        args.addArray ({ "click", "1" });
        return test::xdotool (args) && test::pumpUntil ([&] { return markerClicks > before; }, 5000);
    }

    /** The part of the screen that shows the component, as the display holds it. */
    static juce::Image grab (juce::Component& c)
    {
        const auto b = c.getScreenBounds();
        const juce::TemporaryFile file (".png");
        const auto geometry = juce::String (b.getWidth()) + "x" + juce::String (b.getHeight()) + "+" + juce::String (b.getX()) + "+"
                              + juce::String (b.getY());

        if (test::runProgram ({ "import", "-window", "root", "-crop", geometry, "+repage", "png:" + file.getFile().getFullPathName() }) != 0)
            return {};

        return juce::ImageFileFormat::loadFrom (file.getFile());
    }

    /** Grabs until the check holds for the grab (the window is painted), at most 10 s. */
    template <typename Check>
    static juce::Image grabWhen (juce::Component& c, Check&& check)
    {
        juce::Image shot;
        test::pumpUntil ([&] {
            shot = grab (c);
            return shot.isValid() && check (shot);
        }, 10000);
        return shot;
    }

    juce::TextButton marker;
    int markerClicks = 0;
};

//==============================================================================
/** A 200 x 100 table editor (a pixel is 0.005 in x, 0.01 in y) with five points, in the flat
    design with a point colour of its own. */
struct TableWindow
{
    static constexpr juce::uint32 pointColour = 0xffff8800;

    TableWindow() : window (320, 200)
    {
        table = new SampleLookupTable();
        editor = std::make_unique<TableEditor> (&undo, table.get());
        editor->setBounds (60, 50, 200, 100);
        editor->setUseFlatDesign (true);
        editor->setColour (TableEditor::bgColour, juce::Colour (0xff101820));
        editor->setColour (TableEditor::lineColour, juce::Colour (pointColour));
        editor->setColour (TableEditor::fillColour, juce::Colour (0x6600c0ff));
        window.addAndMakeVisible (*editor);

        table->setGraphPoints (fivePoints(), -1, true);
        test::pumpUntil ([&] { return editor->getNumDragPoints() == 5; }, 5000);
        undo.clearUndoHistory();
    }

    static juce::Array<GP> fivePoints()
    {
        return pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 0.25f, 0.6f, 0.5f }, { 0.5f, 0.3f, 0.5f }, { 0.75f, 0.9f, 0.5f }, { 1.0f, 1.0f, 0.5f } });
    }

    juce::Array<GP> points() const { return table->getGraphPoints(); }

    /** xdotool arguments: a move to the point's centre. */
    juce::StringArray atPoint (int index) const { return EditorWindow::at (*editor, editor->getDragPointPosition (index)); }

    bool run (juce::StringArray args) { return test::xdotool (args) && window.sync(); }

    EditorWindow window;
    SampleLookupTable::Ptr table;
    juce::UndoManager undo;
    std::unique_ptr<TableEditor> editor;
};

TEST (TableEditorOnScreen, FivePointsAreDrawnInThePointColour)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    TableWindow w;
    ASSERT_TRUE (w.window.show());

    // Inner points at their centres, the start and end points (half outside) just inside.
    std::vector<juce::Point<int>> probes;

    for (int i = 0; i < 5; ++i)
    {
        auto p = w.editor->getDragPointPosition (i);
        probes.push_back (p.withX (juce::jlimit (2, 197, p.x)).withY (juce::jlimit (2, 97, p.y)));
    }

    const auto shot = EditorWindow::grabWhen (*w.editor, [&] (const juce::Image& s) {
        return s.getPixelAt (probes[2].x, probes[2].y).getARGB() == TableWindow::pointColour;
    });

    ASSERT_TRUE (shot.isValid());
    EXPECT_GT (countColours (shot), 50) << "the curve's antialiased edges over fill and background";

    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ (shot.getPixelAt (probes[i].x, probes[i].y).getARGB(), TableWindow::pointColour)
            << "point " << i << " at " << probes[i].toString();

    EXPECT_EQ (shot.getPixelAt (100, 2).getARGB(), 0xff101820u) << "background above the curve";
}

TEST (TableEditorOnScreen, AClickAddsAPointADragMovesOneEachUndoneInOneStep)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    TableWindow w;
    ASSERT_TRUE (w.window.show());
    const auto before = w.points();

    // A click on empty space at pixel (30, 20): a point at (0.15, 0.8).
    auto args = EditorWindow::at (*w.editor, 30, 20);
    args.addArray ({ "click", "1" });
    ASSERT_TRUE (w.run (args));
    ASSERT_EQ (w.points().size(), 6) << describe (w.points());
    EXPECT_NEAR (w.points()[1].x, 0.15f, 0.006f);
    EXPECT_NEAR (w.points()[1].y, 0.8f, 0.011f);
    ASSERT_TRUE (w.undo.undo());
    EXPECT_TRUE (samePoints (w.points(), before)) << describe (w.points());

    // Drag the middle point (0.5, 0.3) by (+20, -30) pixels: (0.6, 0.6).
    const auto from = w.editor->getDragPointPosition (2);
    args = w.atPoint (2);
    args.addArray ({ "mousedown", "1" });
    args.addArray (EditorWindow::at (*w.editor, from + juce::Point<int> (10, -15)));
    args.addArray (EditorWindow::at (*w.editor, from + juce::Point<int> (20, -30)));
    args.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (w.run (args));
    ASSERT_EQ (w.points().size(), 5);
    EXPECT_NEAR (w.points()[2].x, 0.6f, 0.006f) << describe (w.points());
    EXPECT_NEAR (w.points()[2].y, 0.6f, 0.011f);

    ASSERT_TRUE (w.undo.undo());
    EXPECT_TRUE (samePoints (w.points(), before)) << describe (w.points());
    EXPECT_FALSE (w.undo.canUndo()) << "one step each";
}

TEST (TableEditorOnScreen, CtrlClickAndDoubleClickDeleteInnerPointsButNeverTheEnds)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    TableWindow w;
    ASSERT_TRUE (w.window.show());
    const auto before = w.points();

    // Right-click, Ctrl-click and double-click on the start and end points change nothing.
    for (int index : { 0, 4 })
    {
        auto args = w.atPoint (index);
        args.addArray ({ "click", "3", "keydown", "ctrl", "click", "1", "keyup", "ctrl" });
        args.addArray ({ "sleep", "0.6", "click", "--repeat", "2", "--delay", "60", "1" });
        ASSERT_TRUE (w.run (args));
        EXPECT_TRUE (samePoints (w.points(), before)) << index << ": " << describe (w.points());
    }

    // Ctrl-click deletes (undoably), a right-click too.
    auto args = w.atPoint (1);
    args.addArray ({ "keydown", "ctrl", "click", "1", "keyup", "ctrl" });
    ASSERT_TRUE (w.run (args));
    ASSERT_EQ (w.points().size(), 4) << describe (w.points());
    EXPECT_EQ (w.points()[1].x, 0.5f);
    ASSERT_TRUE (w.undo.undo());
    EXPECT_TRUE (samePoints (w.points(), before)) << describe (w.points());

    args = w.atPoint (3);
    args.addArray ({ "click", "3" });
    ASSERT_TRUE (w.run (args));
    ASSERT_EQ (w.points().size(), 4) << describe (w.points());
    EXPECT_EQ (w.points()[3].x, 1.0f);

    // A double-click deletes the middle point.
    args = w.atPoint (2);
    args.addArray ({ "click", "--repeat", "2", "--delay", "60", "1" });
    ASSERT_TRUE (w.run (args));
    ASSERT_EQ (w.points().size(), 3) << describe (w.points());
    EXPECT_EQ (w.points()[1].x, 0.25f);
}

TEST (TableEditorOnScreen, ARightDragBendsTheCurveOnScreenAndOneUndoRestoresIt)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    TableWindow w;
    ASSERT_TRUE (w.window.show());
    const auto before = w.points();
    const auto straight = EditorWindow::grabWhen (*w.editor, [&] (const juce::Image& s) {
        const auto p = w.editor->getDragPointPosition (2);
        return s.getPixelAt (p.x, p.y).getARGB() == TableWindow::pointColour;
    });

    // Between the points at 0.5 and 0.75 (pixels 100 ... 150), pulled 40 pixels down.
    auto args = EditorWindow::at (*w.editor, 125, 40);
    args.addArray ({ "mousedown", "3" });

    for (int y : { 50, 60, 70, 80 })
        args.addArray (EditorWindow::at (*w.editor, 125, y));

    args.addArray ({ "mouseup", "3" });
    ASSERT_TRUE (w.run (args));

    ASSERT_EQ (w.points().size(), 5);
    EXPECT_NE (w.points()[3].curve, 0.5f) << "the segment ending at 0.75 is bent: " << describe (w.points());

    for (int i : { 0, 1, 2, 4 })
        EXPECT_EQ (w.points()[i].curve, before[i].curve) << i;

    // The drawn curve changed between the two points and nowhere left of them.
    const auto bent = EditorWindow::grabWhen (*w.editor, [&] (const juce::Image& s) {
        for (int y = 0; y < 100; ++y)
            if (s.getPixelAt (125, y) != straight.getPixelAt (125, y))
                return true;
        return false;
    });

    for (int x = 10; x < 60; x += 5)
        for (int y = 0; y < 100; ++y)
            ASSERT_EQ (bent.getPixelAt (x, y), straight.getPixelAt (x, y)) << x << ", " << y;

    ASSERT_TRUE (w.undo.undo());
    EXPECT_TRUE (samePoints (w.points(), before)) << describe (w.points());
}

TEST (TableEditorOnScreen, ADisabledEditorIgnoresTheMouse)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    TableWindow w;
    ASSERT_TRUE (w.window.show());
    w.editor->setEnabled (false);
    const auto before = w.points();

    auto args = EditorWindow::at (*w.editor, 30, 20);
    args.addArray ({ "click", "1" });
    args.addArray (w.atPoint (2));
    args.addArray ({ "mousedown", "1" });
    args.addArray (EditorWindow::at (*w.editor, 150, 10));
    args.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (w.run (args));

    EXPECT_TRUE (samePoints (w.points(), before)) << describe (w.points());
    EXPECT_FALSE (w.undo.canUndo());
}

//==============================================================================
/** A pack of 16 sliders, 320 x 100 (20 pixels a slider, a y of 25 is the value 0.75), with
    opaque orange bars on a dark blue ground. */
struct PackWindow
{
    PackWindow() : window (400, 180), data (new SliderPackData())
    {
        data->setNumSliders (16);
        data->setUndoManager (&undo);

        for (int i = 0; i < 16; ++i)
            data->setValue (i, (float) (i % 4 + 1) * 0.2f, juce::dontSendNotification);

        pack = std::make_unique<SliderPack> (data.get());
        pack->setBounds (40, 50, 320, 100);
        pack->setColourAndUpdate (juce::Slider::backgroundColourId, juce::Colour (0xff283848));
        pack->setColourAndUpdate (juce::Slider::thumbColourId, juce::Colour (0xfff0a040));
        window.addAndMakeVisible (*pack);
        test::pumpUntil ([&] { return pack->getNumSliders() == 16; }, 5000);
        pack->updateSliders();
    }

    std::vector<float> values() const
    {
        std::vector<float> v;

        for (int i = 0; i < data->getNumSliders(); ++i)
            v.push_back (data->getValue (i));

        return v;
    }

    int centreOf (int index) const { return pack->getSlider (index)->getBounds().getCentreX(); }

    bool run (juce::StringArray args) { return test::xdotool (args) && window.sync(); }

    EditorWindow window;
    SliderPackData::Ptr data;
    juce::UndoManager undo;
    std::unique_ptr<SliderPack> pack;
};

/** The top row of the bar in a column of the grab: the first row brighter than the empty
    part above it (-1 when the column has no bar). */
int barTop (const juce::Image& shot, int x)
{
    const float empty = shot.getPixelAt (x, 1).getBrightness();

    for (int y = 1; y < shot.getHeight(); ++y)
        if (shot.getPixelAt (x, y).getBrightness() > empty + 0.15f)
            return y;

    return -1;
}

TEST (SliderPackOnScreen, SixteenBarsShowTheirValues)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    PackWindow w;
    ASSERT_TRUE (w.window.show());

    const auto shot = EditorWindow::grabWhen (*w.pack, [&] (const juce::Image& s) { return barTop (s, w.centreOf (3)) > 0; });
    ASSERT_TRUE (shot.isValid());
    EXPECT_GT (countColours (shot), 50) << "gradient background and bars";

    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (barTop (shot, w.centreOf (i)), 100.0f * (1.0f - w.data->getValue (i)), 2.5f) << "slider " << i;
}

TEST (SliderPackOnScreen, APaintDragSetsTheSlidersItCrossesInOneUndoStep)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    PackWindow w;
    ASSERT_TRUE (w.window.show());
    const auto before = w.values();

    // From slider 2 to 7 at the height of 0.75, two big steps (sliders in between are skipped
    // by the motion events and filled on the line).
    auto args = EditorWindow::at (*w.pack, w.centreOf (2), 25);
    args.addArray ({ "mousedown", "1" });
    args.addArray (EditorWindow::at (*w.pack, w.centreOf (4), 25));
    args.addArray (EditorWindow::at (*w.pack, w.centreOf (7), 25));
    args.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (w.run (args));

    const auto after = w.values();

    for (int i = 0; i < 16; ++i)
    {
        if (i >= 2 && i <= 7)
            EXPECT_NEAR (after[(size_t) i], 0.75f, 0.015f) << i;
        else
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << i;
    }

    // The screen follows the data.
    const auto shot = EditorWindow::grabWhen (*w.pack, [&] (const juce::Image& s) { return std::abs (barTop (s, w.centreOf (5)) - 25) <= 2; });
    EXPECT_NEAR (barTop (shot, w.centreOf (5)), 25, 2);

    ASSERT_TRUE (w.undo.undo());
    EXPECT_EQ (w.values(), before);
    EXPECT_FALSE (w.undo.canUndo());
}

TEST (SliderPackOnScreen, ARightButtonLineAcrossThePackIsOneUndoStep)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    PackWindow w;
    ASSERT_TRUE (w.window.show());
    const auto before = w.values();

    // From the bottom left to the top right: each slider takes the line's height at its centre.
    auto args = EditorWindow::at (*w.pack, 0, 99);
    args.addArray ({ "mousedown", "3" });
    args.addArray (EditorWindow::at (*w.pack, 160, 50));
    args.addArray (EditorWindow::at (*w.pack, 319, 0));
    args.addArray ({ "mouseup", "3" });
    ASSERT_TRUE (w.run (args));

    const auto after = w.values();

    for (int i = 0; i < 16; ++i)
    {
        const float expected = (float) w.centreOf (i) / 319.0f; // the line's height, 0 ... 1
        EXPECT_NEAR (after[(size_t) i], expected, 0.03f) << i;
    }

    ASSERT_TRUE (w.undo.undo());
    EXPECT_EQ (w.values(), before);
    EXPECT_FALSE (w.undo.canUndo()) << "the whole line was one step";
}

TEST (SliderPackOnScreen, DoubleClickResetsOneSliderAndShiftDoubleClickAll)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    PackWindow w;
    w.data->setDefaultValue (0.5);
    ASSERT_TRUE (w.window.show());
    auto expected = w.values();

    auto args = EditorWindow::at (*w.pack, w.centreOf (6), 40);
    args.addArray ({ "click", "--repeat", "2", "--delay", "60", "1" });
    ASSERT_TRUE (w.run (args));
    expected[6] = 0.5f;
    EXPECT_EQ (w.values(), expected);

    args = EditorWindow::at (*w.pack, w.centreOf (12), 40);
    args.addArray ({ "sleep", "0.6", "keydown", "shift", "click", "--repeat", "2", "--delay", "60", "1", "keyup", "shift" });
    ASSERT_TRUE (w.run (args));
    EXPECT_EQ (w.values(), std::vector<float> (16, 0.5f));
}

//==============================================================================
TEST (PlotterOnScreen, TheRightClickMenuAnsweredByKeysSetsFourSeconds)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    EditorWindow window (300, 200);
    Plotter plotter;
    plotter.setBounds (20, 20, 260, 160);
    window.addAndMakeVisible (plotter);
    ASSERT_TRUE (window.show());
    ASSERT_EQ (plotter.getOwnRingBuffer()->getLength(), 44100);

    auto args = EditorWindow::at (plotter, 100, 80);
    args.addArray ({ "click", "3" });
    ASSERT_TRUE (test::xdotool (args));

    juce::Component* menu = nullptr;
    ASSERT_TRUE (test::pumpUntil ([&] {
        menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        return menu != nullptr && menu->isShowing() && menu->getPeer() != nullptr;
    }, 10000));

    // Without a window manager the menu's window gets the keys once it has the X focus. The
    // menu lists Freeze, 1 Second, 2 Seconds, 4 Seconds: four steps down reach the last.
    const auto handle = juce::String ((juce::pointer_sized_uint) menu->getPeer()->getNativeHandle());
    ASSERT_TRUE (test::xdotool ({ "windowfocus", "--sync", handle, "key", "--delay", "80", "Down", "Down", "Down", "Down", "Return" }));
    EXPECT_TRUE (test::pumpUntil ([&] { return plotter.getOwnRingBuffer()->getLength() == 131072; }, 10000))
        << plotter.getOwnRingBuffer()->getLength();
    EXPECT_TRUE (plotter.isRunning());

    // A left click on the plot locks the cursor where it is, over the moves that follow.
    args = EditorWindow::at (plotter, 100, 40);
    args.addArray ({ "click", "1" });
    args.addArray (EditorWindow::at (plotter, 200, 120));
    ASSERT_TRUE (test::xdotool (args));
    ASSERT_TRUE (window.sync());
    EXPECT_TRUE (plotter.isCursorLocked());
    EXPECT_EQ (plotter.getCursorText(), "75%");
}

TEST (FilterGraphOnScreen, TheTooltipFollowsThePointerAndTheGridIsDrawn)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    EditorWindow window (700, 360);
    FilterGraph graph;
    graph.setBounds (50, 30, 600, 300);
    window.addAndMakeVisible (graph);
    graph.addFilter (0);
    FilterDataObject::CoefficientSet lowPass;
    lowPass.coefficients = juce::IIRCoefficients::makeLowPass (48000.0, 1000.0);
    lowPass.numStages = 1;
    graph.setCoefficients (0, 48000.0, lowPass);
    ASSERT_TRUE (window.show());

    const int x = juce::roundToInt (graph.xForFrequency (1000.0));
    ASSERT_TRUE (test::xdotool (EditorWindow::at (graph, x, 150)));
    // A tooltip from where the pointer stood when the window appeared can come first: wait for
    // the one at the point.
    ASSERT_TRUE (test::pumpUntil ([&] { return graph.getTooltip() == graph.getTooltipTextAt ((float) x); }, 10000))
        << graph.getTooltip() << " instead of " << graph.getTooltipTextAt ((float) x);
    EXPECT_TRUE (graph.getTooltip().endsWith ("-3.0dB")) << graph.getTooltip();

    // The grid: the 1 kHz line is lighter than the background beside it, high above the curve.
    const int gridX = (int) std::floor (graph.xForFrequency (1000.0));
    const auto shot = EditorWindow::grabWhen (graph, [&] (const juce::Image& s) {
        return s.getPixelAt (gridX, 20).getBrightness() > s.getPixelAt (gridX + 6, 20).getBrightness();
    });
    ASSERT_TRUE (shot.isValid());
    EXPECT_GT (shot.getPixelAt (gridX, 20).getBrightness(), shot.getPixelAt (gridX + 6, 20).getBrightness());
}

//==============================================================================
/** A documentation page of a folder of three pages, parsed with its footer, the footer's
    component in a window. */
struct FooterWindow
{
    explicit FooterWindow (const juce::String& page) : dir (test::createUniqueTemporaryFolder ("footer-screen")), holder (dir)
    {
        dir.getChildFile ("a-page.md").replaceWithText ("---\nkeywords: A Page\nindex: 1\nauthor: Ann\nmodified: 2026-01-02\n---\n## Part\nText\n");
        dir.getChildFile ("b-page.md").replaceWithText ("---\nkeywords: B Page\nindex: 2\n---\nThe second page\n");
        holder.rebuildDatabase();

        parser.setDatabaseHolder (&holder);
        parser.setLinkResolver (new MarkdownParser::FileLinkResolver (dir));
        parser.setCurrentLink (MarkdownLink (dir, page));
        parser.setCreateFooter (true);
        parser.setNewText (dir.getChildFile (page.substring (1) + ".md").loadFileAsString());

        footer = dynamic_cast<MarkdownParser::ContentFooter*> (parser.getElements().getLast());

        if (footer != nullptr)
        {
            content = dynamic_cast<MarkdownParser::ContentFooter::Content*> (footer->createComponent (560));
            content->setTopLeftPosition (40, 40);
            window.addAndMakeVisible (content);
        }
    }

    ~FooterWindow() { dir.deleteRecursively(); }

    juce::String currentPage() const { return parser.getCurrentLink().toString (MarkdownLink::UrlOnly); }

    juce::File dir;
    FolderDatabaseHolder holder;
    MarkdownParser parser { juce::String() };
    MarkdownParser::ContentFooter* footer = nullptr;
    MarkdownParser::ContentFooter::Content* content = nullptr;
    EditorWindow window { 640, 240 };
};

/** Channel values of c drawn at alpha a over the window's background. */
juce::Colour over (juce::Colour background, juce::Colour c, float a)
{
    return background.interpolatedWith (c, a);
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

TEST (ContentFooterOnScreen, TheNextButtonShowsItsTitleAndArrowAndAClickOpensTheNextPage)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    FooterWindow w ("/a-page");
    ASSERT_NE (w.content, nullptr);
    ASSERT_TRUE (w.window.show());

    const juce::Colour background (0xff202428);
    const auto& button = w.content->getNextButton();
    const auto u = w.content->getUnit();
    const auto b = button.getBounds();
    ASSERT_TRUE (button.isEnabled());

    // The arrow fills the middle of the square at the button's right; the separator runs
    // under the button row at alpha 0x33 of the text colour (white).
    const juce::Point<int> arrow (b.getRight() - u / 2, b.getCentreY());
    const auto shot = EditorWindow::grabWhen (*w.content, [&] (const juce::Image& s) {
        return near (s.getPixelAt (arrow.x, arrow.y), juce::Colours::white);
    });

    ASSERT_TRUE (shot.isValid());
    EXPECT_TRUE (near (shot.getPixelAt (arrow.x, arrow.y), juce::Colours::white)) << shot.getPixelAt (arrow.x, arrow.y).toString();
    EXPECT_TRUE (near (shot.getPixelAt (20, u + 11), over (background, juce::Colours::white, 0x33 / 255.0f)))
        << shot.getPixelAt (20, u + 11).toString();
    EXPECT_TRUE (near (shot.getPixelAt (20, u + 5), background)) << "the gap above the separator";

    // "Next: B Page": bright text left of the arrow; the metadata in grey below the separator.
    int textPixels = 0, greyPixels = 0;

    for (int y = b.getY(); y < b.getBottom(); ++y)
        for (int x = b.getX(); x < b.getRight() - u; ++x)
            textPixels += shot.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

    for (int y = u + 18; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            greyPixels += near (shot.getPixelAt (x, y), juce::Colour (0xff808080), 24) ? 1 : 0;

    EXPECT_GT (textPixels, 30);
    EXPECT_GT (greyPixels, 30) << "Author: Ann, Modified: 2026-01-02";

    // Hovering lays the light fill over the button.
    ASSERT_TRUE (test::xdotool (EditorWindow::at (*w.content, b.getX() + 4, b.getCentreY())));
    const juce::Point<int> corner (b.getX() + 2, b.getY() + 2);
    const auto hovered = EditorWindow::grabWhen (*w.content, [&] (const juce::Image& s) {
        return ! near (s.getPixelAt (corner.x, corner.y), background, 1);
    });
    EXPECT_TRUE (near (hovered.getPixelAt (corner.x, corner.y), over (background, juce::Colour (0xff808080), 0x1a / 255.0f)))
        << hovered.getPixelAt (corner.x, corner.y).toString();

    // A click opens the next page in the parser.
    auto click = EditorWindow::at (*w.content, b.getCentreX(), b.getCentreY());
    click.addArray ({ "click", "1" });
    ASSERT_TRUE (test::xdotool (click));
    EXPECT_TRUE (test::pumpUntil ([&] { return w.currentPage() == "/b-page"; }, 10000)) << w.currentPage();
    EXPECT_TRUE (w.parser.getCurrentText().contains ("The second page"));
}

TEST (ContentFooterOnScreen, OnTheLastPageTheButtonIsFadedAndAClickStaysThere)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    FooterWindow w ("/b-page");
    ASSERT_NE (w.content, nullptr);
    ASSERT_TRUE (w.window.show());

    const auto& button = w.content->getNextButton();
    const auto u = w.content->getUnit();
    const auto b = button.getBounds();
    EXPECT_FALSE (button.isEnabled());

    // The arrow at 0.1 of white over the background.
    const juce::Point<int> arrow (b.getRight() - u / 2, b.getCentreY());
    const auto faded = over (juce::Colour (0xff202428), juce::Colours::white, 0.1f);
    const auto shot = EditorWindow::grabWhen (*w.content, [&] (const juce::Image& s) { return near (s.getPixelAt (arrow.x, arrow.y), faded); });
    EXPECT_TRUE (near (shot.getPixelAt (arrow.x, arrow.y), faded)) << shot.getPixelAt (arrow.x, arrow.y).toString();

    auto click = EditorWindow::at (*w.content, b.getCentreX(), b.getCentreY());
    click.addArray ({ "click", "1" });
    ASSERT_TRUE (test::xdotool (click));
    ASSERT_TRUE (w.window.sync());
    EXPECT_EQ (w.currentPage(), "/b-page");
}

/** A 400 x 100 audio-file display over 4000 samples of a sine, with a provider and an undo
    manager; its browser only counts how often it would open. */
struct BufferWindow
{
    struct Display : public MultiChannelAudioBufferDisplay
    {
        void openFileBrowser (const juce::File&) override { ++numBrowsers; }
        int numBrowsers = 0;
    };

    BufferWindow() : window (420, 160)
    {
        buffer = new MultiChannelAudioBuffer();
        buffer->setProvider (new AudioFileDataProvider());
        buffer->setUndoManager (&undo);

        // From a file, so that an undone unload can load it again.
        const auto audio = test::fixtures::sine (1, 4000, 44100.0, 350.0, 0.8f);
        test::fixtures::writeAudioFile (file.getFile(), audio, 44100.0, 16);
        buffer->fromBase64String (file.getFile().getFullPathName());
        display.setBounds (10, 40, 400, 100);
        display.setAudioFile (buffer.get());
        window.addAndMakeVisible (display);
    }

    bool run (juce::StringArray args) { return test::xdotool (args) && window.sync(); }

    juce::TemporaryFile file { ".wav" };
    EditorWindow window;
    juce::UndoManager undo;
    MultiChannelAudioBuffer::Ptr buffer;
    Display display;
};

TEST (AudioBufferDisplayOnScreen, EdgeDragRightClickAndDoubleClickReachTheBuffer)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    BufferWindow w;
    ASSERT_EQ (w.buffer->getTotalRange().getLength(), 4000);
    ASSERT_TRUE (w.window.show());

    // On screen: the grey background, the light waveform fill through the middle row.
    const auto shot = EditorWindow::grabWhen (w.display, [] (const juce::Image& s) { return s.getPixelAt (200, 50).getBrightness() > 0.6f; });
    ASSERT_TRUE (shot.isValid());
    EXPECT_NEAR (shot.getPixelAt (200, 2).getBrightness(), 0.37f, 0.06f); // 0xff555555 under the range's faint white
    EXPECT_GT (shot.getPixelAt (200, 50).getBrightness(), 0.6f);

    // The right edge of the play range, grabbed 4 px inside the right end, to the middle: its
    // right side lands at 204 px, sample 2040.
    auto args = EditorWindow::at (w.display, 396, 50);
    args.addArray ({ "mousedown", "1" });
    args.addArray (EditorWindow::at (w.display, 300, 50));
    args.addArray (EditorWindow::at (w.display, 200, 50));
    args.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (w.run (args));
    EXPECT_NEAR (w.buffer->getCurrentRange().getEnd(), 2040, 15);
    EXPECT_EQ (w.buffer->getCurrentRange().getStart(), 0);

    // The part right of the range is drawn disabled: darker than the part inside.
    const auto greyed = EditorWindow::grabWhen (w.display, [] (const juce::Image& s) {
        return s.getPixelAt (300, 50).getBrightness() < s.getPixelAt (100, 50).getBrightness() - 0.1f;
    });
    EXPECT_LT (greyed.getPixelAt (300, 50).getBrightness(), greyed.getPixelAt (100, 50).getBrightness() - 0.1f);

    // A right click inside the range would open the browser (the area lets it through to the
    // display); a left click does not.
    args = EditorWindow::at (w.display, 100, 20);
    args.addArray ({ "click", "3" });
    ASSERT_TRUE (w.run (args));
    EXPECT_EQ (w.display.numBrowsers, 1);
    args = EditorWindow::at (w.display, 100, 20);
    args.addArray ({ "click", "1" });
    ASSERT_TRUE (w.run (args));
    EXPECT_EQ (w.display.numBrowsers, 1);

    // A double click unloads, one undo brings the audio back.
    w.undo.beginNewTransaction();
    args = EditorWindow::at (w.display, 100, 20);
    args.addArray ({ "click", "--repeat", "2", "--delay", "80", "1" });
    ASSERT_TRUE (w.run (args));
    EXPECT_EQ (w.buffer->getTotalRange().getLength(), 0);
    EXPECT_TRUE (w.display.getThumbnail()->hasNothingToDraw());
    ASSERT_TRUE (w.undo.undo());
    EXPECT_EQ (w.buffer->getTotalRange().getLength(), 4000);
}

} // namespace
} // namespace quor
