// The self-sizing value bodies: the layout of containers from their children's preferred
// sizes, the live body's display modes, flash and fade, the primitive array display's cache
// and size, the text body's JSON viewer, and the script component connection of map items.
#include "ScriptDisplayTestSupport.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/panels/JSONEditor.h"
#include "components/script_debug/ValuePopups.h"
#include "quor_test/MessagePump.h"
#include "scripting_base/debug/DebugableObject.h"

#include <gtest/gtest.h>

namespace quor::value_popup_tests
{
/** A component with a settable preferred size that lays out its children. */
struct Box : public juce::Component,
             public ComponentWithPreferredSize
{
    Box (int w, int h) : pw (w), ph (h) {}
    int getPreferredWidth() const override { return pw; }
    int getPreferredHeight() const override { return ph; }
    void resized() override { ++layouts; resizeChildren(); }

    int pw, ph, layouts = 0;
};

struct LayoutCase
{
    const char* name;
    int direction;
    bool stretch;
    int spacing;
    juce::BorderSize<int> margins; // top, left, bottom, right
    std::vector<std::pair<int, int>> childSizes;
    std::vector<bool> visible;
    int preferredHeight, preferredWidth;
    std::vector<juce::Rectangle<int>> bounds; // in a 100 x 60 container
};

TEST (ValuePopupLayout, PreferredSizesAndPlacementFollowDirectionSpacingAndMargins)
{
    const LayoutCase cases[] = {
        { "top to bottom, gap after non-zero children but not the last", 1, true, 4, { 2, 3, 5, 7 }, { { 30, 10 }, { 20, 0 }, { 50, 20 } }, { true, true, true },
          2 + 10 + 4 + 0 + 20 + 5, 50 + 3 + 7, { { 3, 2, 90, 10 }, { 3, 16, 90, 0 }, { 3, 16, 90, 20 } } },
        { "not stretched", 1, false, 0, {}, { { 30, 10 }, { 150, 20 } }, { true, true }, 30, 150, { { 0, 0, 30, 10 }, { 0, 10, 100, 20 } } },
        { "left to right", 2, true, 5, { 1, 1, 1, 1 }, { { 30, 10 }, { 0, 10 }, { 80, 20 } }, { true, true, true },
          1 + 10 + 5 + 10 + 5 + 20 + 1, 80 + 2, { { 1, 1, 30, 58 }, { 36, 1, 0, 58 }, { 36, 1, 63, 58 } } },
        { "an invisible child takes no place", 1, true, 4, {}, { { 30, 10 }, { 30, 15 }, { 30, 20 } }, { true, false, true },
          10 + 4 + 20, 30, { { 0, 0, 100, 10 }, { 0, 0, 0, 0 }, { 0, 14, 100, 20 } } },
        { "all invisible: 0, margins included", 1, true, 4, { 9, 9, 9, 9 }, { { 30, 10 }, { 30, 20 } }, { false, false }, 0, 18,
          { { 0, 0, 0, 0 }, { 0, 0, 0, 0 } } },
        { "too tall: the last child is cut", 1, true, 0, {}, { { 10, 50 }, { 10, 50 } }, { true, true }, 100, 10, { { 0, 0, 100, 50 }, { 0, 50, 100, 10 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Box container (100, 60);
        container.layoutDirection = c.direction;
        container.stretchChildren = c.stretch;
        container.spacing = c.spacing;
        container.marginTop = c.margins.getTop();
        container.marginLeft = c.margins.getLeft();
        container.marginBottom = c.margins.getBottom();
        container.marginRight = c.margins.getRight();

        std::vector<std::unique_ptr<Box>> children;

        for (size_t i = 0; i < c.childSizes.size(); ++i)
        {
            children.push_back (std::make_unique<Box> (c.childSizes[i].first, c.childSizes[i].second));
            container.addChildWithPreferredSize (children.back().get());
            EXPECT_EQ (children.back()->getParentComponent(), &container);
            EXPECT_EQ (children.back()->getWidth(), c.childSizes[i].first) << "added at its preferred size";
            children.back()->setVisible (c.visible[i]);
            children.back()->setBounds ({});
        }

        EXPECT_EQ (container.getPreferredHeightOfChildren(), c.preferredHeight);
        EXPECT_EQ (container.getPreferredWidthOfChildren(), c.preferredWidth);

        container.setSize (100, 60);
        container.resizeChildren();

        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ (children[i]->getBounds(), c.bounds[i]) << i;
    }

    // Direction 0 leaves the children where they are.
    Box container (100, 60);
    Box child (20, 20);
    container.addChildWithPreferredSize (&child);
    child.setBounds (7, 8, 9, 10);
    container.resizeChildren();
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (7, 8, 9, 10));
}

TEST (ValuePopupLayout, ResetSizeAndTheOutermostContainer)
{
    Box outer (200, 100), middle (50, 50);
    juce::Component plain;
    Box inner (10, 10);
    outer.addAndMakeVisible (plain);
    plain.addAndMakeVisible (middle);
    middle.addAndMakeVisible (inner);

    // resetSize sets the preferred size, or lays out again when it is already that.
    inner.setBounds (3, 4, 1, 1);
    inner.resetSize();
    EXPECT_EQ (inner.getBounds(), juce::Rectangle<int> (3, 4, 10, 10));
    const auto layouts = inner.layouts;
    inner.resetSize();
    EXPECT_EQ (inner.layouts, layouts + 1);

    // The outermost container among the parents is reset, the plain component passed over.
    outer.setSize (1, 1);
    middle.setSize (1, 1);
    ComponentWithPreferredSize::resizeRecursive (&inner);
    EXPECT_EQ (outer.getBounds().getWidth(), 200);
    EXPECT_EQ (middle.getWidth(), 1);

    // Without a container above, the component itself.
    Box alone (30, 40);
    ComponentWithPreferredSize::resizeRecursive (&alone);
    EXPECT_EQ (alone.getBounds(), juce::Rectangle<int> (0, 0, 30, 40));

    // The body factory asks its creators in order.
    ComponentWithPreferredSize::BodyFactory factory;
    Box made (1, 1);
    factory.registerFunction ([] (juce::Component*, const juce::var& v) -> ComponentWithPreferredSize* { return v.isString() ? nullptr : nullptr; });
    factory.registerFunction ([&made] (juce::Component*, const juce::var& v) -> ComponentWithPreferredSize* { return (int) v == 2 ? &made : nullptr; });
    EXPECT_EQ (factory.create (nullptr, 2), &made);
    EXPECT_EQ (factory.create (nullptr, 3), nullptr);
}

TEST (LiveUpdateVarBodies, DisplayModesFromTheName)
{
    struct Case { const char* name; int mode; };
    const Case cases[] = { { "bgColour", LiveUpdateVarBody::colourMode }, { "COLOUR", LiveUpdateVarBody::colourMode },
                           { "Visible", LiveUpdateVarBody::textMode }, { "visible", LiveUpdateVarBody::booleanMode },
                           { "enabled", LiveUpdateVarBody::booleanMode }, { "on", LiveUpdateVarBody::booleanMode },
                           { "onClick", LiveUpdateVarBody::textMode }, { "value", LiveUpdateVarBody::textMode } };

    for (const auto& c : cases)
    {
        LiveUpdateVarBody body (nullptr, c.name, [] { return juce::var (1); });
        EXPECT_EQ (body.displayMode, c.mode) << c.name;
        EXPECT_FALSE (body.isTimerRunning()) << "no updater, no polling";
    }
}

TEST (LiveUpdateVarBodies, AChangeFlashesAndFadesOverTwentyTicks)
{
    juce::var current = 1;
    LiveUpdateVarBody body (nullptr, "gain", [&current] { return current; });
    EXPECT_EQ (body.getDisplayText(), "gain: 1");
    EXPECT_FLOAT_EQ (body.getStrength(), 0.5f);

    body.timerCallback();
    EXPECT_FLOAT_EQ (body.getStrength(), 0.5f) << "no change, no flash";

    current = 2;
    body.timerCallback();
    EXPECT_FLOAT_EQ (body.alpha, 0.95f);
    EXPECT_FLOAT_EQ (body.getStrength(), 0.975f);
    EXPECT_EQ (body.getDisplayText(), "gain: 2");

    int ticks = 1;

    while (body.alpha > 0.0f && ticks < 100)
    {
        body.timerCallback();
        ++ticks;
    }

    EXPECT_EQ (ticks, 20);
    EXPECT_FLOAT_EQ (body.getStrength(), 0.5f);

    // A boolean body that becomes false shows no value text.
    bool on = true;
    LiveUpdateVarBody flag (nullptr, "visible", [&on] { return juce::var (on); });
    on = false;
    flag.timerCallback();
    EXPECT_EQ (flag.text, "");
    EXPECT_EQ (flag.getDisplayText(), "visible: ");
    on = true;
    flag.timerCallback();
    EXPECT_EQ (flag.text, "true");

    // A colour body shows "colour"; a longer text makes the enclosing container grow.
    juce::var colour = "0xff00ff00";
    LiveUpdateVarBody c (nullptr, "bgColour", [&colour] { return colour; });
    colour = (juce::int64) 0xffff0000;
    c.timerCallback();
    EXPECT_EQ (c.text, "colour");

    juce::String longText = "short";
    Box container (10, 10);
    container.layoutDirection = 1;
    LiveUpdateVarBody grows (nullptr, "name", [&longText] { return juce::var (longText); });
    container.addChildWithPreferredSize (&grows);
    const auto width = grows.getPreferredWidth();
    EXPECT_EQ (grows.getWidth(), width);
    container.setSize (1, 1);
    longText = "a much longer text than before";
    grows.timerCallback();
    EXPECT_GT (grows.getPreferredWidth(), width);
    EXPECT_EQ (container.getWidth(), 10) << "the container was reset to its preferred size";
}

TEST (LiveUpdateVarBodies, PollOnTheSharedUpdater)
{
    PooledUIUpdater updater;
    std::atomic<int> calls { 0 };
    juce::var current = 1;
    LiveUpdateVarBody body (&updater, "x", [&] { ++calls; return current; });
    EXPECT_TRUE (body.isTimerRunning());
    current = 5;
    ASSERT_TRUE (test::pumpUntil ([&] { return body.text == "5"; }, 10000));
    EXPECT_GT (calls.load(), 1);
}

namespace
{
    using Array = juce::Array<juce::var>;

    /** A value a script may give a polled body, made anew on every call as a script that sets
        it again each time makes it. */
    struct PolledValue
    {
        const char* name;
        std::function<juce::var()> make;
        bool isChange; // whether a new one counts as a change of the last one
    };

    /** [1, itself]; what it holds is let go of by the test (a cycle keeps itself alive). */
    juce::var makeSelfHolding (std::vector<juce::var>& made)
    {
        juce::var a (Array { 1 });
        a.append (a);
        made.push_back (a);
        return a;
    }

    /** d = [1]; sixty times d = [d, d]: 2^60 element pairs when two are compared. */
    juce::var makeSharingParts()
    {
        juce::var d (Array { 1 });

        for (int i = 0; i < 60; ++i)
            d = Array { d, d };

        return d;
    }

    void letGoOf (std::vector<juce::var>& made)
    {
        for (auto& v : made)
            v.getArray()->clear();
    }
}

// The bodies poll a value and compare it with the last one to flash a change. A script that
// sets a value holding itself, or one sharing its parts sixty levels deep, anew each time
// made that comparison recurse without end (a stack overflow on the message thread) or run
// for 2^60 element pairs (the interface hung). Such a value is now a change, shown at once;
// a new value equal to the last one is still none.
TEST (LiveUpdateVarBodies, HostileValuesSetAgainAreAChangeWithinOneTick)
{
    std::vector<juce::var> made;

    const PolledValue cases[] = {
        { "holds itself", [&] { return makeSelfHolding (made); }, true },
        { "shares its parts 60 levels deep", [] { return makeSharingParts(); }, true },
        { "equal nested arrays", [] { return juce::var (Array { 1, Array { 2, "x" } }); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        LiveUpdateVarBody body (nullptr, "data", c.make);
        body.timerCallback();
        EXPECT_EQ (body.alpha > 0.0f, c.isChange);

        // A primitive array display whose element becomes such a value, set anew each tick.
        juce::var values (Array { 1, 2 });
        PrimitiveArrayDisplay display (nullptr, values);

        for (int tick = 0; tick < 2; ++tick)
        {
            values.getArray()->set (0, c.make());
            display.timerCallback();
            EXPECT_TRUE (display.cachedValues[0].isArray());
        }

        EXPECT_EQ (display.cachedValues[0].getArray() == values[0].getArray(), c.isChange);
    }

    letGoOf (made);
}

TEST (PrimitiveArrayDisplays, SizeCacheAndFactory)
{
    juce::var values (juce::Array<juce::var> { 1, 2.5, "three" });
    PrimitiveArrayDisplay d (nullptr, values);
    EXPECT_EQ (d.getPreferredHeight(), 3 * 14 + 16);
    EXPECT_EQ (d.label, "data");
    EXPECT_EQ (d.cachedValues.size(), 3);

    // It grows: new elements appended, the size kept; it shrinks: the old ones stay.
    values.getArray()->set (1, 7);
    values.append (8);
    d.timerCallback();
    ASSERT_EQ (d.cachedValues.size(), 4);
    EXPECT_EQ ((int) d.cachedValues[1], 7);
    EXPECT_EQ ((int) d.cachedValues[3], 8);
    EXPECT_EQ (d.getPreferredHeight(), 3 * 14 + 16);
    values.getArray()->removeRange (1, 3);
    d.timerCallback();
    EXPECT_EQ (d.cachedValues.size(), 4);

    struct Case { juce::var value; bool primitive; };
    auto* obj = new juce::DynamicObject();
    const Case cases[] = { { juce::Array<juce::var> { 1, 2 }, true }, { juce::Array<juce::var> {}, true },
                           { juce::Array<juce::var> { 1, juce::Array<juce::var> { 2 } }, false },
                           { juce::Array<juce::var> { juce::var (obj) }, false }, { 5, false }, { "text", false } };

    PooledUIUpdater updater;
    juce::Component parentWithUpdater, otherParent;
    ComponentWithPreferredSize::BodyFactory factory;
    PrimitiveArrayDisplay::registerWith (factory, [&] (juce::Component* p) { return p == &parentWithUpdater ? &updater : nullptr; });

    for (const auto& c : cases)
    {
        EXPECT_EQ (PrimitiveArrayDisplay::isPrimitiveArray (c.value), c.primitive) << juce::JSON::toString (c.value, true);
        std::unique_ptr<ComponentWithPreferredSize> made (factory.create (&parentWithUpdater, c.value));
        EXPECT_EQ (made != nullptr, c.primitive);
        EXPECT_EQ (factory.create (&otherParent, c.value), nullptr);

        if (auto* display = dynamic_cast<PrimitiveArrayDisplay*> (made.get()))
        {
            EXPECT_EQ (display->getPreferredHeight(), c.value.size() * 14 + 16);
        }
    }
}

/** A debuggable object with a name. */
struct NamedObject : public juce::DynamicObject,
                     public DebugableObjectBase
{
    juce::Identifier getObjectName() const override { return "Named"; }
    juce::String getDebugName() const override { return "the named object"; }
};

TEST (SimpleVarBodies, TextAndTheJsonViewerOfArrays)
{
    EXPECT_EQ (SimpleVarBody (42).text, "42");
    EXPECT_EQ (SimpleVarBody (juce::var (new NamedObject())).text, "the named object");
    EXPECT_EQ (SimpleVarBody (1).getPreferredWidth(), 128);
    EXPECT_EQ (SimpleVarBody (1).getPreferredHeight(), 32);

    FloatingTile root (nullptr, nullptr, {});
    root.setSize (900, 700);
    SimpleVarBody number (5);
    SimpleVarBody list (juce::Array<juce::var> { 1, 2, 3 });
    root.addAndMakeVisible (number);
    root.addAndMakeVisible (list);
    list.setTopLeftPosition (100, 100);

    const auto click = [] (juce::Component& c)
    {
        c.mouseDown (script_display_tests::mouseEvent (c, { 3.0f, 3.0f }, { 3.0f, 3.0f }));
    };

    click (number);
    EXPECT_EQ (root.getCurrentPopup(), nullptr) << "a number opens nothing";

    click (list);
    auto* popup = root.getCurrentPopup();
    ASSERT_NE (popup, nullptr);
    auto* viewer = dynamic_cast<JSONEditor*> (popup->getContent());
    ASSERT_NE (viewer, nullptr);
    EXPECT_EQ (viewer->getName(), "JSON Viewer");
    EXPECT_EQ (viewer->getWidth(), 600);
    EXPECT_EQ (viewer->getHeight(), 400);
    EXPECT_EQ (juce::JSON::parse (viewer->getText()).size(), 3);

    // An array that holds itself opens too: the viewer shows the repeat as a text.
    juce::var self (juce::Array<juce::var> { 1 });
    self.getArray()->add (self);
    SimpleVarBody cyclic (self);
    root.addAndMakeVisible (cyclic);
    click (cyclic);
    auto* cyclicPopup = root.getCurrentPopup();
    ASSERT_NE (cyclicPopup, nullptr);
    auto* cyclicViewer = dynamic_cast<JSONEditor*> (cyclicPopup->getContent());
    ASSERT_NE (cyclicViewer, nullptr);
    const auto shown = juce::JSON::parse (cyclicViewer->getText());
    ASSERT_EQ (shown.size(), 2) << cyclicViewer->getText();
    EXPECT_EQ (shown[1], juce::var ("(reference to a containing value)"));
    self.getArray()->removeLast();
}

TEST (ScriptComponentMapItems, StayConnectedWhileTheComponentLivesAndTickOnTheUpdater)
{
    script_display_tests::Display d ("const var k = Content.addKnob(\"Knob\", 0, 0);\n");
    auto* knob = d.component ("Knob");
    ASSERT_NE (knob, nullptr);

    struct Item : public MapItemWithScriptComponentConnection
    {
        using MapItemWithScriptComponentConnection::MapItemWithScriptComponentConnection;
        void timerCallback() override { ++ticks; }
        int ticks = 0;
    };

    PooledUIUpdater updater;
    Item item (knob, &updater, 120, 40);
    EXPECT_EQ (item.getScriptComponent(), knob);
    EXPECT_EQ (item.getPreferredWidth(), 120);
    EXPECT_EQ (item.getPreferredHeight(), 40);
    EXPECT_EQ (item.getBounds(), juce::Rectangle<int> (0, 0, 120, 40));
    EXPECT_EQ (item.layoutDirection, 0);
    EXPECT_TRUE (item.stretchChildren);
    ASSERT_TRUE (test::pumpUntil ([&] { return item.ticks > 2; }, 10000));

    // The processor goes with its components: the item lets go of its knob.
    d.cc.reset();
    d.p.reset();
    EXPECT_EQ (item.getScriptComponent(), nullptr);

    Item unconnected (nullptr, nullptr, 10, 10);
    EXPECT_FALSE (unconnected.isTimerRunning());
    EXPECT_EQ (unconnected.getScriptComponent(), nullptr);
}

} // namespace quor::value_popup_tests

#include "components/script_debug/ComponentMapItems.h"
#include "quor_test/ThreadCpuTime.h"

namespace quor::value_popup_tests
{
TEST (PrimitiveArrayDisplays, AScriptArrayOfAMillionNumbersShowsItsFirstElementsAndCountsTheRest)
{
    // A broadcaster's listener on a script array of plain values shows the array in the
    // broadcaster's map, a line per element: 30,000 numbers took 9 seconds of the message
    // thread at each paint (100,000 took 100), and the display was 14 points high per element.
    // Both ways a display is made, for an array of 30,000 and of a million numbers.
    ScriptingObjects::registerBroadcasterMapItems();
    PooledUIUpdater updater;
    juce::Component parent;

    struct Maker { const char* name; std::function<ComponentWithPreferredSize* (const juce::var&)> make; };
    const Maker makers[] = {
        { "the broadcaster map's item", [&] (const juce::var& v)
          { return ScriptingObjects::ScriptBroadcaster::getMapItemCreator (ScriptingObjects::ScriptBroadcaster::MapItemKind::primitiveArray) (&parent, v, &updater); } },
        { "a body factory", [&] (const juce::var& v)
          {
              ComponentWithPreferredSize::BodyFactory factory;
              PrimitiveArrayDisplay::registerWith (factory, [&] (juce::Component*) { return &updater; });
              return factory.create (&parent, v);
          } },
    };

    for (const auto& maker : makers)
        for (const int size : { 30000, 1000000 })
        {
            SCOPED_TRACE (juce::String (maker.name) + ", " + juce::String (size));
            juce::Array<juce::var> numbers;
            numbers.ensureStorageAllocated (size);

            for (int i = 0; i < size; ++i)
                numbers.add (i);

            juce::var values (numbers);
            std::unique_ptr<ComponentWithPreferredSize> made;
            juce::Image image (juce::Image::ARGB, 300, 300, true);

            const auto seconds = test::threadSecondsFor ([&]
            {
                made.reset (maker.make (values));
                ASSERT_NE (dynamic_cast<PrimitiveArrayDisplay*> (made.get()), nullptr);
                auto& display = *dynamic_cast<PrimitiveArrayDisplay*> (made.get());
                values.getArray()->set (3, -1);
                values.append (size);
                display.timerCallback();
                juce::Graphics g (image);
                display.paint (g);
            });

            auto& display = *dynamic_cast<PrimitiveArrayDisplay*> (made.get());
            EXPECT_LT (seconds, 0.25 * test::sanitizerTimeFactor);
            EXPECT_EQ (display.cachedValues.size(), PrimitiveArrayDisplay::maxShownElements);
            EXPECT_EQ ((int) display.cachedValues[3], -1) << "a shown element still follows the array";
            EXPECT_EQ (display.numElements, size + 1);
            EXPECT_EQ (PrimitiveArrayDisplay::getMoreLineText (display.numElements),
                       "(" + juce::String (size + 1 - PrimitiveArrayDisplay::maxShownElements) + " more)");
            EXPECT_EQ (display.getPreferredHeight(), (PrimitiveArrayDisplay::maxShownElements + 1) * 14 + 16);
        }

    EXPECT_EQ (PrimitiveArrayDisplay::getMoreLineText (PrimitiveArrayDisplay::maxShownElements), "") << "all shown, no line";
}
} // namespace quor::value_popup_tests
