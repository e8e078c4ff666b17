#pragma once

#include "tools/helpers/TopLevelWindowWithOptionalOpenGL.h"

#include <juce_opengl/juce_opengl.h>

#include <memory>

namespace quor
{

/** One OpenGL context attached to a top-level component, shared by any number of child
    components that render with OpenGL (clients: components that are also OpenGLRenderers).
    Each render pass clears the target with backgroundColour, then gives every showing client
    its own viewport (its bounds in the host, in physical pixels) and calls its renderOpenGL.
    A client that becomes visible under the host is initialised (newOpenGLContextCreated)
    before it first renders; one that is hidden or leaves the host is closed
    (openGLContextClosing) on the next pass.

    Threads: the renderer callbacks run on the context's OpenGL thread, the listener callbacks
    and registration on the message thread. `stateLock` guards the clients' states and is
    never held while client code runs. The OpenGL thread holds `renderLock` while it calls
    into clients. Removing a client never waits for the OpenGL thread: removeClient marks the
    client closed and the OpenGL thread closes it on its next pass (the client stays alive
    until isClosed says so, or until the holder is detached). A client that goes calls
    dropClient first thing in its destructor: it waits only for a client call under way to
    return (client render code must therefore not take the message-manager lock) and drops the
    client without a close call. The component's own deletion notice, which drops a client
    that did not, comes from juce::Component's destructor, after the client's class has gone:
    a render may then run, or start, on a half-destroyed client.
*/
class GlContextHolder : public TopLevelWindowWithOptionalOpenGL::Attachment,
                        public juce::ComponentListener,
                        public juce::OpenGLRenderer
{
public:
    explicit GlContextHolder (juce::Component& topLevelComponent);
    ~GlContextHolder() override;

    /** Registers a client; its first state follows its visibility under the host. */
    void registerOpenGlRenderer (juce::Component* client);

    /** Marks the client closed without waiting; a component that is no client changes nothing. */
    void removeClient (juce::Component* client);

    /** Drops the client at once, waiting for a client call under way to return; called by a
        client's destructor before its own parts go. A component that is no client changes
        nothing. */
    void dropClient (juce::Component* client);

    /** True when the component is no client (any more), or was closed by the OpenGL thread. */
    bool isClosed (juce::Component* client) const;

    /** Stops listening to every client and detaches the context. */
    void detach() override;

    int getNumClients() const;
    juce::OpenGLContext& getContext() noexcept { return context; }

    void componentVisibilityChanged (juce::Component& c) override;
    void componentParentHierarchyChanged (juce::Component& c) override;
    void componentBeingDeleted (juce::Component& c) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    juce::Colour backgroundColour { 0xff000000 };

private:
    struct Client
    {
        juce::Component* component = nullptr;
        juce::OpenGLRenderer* renderer = nullptr;
        int currentState = 0, nextState = 0;
        bool removed = false;
    };

    void updateClients (bool closing, bool drawing);
    int wantedState (juce::Component& c) const;
    Client* findClient (juce::Component* c);
    const Client* findClient (juce::Component* c) const;

    juce::OpenGLContext context;
    juce::Component& hostComponent;
    juce::CriticalSection stateLock, renderLock;
    juce::Array<Client> renderClients;
};

/** Lets top-level windows attach a GlContextHolder (TopLevelWindowWithOptionalOpenGL::
    attachOpenGL); a program that draws through OpenGL calls it once at start-up. */
void useOpenGLForWindows();

/** The context holder attached to the window, or null. */
inline GlContextHolder* getContextHolder (const TopLevelWindowWithOptionalOpenGL& window) noexcept
{
    return dynamic_cast<GlContextHolder*> (window.getAttachment());
}

} // namespace quor
