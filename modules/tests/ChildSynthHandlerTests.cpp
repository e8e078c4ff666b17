/*
 * Checks that a handler's look-up by index mirrors its child list: null while the list is empty,
 * null for an index outside it, and shifted down once a child is removed. One sequence of add,
 * remove and clear runs first on the main synth chain and then on a free-standing group. It needs
 * an empty list at the start, and it leaves one behind.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "core/tests/SynthTestProcessors.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quor;

// The handlers of the modules that hold child synths in a list: each one's look-up of the
// children, through both overloads, as children come and go.
TEST (ChildSynthHandlers, LookUpFollowsTheChildListAndIsNullOutsideIt)
{
    MainController mc;
    // Declared after mc, so it is destroyed first, while the controller it was given still exists.
    auto group = std::make_unique<ModulatorSynthGroup> (&mc, "Group", 8);

    const struct { const char* owner; Chain::Handler* handler; } rows[] = {
        { "root chain", mc.getMainSynthChain()->getHandler() },
        { "synth group", group->getHandler() },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.owner);
        auto* h = row.handler;
        // Pointing to const selects the const overload of getProcessor.
        const auto* constHandler = h;

        ASSERT_EQ (h->getNumProcessors(), 0);
        EXPECT_EQ (h->getProcessor (0), nullptr);

        auto* first = new test::TestSineSynth (&mc, "First");
        auto* second = new test::TestSineSynth (&mc, "Second");
        h->add (first, nullptr);
        h->add (second, nullptr);

        ASSERT_EQ (h->getNumProcessors(), 2);

        // With two children, 2 is the first index past the end.
        for (int i : { -1, 2, 100 })
        {
            EXPECT_EQ (h->getProcessor (i), nullptr) << "index " << i;
            EXPECT_EQ (constHandler->getProcessor (i), nullptr) << "index " << i;
        }

        EXPECT_EQ (h->getProcessor (0), first);
        EXPECT_EQ (h->getProcessor (1), second);
        EXPECT_EQ (constHandler->getProcessor (0), first);
        EXPECT_EQ (constHandler->getProcessor (1), second);

        // Removing index 0 moves second down from 1 to 0, so index 1 must become null.
        h->remove (first);
        ASSERT_EQ (h->getNumProcessors(), 1);
        EXPECT_EQ (h->getProcessor (0), second);
        EXPECT_EQ (h->getProcessor (1), nullptr);

        h->clear();
        EXPECT_EQ (h->getNumProcessors(), 0);
        EXPECT_EQ (constHandler->getProcessor (0), nullptr);
    }
}
