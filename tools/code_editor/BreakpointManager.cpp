/*
 * Edits a list of line numbers and tells the listeners after each edit that took effect. An edit
 * that would change nothing returns early, and sendChangeMessage runs last, so a callback sees the
 * finished list.
 */
#include "tools/code_editor/BreakpointManager.h"

namespace mcl
{

BreakpointManager::~BreakpointManager()
{
    // Cleared first, so that weak references to this manager read null from here on; the self
    // check in sendChangeMessage relies on it.
    masterReference.clear();
    listeners.clear();
    breakpoints.clear();
}

int BreakpointManager::indexOf (int line) const noexcept
{
    for (int i = 0; i < breakpoints.size(); ++i)
        if (breakpoints.getReference (i).line == line)
            return i;

    return -1;
}

bool BreakpointManager::hasBreakpoint (int line) const noexcept
{
    return indexOf (line) >= 0;
}

bool BreakpointManager::addBreakpoint (int line)
{
    if (line < 0 || hasBreakpoint (line))
        return false;

    int insertAt = 0;

    // Stops at the first larger line: adding 5 to 3, 8 inserts at index 1 and gives 3, 5, 8.
    while (insertAt < breakpoints.size() && breakpoints.getReference (insertAt).line < line)
        ++insertAt;

    breakpoints.insert (insertAt, { line });
    sendChangeMessage();
    return true;
}

bool BreakpointManager::removeBreakpoint (int line)
{
    const auto index = indexOf (line);

    if (index < 0)
        return false;

    breakpoints.remove (index);
    sendChangeMessage();
    return true;
}

bool BreakpointManager::toggleBreakpoint (int line)
{
    // A successful removal has already sent its message and leaves the line unset, hence false.
    if (removeBreakpoint (line))
        return false;

    return addBreakpoint (line);
}

void BreakpointManager::clear()
{
    if (breakpoints.isEmpty())
        return;

    breakpoints.clear();
    sendChangeMessage();
}

void BreakpointManager::addListener (Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void BreakpointManager::removeListener (Listener* l)
{
    // Runs backwards so that a removal does not shift entries still to be visited.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners[i].get() == l)
            listeners.remove (i);
}

void BreakpointManager::sendChangeMessage()
{
    // A listener may delete itself or another listener from inside the callback.
    const juce::WeakReference<BreakpointManager> self (this);

    // The size is read again on each pass, so a listener added by a callback is reached in the
    // same round.
    for (int i = 0; i < listeners.size(); ++i)
    {
        if (auto* l = listeners[i].get())
            l->breakpointsChanged (*this);

        // A callback may also delete this manager; self lives on the stack and can still be
        // tested, while the members can't be touched any more.
        if (self == nullptr)
            return;
    }

    listeners.removeIf ([] (const juce::WeakReference<Listener>& w) { return w == nullptr; });
}

} // namespace mcl
