/*
 * Windows obtain their OpenGL attachment through a factory function held in one process-wide
 * pointer, so this code needs no OpenGL library itself. The factory must be set before a window
 * attaches, since a window does not try again by itself.
 */
#include "tools/helpers/TopLevelWindowWithOptionalOpenGL.h"

#include <atomic>

namespace quor
{

namespace
{
std::atomic<TopLevelWindowWithOptionalOpenGL::AttachmentFactory> attachmentFactory { nullptr };
}

TopLevelWindowWithOptionalOpenGL::AttachmentFactory
TopLevelWindowWithOptionalOpenGL::setAttachmentFactory (AttachmentFactory factory) noexcept
{
    return attachmentFactory.exchange (factory);
}

TopLevelWindowWithOptionalOpenGL::~TopLevelWindowWithOptionalOpenGL() = default;

void TopLevelWindowWithOptionalOpenGL::attachOpenGL (juce::Component& topLevel)
{
    auto* factory = attachmentFactory.load();
    // The factory runs before the assignment, so a previous attachment is destroyed only after the
    // new one exists.
    attachment = factory != nullptr ? factory (topLevel) : nullptr;
}

void TopLevelWindowWithOptionalOpenGL::releaseOpenGL()
{
    // The attachment is detached but still owned, so hasOpenGL stays true after this call.
    if (attachment != nullptr)
        attachment->detach();
}

TopLevelWindowWithOptionalOpenGL* TopLevelWindowWithOptionalOpenGL::findRoot (juce::Component* c)
{
    // The search starts at the parent, so a component that is such a window itself is not returned
    // for itself.
    for (auto* p = c != nullptr ? c->getParentComponent() : nullptr; p != nullptr; p = p->getParentComponent())
        if (auto* root = dynamic_cast<TopLevelWindowWithOptionalOpenGL*> (p))
            return root;

    return nullptr;
}

} // namespace quor
