// The broadcaster display's boxes for script components: the value display's flash and fade
// and its creator, and the component-property map item's live rows, layout and creator.
#include "ScriptDisplayTestSupport.h"
#include "components/script_debug/ComponentMapItems.h"

#include <gtest/gtest.h>

namespace quor::component_map_item_tests
{
using script_display_tests::Display;

const char* const knobScript = "const var k = Content.addKnob(\"Knob\", 0, 0);\nk.set(\"text\", \"Gain\");\n";

TEST (ComponentValueDisplays, FollowTheValueFlashAndFade)
{
    Display d (knobScript);
    auto* knob = d.component ("Knob");
    ASSERT_NE (knob, nullptr);

    std::unique_ptr<ComponentWithPreferredSize> made (ScriptingObjects::ComponentValueDisplay::create (juce::var (knob), nullptr));
    auto* display = dynamic_cast<ScriptingObjects::ComponentValueDisplay*> (made.get());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getPreferredWidth(), 170);
    EXPECT_EQ (display->getPreferredHeight(), 52);
    EXPECT_EQ (ScriptingObjects::ComponentValueDisplay::create (juce::var (5), nullptr), nullptr);
    EXPECT_EQ (ScriptingObjects::ComponentValueDisplay::create (juce::var (new juce::DynamicObject()), nullptr), nullptr);

    knob->setValue (0.5);
    display->timerCallback();
    EXPECT_FLOAT_EQ (display->lastValue, (float) knob->getValueNormalized());
    EXPECT_EQ (display->changed, 1);
    EXPECT_FLOAT_EQ (display->flashLevel, 0.95f);

    int ticks = 1;

    while (display->flashLevel > 0.0f && ticks < 100)
    {
        display->timerCallback();
        ++ticks;
    }

    EXPECT_EQ (ticks, 20);

    // The bar: its value's share of 39 px inside the outline at the right (here 0.5: about 19).
    juce::Image image (juce::Image::ARGB, 170, 52, true);
    {
        juce::Graphics g (image);
        display->paint (g);
    }
    const auto barX = (50 - 45) / 2 + (170 - 16) - 50 + 8 + 3, barY = (52 - 16 - 14) / 2 + 8 + 3;
    EXPECT_GT (image.getPixelAt (barX + 8, barY + 4).getAlpha(), 30) << "inside the bar";
    EXPECT_LT (image.getPixelAt (barX + 30, barY + 4).getAlpha(), 10) << "past its end";
    EXPECT_GT (image.getPixelAt (barX - 3, barY + 4).getAlpha(), 0) << "the outline";
}

TEST (ComponentPropertyMapItems, OneLiveRowPerPropertyStackedUnderTheName)
{
    Display d (knobScript);
    auto* knob = d.component ("Knob");
    ASSERT_NE (knob, nullptr);

    auto* child = new juce::DynamicObject();
    child->setProperty ("component", juce::var (knob));
    child->setProperty ("properties", juce::Array<juce::var> { "text", "x" });
    std::unique_ptr<ComponentWithPreferredSize> made (ScriptingObjects::ComponentPropertyMapItem::create (juce::var (child), nullptr));
    auto* item = dynamic_cast<ScriptingObjects::ComponentPropertyMapItem*> (made.get());
    ASSERT_NE (item, nullptr);
    ASSERT_EQ (item->rows.size(), 2u);

    EXPECT_EQ (item->rows[0]->getDisplayText(), "text: Gain");
    EXPECT_EQ (item->rows[1]->getDisplayText(), "x: 0");

    // Height: the rows + 29; width: the widest row + 10; rows stacked from y = 24, 5 in.
    const auto widest = juce::jmax (item->rows[0]->getPreferredWidth(), item->rows[1]->getPreferredWidth());
    EXPECT_EQ (item->getHeight(), 32 + 32 + 29);
    EXPECT_EQ (item->getWidth(), widest + 10);
    EXPECT_EQ (item->rows[0]->getBounds(), juce::Rectangle<int> (5, 24, widest, 32));
    EXPECT_EQ (item->rows[1]->getBounds(), juce::Rectangle<int> (5, 56, widest, 32));

    // A property that changes shows at the next tick.
    knob->setScriptProperty ("text", "Volume");
    item->rows[0]->timerCallback();
    EXPECT_EQ (item->rows[0]->getDisplayText(), "text: Volume");

    // Anything but an object with a component makes nothing.
    auto* noComponent = new juce::DynamicObject();
    noComponent->setProperty ("component", "Knob");
    noComponent->setProperty ("properties", "text");
    EXPECT_EQ (ScriptingObjects::ComponentPropertyMapItem::create (juce::var (noComponent), nullptr), nullptr);
    EXPECT_EQ (ScriptingObjects::ComponentPropertyMapItem::create (juce::var (3), nullptr), nullptr);

    // Once the component is gone the rows read empty values.
    d.cc.reset();
    d.p.reset();
    item->rows[0]->timerCallback();
    EXPECT_EQ (item->rows[0]->getDisplayText(), "text: ");
    EXPECT_EQ (item->getScriptComponent(), nullptr);
}

} // namespace quor::component_map_item_tests
