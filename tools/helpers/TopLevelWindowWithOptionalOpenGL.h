#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

/** A top-level window (the plug-in editor) that may render through one shared OpenGL
    context. Message thread only.

    The context comes from the OpenGL library (tools/opengl, GlContextHolder), which only the
    programs that draw through OpenGL link and turn on at start-up (useOpenGLForWindows). In a
    program without it (the plug-in: it loads no GL library) no factory is set and attachOpenGL
    leaves the window drawn in software.
*/
class TopLevelWindowWithOptionalOpenGL
{
public:
    /** What a window holds while a context is attached to it. */
    struct Attachment
    {
        virtual ~Attachment() = default;

        /** Detaches the context; the attachment stays until the window replaces or loses it. */
        virtual void detach() = 0;
    };

    using AttachmentFactory = std::unique_ptr<Attachment> (*) (juce::Component& topLevel);

    /** Sets how windows attach a context (null: they draw in software) and returns the
        previous factory. Called at start-up, before a window attaches. */
    static AttachmentFactory setAttachmentFactory (AttachmentFactory factory) noexcept;

    virtual ~TopLevelWindowWithOptionalOpenGL();

    /** Attaches a context to the component through the factory, replacing a previous one;
        without a factory the window keeps no attachment. */
    void attachOpenGL (juce::Component& topLevel);
    void releaseOpenGL();

    /** Whether a context has been attached (and not replaced since). */
    bool hasOpenGL() const noexcept { return attachment != nullptr; }

    /** What the factory attached, else null (tools/opengl's getContextHolder gives it as
        the context holder it is). */
    Attachment* getAttachment() const noexcept { return attachment.get(); }

    /** The first ancestor of the component that is such a window, or null. */
    static TopLevelWindowWithOptionalOpenGL* findRoot (juce::Component* c);

private:
    std::unique_ptr<Attachment> attachment;
};

} // namespace quor
