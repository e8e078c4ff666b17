/*
 * Drives many child renderers from one OpenGL context by keeping a wanted state and a current
 * state for each. Registration, removal and component notices write only the wanted side, under
 * stateLock. On the OpenGL thread, updateClients compares the two, moves current to wanted and
 * makes the resulting close, initialise and render calls on copies after releasing that lock.
 * Where both locks are needed, renderLock is taken before stateLock; the opposite order could
 * deadlock.
 */
#include "tools/opengl/GlContextHolder.h"

#include <cmath>

namespace quor
{

GlContextHolder::GlContextHolder (juce::Component& topLevel)
    : hostComponent (topLevel)
{
    // The renderer has to be set before attachTo. Continuous repainting keeps passes coming, so a
    // changed wanted state is picked up without anyone asking for a repaint.
    context.setRenderer (this);
    context.setContinuousRepainting (true);
    context.setComponentPaintingEnabled (true);
    context.attachTo (topLevel);
}

GlContextHolder::~GlContextHolder()
{
    detach();
}

void GlContextHolder::detach()
{
    // Pointers are copied first so that listener calls run without stateLock. It must also be free
    // during context.detach, because the closing callback takes it on the OpenGL thread while this
    // thread waits.
    juce::Array<juce::Component*> components;
    {
        const juce::ScopedLock sl (stateLock);

        for (auto& c : renderClients)
            if (c.component != nullptr)
                components.add (c.component);
    }

    for (auto* c : components)
        c->removeComponentListener (this);

    // Detaching stops the OpenGL thread, which closes the running clients (still alive here).
    context.detach();

    const juce::ScopedLock sl (stateLock);
    renderClients.clear();
}

// Gives 1 for a visible descendant of the host at any depth, otherwise 0. The host itself is not
// its own parent, so it gives 0.
int GlContextHolder::wantedState (juce::Component& c) const
{
    return (hostComponent.isParentOf (&c) && c.isVisible()) ? 1 : 0;
}

GlContextHolder::Client* GlContextHolder::findClient (juce::Component* c)
{
    // Entries marked removed are skipped, so a component can register again while its old entry
    // still awaits closing; the list then holds both.
    for (auto& client : renderClients)
        if (client.component == c && ! client.removed)
            return &client;

    return nullptr;
}

const GlContextHolder::Client* GlContextHolder::findClient (juce::Component* c) const
{
    for (auto& client : renderClients)
        if (client.component == c && ! client.removed)
            return &client;

    return nullptr;
}

void GlContextHolder::registerOpenGlRenderer (juce::Component* c)
{
    auto* renderer = dynamic_cast<juce::OpenGLRenderer*> (c);

    if (renderer == nullptr)
        return;

    {
        const juce::ScopedLock sl (stateLock);

        if (findClient (c) != nullptr)
            return;

        Client client;
        client.component = c;
        client.renderer = renderer;
        // With currentState still 0, a wanted state of 1 makes the next pass initialise the
        // client.
        client.nextState = wantedState (*c);
        renderClients.add (client);
    }

    c->addComponentListener (this);
}

void GlContextHolder::removeClient (juce::Component* c)
{
    {
        const juce::ScopedLock sl (stateLock);
        auto* client = findClient (c);

        if (client == nullptr)
            return;

        // The entry stays listed so that updateClients can still see a current state of 1 and
        // close it. A client never initialised is erased without a close call.
        client->nextState = 0;
        client->removed = true;
    }

    c->removeComponentListener (this);
}

bool GlContextHolder::isClosed (juce::Component* c) const
{
    const juce::ScopedLock sl (stateLock);

    // Checks every entry, since a component registered again may have two. A live entry counts as
    // open even while hidden.
    for (auto& client : renderClients)
        if (client.component == c && (! client.removed || client.currentState != 0))
            return false;

    return true;
}

int GlContextHolder::getNumClients() const
{
    const juce::ScopedLock sl (stateLock);
    int n = 0;

    for (auto& client : renderClients)
        n += client.removed ? 0 : 1;

    return n;
}

void GlContextHolder::componentVisibilityChanged (juce::Component& c)
{
    const juce::ScopedLock sl (stateLock);

    if (auto* client = findClient (&c))
        client->nextState = wantedState (c);
}

void GlContextHolder::componentParentHierarchyChanged (juce::Component& c)
{
    componentVisibilityChanged (c);
}

void GlContextHolder::dropClient (juce::Component* c)
{
    if (c == nullptr)
        return;

    c->removeComponentListener (this);

    // Wait only for a client call under way; the OpenGL thread never waits for this thread
    // while it holds renderLock.
    const juce::ScopedLock rl (renderLock);
    // Holding renderLock here means no pass still has copied pointers to this component. Both live
    // and removed entries go.
    const juce::ScopedLock sl (stateLock);

    for (int i = renderClients.size(); --i >= 0;)
        if (renderClients.getReference (i).component == c)
            renderClients.remove (i);
}

void GlContextHolder::componentBeingDeleted (juce::Component& c)
{
    dropClient (&c);
}

void GlContextHolder::newOpenGLContextCreated()
{
    updateClients (false, false);
}

void GlContextHolder::renderOpenGL()
{
    juce::OpenGLHelpers::clear (backgroundColour);
    updateClients (false, true);
}

void GlContextHolder::openGLContextClosing()
{
    updateClients (true, false);
}

void GlContextHolder::updateClients (bool closing, bool drawing)
{
    // The OpenGL thread only. Client code runs under renderLock, never under stateLock.
    const juce::ScopedLock rl (renderLock);
    juce::Array<Client> toInitialise, toRender, toClose;

    {
        const juce::ScopedLock sl (stateLock);

        for (int i = renderClients.size(); --i >= 0;)
        {
            auto& c = renderClients.getReference (i);
            // Closing overrides the wanted state without storing it, so clients that still want 1
            // are initialised again if a new context is created.
            const int next = closing ? 0 : c.nextState;

            if (c.currentState == 0 && next == 1)
                toInitialise.add (c);
            else if (c.currentState == 1 && next == 1)
                toRender.add (c);
            else if (c.currentState == 1 && next == 0)
                toClose.add (c);

            c.currentState = next;

            if (c.removed && next == 0)
                renderClients.remove (i);
        }
    }

    // Closing comes before initialising so that a component registered again has its old entry
    // closed before its new one starts.
    for (auto& c : toClose)
        c.renderer->openGLContextClosing();

    for (auto& c : toInitialise)
        c.renderer->newOpenGLContextCreated();

    // Clients initialised in this pass are not in toRender; they first draw on the next render
    // pass.
    if (! drawing || toRender.isEmpty())
        return;

    const auto scale = (float) context.getRenderingScale();
    const auto hostHeight = (float) hostComponent.getHeight() * scale;

    // Render in registration order (the list was walked backwards).
    for (int i = toRender.size(); --i >= 0;)
    {
        auto& c = toRender.getReference (i);
        const auto b = hostComponent.getLocalArea (c.component, c.component->getLocalBounds()).toFloat() * scale;
        // Edges round outwards so that partly covered pixels are included: at scale 1.5, y from
        // 101 to 201 becomes 151.5 to 301.5, giving top 151 and bottom 302.
        const auto left = (int) std::floor (b.getX()), top = (int) std::floor (b.getY());
        const auto right = (int) std::ceil (b.getRight()), bottom = (int) std::ceil (b.getBottom());

        // OpenGL measures y from the bottom edge, JUCE from the top. With a host 600 pixels high
        // and a client from 150 to 300, the viewport starts at 300 and is 150 high.
        juce::gl::glViewport (left, (int) hostHeight - bottom, right - left, bottom - top);
        juce::OpenGLHelpers::clear (backgroundColour);
        c.renderer->renderOpenGL();
    }
}

//==============================================================================
void useOpenGLForWindows()
{
    TopLevelWindowWithOptionalOpenGL::setAttachmentFactory ([] (juce::Component& topLevel)
                                                            -> std::unique_ptr<TopLevelWindowWithOptionalOpenGL::Attachment>
    {
        return std::make_unique<GlContextHolder> (topLevel);
    });
}

} // namespace quor
