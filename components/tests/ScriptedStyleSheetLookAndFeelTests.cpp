// Script widgets whose local look-and-feel object has a style sheet: the look-and-feel they get,
// their type class, id and colours, the variables that follow the script's properties, a class
// change that restyles, the slider pack, table, thumbnail and label drawings, the value popup
// sized and drawn by the sheet, and the script panel's style-sheet box.

#include "ScriptDisplayTestSupport.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "components/look_and_feel/ScriptedStyleSheetLookAndFeel.h"
#include "components/script_display/ComplexDataWrappers.h"
#include "components/widgets/BorderPanel.h"
#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"
#include "tools/simple_css/Renderer.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace
{
using namespace quor;
using namespace quor::script_display_tests;
using CSSLaf = ScriptingObjects::ScriptedLookAndFeel::CSSLaf;

juce::String variable (simple_css::StyleSheet::Ptr sheet, const char* name)
{
    return sheet != nullptr && sheet->varProperties != nullptr ? sheet->varProperties->getProperty (name).toString() : juce::String();
}

juce::StringArray classesOf (juce::Component& c)
{
    juce::StringArray words;

    if (auto* a = c.getProperties()["class"].getArray())
        for (const auto& v : *a)
            words.add (v.toString());

    return words;
}

juce::Image paintInto (juce::Component& c, const std::function<void (juce::Graphics&)>& f)
{
    juce::Image img (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (img);
    f (g);
    return img;
}

bool isBlank (const juce::Image& img)
{
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

const char* styledKnobs =
    "const var css = Content.createLocalLookAndFeel();\n"
    "css.setInlineStyleSheet(\".scriptslider { background-color: var(--bgColour); }\\n"
    ".scriptslider:hover { background-color: #FF00C000; }\\n"
    ".red { background-color: #FFFF0000; }\\n"
    "#Named { background-color: #FF0000FF; }\");\n"
    "const var plain = Content.createLocalLookAndFeel();\n"
    "const var K = Content.addKnob(\"K\", 0, 0); K.setPosition(0, 0, 40, 40); K.setLocalLookAndFeel(css);\n"
    "K.set(\"bgColour\", 0xFF112233);\n"
    "const var Named = Content.addKnob(\"Named\", 50, 0); Named.setPosition(50, 0, 40, 40); Named.setLocalLookAndFeel(css);\n"
    "const var P = Content.addKnob(\"P\", 100, 0); P.setPosition(100, 0, 40, 40); P.setLocalLookAndFeel(plain);\n";

TEST (ScriptStyleSheetLook, AStyledWidgetGetsTheStyleSheetLookItsTypeClassIdAndColours)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (styledKnobs);

    for (auto* name : { "K", "Named" })
    {
        SCOPED_TRACE (name);
        auto* w = d.widget (name);
        ASSERT_NE (w, nullptr);
        auto* laf = dynamic_cast<CSSLaf*> (&w->getLookAndFeel());
        ASSERT_NE (laf, nullptr) << "an object with a style sheet gives the style-sheet look";
        EXPECT_NE (laf->getLookAndFeelObject().get(), nullptr);

        // No class was set: the type class (setLocalLookAndFeel wrote it with an empty class list
        // after it); the style-sheet tree holds it too.
        EXPECT_EQ (classesOf (*w), juce::StringArray (".scriptslider"));
        EXPECT_EQ (d.component (name)->getStyleSheetProperties()["class"].toString(), ".scriptslider ");
        EXPECT_EQ (w->getProperties()["id"].toString(), juce::String (name));

        // The four colours are in the property tree (with their defaults where unset).
        for (auto* colour : { "bgColour", "itemColour", "itemColour2", "textColour" })
            EXPECT_TRUE (d.component (name)->getPropertyValueTree().hasProperty (colour)) << colour;
    }

    // An object without style sheet keeps the forwarding look.
    EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LocalLaf*> (&d.widget ("P")->getLookAndFeel()), nullptr);

    // The colour variable arrives on the message thread; the knob draws its sheet (probed off
    // the value text in its middle): the id rule beats the class rule.
    auto* k = d.widget ("K");
    ASSERT_TRUE (test::pumpUntil ([&] { return variable (d.cc->css.getForComponent (k), "bgColour") == "#FF112233"; }));
    EXPECT_EQ (test::paintToImage (*k).getPixelAt (3, 3), juce::Colour (0xFF112233));
    EXPECT_EQ (test::paintToImage (*d.widget ("Named")).getPixelAt (3, 3), juce::Colour (0xFF0000FF));

    // The hover rule for the hover state.
    k->getProperties().set ("manualPseudoState", 8);
    EXPECT_EQ (test::paintToImage (*k).getPixelAt (3, 3), juce::Colour (0xFF00C000));
}

TEST (ScriptStyleSheetLook, PropertiesBecomeVariablesAndAClassChangeRestylesKeepingThem)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (styledKnobs);
    auto* k = d.widget ("K");
    auto sheetOf = [&] { return d.cc->css.getForComponent (k); };
    ASSERT_TRUE (test::pumpUntil ([&] { return variable (sheetOf(), "bgColour") == "#FF112233"; }));

    // A colour change, a variable of the object and one of the component: each a variable.
    ASSERT_TRUE (d.runAndWait ("K.set(\"bgColour\", 0xFF00C000);\n"
                               "css.setStyleSheetProperty(\"gap\", 12, \"\");\n"
                               "K.setStyleSheetProperty(\"tint\", 0xFF00FF00, \"color\");\n",
                               [&] { return variable (sheetOf(), "tint").isNotEmpty() && variable (sheetOf(), "gap").isNotEmpty()
                                            && variable (sheetOf(), "bgColour") == "#FF00C000"; }));
    EXPECT_EQ (variable (sheetOf(), "gap"), "12");
    EXPECT_EQ (variable (sheetOf(), "tint"), "#FF00FF00");
    EXPECT_EQ (test::paintToImage (*k).getPixelAt (3, 3), juce::Colour (0xFF00C000));

    // "a b" classes: both words, the red rule applies, the variables survive the restyle.
    ASSERT_TRUE (d.runAndWait ("K.setStyleSheetClass(\"red extra\");", [&] { return classesOf (*k).size() == 3; }));
    EXPECT_EQ (classesOf (*k), juce::StringArray ({ ".scriptslider", "red", "extra" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return test::paintToImage (*k).getPixelAt (3, 3) == juce::Colour (0xFFFF0000); }));
    EXPECT_EQ (variable (sheetOf(), "bgColour"), "#FF00C000");
    EXPECT_EQ (variable (sheetOf(), "gap"), "12");
}

TEST (ScriptStyleSheetLook, PacksTablesAndThumbnailsDrawFromTheirSheetsAndSomeOperationsNeverDraw)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var css = Content.createLocalLookAndFeel();\n"
               "css.setInlineStyleSheet(\".scriptsliderpack { background-color: #FF202020; }\\n"
               ".packslider { background-color: #FF00FF00; }\\n"
               ".scripttable { background-color: #FF303030; }\\n"
               ".playhead { background-color: #FFFFFFFF; }\\n"
               ".tablepoint { background-color: #FFFF00FF; }\\n"
               "label { background-color: #FF0000FF; color: #FFFFFFFF; padding: 4px; }\");\n"
               "const var S = Content.addSliderPack(\"S\", 0, 0); S.set(\"sliderAmount\", 4);\n"
               "S.setPosition(0, 0, 200, 100); S.setLocalLookAndFeel(css);\n"
               "const var T = Content.addTable(\"T\", 0, 120); T.setPosition(0, 120, 200, 100); T.setLocalLookAndFeel(css);\n");

    auto* pack = dynamic_cast<W::SliderPackWrapper*> (d.wrapper ("S"))->getSliderPack();
    ASSERT_NE (pack, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return pack->getNumSliders() == 4; }));
    auto* laf = dynamic_cast<CSSLaf*> (&pack->getLookAndFeel());
    ASSERT_NE (laf, nullptr);

    // The background, drawn three times, adds the class once to every slider.
    for (int i = 0; i < 3; ++i)
        test::paintToImage (*pack);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (classesOf (*pack->getSlider (i)).joinIntoString (" "), "packslider") << i;

    EXPECT_EQ (test::paintToImage (*pack).getPixelAt (pack->getSlider (1)->getBounds().getCentreX(), 50), juce::Colour (0xFF00FF00))
        << "the sliders draw from the packslider rule";

    // The label sheet places the value display: the text box of a long value, centred in the
    // pack (no alignment given, no margin: the sheet's default centring), in place of the
    // default top-right corner.
    const auto display = pack->getValueDisplayArea();
    const auto sample = laf->getLabelSize (*pack, "1234123412341234");
    EXPECT_NE (display, juce::Rectangle<int> (100, 0, 100, 40));
    EXPECT_NEAR (display.getCentreX(), 100, 1);
    EXPECT_NEAR (display.getCentreY(), 50, 1);
    EXPECT_NEAR (display.getWidth(), sample.getWidth(), 1);
    EXPECT_NEAR (display.getHeight(), sample.getHeight(), 1);
    EXPECT_GT (display.getWidth(), laf->getLabelSize (*pack, "0.50").getWidth());

    // The flash overlay writes the slider's variable and draws nothing.
    const auto flash = paintInto (*pack, [&] (juce::Graphics& g) { laf->drawSliderPackFlashOverlay (g, *pack, 2, { 0, 0, 50, 100 }, 0.5f); });
    EXPECT_TRUE (isBlank (flash));
    EXPECT_EQ (variable (d.cc->css.getForComponent (pack->getChildComponent (2)), "flash"), "0.5000");
    EXPECT_TRUE (isBlank (paintInto (*pack, [&] (juce::Graphics& g) { laf->drawSliderPackFlashOverlay (g, *pack, 99, {}, 1.0f); })))
        << "an index past the children";

    // The table editor: "tablePath" is the path's stream form in Base64; the ruler is the
    // playhead with four decimals; the table background draws nothing.
    auto* editor = dynamic_cast<W::TableWrapper*> (d.wrapper ("T"))->getEditor();
    ASSERT_NE (editor, nullptr);
    auto* tableLaf = dynamic_cast<CSSLaf*> (&editor->getLookAndFeel());
    ASSERT_NE (tableLaf, nullptr);

    juce::Path curve;
    curve.startNewSubPath (0.0f, 100.0f);
    curve.lineTo (100.0f, 20.0f);
    curve.lineTo (200.0f, 60.0f);
    const auto pathImage = paintInto (*editor, [&] (juce::Graphics& g) { tableLaf->drawTablePath (g, *editor, curve, editor->getLocalBounds().toFloat(), 2.0f); });
    EXPECT_EQ (pathImage.getPixelAt (100, 50), juce::Colour (0xFF303030));

    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (variable (d.cc->css.getForComponent (editor), "tablePath")));
    juce::Path decoded;
    decoded.loadPathFromData (block.getData(), block.getSize());
    EXPECT_EQ (decoded.getBounds(), curve.getBounds());

    EXPECT_TRUE (isBlank (paintInto (*editor, [&] (juce::Graphics& g) { tableLaf->drawTableBackground (g, *editor, editor->getLocalBounds().toFloat(), 0.5); })));

    const auto ruler = paintInto (*editor, [&] (juce::Graphics& g) { tableLaf->drawTableRuler (g, *editor, { 40.0f, 0.0f, 4.0f, 100.0f }, 1.0f, 0.123456); });
    EXPECT_EQ (variable (d.cc->css.getWithAllStates (editor, simple_css::Selector (".playhead")), "playhead"), "0.1235");
    EXPECT_EQ (ruler.getPixelAt (41, 50), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (ruler.getPixelAt (100, 50).getAlpha(), 0);

    const auto point = paintInto (*editor, [&] (juce::Graphics& g) { tableLaf->drawTablePoint (g, *editor, { 10.0f, 10.0f, 10.0f, 10.0f }, false, true, false); });
    EXPECT_EQ (point.getPixelAt (15, 15), juce::Colour (0xFFFF00FF));

    // The label: sized to its text with the padding; drawn as the label rule's box.
    const auto size = tableLaf->getLabelSize (*editor, "0.50");
    EXPECT_GT (size.getWidth(), 8);
    EXPECT_GT (size.getHeight(), 8);

    // The thumbnail range never draws.
    QuorAudioThumbnail thumb;
    thumb.setSize (50, 20);
    EXPECT_TRUE (isBlank (paintInto (thumb, [&] (juce::Graphics& g) { tableLaf->drawThumbnailRange (g, thumb, { 0, 0, 50, 20 }, 0, juce::Colours::red, true); })));
}

TEST (ScriptStyleSheetLook, AWaveformsRangeEdgesDrawTheirRuleByKindAndMouseStateOrKeepTheirOwnLook)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var css = Content.createLocalLookAndFeel();\n"
               "css.setInlineStyleSheet(\".scriptaudiowaveform { background-color: #FF101010; }\\n"
               ".waveformedge:first-child { background-color: #FF0000A0; }\\n"
               ".waveformedge:last-child { background-color: #FF00A000; }\\n"
               ".waveformedge:hover { background-color: #FFA0A000; }\\n"
               ".waveformedge:active { background-color: #FFA00000; }\");\n"
               "const var bare = Content.createLocalLookAndFeel();\n"
               "bare.setInlineStyleSheet(\".scriptaudiowaveform { background-color: #FF101010; }\\n"
               ".scriptsliderpack { background-color: #FF202020; }\");\n"
               "const var W = Content.addAudioWaveform(\"W\", 0, 0); W.setPosition(0, 0, 300, 100); W.setLocalLookAndFeel(css);\n"
               "const var B = Content.addAudioWaveform(\"B\", 0, 120); B.setPosition(0, 120, 300, 100); B.setLocalLookAndFeel(bare);\n"
               "const var S = Content.addSliderPack(\"S\", 0, 240); S.set(\"sliderAmount\", 4);\n"
               "S.setPosition(0, 240, 200, 100); S.setLocalLookAndFeel(bare);\n");

    auto edgesOf = [&] (const char* name) {
        auto* display = dynamic_cast<W::AudioWaveformWrapper*> (d.wrapper (name))->getDisplay();
        auto* area = display->getSampleArea (0);
        return std::make_pair (dynamic_cast<juce::ResizableEdgeComponent*> (&area->getLeftEdge()),
                               dynamic_cast<juce::ResizableEdgeComponent*> (&area->getRightEdge()));
    };

    const auto edges = edgesOf ("W");
    auto* left = edges.first;
    auto* right = edges.second;
    ASSERT_NE (left, nullptr);
    ASSERT_NE (right, nullptr);
    auto* laf = dynamic_cast<CSSLaf*> (&d.widget ("W")->getLookAndFeel());
    ASSERT_NE (laf, nullptr);
    EXPECT_EQ (&left->getLookAndFeel(), laf) << "the range handles take the widget's style-sheet look";
    EXPECT_EQ (&right->getLookAndFeel(), laf);

    // Drawn through the edges' own paint: the kind picks first-child or last-child.
    left->setSize (8, 100);
    right->setSize (8, 100);
    EXPECT_EQ (test::paintToImage (*left).getPixelAt (4, 50), juce::Colour (0xFF0000A0));
    EXPECT_EQ (test::paintToImage (*right).getPixelAt (4, 50), juce::Colour (0xFF00A000));

    // The mouse state: over → hover, dragging → hover and active (the later rule wins).
    struct Case { bool over, dragging; juce::uint32 colour; };

    for (const auto& c : { Case { false, false, 0xFF0000A0 }, Case { true, false, 0xFFA0A000 }, Case { false, true, 0xFFA00000 },
                           Case { true, true, 0xFFA00000 } })
    {
        SCOPED_TRACE (juce::String ((int) c.over) + " " + juce::String ((int) c.dragging));
        bool drawn = false;
        const auto img = paintInto (*left, [&] (juce::Graphics& g) {
            drawn = laf->drawResizableEdge (g, *left, juce::ResizableEdgeComponent::leftEdge, c.over, c.dragging);
        });
        EXPECT_TRUE (drawn);
        EXPECT_EQ (img.getPixelAt (4, 50), juce::Colour (c.colour));
    }

    // Without a ".waveformedge" rule the look declines and the edge keeps its own look: clear
    // while the mouse is away, never a filled placeholder.
    const auto bareEdges = edgesOf ("B");
    auto* bareLeft = bareEdges.first;
    auto* bareRight = bareEdges.second;
    auto* bareLaf = dynamic_cast<CSSLaf*> (&bareLeft->getLookAndFeel());
    ASSERT_NE (bareLaf, nullptr);
    bareLeft->setSize (8, 100);
    bareRight->setSize (8, 100);

    for (auto* e : std::array<juce::ResizableEdgeComponent*, 2> { bareLeft, bareRight })
    {
        const auto img = test::paintToImage (*e);
        EXPECT_TRUE (isBlank (img)) << "the area's own edge look, not red";
    }

    bool declined = true;
    const auto dragged = paintInto (*bareLeft, [&] (juce::Graphics& g) {
        declined = ! bareLaf->drawResizableEdge (g, *bareLeft, juce::ResizableEdgeComponent::leftEdge, true, true);
    });
    EXPECT_TRUE (declined);
    EXPECT_TRUE (isBlank (dragged));

    // A pack without a label rule keeps its value display at the top right.
    auto* pack = dynamic_cast<W::SliderPackWrapper*> (d.wrapper ("S"))->getSliderPack();
    ASSERT_TRUE (test::pumpUntil ([&] { return pack->getNumSliders() == 4; }));
    test::paintToImage (*pack);
    EXPECT_EQ (pack->getValueDisplayArea(), juce::Rectangle<int> (100, 0, 100, 40));
}

TEST (ScriptStyleSheetLook, TheValuePopupIsSizedAndDrawnByTheLabelRuleAndLosesItsShadow)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var css = Content.createLocalLookAndFeel();\n"
               "css.setInlineStyleSheet(\".scriptslider { background-color: #FF222222; }\\n"
               "label { background-color: #FF0000FF; color: #FFFFFFFF; padding: 6px; font-size: 14px; }\");\n"
               "const var K = Content.addKnob(\"K\", 10, 10); K.setPosition(10, 10, 40, 40); K.setLocalLookAndFeel(css);\n"
               "const var Plain = Content.addKnob(\"Plain\", 100, 10); Plain.setPosition(100, 10, 40, 40);\n"
               "Content.setValuePopupData({\"fontSize\": 14});\n");

    auto* wrapper = d.wrapper ("K");
    wrapper->openValuePopup();
    auto* popup = wrapper->getValuePopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_FALSE (popup->hasShadow()) << "the style sheet sized it";

    auto* laf = dynamic_cast<CSSLaf*> (&d.widget ("K")->getLookAndFeel());
    ASSERT_NE (laf, nullptr);
    const auto expected = laf->getLabelSize (*d.widget ("K"), popup->getText());
    EXPECT_EQ (popup->getWidth(), expected.getWidth());
    EXPECT_EQ (popup->getHeight(), expected.getHeight());
    EXPECT_GT (expected.getWidth(), 12) << "the text and twice the padding";

    const auto img = test::paintToImage (*popup);
    EXPECT_EQ (img.getPixelAt (2, popup->getHeight() / 2), juce::Colour (0xFF0000FF)) << "the label box";

    // A widget without that look keeps the properties' popup with its shadow.
    auto* plain = d.wrapper ("Plain");
    plain->openValuePopup();
    ASSERT_NE (plain->getValuePopup(), nullptr);
    EXPECT_TRUE (plain->getValuePopup()->hasShadow());
}

TEST (ScriptStyleSheetLook, APanelDrawsItsStyleSheetBoxForItsPseudoClassState)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var css = Content.createLocalLookAndFeel();\n"
               "css.setInlineStyleSheet(\".scriptpanel { background-color: #FF0000FF; }\\n"
               ".scriptpanel:hover { background-color: #FFFFFF00; }\");\n"
               "const var Pnl = Content.addPanel(\"Pnl\", 0, 0); Pnl.setPosition(0, 0, 60, 40); Pnl.setLocalLookAndFeel(css);\n"
               "const var Bare = Content.addPanel(\"Bare\", 100, 0); Bare.setPosition(100, 0, 60, 40);\n"
               "Bare.set(\"bgColour\", 0xFF00FF00); Bare.set(\"itemColour\", 0xFF00FF00); Bare.set(\"itemColour2\", 0xFF00FF00);\n");

    auto* panel = dynamic_cast<BorderPanel*> (d.widget ("Pnl"));
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (dynamic_cast<CSSLaf*> (&panel->getLookAndFeel()), nullptr);
    EXPECT_EQ (test::paintToImage (*panel).getPixelAt (30, 20), juce::Colour (0xFF0000FF));

    // The script's pseudo state reaches the drawing through the renderer's state query.
    ASSERT_TRUE (d.runAndWait ("Pnl.setStyleSheetPseudoState(\":hover\");",
                               [&] { return (int) panel->getProperties()["manualPseudoState"] == 8; }));
    EXPECT_EQ (simple_css::Renderer::getPseudoClassState (panel) & 8, 8);
    EXPECT_EQ (test::paintToImage (*panel).getPixelAt (30, 20), juce::Colour (0xFFFFFF00));

    // A panel without a style sheet draws its plain box.
    auto* bare = dynamic_cast<BorderPanel*> (d.widget ("Bare"));
    ASSERT_NE (bare, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return test::paintToImage (*bare).getPixelAt (30, 20) == juce::Colour (0xFF00FF00); }));
}

} // namespace

// The interface opens and closes while another thread writes a styled component's
// properties, its style sheet and its look object's variables: widgets and their looks
// register with the relays of those trees, never on the trees, so nothing the writer walks is freed under it; closed, every
// listener has left; reopened, the widget shows the last values written.
TEST (ScriptStyleSheetLook, InterfacesComeAndGoWhileAnotherThreadWritesTheComponent)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (styledKnobs);
    auto* sc = d.component ("K");
    ASSERT_NE (sc, nullptr);

    auto styledAndShown = [&] { return d.widget ("K") != nullptr && dynamic_cast<CSSLaf*> (&d.widget ("K")->getLookAndFeel()) != nullptr; };
    ASSERT_TRUE (test::pumpUntil (styledAndShown));

    auto* lookObject = dynamic_cast<CSSLaf*> (&d.widget ("K")->getLookAndFeel())->getLookAndFeelObject().get(); // the script holds it
    ASSERT_NE (lookObject, nullptr);

    struct Relay { const char* name; valuetree::PropertyChangeRelay::Ptr relay; int whileShown; };
    const Relay relays[] = {
        { "component properties: the widget and its look's colours", sc->getPropertyChangeRelay(), 2 },
        { "style sheet properties: its look", sc->getStyleSheetChangeRelay(), 1 },
        { "the look object's variables: the looks of K and Named", lookObject->getAdditionalPropertiesRelay(), 2 },
    };

    for (const auto& r : relays)
        EXPECT_EQ (r.relay->getNumListeners(), r.whileShown) << r.name;

    // Every property the writer sets exists before it starts: it only replaces numbers in
    // place (what the message thread reads of them is the display's own business).
    auto styleTree = sc->getStyleSheetProperties();
    styleTree.setProperty ("gap", 0, nullptr);
    auto variables = lookObject->getAdditionalProperties();
    variables.setProperty ("pad", 0, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> lastX { -1 };

    std::thread writer ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            const auto x = i % 200;
            sc->setPropertyValue (ScriptComponent::x, x, juce::sendNotification);
            sc->setPropertyValue (ScriptComponent::bgColour, (juce::int64) (0xFF000000 + (i % 256)), juce::sendNotification);

            {
                // As the component's style-sheet setters do: under its property lock.
                ReadWriteSpinLock::ScopedWriteLock sl (sc->getPropertyLock());
                styleTree.setProperty ("gap", i % 30, nullptr);
            }

            variables.setProperty ("pad", i % 20, nullptr);
            lastX = x;
        }
    });

    for (int round = 0; round < 25; ++round)
    {
        d.cc.reset();
        d.cc = std::make_unique<ScriptContentComponent> (d.p.get());
        d.cc->setSize (600, 400);
        ASSERT_TRUE (test::pumpUntil (styledAndShown)) << "round " << round;
    }

    stop = true;
    writer.join();
    d.cc.reset();

    for (const auto& r : relays)
        EXPECT_EQ (r.relay->getNumListeners(), 0) << r.name << ": closed, every listener has left";

    d.cc = std::make_unique<ScriptContentComponent> (d.p.get());
    d.cc->setSize (600, 400);
    ASSERT_TRUE (test::pumpUntil (styledAndShown));
    EXPECT_TRUE (test::pumpUntil ([&] { return d.widget ("K")->getX() == lastX.load(); }))
        << d.widget ("K")->getX() << " against " << lastX.load();

    for (const auto& r : relays)
        EXPECT_EQ (r.relay->getNumListeners(), r.whileShown) << r.name << ": reopened";
}
