// Script panels on the interface: child panels inside their parent's widget, popup panels in
// front of the dark overlay, Lottie animations drawn instead of the paint routine, and the
// script's text input over a widget.

#include "ScriptDisplayTestSupport.h"
#include "components/script_display/ClippedWidgetPaint.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting/display/TextInputData.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting_base/engine/RootObject.h"
#include "scripting/tests/LottieTestSupport.h"

namespace quor
{
namespace
{
using namespace script_display_tests;

// Paints the interface into a transparent image of its own size on the calling thread. Image
// pixels are therefore interface coordinates: a point (50, 50) of a panel at (50, 40) is read at
// (100, 90). Called inside a wait, it paints afresh on each try.
juce::Image snapshot (ScriptContentComponent& cc)
{
    juce::Image img (juce::Image::ARGB, cc.getWidth(), cc.getHeight(), true);
    juce::Graphics g (img);
    cc.paintEntireComponent (g, false);
    return img;
}

/** The smallest rectangle holding every pixel that differs (empty when none does). */
juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b)
{
    // Still empty at the end when the images agree. Differences at (3, 4) and (7, 5) alone give
    // (3, 4, 5, 2). The size of the first image sets the scan: what the second has beyond it is
    // ignored, and pixels it lacks read as transparent.
    juce::Rectangle<int> area;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

    return area;
}

// In interface coordinates P covers x 10 to 309 and y 10 to 209, c1 starts at (30, 40), c2 at
// (110, 40), and the popup covers x 350 to 469 and y 50 to 129. The popup overlaps none of the
// others, and each panel has its own colour, so one pixel tells which routine drew. The tests
// below hard-code points from this layout.
const char* nestedPanels = "const var P = Content.addPanel(\"P\", 10, 10);\n"
                           "P.set(\"width\", 300); P.set(\"height\", 200);\n"
                           "P.setPaintRoutine(function(g) { g.fillAll(0xFF202020); });\n"
                           "const var c1 = P.addChildPanel();\n"
                           "c1.set(\"x\", 20); c1.set(\"y\", 30); c1.set(\"width\", 40); c1.set(\"height\", 40);\n"
                           "c1.set(\"allowDragging\", 1);\n"
                           "c1.setPaintRoutine(function(g) { g.fillAll(0xFFFF0000); });\n"
                           "const var c2 = P.addChildPanel();\n"
                           "c2.set(\"x\", 100); c2.set(\"y\", 30); c2.set(\"width\", 40); c2.set(\"height\", 40);\n"
                           "c2.setPaintRoutine(function(g) { g.fillAll(0xFF00FF00); });\n"
                           "const var Popup = Content.addPanel(\"Popup\", 350, 50);\n"
                           "Popup.set(\"width\", 120); Popup.set(\"height\", 80);\n"
                           "Popup.set(\"isPopupPanel\", true);\n"
                           "Popup.setIsModalPopup(true);\n"
                           "Popup.setPaintRoutine(function(g) { g.fillAll(0xFF0000FF); });\n";

/** The BorderPanels directly inside a widget. */
juce::Array<BorderPanel*> childPanelWidgets (juce::Component& parent)
{
    // Only direct children count, so a grandchild is found by calling this again on the child's
    // widget. The order is that of the parent's child list, and the tests index into it expecting
    // the order of creation.
    juce::Array<BorderPanel*> list;

    for (auto* c : parent.getChildren())
        if (auto* bp = dynamic_cast<BorderPanel*> (c))
            list.add (bp);

    return list;
}

TEST (ScriptPanelDisplay, ChildPanelsLieInsideTheParentsWidgetAndFollowTheirList)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (nestedPanels);
    auto* parentWidget = d.widget ("P");
    ASSERT_NE (parentWidget, nullptr);
    // The parent's widget being there does not yet mean its children are, so the test waits for
    // both before it indexes into the list.
    ASSERT_TRUE (test::pumpUntil ([&] { return childPanelWidgets (*parentWidget).size() == 2; }));

    const auto children = childPanelWidgets (*parentWidget);
    // A child's bounds are relative to the parent's widget, so they equal the x and y the script
    // set, without P's own offset of 10.
    EXPECT_EQ (children[0]->getBounds(), juce::Rectangle<int> (20, 30, 40, 40));
    EXPECT_EQ (children[1]->getBounds(), juce::Rectangle<int> (100, 30, 40, 40));
    EXPECT_EQ (d.cc->getNumWrappers(), 2) << "child panels are none of the content's components";

    // Their paint routines draw inside the parent, at the parent's position in the interface.
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        // The points are P's offset plus a point in P: (50, 60) lies in c1, which covers x 30 to
        // 69 and y 40 to 79, and (130, 60) lies in c2, which starts at x 110.
        const auto img = snapshot (*d.cc);
        return img.getPixelAt (10 + 40, 10 + 50) == juce::Colour (0xFFFF0000) && img.getPixelAt (10 + 120, 10 + 50) == juce::Colour (0xFF00FF00);
    }));

    // Removing one and adding one on the script's thread reaches the widgets.
    ASSERT_TRUE (d.runAndWait ("c1.removeFromParent();", [&] { return childPanelWidgets (*parentWidget).size() == 1; }));
    // The x of 100 shows that c2 is the one left; c1 stood at 20.
    EXPECT_EQ (childPanelWidgets (*parentWidget)[0]->getBounds().getX(), 100);
    ASSERT_TRUE (d.runAndWait ("P.addChildPanel();", [&] { return childPanelWidgets (*parentWidget).size() == 2; }));
}

// Takes a picture before the popup opens and one while it is open, then predicts each sampled
// pixel of the second from the first or from the popup painted alone. A last picture after closing
// has to equal the first.
TEST (ScriptPanelDisplay, AModalPopupChangesOnlyItsAreaAndTheOverlay)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (nestedPanels);
    auto* popupWidget = d.widget ("Popup");
    ASSERT_NE (popupWidget, nullptr);
    EXPECT_FALSE (popupWidget->isVisible());

    // The point is inside P but clear of both children, which end at x 149, so its colour shows
    // that P's own routine has drawn. Without the wait the reference picture could be taken of an
    // interface that is not drawn yet.
    ASSERT_TRUE (test::pumpUntil ([&] { return snapshot (*d.cc).getPixelAt (250, 150) == juce::Colour (0xFF202020); }));
    const auto before = snapshot (*d.cc);

    ASSERT_TRUE (d.runAndWait ("Popup.showAsPopup(true);", [&] { return popupWidget->isVisible() && d.cc->getModalOverlay().isVisible(); }));
    // A visible widget may not have its routine's drawing yet, so the picture to compare is taken
    // only once the popup's blue shows at (400, 90), a point inside it.
    ASSERT_TRUE (test::pumpUntil ([&] { return snapshot (*d.cc).getPixelAt (400, 90) == juce::Colour (0xFF0000FF); }));
    const auto after = snapshot (*d.cc);
    const juce::Rectangle<int> popupArea (350, 50, 120, 80);

    // Outside the popup every pixel is the old one under 0x99000000; inside it the popup's own
    // picture: its paint routine and its close button.
    const auto ownPicture = test::paintToImage (*popupWidget);
    ASSERT_TRUE (dynamic_cast<BorderPanel*> (popupWidget)->getCloseButton().isVisible());
    int mismatches = 0;
    juce::Rectangle<int> mismatchArea;

    // Every third pixel in both directions is compared, about one in nine, which keeps the loop
    // short. The check after closing compares all pixels.
    for (int y = 0; y < before.getHeight(); y += 3)
    {
        for (int x = 0; x < before.getWidth(); x += 3)
        {
            const auto b = before.getPixelAt (x, y), a = after.getPixelAt (x, y);

            // Inside the popup the colours must match exactly; its picture starts at its own
            // corner, hence the subtraction. Outside, an overlay alpha of 0x99 (153) leaves
            // 102/255 of the old value: P's 0x20 (32) becomes 32 * 102 / 255 = 12, and 11 to 13
            // pass because blending may round differently.
            const bool same = popupArea.contains (x, y)
                                  ? a == ownPicture.getPixelAt (x - popupArea.getX(), y - popupArea.getY())
                                  : std::abs ((int) a.getRed() - (int) b.getRed() * (255 - 0x99) / 255) <= 1
                                        && std::abs ((int) a.getGreen() - (int) b.getGreen() * (255 - 0x99) / 255) <= 1;

            if (! same)
            {
                ++mismatches;
                mismatchArea = mismatchArea.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : mismatchArea.getUnion ({ x, y, 1, 1 });
            }
        }
    }

    EXPECT_EQ (mismatches, 0) << mismatchArea.toString();

    // Closing it from the script takes the overlay away and gives the old picture back.
    ASSERT_TRUE (d.runAndWait ("Popup.closeAsPopup();", [&] { return ! popupWidget->isVisible() && ! d.cc->getModalOverlay().isVisible(); }));
    EXPECT_TRUE (changedArea (before, snapshot (*d.cc)).isEmpty());
    EXPECT_EQ (d.p->getScriptingContent()->getNumPopupPanels(), 0);
}

TEST (ScriptPanelDisplay, AnAnimatedPanelRepaintsOnlyItsOwnArea)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var P = Content.addPanel(\"P\", 50, 40);\n"
               "P.set(\"width\", 200); P.set(\"height\", 100);\n"
               "const var K = Content.addKnob(\"K\", 400, 40);\n");
    // The animation's JSON goes in as a property of the root object, so the script can name it as
    // a variable and the test need not escape it into source code. It has to be set before the
    // script below uses it.
    d.p->getScriptEngine()->getRootObject()->setProperty ("json", lottie_test::squareJson());

    // The timer callback moves the animation on by one frame about every 30 ms. The wait ends when
    // the square's colour shows at the panel's own point (50, 50), so the first picture already
    // holds the animation.
    ASSERT_TRUE (d.runAndWait ("P.setAnimation(json); P.setAnimationFrame(0);"
                               "P.setTimerCallback(function() { this.setAnimationFrame(this.getAnimationData().currentFrame + 1); });"
                               "P.startTimer(30);",
                               [&] { return snapshot (*d.cc).getPixelAt (50 + 50, 40 + 50).getARGB() == lottie_test::squareColour; }));

    const auto first = snapshot (*d.cc);
    auto* panel = dynamic_cast<ScriptPanel*> (d.component ("P"));
    const auto frameBefore = panel->getAnimation()->getCurrentFrame();

    // Frames step on the panel's timer; the next picture differs inside the panel only.
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getAnimation()->getCurrentFrame() >= frameBefore + 6; }));
    juce::Image second;
    // The picture that ended the wait is kept and compared below. Taking another one afterwards
    // could catch a later frame, perhaps one equal to the first, and the changed area would be
    // empty.
    ASSERT_TRUE (test::pumpUntil ([&] { second = snapshot (*d.cc); return ! changedArea (first, second).isEmpty(); }));
    const auto changed = changedArea (first, second);
    EXPECT_TRUE (juce::Rectangle<int> (50, 40, 200, 100).contains (changed)) << changed.toString();

    ASSERT_TRUE (d.runAndWait ("P.stopTimer();", [] { return true; }));
}


// Measures one paint of the interface and then reads the size of the image the layer used. The
// time limit alone would depend on the machine; the bounds show directly that the layer was cut to
// the visible part.
TEST (ScriptPanelDisplay, ALayerOfAPanelFarLargerThanTheInterfaceCostsWhatTheInterfaceShows)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // A 4000 x 4000 panel with a blurred layer in an 800 x 500 interface; the green square
    // at (100, 100) lies in the visible part.
    Display d ("const var P = Content.addPanel(\"P\", 0, 0);\n"
               "P.set(\"width\", 4000); P.set(\"height\", 4000);\n"
               "P.setPaintRoutine(function(g) {\n"
               "  g.beginLayer(false);\n"
               "  g.fillAll(0xFF000000);\n"
               "  g.setColour(0xFF00FF00); g.fillRect([100, 100, 200, 200]);\n"
               "  g.gaussianBlur(20);\n"
               "  g.endLayer();\n"
               "});\n");
    d.cc->setSize (800, 500);

    auto* panel = dynamic_cast<ScriptPanel*> (d.component ("P"));
    ASSERT_NE (panel, nullptr);
    auto* handler = panel->getDrawActionHandler();
    ASSERT_NE (handler, nullptr);
    // The routine's actions have to reach the handler first; otherwise the paint timed below would
    // draw no layer and pass the limit for nothing.
    ASSERT_TRUE (test::pumpUntil ([&] { return handler->getNumShownActions() > 0; }));

    juce::Image shot;
    const auto seconds = test::threadSecondsFor ([&] { shot = snapshot (*d.cc); });

    // The time is the CPU time of this thread, so waiting for other processes does not count, and
    // the limit grows with the factor for sanitizer builds.
    EXPECT_LT (seconds, 0.1 * quor::test::sanitizerTimeFactor) << "one paint of the interface, in thread CPU seconds";
    // An empty rectangle would mean that no cached image was used. At most 800 x 500 is 400,000
    // pixels, where the whole panel would take 16 million, forty times as many.
    const auto layer = handler->getLastCachedImageBounds();
    EXPECT_FALSE (layer.isEmpty());
    EXPECT_LE (layer.getWidth(), 800);
    EXPECT_LE (layer.getHeight(), 500);

    // The layer still shows: green in the square's middle, blurred at its edge, black away.
    EXPECT_GT (shot.getPixelAt (200, 200).getGreen(), 200);
    EXPECT_LT (shot.getPixelAt (600, 400).getGreen(), 10);
    // x 100 is the square's first column, so the blur mixes green with the black to its left. A
    // hard edge would give 255 here, a missing layer 0.
    const auto edge = shot.getPixelAt (100, 200).getGreen();
    EXPECT_GT (edge, 20) << "the blur spreads the edge";
    EXPECT_LT (edge, 235);

    // A panel that fits keeps images of its own size.
    ASSERT_TRUE (d.runAndWait ("P.set(\"width\", 400); P.set(\"height\", 300); P.repaint();",
                               [&] { return d.widget ("P")->getWidth() == 400; }));
    // Still the bounds from the large panel, as the test has not painted since the resize. The
    // wait below paints on each try until the handler reports other bounds.
    const auto before = handler->getLastCachedImageBounds();
    ASSERT_TRUE (test::pumpUntil ([&] { snapshot (*d.cc); return handler->getLastCachedImageBounds() != before; }));
    EXPECT_EQ (handler->getLastCachedImageBounds(), juce::Rectangle<int> (0, 0, 400, 300));
}

TEST (ScriptPanelDisplay, AScriptScreenshotIsWrittenIntoTheFolderAndNeverReplacesAFolder)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var P = Content.addPanel(\"P\", 10, 20);\n"
               "P.set(\"width\", 60); P.set(\"height\", 30);\n"
               "P.setPaintRoutine(function(g) { g.fillAll(0xFF3366CC); });\n");
    EXPECT_EQ (d.p->getScriptingContent()->getNumScreenshotListeners(), 1) << "the shown interface";

    juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // The path is handed over as a value, so no character in it needs escaping inside the script's
    // string.
    d.p->getScriptEngine()->getRootObject()->setProperty ("folderPath", folder.getFullPathName());

    // A component as the area: its bounds in the interface.
    const auto shot = folder.getChildFile ("panel.png");
    ASSERT_TRUE (d.runAndWait ("Content.createScreenshot(P, FileSystem.fromAbsolutePath(folderPath), \"panel\");",
                               [&] { return shot.getSize() > 0; }));
    // A size above zero can be seen while the file is still being written, so the picture is used
    // only once it decodes as an image.
    ASSERT_TRUE (test::pumpUntil ([&] { return juce::ImageFileFormat::loadFrom (shot).isValid(); }));
    const auto img = juce::ImageFileFormat::loadFrom (shot);
    // The image is as large as the panel and starts at its corner, so the panel's place at (10,
    // 20) no longer shows in the coordinates and (30, 15) is its middle.
    EXPECT_EQ (img.getBounds(), juce::Rectangle<int> (60, 30));
    EXPECT_EQ (img.getPixelAt (30, 15).getARGB(), 0xFF3366CCu);

    // A folder with content where the file would go is left as it is.
    const auto blocked = folder.getChildFile ("blocked.png");
    // Creating the file also creates its missing parent folders, which makes "blocked.png" a
    // folder that is not empty.
    ASSERT_TRUE (blocked.getChildFile ("keep.txt").create());
    // The blocked screenshot is asked for first. When "after.png" has content, the script has got
    // past the blocked request, and the folder can be checked without waiting for something that
    // should not happen.
    ASSERT_TRUE (d.runAndWait ("Content.createScreenshot([0, 0, 10, 10], FileSystem.fromAbsolutePath(folderPath), \"blocked\");"
                               "Content.createScreenshot([0, 0, 10, 10], FileSystem.fromAbsolutePath(folderPath), \"after\");",
                               [&] { return folder.getChildFile ("after.png").getSize() > 0; }));
    EXPECT_TRUE (blocked.getChildFile ("keep.txt").existsAsFile());
    folder.deleteRecursively();
}

//==============================================================================
struct TextInputCase
{
    // Names the case in failure messages.
    const char* what;
    // Ends the input by calling the editor's own handlers directly, so the test needs no real key
    // press and no keyboard focus.
    std::function<void (juce::TextEditor&)> act;
    // The first argument the callback should get: true for Return, false for Escape and for a loss
    // of focus.
    bool ok;
};

TEST (ScriptTextInput, EachWayOfEndingCallsBackOnceWithTheText)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var K = Content.addKnob(\"K\", 100, 50);\n"
               "function ended(ok, text) { Test.hit(\"ended\", [ok, text]); }\n");

    const TextInputCase cases[] = {
        { "Return", [] (juce::TextEditor& e) { e.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, true },
        { "Escape", [] (juce::TextEditor& e) { e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
        { "focus loss", [] (juce::TextEditor& e) { e.focusLost (juce::Component::focusChangedByMouseClick); }, false },
    };

    for (auto& c : cases)
    {
        // The recorded calls add up over the cases, so each case counts from the number it starts
        // with: 0, 1 and 2.
        const auto before = d.p->hitsNamed ("ended").size();
        juce::TextEditor* editor = nullptr;
        ASSERT_TRUE (d.runAndWait ("Content.showModalTextInput({\"text\": \"abc\"}, ended);", [&]
        {
            // After an ending the content still returns the finished input, so in the second and
            // third case the old one may be seen here first. It is passed over until an input that
            // is not done has an editor.
            auto* input = dynamic_cast<TextInputData*> (d.cc->getCurrentTextInput());
            editor = input != nullptr && ! input->isDone() ? input->getEditor() : nullptr;
            return editor != nullptr;
        })) << c.what;

        EXPECT_EQ (editor->getParentComponent(), d.cc.get()) << c.what;
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 600, 20)) << c.what;
        EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId).getARGB(), 0x88000000u);
        EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId).getARGB(), 0xaaffffffu);
        EXPECT_EQ (editor->getHighlightedText(), "abc") << "the text starts selected";

        // "abc" is selected, so the insertion replaces it and the text becomes "xyz", not
        // "abcxyz".
        editor->insertTextAtCaret ("xyz");
        c.act (*editor);

        ASSERT_TRUE (test::pumpUntil ([&] { return d.p->hitsNamed ("ended").size() == before + 1; })) << c.what;
        auto* input = dynamic_cast<TextInputData*> (d.cc->getCurrentTextInput());
        EXPECT_EQ (input->getEditor(), nullptr) << c.what << ": the editor is gone";

        // A second ending of any kind changes nothing.
        input->finish (true);

        // Script-thread calls run in order: a queued second callback would come before the marker.
        const auto markers = d.p->hitsNamed ("marker").size();
        ASSERT_TRUE (d.runAndWait ("Test.hit(\"marker\");", [&] { return d.p->hitsNamed ("marker").size() == markers + 1; }));
        ASSERT_EQ (d.p->hitsNamed ("ended").size(), before + 1) << c.what;

        const auto args = d.p->hitsNamed ("ended").getLast().value;
        EXPECT_EQ ((bool) args[0], c.ok) << c.what;
        // The callback gets the typed text in the cancelled cases too, not the text the input
        // began with.
        EXPECT_EQ (args[1].toString(), "xyz") << c.what;
    }
}

TEST (ScriptTextInput, ANewInputClosesTheOldOneSilentlyAndTheParentAndBoundsAreTaken)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var K = Content.addKnob(\"K\", 100, 50);\n"
               "function first(ok, text) { Test.hit(\"first\", text); }\n"
               "function second(ok, text) { Test.hit(\"second\", text); }\n");

    TextInputData* firstInput = nullptr;
    // The wait asks for the editor as well as the input, because the checks below use the editor
    // at once.
    ASSERT_TRUE (d.runAndWait ("Content.showModalTextInput({\"parentComponent\": \"K\", \"x\": 5, \"y\": 6, \"width\": 50, \"height\": 16,"
                               " \"bgColour\": \"0xFF112233\", \"alignment\": \"left\"}, first);",
                               [&] { firstInput = dynamic_cast<TextInputData*> (d.cc->getCurrentTextInput()); return firstInput != nullptr && firstInput->getEditor() != nullptr; }));

    auto* editor = firstInput->getEditor();
    EXPECT_EQ (editor->getParentComponent(), d.widget ("K"));
    // The bounds count from the corner of the parent component, here the knob at (100, 50), not
    // from that of the interface.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (5, 6, 50, 16));
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xFF112233u);
    EXPECT_EQ (firstInput->getAlignment(), juce::Justification (juce::Justification::left));
    // Turns null when the editor is deleted, so the wait below can watch for its end without
    // touching a dead object. The plain pointers to the first input and its editor must not be
    // used once the second input is asked for.
    juce::Component::SafePointer<juce::TextEditor> firstEditor (editor);

    // Until the replacement happens the first input is still the current one and has an editor, so
    // those two conditions alone could pass too early. The deleted first editor is what shows the
    // change.
    ASSERT_TRUE (d.runAndWait ("Content.showModalTextInput({\"parentComponent\": \"Nobody\", \"alignment\": \"sideways\"}, second);", [&]
    {
        auto* input = dynamic_cast<TextInputData*> (d.cc->getCurrentTextInput());
        return input != nullptr && input->getEditor() != nullptr && firstEditor == nullptr;
    }));

    auto* secondInput = dynamic_cast<TextInputData*> (d.cc->getCurrentTextInput());
    EXPECT_EQ (secondInput->getEditor()->getParentComponent(), d.cc.get()) << "an unknown parent gives the whole interface";
    // An alignment name that is not known, "sideways", gives centred.
    EXPECT_EQ (secondInput->getAlignment(), juce::Justification (juce::Justification::centred));

    secondInput->getEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (test::pumpUntil ([&] { return d.p->hitsNamed ("second").size() == 1; }));
    // Checked after the second callback has arrived: calls on the script's thread run in order, so
    // one queued for the first input at its replacement would be recorded by now.
    EXPECT_EQ (d.p->hitsNamed ("first").size(), 0) << "the replaced input never calls back";
}

} // namespace
} // namespace quor

namespace quor
{
namespace
{

TEST (ScriptPanelDisplay, EveryKindOfWidgetPaintsClippedToItsBoundsWithoutItsParentsSiblingWalk)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // One of each kind, a panel that draws far beyond its bounds, and an opaque panel in front
    // of a knob.
    Display d ("Content.addKnob(\"K\", 0, 0);\n"
               "Content.addButton(\"B\", 150, 0);\n"
               "Content.addLabel(\"L\", 300, 0).set(\"text\", \"Label\");\n"
               "Content.addComboBox(\"C\", 450, 0).set(\"items\", \"One\\nTwo\");\n"
               "Content.addImage(\"I\", 0, 300);\n"
               "Content.addTable(\"T\", 150, 300);\n"
               "Content.addSliderPack(\"S\", 300, 300);\n"
               "Content.addViewport(\"V\", 450, 300);\n"
               "Content.addFloatingTile(\"F\", 0, 200);\n"
               "Content.addAudioWaveform(\"W\", 300, 200);\n"
               "const var P = Content.addPanel(\"P\", 100, 100);\n"
               "P.set(\"width\", 50); P.set(\"height\", 40);\n"
               "P.setPaintRoutine(function(g) { g.fillAll(0xFFFF0000); g.setColour(0xFF00FF00); g.fillRect([-100, -100, 400, 400]); });\n"
               "const var O = Content.addPanel(\"O\", 20, 10);\n"
               "O.set(\"width\", 60); O.set(\"height\", 30); O.set(\"opaque\", true);\n"
               "O.setPaintRoutine(function(g) { g.fillAll(0xFF0000FF); });\n"
               // Child panels of the panel made in onInit: one drawing past its bounds, one
               // buffered to an image, and a grandchild.
               "const var PC = P.addChildPanel();\n"
               "PC.set(\"x\", 5); PC.set(\"y\", 5); PC.set(\"width\", 20); PC.set(\"height\", 20);\n"
               "PC.setPaintRoutine(function(g) { g.fillAll(0xFFFFFF00); g.setColour(0xFFFF00FF); g.fillRect([22, 0, 3, 20]); });\n"
               "const var PB = P.addChildPanel();\n"
               "PB.set(\"x\", 30); PB.set(\"y\", 5); PB.set(\"width\", 10); PB.set(\"height\", 10); PB.set(\"bufferToImage\", true);\n"
               "const var PG = PC.addChildPanel();\n"
               "PG.set(\"width\", 5); PG.set(\"height\", 5);\n");

    // The twelve components added to the content itself. The child panels PC, PB and PG are left
    // out because they get no wrapper, so a new component in the script needs its name here.
    const juce::StringArray names { "K", "B", "L", "C", "I", "T", "S", "V", "F", "W", "P", "O" };
    ASSERT_EQ (d.cc->getNumWrappers(), names.size());

    // Demands one particular way of clipping: the image buffer when the flag is set, the applied
    // paint otherwise. The loop over the names accepts either, as the kinds of widget differ in
    // which one they use.
    auto checkPaintedWithoutTheWalk = [] (juce::Component& w, bool buffered)
    {
        EXPECT_TRUE (w.isPaintingUnclipped()) << "its parent paints it without walking the siblings in front";
        EXPECT_TRUE (buffered ? ClippedWidgetPaint::isBufferedToImage (w) : ClippedWidgetPaint::isApplied (w)) << "it clips itself";
    };

    for (auto& name : names)
    {
        SCOPED_TRACE (name);
        auto* w = d.widget (name.toRawUTF8());
        ASSERT_NE (w, nullptr);
        EXPECT_TRUE (w->isPaintingUnclipped()) << "its parent paints it without walking the siblings in front";
        EXPECT_TRUE (ClippedWidgetPaint::isApplied (*w) || ClippedWidgetPaint::isBufferedToImage (*w)) << "it clips itself";
    }

    // Every way a child panel's widget is made: with its parent's widget (PC, PB), with its
    // parent's own child (PG), and later from the script's thread (the late child).
    auto* parentWidget = d.widget ("P");
    // Three are direct children of P: PC, PB and the late one. PG is a child of PC and does not
    // count.
    ASSERT_TRUE (d.runAndWait ("var late = P.addChildPanel(); late.set(\"width\", 5); late.set(\"height\", 5);",
                               [&] { return childPanelWidgets (*parentWidget).size() == 3; }));
    const auto children = childPanelWidgets (*parentWidget);
    ASSERT_EQ (childPanelWidgets (*children[0]).size(), 1);

    // Ties each child widget to the way it was made and the clipping it should have; only PB sets
    // "bufferToImage". The indices follow the order of creation.
    struct Case { const char* name; juce::Component* widget; bool buffered; };

    for (const auto& c : { Case { "made with its parent", children[0], false },
                           Case { "buffered to an image", children[1], true },
                           Case { "a child's child", childPanelWidgets (*children[0])[0], false },
                           Case { "added after onInit", children[2], false } })
    {
        SCOPED_TRACE (c.name);
        checkPaintedWithoutTheWalk (*c.widget, c.buffered);
    }

    juce::Image img;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        // The points are free of other panels' drawing: (145, 130) is (45, 30) in P, past both
        // children, (50, 25) is in O, and (115, 120) is (10, 15) in PC, clear of the grandchild.
        // The picture that shows all three colours is the one checked below.
        img = snapshot (*d.cc);
        return img.getPixelAt (145, 130) == juce::Colour (0xFF00FF00) && img.getPixelAt (50, 25) == juce::Colour (0xFF0000FF)
               && img.getPixelAt (115, 120) == juce::Colour (0xFFFFFF00);
    })) << "the panels' routines drawn";

    // The panel's drawing ends at its bounds: the pixels around it show the interface behind.
    const auto background = img.getPixelAt (590, 150);

    // P covers x 100 to 149 and y 100 to 139, while its routine fills 100 pixels beyond its corner
    // on the left and top and more on the right and bottom. Rows 99 and 140 are the first ones
    // outside; x runs ten pixels past each side to take in the corners.
    for (int x = 90; x < 160; ++x)
        for (int y : { 95, 99, 140, 145 })
            EXPECT_EQ (img.getPixelAt (x, y), background) << x << ", " << y;

    for (int y = 100; y < 140; ++y)
        for (int x : { 95, 99, 150, 155 })
            EXPECT_EQ (img.getPixelAt (x, y), background) << x << ", " << y;

    // The child panel at (5, 5) draws its own routine and nothing past its bounds: the
    // magenta bar it draws just right of itself is not on its parent. (The late child and
    // the grandchild lie at the top left corners of the panel and of the child.)
    for (int y = 100; y < 140; ++y)
        for (int x = 100; x < 150; ++x)
        {
            // PC at (5, 5) in P covers 105 to 124 both ways. Its magenta bar would lie at x 127 to
            // 129, between PC and the buffered child at 130, so those pixels belong to none of the
            // three areas and have to be P's green.
            const auto insideChild = x >= 105 && x < 125 && y >= 105 && y < 125;
            const auto insideBuffered = x >= 130 && x < 140 && y >= 105 && y < 115;
            const auto insideLate = x < 105 && y < 105;

            // The 5 x 5 corner of PC is skipped because the grandchild lies over it, and the
            // buffered and late children are skipped because neither sets a paint routine here
            // whose colour could be expected.
            if (insideChild && ! (x < 110 && y < 110))
                ASSERT_EQ (img.getPixelAt (x, y), juce::Colour (0xFFFFFF00)) << x << ", " << y;
            else if (! insideChild && ! insideBuffered && ! insideLate)
            {
                ASSERT_EQ (img.getPixelAt (x, y), juce::Colour (0xFF00FF00)) << x << ", " << y;
            }
        }

    // The opaque panel in front covers the knob wherever it lies.
    for (int y = 10; y < 40; ++y)
        for (int x = 20; x < 80; ++x)
            ASSERT_EQ (img.getPixelAt (x, y), juce::Colour (0xFF0000FF)) << x << ", " << y;
}

} // namespace
} // namespace quor
