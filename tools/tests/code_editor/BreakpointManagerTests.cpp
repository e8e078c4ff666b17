/*
 * Checks how a breakpoint list answers its edits and whom it tells. The tests edit a manager, then
 * read back both its lines and what a counting listener heard, so a refused edit must leave no
 * trace in either. Lifetimes are tested too, with the listener or the manager going first.
 */
#include <gtest/gtest.h>

#include "tools/code_editor/BreakpointManager.h"

namespace
{
using mcl::BreakpointManager;

struct BreakpointCounter : public BreakpointManager::Listener
{
    // onChange comes last because it may delete this listener: after it no member may be touched.
    void breakpointsChanged (BreakpointManager& m) override
    {
        ++calls;
        lastCount = m.getBreakpoints().size();

        if (onChange)
            onChange();
    }

    int calls = 0, lastCount = -1;
    std::function<void()> onChange;
};

std::vector<int> linesOf (const BreakpointManager& m)
{
    std::vector<int> lines;

    for (auto& b : m.getBreakpoints())
        lines.push_back (b.line);

    return lines;
}

TEST (CodeEditorBreakpoints, LinesStaySortedUniqueAndEveryChangeIsSentOnce)
{
    BreakpointManager m;
    BreakpointCounter l;
    m.addListener (&l);
    m.addListener (&l);

    EXPECT_TRUE (m.addBreakpoint (12));
    EXPECT_TRUE (m.addBreakpoint (3));
    EXPECT_FALSE (m.addBreakpoint (3));
    EXPECT_FALSE (m.addBreakpoint (-1));
    EXPECT_TRUE (m.toggleBreakpoint (7));
    EXPECT_FALSE (m.toggleBreakpoint (12));
    EXPECT_FALSE (m.removeBreakpoint (40));

    EXPECT_EQ (linesOf (m), (std::vector<int> { 3, 7 }));
    EXPECT_TRUE (m.hasBreakpoint (7));
    EXPECT_FALSE (m.hasBreakpoint (12));
    // Four calls for seven edits: adding 12, 3 and 7, and removing 12. The second addListener and
    // the refused edits add none.
    EXPECT_EQ (l.calls, 4);
    EXPECT_EQ (l.lastCount, 2);

    m.clear();
    m.clear();
    // Five, not six: clearing an empty list sends nothing.
    EXPECT_EQ (l.calls, 5);
    EXPECT_TRUE (m.getBreakpoints().isEmpty());
}

TEST (CodeEditorBreakpoints, ListenersAreHeldWeakly)
{
    BreakpointManager m;
    auto first = std::make_unique<BreakpointCounter>();
    BreakpointCounter second;
    m.addListener (first.get());
    m.addListener (&second);

    // The first listener deletes itself while it is being told.
    first->onChange = [&] { first.reset(); };
    m.addBreakpoint (1);
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (second.calls, 1);

    m.addBreakpoint (2);
    EXPECT_EQ (second.calls, 2);

    m.removeListener (&second);
    m.addBreakpoint (3);
    EXPECT_EQ (second.calls, 2);

    // A listener that outlives its manager is simply forgotten.
    auto manager = std::make_unique<BreakpointManager>();
    juce::WeakReference<BreakpointManager> weak (manager.get());
    manager->addListener (&second);
    manager.reset();
    EXPECT_EQ (weak.get(), nullptr);
}

} // namespace
