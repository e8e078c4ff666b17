#pragma once

namespace quor
{

/** The interface content as the engine sees it under the root name "Content": before an
    engine goes, the content's components drop every script value they hold (control
    callbacks, paint routines, timers), so that none keeps the old engine's values alive.

    Threads: called by the engine's destructor, on the thread that replaces the engine.
*/
class ReleasableScriptContent
{
public:
    virtual ~ReleasableScriptContent() = default;

    /** Calls releaseScriptReferences on every component, in index order. */
    virtual void releaseScriptReferences() = 0;
};

} // namespace quor
