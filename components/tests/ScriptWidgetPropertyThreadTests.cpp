// The interface is built again and again, and takes the changes it is told of, while another
// thread writes its components' texts and positions: a widget's property init, its bounds and
// each delivered change read the component's properties under its property lock, so a widget
// only ever shows a whole text that was written (under the thread sanitizer, none of those
// reads races with the writes).

#include "ScriptDisplayTestSupport.h"
#include "components/widgets/MultilineLabel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quor;
using namespace quor::script_display_tests;

namespace
{
// A text whose length changes with n, so each write gives its storage back and makes it again.
juce::String textFor (int n)
{
    return "w" + juce::String (n) + ":" + juce::String::repeatedString ("x", n % 200) + ";";
}

bool isWholeText (const juce::String& s)
{
    return s.startsWithChar ('w') && s == textFor (s.substring (1).getIntValue());
}

constexpr int positionRange = 300;
} // namespace

TEST (ScriptWidgetPropertyThreads, WidgetsAreBuiltAndUpdatedWhileAnotherThreadWritesTheirComponents)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var L = Content.addLabel(\"L\", 0, 0);\nL.set(\"text\", \"w0:;\");\n"
               "const var K = Content.addKnob(\"K\", 0, 50);\n");
    auto* label = d.component ("L");
    auto* knob = d.component ("K");
    ASSERT_NE (label, nullptr);
    ASSERT_NE (knob, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> numWrites { 0 };

    std::thread writer ([&] {
        for (int n = 1; ! stop.load(); ++n)
        {
            label->setPropertyValue (ScriptComponent::text, textFor (n), juce::sendNotification);
            knob->setPropertyValue (ScriptComponent::tooltip, textFor (n), juce::sendNotification);

            for (auto* c : { label, knob })
                for (auto index : { ScriptComponent::x, ScriptComponent::y, ScriptComponent::width, ScriptComponent::height })
                    c->setPropertyValue (index, 10 + (n + index) % positionRange, juce::sendNotification);

            numWrites.fetch_add (1);
        }
    });

    auto shownText = [&] { auto* l = d.widgetAs<MultilineLabel> ("L"); return l != nullptr ? l->getText() : juce::String(); };

    for (int round = 0; round < 20; ++round)
    {
        // A new interface: every widget's property init and bounds read what the writer writes.
        d.cc.reset();
        d.cc = std::make_unique<ScriptContentComponent> (d.p.get());
        d.cc->setSize (600, 400);
        ASSERT_TRUE (test::pumpUntil ([&] { return d.widget ("L") != nullptr && d.widget ("K") != nullptr; })) << "round " << round;
        EXPECT_TRUE (isWholeText (shownText())) << "round " << round << ": " << shownText();

        // Then the changes it is told of, until some have been delivered.
        const auto deliveries = d.wrapper ("L")->getNumPropertyDeliveries();
        const auto writes = numWrites.load();
        ASSERT_TRUE (test::pumpUntil ([&] { return d.wrapper ("L")->getNumPropertyDeliveries() > deliveries + 5 && numWrites.load() > writes + 5; }))
            << "round " << round;
        EXPECT_TRUE (isWholeText (shownText())) << "round " << round << ": " << shownText();

        const auto bounds = d.widget ("K")->getBounds();
        EXPECT_TRUE (juce::isPositiveAndBelow (bounds.getX() - 10, positionRange)) << bounds.toString();
        EXPECT_TRUE (juce::isPositiveAndBelow (bounds.getWidth() - 10, positionRange)) << bounds.toString();
    }

    stop = true;
    writer.join();
}
