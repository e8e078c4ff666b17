// Knobs whose module connection leads back to themselves, shown on a desktop window and turned
// with the real mouse (xdotool): a knob on its own script processor's attribute of itself, and
// two knobs on each other. The processor sits in the module tree, so the connections resolve;
// the property check refuses the one that closes the ring with a console line, and a drag over
// either knob sets its value once and returns instead of sending the change round for ever.

#include "components/panels/ScriptContentComponent.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "scripting/tests/ControlConnectionRingFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace quor
{
namespace
{
using control_ring_test::RingFixture;

/** The ring's interface on a desktop window at a fixed place. */
struct RingWindow
{
    explicit RingWindow (const juce::String& connections) : ring (connections)
    {
        content = std::make_unique<ScriptContentComponent> (ring.f.script);
        content->setBounds (0, 0, 240, 260);
        window.setBounds (60, 60, 240, 260);
        window.addAndMakeVisible (*content);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    ~RingWindow()
    {
        window.removeFromDesktop();
        content.reset();
    }

    // Both as the attribute's float: the processor keeps the values as floats.
    float valueOf (const char* name) const { return (float) (double) ring.component (name)->getValue(); }
    float attributeOf (const char* name) const { return ring.f.script->getAttribute (ring.indexOf (name)); }

    /** Presses on the knob (above its text box), drags dy pixels up (negative: down) in two
        steps and releases. */
    bool drag (const char* name, int dy)
    {
        auto* knob = content->getWidgetFor (juce::Identifier (name));

        if (knob == nullptr)
            return false;

        // The press lands on the knob itself, above its value's text box (a press on the text
        // box does not turn it).
        auto start = knob->getLocalBounds().getCentre();

        for (auto* child : knob->getChildren())
            if (child->isVisible() && child->getBounds().contains (start))
                start = { start.x, child->getY() / 2 };

        if (knob->getComponentAt (start) != knob)
            return false;

        return test::xdotoolWhilePumping (test::pointerTo (*content, 230, 250))
               && test::movePointerOnto (*knob, knob->localPointToGlobal (start))
               && test::xdotoolWhilePumping ({ "mousedown", "1" })
               && test::xdotoolWhilePumping (test::pointerTo (*knob, start.x, start.y - dy / 2))
               && test::xdotoolWhilePumping (test::pointerTo (*knob, start.x, start.y - dy))
               && test::xdotoolWhilePumping ({ "mouseup", "1" });
    }

    /** The message loop still runs: a message posted now is delivered. */
    static bool messageLoopAnswers()
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
        return test::pumpUntil ([delivered] { return delivered->load(); }, 10000);
    }

    RingFixture ring;
    juce::Component window;
    std::unique_ptr<ScriptContentComponent> content;
};

#define QUOR_SKIP_WITHOUT_REAL_INPUT()   \
    if (! test::canSendRealInput())      \
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)"

TEST (ControlConnectionRingRealInput, DraggingAKnobConnectedToItselfTurnsItOnceAndTheConsoleHoldsTheRefusal)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    RingWindow w (control_ring_test::selfConnection);
    const auto lines = w.ring.f.flushSoftErrors().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("K: processorId \"Script\" with parameterId \"K\" leads back to this control; the connection is refused")) << lines;
    ASSERT_TRUE (test::pumpUntil ([&] { return w.window.isShowing() && w.window.getPeer() != nullptr; }, 30000));
    ASSERT_EQ (w.valueOf ("K"), 0.0f);

    ASSERT_TRUE (w.drag ("K", 40));
    ASSERT_TRUE (RingWindow::messageLoopAnswers()) << "the drag left the message loop stuck";
    ASSERT_TRUE (test::pumpUntil ([&] { return w.valueOf ("K") > 0.05; }, 10000)) << w.valueOf ("K");
    EXPECT_LE (w.valueOf ("K"), 1.0f);

    // The processor's attribute of the knob is the dragged value; the refused connection stays
    // refused, and no further refusal or error came with the drag.
    EXPECT_TRUE (test::pumpUntil ([&] { return w.attributeOf ("K") == w.valueOf ("K"); }, 10000))
        << w.attributeOf ("K") << " against " << w.valueOf ("K");
    EXPECT_FALSE (w.ring.component ("K")->getProcessorConnection().isConnected());
    const auto afterDrag = w.ring.f.flushSoftErrors().joinIntoString ("\n");
    EXPECT_FALSE (afterDrag.contains ("leads back")) << afterDrag;
    EXPECT_FALSE (afterDrag.contains ("Stack overflow")) << afterDrag;
}

TEST (ControlConnectionRingRealInput, DraggingEitherKnobOfAPairConnectedToEachOtherSendsTheValueOnlyAlongTheAcceptedConnection)
{
    QUOR_SKIP_WITHOUT_REAL_INPUT();

    RingWindow w (control_ring_test::twoControlRing);
    const auto lines = w.ring.f.flushSoftErrors().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("B: processorId \"Script\" with parameterId \"A\" leads back to this control; the connection is refused")) << lines;
    EXPECT_FALSE (lines.contains ("A: processorId")) << "A's connection closed no ring when it was set";
    ASSERT_TRUE (w.ring.component ("A")->getProcessorConnection().isConnected());
    ASSERT_FALSE (w.ring.component ("B")->getProcessorConnection().isConnected());
    ASSERT_TRUE (test::pumpUntil ([&] { return w.window.isShowing() && w.window.getPeer() != nullptr; }, 30000));

    // A up: A's connection sets the processor's attribute of B, which turns B to A's value;
    // B's refused connection sends nothing back.
    ASSERT_TRUE (w.drag ("A", 40));
    ASSERT_TRUE (RingWindow::messageLoopAnswers()) << "the drag left the message loop stuck";
    ASSERT_TRUE (test::pumpUntil ([&] { return w.valueOf ("A") > 0.05; }, 10000)) << w.valueOf ("A");
    const auto a = w.valueOf ("A");
    EXPECT_TRUE (test::pumpUntil ([&] { return w.valueOf ("B") == a && w.attributeOf ("B") == a; }, 10000))
        << "B " << w.valueOf ("B") << ", its attribute " << w.attributeOf ("B") << ", A " << a;
    EXPECT_EQ (w.attributeOf ("A"), a);

    // B down: only B turns; A keeps the value of its own drag.
    ASSERT_TRUE (w.drag ("B", -20));
    ASSERT_TRUE (RingWindow::messageLoopAnswers()) << "the drag left the message loop stuck";
    ASSERT_TRUE (test::pumpUntil ([&] { return w.valueOf ("B") < a; }, 10000)) << w.valueOf ("B");
    EXPECT_TRUE (test::pumpUntil ([&] { return w.attributeOf ("B") == w.valueOf ("B"); }, 10000));
    EXPECT_EQ (w.valueOf ("A"), a);
    EXPECT_EQ (w.attributeOf ("A"), a);

    const auto afterDrags = w.ring.f.flushSoftErrors().joinIntoString ("\n");
    EXPECT_FALSE (afterDrags.contains ("Stack overflow")) << afterDrags;
}

} // namespace
} // namespace quor
