/*
 * Compiles and draws script shaders through JUCE's custom shader, using the GL context current on
 * the calling thread. OpenGLBackend makes a GLProgram from the code, and compile and fill then
 * work on the JUCE shader inside it. When JUCE activates that shader, GLProgram calls onActivated,
 * the only time its uniform uploads can reach the program. Without a current context, statistics,
 * pixel reads and drawing fall back to inactive or empty results.
 */
#include "scripting/opengl/OpenGLShaderBackend.h"

#include "tools/opengl/GlContextHolder.h"
#include "tools/text/Utf8.h"

#include <juce_opengl/juce_opengl.h>

#include <cstring>
#include <vector>

namespace quor
{

namespace shader_gl_backend
{
using namespace juce::gl;

// glGetString gives null when the query fails, which becomes an empty string here.
juce::String glString (GLenum name)
{
    const auto* s = reinterpret_cast<const char*> (glGetString (name));
    // The driver's bytes: shown whatever they hold.
    return s != nullptr ? quor::utf8::toTextReplacingInvalid (s, std::strlen (s)) : juce::String();
}

/** A program on JUCE's custom shader of the GL graphics context. */
class GLProgram : public ShaderBackend::Program
{
public:
    explicit GLProgram (const juce::String& code) : shader (code)
    {
        // The callback captures this, so a GLProgram must stay at its address; createProgram keeps
        // it on the heap.
        shader.onShaderActivated = [this] (juce::OpenGLShaderProgram& p)
        {
            active = &p;

            if (onActivated)
                onActivated (*this);

            // The pointer is only good during the activation; clearing it makes later uploads find
            // location -1.
            active = nullptr;
        };
    }

    // Gives -1 outside an activation or for a name the linked program does not use. GL silently
    // ignores uploads to -1, so the callers need no check.
    GLint location (const juce::String& name) const
    {
        return active != nullptr ? glGetUniformLocation (active->getProgramID(), name.toRawUTF8()) : -1;
    }

    void uploadFloats (const juce::String& name, const float* v, int n) override
    {
        const auto l = location (name);

        switch (n)
        {
            case 1: glUniform1f (l, v[0]); break;
            case 2: glUniform2f (l, v[0], v[1]); break;
            case 3: glUniform3f (l, v[0], v[1], v[2]); break;
            case 4: glUniform4f (l, v[0], v[1], v[2], v[3]); break;
            default: break;
        }
    }

    void uploadInt (const juce::String& name, int value) override { glUniform1i (location (name), value); }

    // Here n is the number of array elements, not the size of a vector as in uploadFloats.
    void uploadFloatArray (const juce::String& name, const float* v, int n) override
    {
        glUniform1fv (location (name), n, v);
    }

    juce::OpenGLGraphicsContextCustomShader shader;
    juce::OpenGLShaderProgram* active = nullptr;
};

class OpenGLBackend : public ShaderBackend
{
public:
    /** A GL context is current and the graphics draws through it (not into an image). */
    bool isActive (juce::Graphics& g) const override
    {
        // A component can be painted into an image while a GL context is current; the software
        // renderer then gives it away, and GL calls would miss that image.
        return juce::OpenGLContext::getCurrentContext() != nullptr
            && dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) == nullptr;
    }

    juce::var makeStatistics() const override
    {
        if (juce::OpenGLContext::getCurrentContext() == nullptr)
            return makeInactiveStatistics();

        auto* o = new juce::DynamicObject();
        const auto version = glString (GL_VERSION);
        o->setProperty ("VersionString", version);

        GLint major = 0, minor = 0;
        glGetIntegerv (GL_MAJOR_VERSION, &major);
        bool failed = glGetError() != GL_NO_ERROR;
        glGetIntegerv (GL_MINOR_VERSION, &minor);
        // glGetError stands first so that it runs even after a failed major query; the other way
        // round, the short circuit would leave the second error pending in the context.
        failed = glGetError() != GL_NO_ERROR || failed;

        // Older drivers know no version queries: the numbers come from the text.
        if (failed)
        {
            // For a text such as "2.1.0 Build 8" this keeps "2.1.0", from which major becomes 2
            // and minor, read from "1.0", becomes 1.
            const auto numbers = version.upToFirstOccurrenceOf (" ", false, false);
            major = numbers.upToFirstOccurrenceOf (".", false, false).getIntValue();
            minor = numbers.fromFirstOccurrenceOf (".", false, false).getIntValue();
        }

        o->setProperty ("Major", (int) major);
        o->setProperty ("Minor", (int) minor);
        o->setProperty ("Vendor", glString (GL_VENDOR));
        o->setProperty ("Renderer", glString (GL_RENDERER));
        o->setProperty ("GLSL Version", juce::OpenGLShaderProgram::getLanguageVersion());
        return juce::var (o);
    }

    std::unique_ptr<Program> createProgram (const juce::String& code) override
    {
        return std::make_unique<GLProgram> (code);
    }

    juce::Result compile (Program& p, juce::Graphics& g) override
    {
        if (! isActive (g))
            return juce::Result::fail ("uncompiled");

        // The cast relies on p coming from this backend's createProgram.
        return static_cast<GLProgram&> (p).shader.checkCompilation (g.getInternalContext());
    }

    int getNumLinesBeforeProgram() const override
    {
        // JUCE's custom shader puts two lines in front (its frontColour and pixelPos
        // varyings, then the pixelAlpha definition); on GL 3.2 and later its translation
        // to the newer GLSL puts the version and output lines before those.
        constexpr int customShaderLines = 2;

        if (juce::OpenGLContext::getCurrentContext() == nullptr)
            return customShaderLines;

        const auto translated = juce::OpenGLHelpers::translateFragmentShaderToV3 (juce::String());
        return customShaderLines + translated.retainCharacters ("\n").length();
    }

    void fill (Program& p, juce::Graphics& g, juce::Rectangle<int> area, BlendFunction blend) override
    {
        if (! isActive (g))
            return;

        // The graphics context goes on drawing with the same GL state after this fill, so the
        // blend state is saved first and put back below.
        const bool wasEnabled = glIsEnabled (GL_BLEND) == GL_TRUE;
        GLint oldSource = GL_ONE, oldDestination = GL_ZERO;
        glGetIntegerv (GL_BLEND_SRC, &oldSource);
        glGetIntegerv (GL_BLEND_DST, &oldDestination);

        if (blend.enabled)
        {
            glEnable (GL_BLEND);
            glBlendFunc ((GLenum) blend.source, (GLenum) blend.destination);
        }

        // Drawing activates the shader, so onActivated runs inside this call and the uniforms are
        // uploaded here.
        static_cast<GLProgram&> (p).shader.fillRect (g.getInternalContext(), area);

        if (blend.enabled)
        {
            if (! wasEnabled)
                glDisable (GL_BLEND);

            glBlendFunc ((GLenum) oldSource, (GLenum) oldDestination);
        }
    }

    juce::Image readPixels (juce::Rectangle<int> area) override
    {
        if (juce::OpenGLContext::getCurrentContext() == nullptr || area.isEmpty())
            return {};

        const int w = area.getWidth(), h = area.getHeight();
        // Widened before multiplying, so that a large area does not overflow int.
        std::vector<juce::uint8> rgba ((size_t) w * (size_t) h * 4);

        glFinish();
        // Rows must be packed without padding, because the copy below steps exactly w * 4 bytes
        // per row.
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        glReadPixels (area.getX(), area.getY(), w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

        juce::Image image (juce::Image::RGB, w, h, true);
        juce::Image::BitmapData bd (image, juce::Image::BitmapData::writeOnly);

        // The driver's rows run bottom-up: the last row read is the top row.
        for (int y = 0; y < h; ++y)
        {
            // With h = 3, image row 0 takes buffer row 2 and image row 2 takes buffer row 0.
            const auto* row = rgba.data() + (size_t) (h - 1 - y) * (size_t) w * 4;

            // The fourth byte, alpha, is dropped, as the image is RGB.
            for (int x = 0; x < w; ++x)
                bd.setPixelColour (x, y, juce::Colour (row[x * 4], row[x * 4 + 1], row[x * 4 + 2]));
        }

        return image;
    }
};

} // namespace shader_gl_backend

ShaderBackend& getOpenGLShaderBackend()
{
    // Built on the first call and kept until the program ends, so the pointer that useOpenGL
    // installs stays valid while it runs.
    static shader_gl_backend::OpenGLBackend backend;
    return backend;
}

void useOpenGL()
{
    useOpenGLForWindows();
    ShaderBackend::setEngineBackend (&getOpenGLShaderBackend());
}

} // namespace quor
