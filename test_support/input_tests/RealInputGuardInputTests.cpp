// Real input (xdotool) on the test's own X display: what a test can leave of its input (a
// release that reached no JUCE window, a press whose release never came, a drag-out still
// running, a modal component still open) is found and ended, and the next window then gets its
// click.

#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/RealInputGuard.h"
#include "quor_test/XServerInput.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::xdotoolWhilePumping;

/** A desktop window at a fixed place with a button that counts its clicks. */
struct Window : public juce::Component
{
    explicit Window (juce::Rectangle<int> area)
    {
        button.onClick = [this] { ++clicks; };
        addAndMakeVisible (button);
        setBounds (area);
        button.setBounds (getLocalBounds().reduced (10));
    }

    ~Window() override { removeFromDesktop(); }

    /** Shows the window and moves the pointer onto the target (the button by default). */
    bool show (juce::Component* target = nullptr)
    {
        auto& over = target != nullptr ? *target : button;
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        return test::pumpUntil ([this] { return getPeer() != nullptr && test::isViewable ((unsigned long) getPeer()->getNativeHandle()); }, 30000)
               && test::movePointerOnto (over, over.getScreenBounds().getCentre());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::TextButton button { "Click" };
    int clicks = 0;
};

/** A button whose press starts a drag-out of text, as a drop target of files or text does. */
struct DragOutButton : public juce::TextButton
{
    void mouseDown (const juce::MouseEvent&) override
    {
        running = juce::DragAndDropContainer::performExternalDragDropOfText ("dragged", this, [this] { running = false; });
    }

    bool running = false;
};

juce::String clickTheNextWindow()
{
    Window next ({ 300, 300, 200, 100 });

    if (! next.show())
        return "the pointer did not reach the next window's button";

    if (! xdotoolWhilePumping ({ "click", "1" }))
        return "the click was not sent";

    if (! test::pumpUntil ([&] { return next.clicks == 1; }, 10000))
        return "the click did not reach the button";

    return {};
}

TEST (RealInputGuard, WhatATestLeftOfItsInputIsEndedAndTheNextWindowGetsItsClick)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    enum class Left { aReleaseNoWindowRead, aPressWithoutItsRelease, aDragOut, aModalComponent };

    struct Case
    {
        Left left;
        const char* name;
    };

    for (auto c : { Case { Left::aReleaseNoWindowRead, "a release no window read" },
                    Case { Left::aPressWithoutItsRelease, "a press without its release" },
                    Case { Left::aDragOut, "a drag-out still running" },
                    Case { Left::aModalComponent, "a modal component still open" } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (test::settleRealInput()) << "a clear start";

        auto first = std::make_unique<Window> (juce::Rectangle<int> { 100, 100, 200, 100 });
        DragOutButton dragger;
        juce::Component modal;

        if (c.left == Left::aDragOut)
        {
            first->button.setVisible (false);
            first->addAndMakeVisible (dragger);
            dragger.setBounds (first->button.getBounds());
        }

        ASSERT_TRUE (first->show (c.left == Left::aDragOut ? &dragger : nullptr));

        if (c.left == Left::aModalComponent)
        {
            // A small window of its own, away from the others, that stays modal.
            modal.setBounds (900, 700, 50, 50);
            modal.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            modal.setVisible (true);
            modal.enterModalState (false);
            ASSERT_TRUE (first->button.isCurrentlyBlockedByAnotherModalComponent());
        }
        else
        {
            ASSERT_TRUE (xdotoolWhilePumping ({ "mousedown", "1" }));
            ASSERT_TRUE (test::pumpUntil ([] { return test::isAnyMouseButtonHeld(); }, 10000)) << "JUCE read the press";

            if (c.left == Left::aDragOut)
                ASSERT_TRUE (test::pumpUntil ([&] { return dragger.running && test::isThePointerGrabbed(); }, 10000)) << "the drag runs";
            else
                first.reset();

            if (c.left == Left::aReleaseNoWindowRead)
            {
                ASSERT_TRUE (test::xdotool ({ "mouseup", "1" }));
                ASSERT_TRUE (test::pumpUntil ([] { return test::buttonsHeldOnTheServer() == 0; }, 10000));
            }
        }

        const auto before = test::findLeftInput();
        EXPECT_FALSE (before.isClear()) << "left: " << before.describe();

        test::LeftInput found;
        EXPECT_TRUE (test::settleRealInput (&found)) << "still left: " << test::findLeftInput().describe();
        EXPECT_FALSE (found.isClear());
        EXPECT_FALSE (dragger.running);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

        EXPECT_EQ (clickTheNextWindow(), "");
    }
}

} // namespace
} // namespace quor
