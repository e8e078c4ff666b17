#include "tools/threading/ThreadScopedFlag.h"

namespace quor
{

namespace
{
    // The innermost scope of any flag on this thread; each scope links to the one it encloses.
    thread_local ThreadScopedFlag::Scope* innermostScope = nullptr;
}

ThreadScopedFlag::Scope::Scope (const ThreadScopedFlag& f) noexcept
    : flag (&f), enclosing (innermostScope)
{
    innermostScope = this;
}

ThreadScopedFlag::Scope::~Scope()
{
    innermostScope = enclosing;
}

bool ThreadScopedFlag::isSetOnThisThread() const noexcept
{
    for (auto* s = innermostScope; s != nullptr; s = s->enclosing)
        if (s->flag == this)
            return true;

    return false;
}

} // namespace quor
