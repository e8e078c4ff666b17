#pragma once

#include <juce_core/juce_core.h>

namespace mcl
{

/** The breakpoints of one edited document, by zero-based line, with weakly held observers.
    Lines are kept sorted and unique; negative lines are ignored. A change (add, remove,
    toggle, clear) calls every live listener once. Message thread only.
*/
class BreakpointManager
{
public:
    struct Breakpoint
    {
        int line = 0;
    };

    struct Listener
    {
        virtual ~Listener() { masterReference.clear(); }

        /** Called after the set of breakpoints changed. */
        virtual void breakpointsChanged (BreakpointManager& manager) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    virtual ~BreakpointManager();

    /** True when the breakpoint was added (false for a negative line or one already set). */
    bool addBreakpoint (int line);
    bool removeBreakpoint (int line);

    /** Adds or removes the breakpoint of a line; true when it is set afterwards. */
    bool toggleBreakpoint (int line);
    void clear();

    bool hasBreakpoint (int line) const noexcept;
    const juce::Array<Breakpoint>& getBreakpoints() const noexcept { return breakpoints; }

    void addListener (Listener* l);
    void removeListener (Listener* l);

private:
    void sendChangeMessage();
    int indexOf (int line) const noexcept;

    juce::Array<Breakpoint> breakpoints;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BreakpointManager)
};

} // namespace mcl
