/*
 * Checks the CSS timing functions and then the animator that runs transitions, with no real timer
 * involved. The fixture replaces the clock with a number, so a test adds an item, advances time in
 * 15 ms ticks through the timer callback, and reads progress, list size and repaint count. Later
 * tests hand a RunningTransition (start text, end text, progress) to an evaluator, which blends it
 * into a number, a transform list or a shadow list. For an interrupted transition the evaluator
 * also writes the reached value back to the matching item.
 */
#include <gtest/gtest.h>

#include "tools/simple_css/ExpressionParser.h"
#include "tools/simple_css/Parser.h"
#include "tools/simple_css/TimingFunctions.h"
#include "tools/simple_css/TransitionEvaluator.h"

namespace
{
using namespace quor::simple_css;

// The values for the bare, jump-none and unknown forms fit rounding to the nearest step: 0.4 x 4 =
// 1.6 gives step 2, so 0.5. With end the fraction is cut off, so 0.99 x 4 = 3.96 stays at 0.75.
TEST (CssTimingFunctions, StepsBeziersAndNames)
{
    struct Case { const char* text; double x; double y; };
    const Case cases[] = {
        { "steps(4)", 0.3, 0.25 }, { "steps(4)", 0.4, 0.5 }, { "steps(4,jump-start)", 0.3, 0.5 },
        { "steps(4, end)", 0.3, 0.25 }, { "steps(4, end)", 0.99, 0.75 }, { "steps(4, jump-none)", 0.4, 0.5 },
        { "steps(4, sideways)", 0.4, 0.5 }, { "linear", 0.37, 0.37 }, { "ease-in", 0.0, 0.0 }, { "ease-out", 1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        const auto f = getTimingFunction (c.text);
        ASSERT_TRUE (f) << c.text;
        EXPECT_NEAR (f (c.x), c.y, 1e-9) << c.text << " at " << c.x;
    }

    // Text that names no timing function yields an empty function object, so callers must test the
    // result before calling it. Names are case sensitive, and cubic-bezier needs all four numbers.
    for (auto* none : { "steps(0)", "steps(-1)", "steps", "Ease", "linear-in", "", "cubic-bezier(0.1, 0.2, 0.3)" })
        EXPECT_FALSE (getTimingFunction (none)) << none;

    const auto ease = getTimingFunction ("ease");
    const auto same = getTimingFunction ("cubic-bezier(0.25, 0.1, 0.25, 1)");

    for (double x = 0.0; x <= 1.0; x += 0.05)
        EXPECT_NEAR (ease (x), same (x), 1e-6); // 32-bit control points
}

TEST (CssTimingFunctions, BezierEndsAtItsAnchorsAndHandlesFlatCurves)
{
    const BezierCurve curve (0.42, 0.0, 0.58, 1.0);
    EXPECT_NEAR (curve (0.0), 0.0, 1e-12);
    EXPECT_NEAR (curve (1.0), 1.0, 1e-12);
    EXPECT_NEAR (curve (0.5), 0.5, 1e-4);

    // A derivative of zero at the start forces the bisection.
    const BezierCurve flat (1.0, 0.0, 0.0, 1.0);
    // Here x'(t) = 3(1 - 2t)^2, which vanishes at t = 0.5, where x is 0.5 too. A solver dividing
    // by that slope would return infinity or NaN near this sample.
    for (double x = 0.0; x <= 1.0; x += 0.1)
        EXPECT_TRUE (std::isfinite (flat (x)));

}

/** An animator on a clock the test advances, with a counted repaint. */
struct AnimatorFixture : public ::testing::Test
{
    AnimatorFixture()
    {
        animator.repaintTarget = [this] (juce::Component&) { ++repaints; };
        // From here on only tick() drives the animator; callbacks from a running timer would upset
        // the exact repaint counts.
        animator.stopTimer();
        // An item binds to the current target when it is created, so this must be set before
        // addItem().
        animator.currentTarget = &target;
        sheet = new StyleSheet (Selector (ElementType::Div));
    }

    // Both times are in seconds, while the clock counts milliseconds. The reference is valid only
    // until the tick that finishes the item, which removes it from the list.
    Animator::Item& addItem (double duration, double delay)
    {
        TransitionData t;
        t.active = true;
        t.duration = duration;
        t.delay = delay;
        return *animator.items.add (new Animator::Item (animator, sheet, t));
    }

    int tick (int numTicks = 1)
    {
        for (int i = 0; i < numTicks; ++i)
        {
            nowMs += 15.0;
            animator.timerCallback();
        }

        return animator.items.size();
    }

    double nowMs = 1.0e6; // a clock that has run long before the animator existed
    // Must stay below nowMs: the animator reads the clock during construction, and members are
    // initialised in declaration order.
    Animator animator { [this] { return nowMs; } };
    juce::Component target;
    StyleSheet::Ptr sheet;
    int repaints = 0;
};

TEST_F (AnimatorFixture, HalfASecondEndsOnTick34)
{
    auto& item = addItem (0.5, 0.0);
    tick();
    EXPECT_NEAR (item.progress, 0.03, 1e-9); // the first tick measures from construction, not from boot

    // After 33 ticks 495 ms have passed, so the item is still listed; the next tick reaches 510
    // ms, paints the end state and removes it.
    tick (32);
    EXPECT_EQ (animator.items.size(), 1);
    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (repaints, 34);
}

TEST_F (AnimatorFixture, DelayedItemsStayUnpainted)
{
    auto& item = addItem (1.0, 0.5);
    EXPECT_DOUBLE_EQ (item.delayRemaining, 0.5);

    tick (33);
    EXPECT_EQ (repaints, 0);
    EXPECT_EQ (item.progress, 0.0);

    tick();
    EXPECT_EQ (repaints, 1);
    EXPECT_GT (item.progress, 0.0);
}

TEST_F (AnimatorFixture, ZeroDurationWaitsItsDelayThenJumps)
{
    auto& item = addItem (0.0, 0.1);
    // Six ticks make 90 ms of the 100 ms delay. The seventh passes it, and the item jumps to its
    // end with a single repaint.
    tick (6);
    EXPECT_EQ (repaints, 0);
    EXPECT_EQ (item.progress, 0.0);

    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (repaints, 1);

    addItem (0.0, 0.0);
    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (repaints, 2);
}

TEST_F (AnimatorFixture, DeadTargetsAreDroppedUnpainted)
{
    auto dying = std::make_unique<juce::Component>();
    animator.currentTarget = dying.get();
    addItem (1.0, 0.0);
    dying.reset();

    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (repaints, 0);
}

TEST_F (AnimatorFixture, TransitionQueryReportsEasedProgressOfTheCurrentTarget)
{
    Parser parser ("div { width: 10px; } div:hover { width: 100px; }");
    ASSERT_TRUE (parser.parse().wasOk());
    auto collection = parser.createCollection();
    collection.setAnimator (&animator);
    auto div = collection.list.getFirst();

    TransitionData t;
    t.active = true;
    t.duration = 1.0;
    t.f = [] (double p) { return p * p; };
    auto* item = animator.items.add (new Animator::Item (animator, div, t));
    item->startKey = { "width", 0 };
    item->endKey = { "width", PseudoClassType::Hover };
    item->progress = 0.5;

    // The eased value is reported, not the raw one: 0.5 x 0.5 = 0.25. The texts come from the
    // sheet by startKey and endKey.
    auto r = div->getTransitionValue ({ "width", PseudoClassType::Hover });
    EXPECT_TRUE (r.active);
    EXPECT_EQ (r.startValue, "10px");
    EXPECT_EQ (r.endValue, "100px");
    EXPECT_DOUBLE_EQ (r.progress, 0.25);

    juce::Component other;
    // Components can share a sheet, so a running item counts only for the component it was created
    // for.
    animator.currentTarget = &other;
    EXPECT_FALSE (div->getTransitionValue ({ "width", 0 }).active);

    animator.currentTarget = &target;
    item->endKey = { "width", 0 }; // equal ends report nothing
    EXPECT_FALSE (div->getTransitionValue ({ "width", 0 }).active);
}

TEST_F (AnimatorFixture, InterruptedStartTextIsBlendedOnceThenStoredPlain)
{
    auto& item = addItem (1.0, 0.0);
    item.startKey = { "width", 0 };

    const auto toPixels = [] (const juce::String& s) { return ExpressionParser::evaluate (s, { true, {}, 16.0f }); };
    // The start text reads as start~end~progress: half way from 0px to 100px is 50, and half way
    // from there to 0px is 25. The 50 is what gets stored.
    RunningTransition r { true, "0px~100px~0.5", "0px", 0.5 };

    auto evaluator = makeFloatEvaluator (*sheet, { "width", 0 }, r, toPixels);
    evaluator.animator = &animator;
    EXPECT_FLOAT_EQ (evaluator.evaluate(), 25.0f);
    EXPECT_DOUBLE_EQ (item.startOverride.getDoubleValue(), 50.0);
    EXPECT_FALSE (item.startOverride.containsChar ('~'));

    evaluator.transition.startValue = item.startOverride;
    EXPECT_FLOAT_EQ (evaluator.evaluate(), 25.0f);

    // An incomplete blend text falls back to its first value.
    evaluator.transition = { true, "30px~", "0px", 0.0 };
    EXPECT_FLOAT_EQ (evaluator.evaluate(), 30.0f);

    evaluator.transition = { true, "10px", "20px", 1.0 };
    EXPECT_FLOAT_EQ (evaluator.evaluate(), 20.0f);
}

TEST_F (AnimatorFixture, InterruptedOneAxisTransformStaysOnItsAxis)
{
    // A translateX transition interrupted half way and sent back to no transform: the reached
    // value is kept as text for the next frames, which must still move along x only.
    auto& item = addItem (1.0, 0.0);
    item.startKey = { "transform", 0 };
    const juce::Rectangle<float> area (0, 0, 100, 100);

    // Moves the point (0, 0), so that only translation shows in the result.
    const auto movedOrigin = [] (const TransformParser::List& list)
    {
        juce::Point<float> p;
        p.applyTransform (TransformParser::toTransform (list, {}));
        return p;
    };

    RunningTransition r { true, "translateX(0px)~translateX(100px)~0.5", "", 0.5 };
    auto evaluator = makeTransformEvaluator (*sheet, { "transform", 0 }, r, area);
    evaluator.animator = &animator;

    const auto first = movedOrigin (evaluator.evaluate());
    EXPECT_FLOAT_EQ (first.x, 25.0f);
    EXPECT_FLOAT_EQ (first.y, 0.0f);
    ASSERT_TRUE (item.startOverride.isNotEmpty());

    // The stored 50 px shrinks towards no transform: 37.5, 25 and 12.5.
    for (const auto progress : { 0.25, 0.5, 0.75 })
    {
        evaluator.transition = { true, item.startOverride, "", progress };
        const auto later = movedOrigin (evaluator.evaluate());
        EXPECT_NEAR (later.x, 50.0f * (1.0f - (float) progress), 1.0e-3f) << item.startOverride;
        EXPECT_FLOAT_EQ (later.y, 0.0f) << item.startOverride;
    }
}

TEST_F (AnimatorFixture, TransformAndShadowTransitionsBlendTheirLists)
{
    RunningTransition r { true, "scale(2)", "scale(4)", 0.5 };
    const auto transforms = makeTransformEvaluator (*sheet, { "transform", 0 }, r, { 0, 0, 10, 10 }).evaluate();
    ASSERT_EQ (transforms.size(), 1u);
    EXPECT_FLOAT_EQ (transforms.front().values[0], 3.0f);

    // Each value is blended on its own: radius 2 to 6 gives 4, offset 0 to 4 gives 2.
    r = { true, "t:outer;c:ff000000;p:[ 0 0 2 0 ]|", "t:outer;c:ff000000;p:[ 4 4 6 0 ]|", 0.5 };
    const auto shadows = makeShadowEvaluator (*sheet, { "box-shadow", 0 }, r, { 0, 0, 10, 10 }, false).evaluate();
    ASSERT_EQ (shadows.size(), 1u);
    EXPECT_EQ (shadows.front().radius, 4);
    EXPECT_EQ (shadows.front().offset, juce::Point<int> (2, 2));
}

} // namespace
