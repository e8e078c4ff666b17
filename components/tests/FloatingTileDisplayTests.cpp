// Tiles on a real X display: screenshots read back by ImageMagick, the interface panel with
// and without a front interface, popups (geometry, placement, closing) and the overlay over
// the plug-in interface.

#include "WidgetTestSupport.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/floating_tiles/ResizableViewport.h"
#include "components/panels/DeactiveOverlay.h"
#include "components/script_display/FloatingTileWrapper.h"
#include "components/panels/InterfaceContentPanel.h"
#include "core/main_controller/ModuleListNotifier.h"
#include "core/processors/TreeServices.h"
#include "expansions/ExpansionHandler.h"
#include "quor_test/PixelCount.h"
#include "quor_test/ScreenGrab.h"
#include "expansions/FullInstrumentExpansion.h"
#include "components/panels/ScriptContentComponent.h"
#include "core/main_controller/MainController.h"
#include "core/processors/MidiProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"

#include <thread>

namespace quor
{
namespace tile_display_tests
{

juce::var parse (const juce::String& text)
{
    juce::var v;
    EXPECT_TRUE (juce::JSON::parse (text, v).wasOk()) << text;
    return v;
}

/** The window's pixels as the X server has them, read by ImageMagick's import. */
juce::Image grabWindow (juce::Component& c)
{
    auto* peer = c.getPeer();

    if (peer == nullptr)
        return {};

    const auto id = juce::String ((juce::int64) (juce::pointer_sized_int) peer->getNativeHandle());
    juce::TemporaryFile png (".png");
    test::runCommand ({ "import", "-window", id, png.getFile().getFullPathName() });
    return juce::ImageFileFormat::loadFrom (png.getFile());
}

/** Waits until a screenshot of the component's window answers the probe. The parts of a window
    that another lies over read as black, and other test programs' windows share the display:
    the window is raised after each screenshot that misses. */
template <typename Probe>
bool screenshotUntil (juce::Component& c, Probe&& probe, juce::Image& shot)
{
    return test::pumpUntil ([&]
    {
        c.repaint();
        shot = grabWindow (c);

        if (shot.isValid() && probe (shot))
            return true;

        test::raiseWindowOf (c);
        return false;
    }, 20000);
}

TEST (TileScreenshots, ThreeSpacersInAFixedHorizontalTile)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    if (! test::hasProgram ("import"))
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh)";

    FloatingTile root (nullptr, nullptr, parse ("{\"Type\": \"HorizontalTile\", \"Dynamic\": false, \"Content\": ["
                                                "{\"Type\": \"Spacer\"}, {\"Type\": \"Spacer\"}, {\"Type\": \"Spacer\"}]}"));
    root.setSize (200, 300);
    root.addToDesktop (0);
    root.setVisible (true);

    struct Row
    {
        int y;
        juce::uint32 argb;
    };

    std::vector<Row> rows;

    for (int y = 0; y <= 96; ++y)
        rows.push_back ({ y, 0xff414141 });

    for (int first : { 97, 198 })
    {
        rows.push_back ({ first, 0xff404040 });      // the bar's top edge
        rows.push_back ({ first + 1, 0xff373737 });  // its face
        rows.push_back ({ first + 2, 0xff373737 });
        rows.push_back ({ first + 3, 0xff404040 });  // its bottom edge
    }

    for (int y = 101; y <= 197; ++y)
        rows.push_back ({ y, 0xff414141 });

    for (int y = 202; y <= 298; ++y)
        rows.push_back ({ y, 0xff414141 });

    auto matches = [&] (const juce::Image& img)
    {
        for (const auto& r : rows)
            for (int x : { 1, 100, 198 })
                if (img.getPixelAt (x, r.y).getARGB() != r.argb)
                    return false;

        return true;
    };

    juce::Image shot;
    const bool ok = screenshotUntil (root, matches, shot);

    if (! ok && shot.isValid())
    {
        for (const auto& r : rows)
            EXPECT_EQ (shot.getPixelAt (100, r.y).getARGB(), r.argb) << "row " << r.y;
    }

    EXPECT_TRUE (ok);
    root.removeFromDesktop();
}

// ==== interface panel ==========================================================

struct InterfaceFixture
{
    InterfaceFixture()
    {
        root = std::make_unique<FloatingTile> (&mc, nullptr, parse ("{\"Type\": \"InterfacePanel\"}"));
        root->setSize (400, 300);
    }

    ~InterfaceFixture()
    {
        root.reset();
    }

    InterfaceContentPanel* panel() const { return dynamic_cast<InterfaceContentPanel*> (root->getContentComponent()); }

    JavascriptMidiProcessor* addFrontInterfaceScript (const juce::String& id)
    {
        auto* script = new JavascriptMidiProcessor (&mc, id);
        mc.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);
        EXPECT_TRUE (script->parseSnippetsFromString (script_processor_test::makeScript ("Content.makeFrontInterface(600, 500);\n")));
        EXPECT_TRUE (script_processor_test::compileAndWait (*script).r.wasOk());
        return script;
    }

    MainController mc;
    std::unique_ptr<FloatingTile> root;
};

int countChildrenOfType (juce::Component& c)
{
    int n = 0;

    for (auto* child : c.getChildren())
        n += dynamic_cast<ScriptContentComponent*> (child) != nullptr ? 1 : 0;

    return n;
}

TEST (InterfacePanel, NoInterfaceThenRefreshShowsOneContent)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    InterfaceFixture f;
    auto* panel = f.panel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (panel->getContent(), nullptr);

    auto* refresh = panel->getRefreshButton();
    ASSERT_NE (refresh, nullptr);
    EXPECT_TRUE (refresh->isVisible());
    EXPECT_EQ (refresh->getBounds(), juce::Rectangle<int> (100, 135, 200, 30));
    EXPECT_EQ (refresh->getButtonText(), "Refresh");

    // the notice is drawn in white inside the top 40 pixels, nothing of it below
    const auto img = test::paintToImage (*panel);
    int bright = 0, brightBelow = 0;

    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 400; ++x)
            (y < 40 ? bright : brightBelow) += img.getPixelAt (x, y).getBrightness() > 0.9f && img.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;

    EXPECT_GT (bright, 20);
    EXPECT_EQ (brightBelow, 0);

    // on the display: the root's grey around the button, the notice above it
    if (test::hasProgram ("import"))
    {
        f.root->addToDesktop (0);
        f.root->setVisible (true);
        juce::Image shot;
        const bool shown = screenshotUntil (*f.root, [] (const juce::Image& i)
        {
            int white = 0;

            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 400; ++x)
                    white += i.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;

            return white > 20 && i.getPixelAt (5, 100).getARGB() == 0xff666666 && i.getPixelAt (5, 45).getARGB() == 0xff666666
                   && i.getPixelAt (200, 150).getARGB() != 0xff666666; // the button's face
        }, shot);
        EXPECT_TRUE (shown);
        f.root->removeFromDesktop();
    }

    f.addFrontInterfaceScript ("Interface");
    refresh->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getContent() != nullptr; }));
    EXPECT_EQ (panel->getContent()->getBounds(), panel->getLocalBounds());
    EXPECT_EQ (countChildrenOfType (*panel), 1);
    EXPECT_FALSE (refresh->isVisible());
    EXPECT_EQ (panel->getConnectedProcessor()->getId(), "Interface");

    // a preset load rebuilds it, still one
    f.mc.getLockFreeDispatcher().sendPresetLoadMessage();
    EXPECT_NE (panel->getContent(), nullptr);
    EXPECT_EQ (countChildrenOfType (*panel), 1);
}

TEST (InterfacePanel, WithFullInstrumentExpansionsTheInterfaceGoesWithItsProcessor)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    InterfaceFixture f;
    auto* handler = ExpansionHandler::getFrom (&f.mc);
    ASSERT_NE (handler, nullptr);
    handler->applyProjectExpansionType ("Full");
    ASSERT_TRUE (FullInstrumentExpansion::isEnabled (&f.mc));

    auto* panel = f.panel();
    ASSERT_NE (panel, nullptr);
    auto* first = f.addFrontInterfaceScript ("First");
    panel->getRefreshButton()->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getContent() != nullptr; }));

    auto* chain = f.mc.getMainSynthChain()->getMidiProcessorChain();
    // Removed as the script builder and the module manager remove modules: the delete
    // listeners hear it on the message thread before the processor goes.
    chain->getHandler()->remove (first, false);
    tree_services::processorRemoved (first);
    ASSERT_TRUE (test::pumpUntil ([&] { return ModuleListNotifier::getNumPendingDeletions() == 0; }, 5000));
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getContent() == nullptr; })) << "the shown processor is gone";
    EXPECT_EQ (countChildrenOfType (*panel), 0);

    // The next interface is found by a preset load, and goes with its processor again.
    auto* second = f.addFrontInterfaceScript ("Second");
    f.mc.getLockFreeDispatcher().sendPresetLoadMessage();
    ASSERT_NE (panel->getContent(), nullptr);
    EXPECT_EQ (panel->getConnectedProcessor(), second);
    chain->getHandler()->remove (second, false);
    tree_services::processorRemoved (second);
    ASSERT_TRUE (test::pumpUntil ([&] { return ModuleListNotifier::getNumPendingDeletions() == 0; }, 5000));
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getContent() == nullptr; }));
    EXPECT_FALSE (panel->getRefreshButton()->isVisible()) << "once hidden, the button stays hidden";
    EXPECT_EQ (countChildrenOfType (*panel), 0);
}

TEST (InterfacePanel, BuiltWithAnInterfaceHasNoButtonAndTheFirstWins)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    InterfaceFixture f;
    f.addFrontInterfaceScript ("First");
    f.addFrontInterfaceScript ("Second");

    FloatingTile tile (&f.mc, nullptr, parse ("{\"Type\": \"InterfacePanel\"}"));
    tile.setSize (300, 200);
    auto* panel = dynamic_cast<InterfaceContentPanel*> (tile.getContentComponent());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getRefreshButton(), nullptr);
    ASSERT_NE (panel->getContent(), nullptr);
    EXPECT_EQ (countChildrenOfType (*panel), 1);
    EXPECT_EQ (panel->getConnectedProcessor()->getId(), "First");
    EXPECT_EQ (panel->getContent()->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

    // a tile inside the script interface shows no close button
    {
        auto* content = panel->getContent();
        FloatingTile inner (&f.mc, nullptr, parse ("{\"Type\": \"Spacer\"}"));
        content->addAndMakeVisible (inner);
        inner.closeHidesTile = true;
        EXPECT_FALSE (inner.isCloseButtonShown());
        content->removeChildComponent (&inner);
    }
}

/** The mean row of the notice's white pixels, -1 without any. */
double noticeRow (InterfaceContentPanel& panel)
{
    const auto img = test::paintToImage (panel);
    double sum = 0.0;
    int n = 0;

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getBrightness() > 0.9f && img.getPixelAt (x, y).getAlpha() > 200)
                sum += y, ++n;

    return n > 20 ? sum / n : -1.0;
}

TEST (InterfacePanel, APresetLoadBuildsTheInterfaceAgainOrLeavesOnlyTheNoticeInItsBand)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    InterfaceFixture f;
    auto* script = f.addFrontInterfaceScript ("Interface");
    f.root = std::make_unique<FloatingTile> (&f.mc, nullptr, parse ("{\"Type\": \"InterfacePanel\"}"));
    f.root->setSize (400, 300);
    auto* panel = f.panel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getContent(), nullptr);
    EXPECT_EQ (panel->getRefreshButton(), nullptr);

    // The same processor found again still gets a new interface component.
    panel->getContent()->getProperties().set ("builtBefore", true);
    f.mc.getLockFreeDispatcher().sendPresetLoadMessage();
    ASSERT_NE (panel->getContent(), nullptr);
    EXPECT_FALSE (panel->getContent()->getProperties().contains ("builtBefore"));
    EXPECT_EQ (panel->getConnectedProcessor(), script);
    EXPECT_EQ (countChildrenOfType (*panel), 1);

    // A preset that leaves no front interface: the notice only, no button.
    script->setIsFrontInterface (false);
    f.mc.getLockFreeDispatcher().sendPresetLoadMessage();
    EXPECT_EQ (panel->getContent(), nullptr);
    EXPECT_EQ (panel->getRefreshButton(), nullptr);
    EXPECT_EQ (countChildrenOfType (*panel), 0);

    // The notice sits centred in a band of at most 40 pixels at the top, or in the whole
    // panel when that is lower.
    struct Case { int height; double row; };

    for (const auto& c : { Case { 300, 20.0 }, Case { 40, 20.0 }, Case { 24, 12.0 } })
    {
        SCOPED_TRACE (c.height);
        f.root->setSize (400, c.height);
        EXPECT_EQ (panel->getHeight(), c.height);
        EXPECT_NEAR (noticeRow (*panel), c.row, 2.5);
    }
}

TEST (InterfacePanel, InsideItsOwnInterfaceItStaysEmptyInEveryContainerWithAConsoleLine)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    registerFloatingTileOptions();

    // The tile description of the script's floating tile, and the path to the interface
    // panel in it (child indices of the containers).
    struct Case { const char* name; const char* data; std::vector<int> path; };
    const Case cases[] = {
        { "direct", R"({"Type": "InterfacePanel"})", {} },
        { "second, hidden tab", R"({"Type": "Tabs", "Content": [{"Type": "Spacer"}, {"Type": "InterfacePanel"}]})", { 1 } },
        { "horizontal tile", R"({"Type": "HorizontalTile", "Content": [{"Type": "Spacer"}, {"Type": "InterfacePanel"}]})", { 1 } },
        { "tabs in a horizontal tile", R"({"Type": "HorizontalTile", "Content": [{"Type": "Tabs", "Content": [{"Type": "InterfacePanel"}]}]})", { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        InterfaceFixture f;
        auto* script = new JavascriptMidiProcessor (&f.mc, "Interface");
        f.mc.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);
        ASSERT_TRUE (script->parseSnippetsFromString (script_processor_test::makeScript (
            juce::String ("Content.makeFrontInterface(600, 500);\n"
                          "const var T = Content.addFloatingTile(\"T\", 0, 0);\n"
                          "T.set(\"width\", 600); T.set(\"height\", 500);\n"
                          "T.setContentData(") + c.data + ");\n")));
        ASSERT_TRUE (script_processor_test::compileAndWait (*script).r.wasOk()) << c.name;

        // The editor's root panel shows the interface; the tile inside it must not.
        f.root = std::make_unique<FloatingTile> (&f.mc, nullptr, parse ("{\"Type\": \"InterfacePanel\"}"));
        f.root->setSize (600, 500);
        auto* outer = f.panel();
        ASSERT_NE (outer, nullptr) << c.name;
        ASSERT_NE (outer->getContent(), nullptr) << c.name;
        EXPECT_FALSE (outer->isRefusingSelfReference()) << c.name;

        // The tile of the interface panel, found again after each rebuild of the interface.
        const auto findTile = [&]() -> FloatingTile*
        {
            auto* t = outer->getContent() != nullptr ? dynamic_cast<FloatingTile*> (outer->getContent()->getWidgetFor ("T")) : nullptr;

            for (auto index : c.path)
            {
                auto* container = t != nullptr ? dynamic_cast<FloatingTileContainer*> (t->getContentComponent()) : nullptr;
                t = container != nullptr ? container->getTile (index) : nullptr;
            }

            return t;
        };

        auto* tile = findTile();
        ASSERT_NE (tile, nullptr) << c.name;

        auto* inner = dynamic_cast<InterfaceContentPanel*> (tile->getContentComponent());
        ASSERT_NE (inner, nullptr) << c.name;
        EXPECT_TRUE (inner->isRefusingSelfReference()) << c.name;
        EXPECT_EQ (inner->getContent(), nullptr) << c.name;
        EXPECT_EQ (inner->getRefreshButton(), nullptr) << c.name << ": a refresh would only refuse again";

        juce::StringArray console;
        f.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
        EXPECT_TRUE (console.joinIntoString ("\n").contains ("can't be shown inside itself")) << c.name;

        // A preset load rebuilds the outer interface; the inner panel still refuses.
        f.mc.getLockFreeDispatcher().sendPresetLoadMessage();
        EXPECT_NE (outer->getContent(), nullptr) << c.name;
        tile = findTile(); // the rebuild made new tiles
        ASSERT_NE (tile, nullptr) << c.name;
        ASSERT_NE (dynamic_cast<InterfaceContentPanel*> (tile->getContentComponent()), nullptr) << c.name;
        EXPECT_TRUE (dynamic_cast<InterfaceContentPanel*> (tile->getContentComponent())->isRefusingSelfReference()) << c.name;

        // The notice is drawn in the panel.
        tile->setSize (600, 500);
        auto image = tile->createComponentSnapshot (tile->getLocalBounds());
        bool anyLight = false;

        for (int y = 0; y < juce::jmin (40, image.getHeight()) && ! anyLight; ++y)
            for (int x = 0; x < image.getWidth() && ! anyLight; ++x)
                anyLight = image.getPixelAt (x, y).getBrightness() > 0.8f;

        EXPECT_TRUE (anyLight) << c.name << ": the notice is drawn";
        f.root.reset();
    }
}

// ==== popups ===================================================================

TEST (TilePopup, GeometryPlacementAndClosing)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FloatingTile root (nullptr, nullptr, {});
    root.setSize (600, 400);

    auto makeContent = [] (const juce::String& name)
    {
        auto* c = new juce::Component (name);
        c->setSize (200, 100);
        return c;
    };

    {
        FloatingTilePopup blank (makeContent (" "), nullptr, {});
        EXPECT_EQ (blank.getWidth(), 240);
        EXPECT_EQ (blank.getHeight(), 140);
        FloatingTilePopup named (makeContent ("Settings"), nullptr, {});
        EXPECT_EQ (named.getWidth(), 240);
        EXPECT_EQ (named.getHeight(), 162);
        named.resized();
        EXPECT_EQ (named.getContent()->getPosition(), juce::Point<int> (20, 42));
    }

    juce::Component anchor;
    root.addAndMakeVisible (anchor);

    struct Case
    {
        juce::Rectangle<int> anchorBounds;
        juce::Point<int> point;
        int contentHeight;
        juce::Rectangle<int> expected;
    };

    const Case cases[] = {
        { { 100, 50, 20, 20 }, { 10, 10 }, 100, { 0, 60, 240, 140 } },           // below, clipped to x 0
        { { 300, 50, 20, 20 }, { 10, 10 }, 100, { 310 - 120, 60, 240, 140 } },   // below, centred on the point
        { { 580, 50, 20, 20 }, { 10, 10 }, 100, { 600 - 240, 60, 240, 140 } },   // flush with the right edge
        { { 300, 300, 20, 20 }, { 10, 10 }, 100, { 190, 310 - 140 - 30, 240, 140 } }, // above, 30 clear
        { { 300, 100, 20, 20 }, { 10, 10 }, 300, { 190, 0, 240, 340 } },         // above does not fit: y 0
    };

    for (const auto& c : cases)
    {
        anchor.setBounds (c.anchorBounds);
        auto* content = makeContent ({});
        content->setSize (200, c.contentHeight);
        auto* p = root.showComponentInRootPopup (content, &anchor, c.point);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getBounds(), c.expected) << c.anchorBounds.toString();
    }

    // the anchor moving takes the popup along
    anchor.setBounds (300, 50, 20, 20);
    auto* p = root.showComponentInRootPopup (makeContent ({}), &anchor, { 10, 10 });
    anchor.setTopLeftPosition (320, 60);
    EXPECT_EQ (p->getPosition(), juce::Point<int> (210, 70));

    // Escape with Shift keeps it, plain Escape closes it
    EXPECT_FALSE (p->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (root.getCurrentPopup(), p);
    EXPECT_TRUE (p->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (root.getCurrentPopup(), nullptr);

    // a deleted anchor closes the current popup and deletes a detached one
    {
        auto doomed = std::make_unique<juce::Component>();
        root.addAndMakeVisible (*doomed);
        doomed->setBounds (100, 100, 10, 10);
        root.showComponentInRootPopup (makeContent ({}), doomed.get(), {});
        ASSERT_NE (root.getCurrentPopup(), nullptr);
        doomed.reset();
        EXPECT_TRUE (test::pumpUntil ([&] { return root.getCurrentPopup() == nullptr; }));
    }

    {
        auto doomed = std::make_unique<juce::Component>();
        root.addAndMakeVisible (*doomed);
        auto* detached = root.showComponentInRootPopup (makeContent ("Detached"), doomed.get(), {});
        detached->getMoveButton().triggerClick();
        ASSERT_TRUE (test::pumpUntil ([&] { return root.getNumDetachedPopups() == 1; }));
        EXPECT_EQ (root.getCurrentPopup(), nullptr);
        EXPECT_TRUE (detached->isDetached());
        doomed.reset();
        EXPECT_TRUE (test::pumpUntil ([&] { return root.getNumDetachedPopups() == 0; }));
    }

    // the close button and showing nothing close it too
    auto* q = root.showComponentInRootPopup (makeContent ({}), &anchor, {});
    q->getCloseButton().triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return root.getCurrentPopup() == nullptr; }));
}

TEST (TilePopup, OwnersListenersAndPopupsInsidePopups)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FloatingTile root (nullptr, nullptr, parse ("{\"Type\": \"HorizontalTile\", \"Content\": [{\"Type\": \"Spacer\"}]}"));
    root.setSize (600, 400);
    auto* child = dynamic_cast<FloatingTileContainer*> (root.getContentComponent())->getTile (0);

    auto makeContent = []
    {
        auto* c = new juce::Component();
        c->setSize (100, 50);
        return c;
    };

    // listeners of the root hear every change of its current popup, also one asked for below it
    struct Listener : public FloatingTile::PopupListener
    {
        void popupChanged (juce::Component* c) override { seen.push_back (c); }
        std::vector<juce::Component*> seen;
    };

    Listener listener;
    auto gone = std::make_unique<Listener>();
    root.addPopupListener (&listener);
    root.addPopupListener (gone.get());
    gone.reset(); // a dead listener is dropped, not called

    juce::Component anchor;
    root.addAndMakeVisible (anchor);
    anchor.setBounds (10, 10, 20, 20);
    auto* shown = makeContent();
    child->showComponentInRootPopup (shown, &anchor, {});
    root.showComponentInRootPopup (nullptr, nullptr, {});
    ASSERT_EQ (listener.seen.size(), 2u);
    EXPECT_EQ (listener.seen[0], shown);
    EXPECT_EQ (listener.seen[1], nullptr);

    // an owner: the first call takes the popup, the second (flag still set) closes it
    juce::Component ownerA, ownerB;
    bool flagA = false, flagB = false;
    EXPECT_TRUE (root.setPopupOwner (&ownerA, flagA));
    EXPECT_TRUE (flagA);
    EXPECT_EQ (root.getPopupOwner(), &ownerA);
    root.showComponentInRootPopup (makeContent(), &anchor, {});
    EXPECT_FALSE (root.setPopupOwner (&ownerA, flagA));
    EXPECT_FALSE (flagA);
    EXPECT_EQ (root.getCurrentPopup(), nullptr);
    EXPECT_EQ (root.getPopupOwner(), nullptr);

    // a new owner clears the previous one's flag
    EXPECT_TRUE (root.setPopupOwner (&ownerA, flagA));
    EXPECT_TRUE (root.setPopupOwner (&ownerB, flagB));
    EXPECT_FALSE (flagA);
    EXPECT_TRUE (flagB);

    // an owner that is gone has its flag left alone
    {
        bool flagC = false;
        auto ownerC = std::make_unique<juce::Component>();
        root.setPopupOwner (ownerC.get(), flagC);
        EXPECT_FALSE (flagB);
        ownerC.reset();
        root.clearPopupOwner();
        EXPECT_TRUE (flagC);
        EXPECT_EQ (root.getPopupOwner(), nullptr);
    }

    // a popup asked for from inside a popup opens as a call-out box over the top-level
    // component; the enclosing popup stays the current one
    // The popup owns the holder, and the holder owns its inner component (a component's
    // children are not deleted with it).
    struct Holder : public juce::Component
    {
        Holder()
        {
            setSize (100, 60);
            addAndMakeVisible (inner);
            inner.setBounds (10, 10, 30, 20);
        }

        juce::Component inner;
    };

    auto* holder = new Holder();
    auto* inner = &holder->inner;
    auto* outer = root.showComponentInRootPopup (holder, &anchor, {});
    ASSERT_NE (outer, nullptr);
    const auto heard = listener.seen.size();

    auto* nested = makeContent();
    juce::Component::SafePointer<juce::Component> nestedAlive (nested);
    EXPECT_EQ (child->showComponentInRootPopup (nested, inner, { 5, 5 }), outer);
    EXPECT_EQ (root.getCurrentPopup(), outer);
    EXPECT_EQ (listener.seen.size(), heard) << "the root's popup did not change";

    juce::CallOutBox* box = nullptr;

    for (auto* c : root.getChildren())
        if (auto* b = dynamic_cast<juce::CallOutBox*> (c))
            box = b;

    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isParentOf (nested));
    box->dismiss();
    EXPECT_TRUE (test::pumpUntil ([&] { return nestedAlive == nullptr; }));

    root.removePopupListener (&listener);
    root.showComponentInRootPopup (nullptr, nullptr, {});
    EXPECT_EQ (listener.seen.size(), heard);
}

TEST (TilePopup, ResizableViewportSizesMaximisesAndRestores)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // a click is delivered as a message: wait until the toggle has switched
    auto click = [] (juce::Button& b)
    {
        const auto was = b.getToggleState();
        b.triggerClick();
        return test::pumpUntil ([&] { return b.getToggleState() != was; });
    };

    auto makeContent = [] (int w, int h)
    {
        auto* c = new juce::Component ("Long list");
        c->setSize (w, h);
        return c;
    };

    // content 300 high with a maximum height of 600: 24 wider, min(450, 300) + 18 high
    {
        ResizableViewport v (600, false);
        v.setViewedContent (makeContent (200, 300));
        EXPECT_EQ (v.getWidth(), 224);
        EXPECT_EQ (v.getHeight(), 318);
        EXPECT_EQ (v.getName(), "Long list");
        EXPECT_EQ (v.getViewport().getScrollBarThickness(), 12);

        // the button in the bottom-right 18 x 18 corner, the edge along the rest of the bottom
        EXPECT_EQ (v.getMaximiseButton().getBounds(), juce::Rectangle<int> (224 - 18 + 1, 318 - 18 + 1, 16, 16));
        EXPECT_EQ (v.getEdgeResizer().getBounds(), juce::Rectangle<int> (12 + 5, 318 - 18 + 5, 224 - 12 - 18 - 10, 8));
        EXPECT_EQ (v.getViewport().getBounds(), juce::Rectangle<int> (12, 0, 212, 300));
        EXPECT_TRUE (v.getEdgeResizer().isVisible());
    }

    // a taller content starts at three quarters of the maximum height
    {
        ResizableViewport v (600, false);
        v.setViewedContent (makeContent (200, 1000));
        EXPECT_EQ (v.getHeight(), 450 + 18);
    }

    // maximised inside a 1000 x 900 top-level component
    {
        juce::Component top;
        top.setSize (1000, 900);
        auto v = std::make_unique<ResizableViewport> (600, false);
        top.addAndMakeVisible (*v);
        v->setTopLeftPosition (30, 40);
        auto* content = makeContent (200, 1000);
        v->setViewedContent (content);

        ASSERT_TRUE (click (v->getMaximiseButton()));
        EXPECT_TRUE (v->isMaximised());
        EXPECT_EQ (v->getBounds(), juce::Rectangle<int> (30, 40, 236, 600 - 80));
        EXPECT_FALSE (v->getEdgeResizer().isVisible());
        EXPECT_EQ (v->getNormalHeight(), 468);

        // the content growing while maximised maximises again; the top-level width limits
        content->setSize (2000, 1000);
        EXPECT_EQ (v->getWidth(), 800);

        ASSERT_TRUE (click (v->getMaximiseButton()));
        EXPECT_FALSE (v->isMaximised());
        EXPECT_EQ (v->getBounds(), juce::Rectangle<int> (30, 40, 800, 468));
        EXPECT_TRUE (v->getEdgeResizer().isVisible());
        top.removeAllChildren();
    }

    // started maximised: the top-level component is the viewport itself here
    {
        ResizableViewport v (600, true);
        v.setViewedContent (makeContent (400, 1000));
        EXPECT_TRUE (v.isMaximised());
        EXPECT_EQ (v.getWidth(), 424 - 200);
    }

    // the tile wraps popup content unless it brings its own resizable corner
    {
        FloatingTile root (nullptr, nullptr, {});
        root.setSize (500, 700);

        auto* plain = makeContent (200, 300);
        std::unique_ptr<juce::Component> wrapped (root.putIntoViewport (plain, false));
        auto* viewport = dynamic_cast<ResizableViewport*> (wrapped.get());
        ASSERT_NE (viewport, nullptr);
        EXPECT_EQ (viewport->getMaxHeight(), 700);
        EXPECT_EQ (viewport->getViewedContent(), plain);

        auto own = std::make_unique<juce::Component>();
        auto inner = std::make_unique<juce::Component>();
        juce::ResizableCornerComponent corner (own.get(), nullptr);
        own->addAndMakeVisible (*inner);
        inner->addAndMakeVisible (corner);
        EXPECT_EQ (root.putIntoViewport (own.get(), false), own.get());
        inner->removeChildComponent (&corner);

        // in a popup, the popup follows the maximised view
        auto* inPopup = root.putIntoViewport (makeContent (200, 300), false);
        juce::Component anchor;
        root.addAndMakeVisible (anchor);
        auto* popup = root.showComponentInRootPopup (inPopup, &anchor, {});
        ASSERT_NE (popup, nullptr);
        EXPECT_TRUE (popup->showsTitle()) << "the view carries its content's name";
        ASSERT_TRUE (click (dynamic_cast<ResizableViewport*> (inPopup)->getMaximiseButton()));
        EXPECT_EQ (popup->getWidth(), inPopup->getWidth() + 40);
        EXPECT_EQ (popup->getHeight(), inPopup->getHeight() + 40 + 22);
    }
}

// ==== overlay ==================================================================

using State = OverlayMessageBroadcaster::State;

TEST (DeactiveOverlay, FourTransitionsAndTheHideDelay)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MainController mc;
    DeactiveOverlay o (&mc);
    o.setVisible (false);
    o.setSize (400, 300);

    // empty -> active: shown at once at level 10
    o.setState (State::CustomErrorMessage, true);
    EXPECT_TRUE (o.isVisible());
    EXPECT_EQ (o.getFadeLevel(), 10);

    // active -> active: text and layout only
    o.setState (State::CustomErrorMessage, true);
    EXPECT_EQ (o.getFadeLevel(), 10);

    // active -> empty: stays one tick, gone 30 ms later
    o.setState (State::CustomErrorMessage, false);
    EXPECT_TRUE (o.isVisible());
    EXPECT_EQ (o.getFadeLevel(), 1);
    EXPECT_TRUE (o.isTimerRunning());
    EXPECT_TRUE (test::pumpUntil ([&] { return ! o.isVisible(); }));
    EXPECT_EQ (o.getFadeLevel(), 0);
    EXPECT_FALSE (o.isTimerRunning());

    // empty -> empty: hidden at once; a negative state changes no bit
    o.setVisible (true);
    o.setState (-3, true);
    EXPECT_FALSE (o.isVisible());
    EXPECT_FALSE (o.hasActiveStates());

    // a state set during the hide delay stops it: the overlay stays, at full level
    o.setState (State::CustomInformation, true);
    o.setState (State::CustomInformation, false);
    ASSERT_TRUE (o.isTimerRunning());
    o.setState (State::IllegalBufferSize, true);
    EXPECT_FALSE (o.isTimerRunning());
    EXPECT_EQ (o.getFadeLevel(), 10);
    EXPECT_TRUE (o.isVisible());
    EXPECT_EQ (o.getLabel().getText(), OverlayMessageBroadcaster::getOverlayTextMessage (State::IllegalBufferSize));

    // clearing during the delay hides at once
    o.setState (State::IllegalBufferSize, false);
    o.setState (State::IllegalBufferSize, false);
    EXPECT_FALSE (o.isVisible());
    EXPECT_FALSE (o.isTimerRunning());
}

TEST (DeactiveOverlay, ErrorThenNoticeAndOneClickClearsBoth)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MainController mc;
    DeactiveOverlay o (&mc);
    o.setSize (400, 300);

    o.overlayMessageSent (State::CustomErrorMessage, "Error text");
    o.overlayMessageSent (State::CustomInformation, "Notice text");
    EXPECT_EQ (o.getLabel().getText(), "Notice text");
    EXPECT_EQ (o.getIgnoreButton().getButtonText(), "Ignore");
    EXPECT_TRUE (o.getIgnoreButton().isVisible());
    EXPECT_EQ (o.getIgnoreButton().getBounds(), juce::Rectangle<int> (100, 134, 200, 32));
    EXPECT_FALSE (o.getChooseFolderButton().isVisible());

    o.getIgnoreButton().triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return ! o.hasActiveStates(); }));
    EXPECT_TRUE (test::pumpUntil ([&] { return ! o.isVisible(); }));
}

TEST (DeactiveOverlay, ButtonsForTheActiveStates)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MainController mc;

    {
        DeactiveOverlay o (&mc);
        o.setSize (400, 300);
        o.setState (State::SamplesNotFound, true);
        o.setState (State::SamplesNotInstalled, true);
        EXPECT_EQ (o.getLabel().getText(), OverlayMessageBroadcaster::getOverlayTextMessage (State::SamplesNotInstalled));
        EXPECT_TRUE (o.getInstallButton().isVisible());
        EXPECT_EQ (o.getInstallButton().getBounds(), juce::Rectangle<int> (100, 125, 200, 32));
        EXPECT_EQ (o.getChooseFolderButton().getBounds(), juce::Rectangle<int> (100, 157, 200, 18));
        EXPECT_FALSE (o.getIgnoreButton().isVisible());

        o.overlayMessageSent (State::CriticalCustomErrorMessage, "Critical");
        EXPECT_EQ (o.getLabel().getText(), "Critical");
        EXPECT_FALSE (o.getInstallButton().isVisible());
        EXPECT_FALSE (o.getChooseFolderButton().isVisible());
        EXPECT_FALSE (o.getIgnoreButton().isVisible());

        o.setState (State::AppDataDirectoryNotFound, true);
        EXPECT_EQ (o.getLabel().getText(), OverlayMessageBroadcaster::getOverlayTextMessage (State::AppDataDirectoryNotFound));
    }

    {
        // the install button opens the importer through its seam; cancelling the question does too
        int importers = 0;
        DeactiveOverlay::Dialogs::get().showSampleImporter = [&] (juce::Component*) { ++importers; };
        DeactiveOverlay::Dialogs::get().askYesNo = [] (const juce::String& title, const juce::String&)
        { EXPECT_EQ (title, "Have you installed the samples yet"); return false; };

        DeactiveOverlay o (&mc);
        o.setSize (400, 300);
        o.setState (State::SamplesNotInstalled, true);
        o.buttonClicked (&o.getInstallButton());
        o.buttonClicked (&o.getChooseFolderButton());
        EXPECT_EQ (importers, 2);
        EXPECT_TRUE (o.isStateActive (State::SamplesNotInstalled));

        DeactiveOverlay::Dialogs::get() = {};
    }
}

TEST (DeactiveOverlay, TheMessageAndTheButtonsLieInTheShownArea)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MainController mc;

    // An overlay over an interface taller and wider than what a viewer shows of it: for each
    // state the message wraps to the shown width and it and the visible buttons lie inside.
    const int states[] = { State::CustomErrorMessage, State::CustomInformation, State::SamplesNotFound,
                           State::SamplesNotInstalled, State::CriticalCustomErrorMessage };
    const juce::Rectangle<int> shown (300, 700, 500, 400);

    for (const auto state : states)
    {
        SCOPED_TRACE (state);
        DeactiveOverlay o (&mc);
        o.setSize (1100, 2000);
        o.setState (state, true);
        EXPECT_EQ (o.getLabel().getWidth(), 1080) << "the whole overlay";
        EXPECT_EQ (o.getShownArea(), o.getLocalBounds());

        o.setShownArea (shown);
        EXPECT_EQ (o.getShownArea(), shown);
        EXPECT_EQ (o.getLabel().getWidth(), shown.getWidth() - 20);
        EXPECT_TRUE (shown.contains (o.getLabel().getBounds())) << o.getLabel().getBounds().toString();

        for (auto* b : { &o.getInstallButton(), &o.getChooseFolderButton(), &o.getIgnoreButton() })
        {
            if (b->isVisible())
            {
                EXPECT_TRUE (shown.contains (b->getBounds())) << b->getName() << " " << b->getBounds().toString();
            }
        }

        // An area partly outside the overlay is cut to it; an empty one is the whole overlay.
        o.setShownArea ({ 900, 1800, 600, 600 });
        EXPECT_EQ (o.getShownArea(), juce::Rectangle<int> (900, 1800, 200, 200));
        o.setShownArea ({});
        EXPECT_EQ (o.getLabel().getWidth(), 1080);
    }
}

TEST (DeactiveOverlay, VeilIsBlackAtTwoThirds)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct White : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    };

    MainController mc;
    White parent;
    parent.setSize (120, 80);
    DeactiveOverlay o (&mc);
    parent.addAndMakeVisible (o);
    o.setBounds (parent.getLocalBounds());
    o.setState (State::IllegalBufferSize, true);
    ASSERT_TRUE (test::pumpUntil ([&] { return o.getBlurredImage().isValid(); }));

    juce::Image img (juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g (img);
        o.paint (g);
    }

    // White under black at alpha 0.66 reads 0.34 of full. The veil's noise is new in every
    // run and moves a single pixel by several levels: the means of 8 x 8 patches are compared.
    for (auto pt : { juce::Point<int> (5, 5), juce::Point<int> (60, 70), juce::Point<int> (115, 40) })
    {
        EXPECT_NEAR (quor::test::meanColourOf (img, { pt.x - 4, pt.y - 4, 8, 8 })[0], 255.0 * (1.0 - 0.66), 8.0) << pt.toString();
        EXPECT_EQ (img.getPixelAt (pt.x, pt.y).getAlpha(), 255);
    }
}

TEST (DeactiveOverlay, ANewOverlayShowsTheLastAcceptedMessage)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MainController mc;
    EXPECT_FALSE (mc.isUsingDefaultOverlay());

    {
        DeactiveOverlay none (&mc);
        EXPECT_FALSE (none.hasActiveStates()) << "nothing was posted";
    }

    mc.postOverlayMessage (State::CustomErrorMessage, "Startup failed");
    DeactiveOverlay late (&mc);
    EXPECT_TRUE (late.isStateActive (State::CustomErrorMessage));
    EXPECT_EQ (late.getLabel().getText(), "Startup failed");
    EXPECT_TRUE (late.isVisible());
}

TEST (DeactiveOverlay, PostsFromALoadingThreadReachTheOverlay)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MainController mc;
    DeactiveOverlay o (&mc);
    o.setSize (200, 100);
    std::atomic<bool> done { false };

    std::thread loader ([&]
    {
        for (int i = 0; i < 500; ++i)
            mc.postOverlayMessage (i % 2 == 0 ? State::CustomInformation : State::CustomErrorMessage, "step " + juce::String (i));

        mc.postOverlayMessage (State::CustomErrorMessage, "last");
        done = true;
    });

    EXPECT_TRUE (test::pumpUntil ([&] { return done.load() && o.getLabel().getText() == "last"; }));
    loader.join();
    EXPECT_TRUE (o.isStateActive (State::CustomErrorMessage));
}

} // namespace tile_display_tests
} // namespace quor
