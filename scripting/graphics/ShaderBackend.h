#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

namespace quor
{

/** What a script shader needs from the graphics driver: programs made from a fragment
    shader's text, compiled for the graphics that draws, uniforms uploaded while a program is
    active, a rectangle filled through it, pixels read back, and the driver's description.

    The engine's backend (getEngineBackend) is OpenGL in a program that links the OpenGL
    library and turns it on at start-up (scripting/opengl, useOpenGL). Without it, as in the
    plug-in, which loads no GL library, the engine's backend answers every graphics and fails
    each compile with the text notAvailableMessage, which the shader's displays and the console
    show; nothing is drawn. Tests give shaders a backend of their own to watch the calls.

    Threads: every call runs on the thread that renders (the GL thread of the context), except
    createProgram, which only keeps the text and may run anywhere.
*/
class ShaderBackend
{
public:
    struct BlendFunction
    {
        bool enabled = false;
        int source = 770, destination = 771; // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA
    };

    /** One program: its text, compiled on first use; uniforms go to it while it is active. */
    class Program
    {
    public:
        virtual ~Program() = default;

        /** Called each time the program is activated for drawing. */
        std::function<void (Program&)> onActivated;

        virtual void uploadFloats (const juce::String& name, const float* values, int numValues) = 0;
        virtual void uploadInt (const juce::String& name, int value) = 0;
        virtual void uploadFloatArray (const juce::String& name, const float* values, int numValues) = 0;
    };

    virtual ~ShaderBackend() = default;

    /** Whether the graphics draws through this backend (for GL: a context is current). */
    virtual bool isActive (juce::Graphics& g) const = 0;

    /** The driver's description ("VersionString", "Major", "Minor", "Vendor", "Renderer",
        "GLSL Version"); call while isActive. */
    virtual juce::var makeStatistics() const = 0;

    virtual std::unique_ptr<Program> createProgram (const juce::String& fullCode) = 0;

    /** Compiles the program for the graphics (once); the driver's error text on failure. */
    virtual juce::Result compile (Program& p, juce::Graphics& g) = 0;

    /** The lines the driver compiles before a program's own text (declarations the backend
        puts in front), so that an error's line can be given in the program's lines. Asked
        right after compile, on the same thread. */
    virtual int getNumLinesBeforeProgram() const { return 0; }

    /** Fills the area (the graphics' own coordinates) through the program, with the blend
        function applied when it is enabled and the earlier blend state restored after. */
    virtual void fill (Program& p, juce::Graphics& g, juce::Rectangle<int> area, BlendFunction blend) = 0;

    /** The pixels of the area of the current framebuffer (x from the left, y from the
        bottom, as the driver counts) as an RGB image whose first row is the top row. */
    virtual juce::Image readPixels (juce::Rectangle<int> area) = 0;

    /** The statistics without a driver: "0.0", 0, 0, "Inactive", "Inactive", "0.0.0". */
    static juce::var makeInactiveStatistics();

    /** The backend the engine's shaders draw through: the one set with setEngineBackend, else
        the backend without OpenGL. */
    static ShaderBackend& getEngineBackend() noexcept;

    /** Sets the engine's backend (null: the one without OpenGL) and returns the previous one
        (null when there was none). Called at start-up, before anything draws. */
    static ShaderBackend* setEngineBackend (ShaderBackend* backend) noexcept;

    /** The compile error of every shader where the program has no OpenGL. */
    static constexpr const char* notAvailableMessage = "OpenGL is not available in this program: shaders are not drawn";
};

} // namespace quor
