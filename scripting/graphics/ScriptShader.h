#pragma once

#include "core/main_controller/ControlledObject.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/content/ScreenshotListener.h"
#include "scripting/graphics/ShaderBackend.h"

#include <atomic>
#include <memory>

namespace quor
{

class ProcessorWithScriptingContent;

namespace ScriptingObjects
{

/** A GLSL fragment shader that a script applies to an area of a panel (Graphics.applyShader),
    made by Content.createShader. The code comes from the embedded ".glsl" files (with quoted
    or bare #include lines resolved), is prefixed by the script's #define lines and a fixed
    header (uScale, iTime, iMouse, uOffset, iResolution, fragCoord, fragColor) and compiled
    lazily on the rendering thread by the graphics' ShaderBackend. The object keeps the
    script's uniforms, the blend function, the compile result ("uncompiled" until a draw
    compiled it), the driver statistics, a cached image for screenshots and a zstd + Base64
    form of its code.

    Include resolution is bounded: a file that includes itself (directly or through others)
    gives "include cycle: <file>", more than maxIncludeDepth nested or maxIncludes includes
    in all, or more than maxCodeBytes of code, give a compile error and no program.

    Threads: script methods run on the script thread; drawing (perform) runs on the rendering
    thread. A new program text is handed over through an atomic shared pointer that the
    rendering thread takes and compiles, so neither thread ever sees a half-made program; the
    uniforms, the compile result, the statistics and the cached image sit under stateLock
    (a short copy, never held while drawing); the screenshot flags are atomics.
*/
class ScriptShader : public ConstScriptingObject,
                     public ScreenshotListener
{
public:
    static constexpr int maxIncludeDepth = 16;
    static constexpr int maxIncludes = 256;
    static constexpr size_t maxCodeBytes = 1024 * 1024;
    static constexpr size_t maxExpandedBase64Bytes = maxCodeBytes;
    static constexpr int screenshotWaitLimitMs = 2000;

    /** Reads one shader file (".glsl" appended when missing) and its includes into lines. */
    class FileParser : public ControlledObject
    {
    public:
        FileParser (MainController* mc, ProcessorWithScriptingContent* processor, const juce::String& fileName);

        /** Where the files come from: by default the controller's embedded script files. */
        using FileSource = std::function<juce::String (const juce::String& fileName)>;
        FileParser (FileSource source, const juce::String& fileName);

        /** The lines, or a failure (cycle, depth, size, count). */
        juce::Result parse (juce::StringArray& lines);

        /** The name a file is looked up by: ".glsl" appended unless it ends with it. */
        static juce::String getFileNameWithExtension (const juce::String& name);

    private:
        struct Context;
        juce::Result parse (juce::StringArray& lines, Context& context, int depth);

        ProcessorWithScriptingContent* processor = nullptr;
        FileSource source;
        juce::String code, fileName;
    };

    explicit ScriptShader (ProcessorWithScriptingContent* processor);
    ~ScriptShader() override;

    static const juce::Identifier& getStaticObjectName();
    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    // Script methods ===========================================================

    void setFragmentShader (const juce::String& shaderFile);
    void setUniformData (const juce::String& id, const juce::var& data);
    void setBlendFunc (bool enabled, int sourceFactor, int destinationFactor);
    void fromBase64 (const juce::String& data);
    juce::String toBase64() const;
    juce::var getOpenGLStatistics() const;
    void setEnableCachedBuffer (bool shouldEnable) { cachedBufferEnabled = shouldEnable; }
    void setPreprocessor (const juce::String& name, const juce::var& value);

    // The object's operations ==================================================

    /** Definitions, header and code; the program that draws is made from this text. */
    void compileRawCode (const juce::String& code);
    static juce::String getHeader();

    juce::String getCode() const;
    juce::String getCompiledCode() const;
    juce::String getShaderFileName() const;
    juce::NamedValueSet getUniforms() const;
    ShaderBackend::BlendFunction getBlendFunction() const;

    juce::Result getCompileResult() const;
    void setCompileResult (const juce::Result& r);
    bool isCompiled() const { return getCompileResult().getErrorMessage().isEmpty(); }

    /** Whether there is code to draw (set, and not refused by the parser). */
    bool hasProgram() const;

    /** Rebuilds the statistics (the backend's while it is active, else "Inactive"). */
    void makeStatistics (ShaderBackend& backend, juce::Graphics& g);

    void setGlobalBounds (juce::Rectangle<int> bounds, float scale);
    bool shouldWriteToBuffer() const { return cachedBufferEnabled || screenshotPending; }
    void setScreenshotBuffer (CachedImageBuffer::Ptr buffer);
    CachedImageBuffer::Ptr getScreenshotBuffer() const;

    static void setRenderingScreenshot (bool isRendering) noexcept { renderingScreenshot = isRendering; }
    static bool isRenderingScreenshot() noexcept { return renderingScreenshot; }

    bool isScreenshotPending() const noexcept { return screenshotPending; }

    /** Arms a screenshot (compiled and the cached buffer enabled); the compile result. */
    juce::Result prepareScreenshotResult();

    /** Waits (steps of 200 ms, at most 2000 ms) until a draw took the pending screenshot;
        the milliseconds waited, 0 at once without one. */
    int blockWhileWaiting();

    /** One draw of the area (the graphics' coordinates) as the draw action does it: the
        cached image while a screenshot renders, else compile when pending, set the uniforms,
        fill through the program with the blend function, read the pixels back when asked.
        globalBounds is the drawing component's physical placement in its top-level window
        (topLevelHeight high); scale the physical pixel scale. actionBuffer is the draw
        action's own buffer (replaced when pixels are read). */
    void perform (juce::Graphics& g, ShaderBackend& backend, juce::Rectangle<int> area, juce::Rectangle<int> globalBounds,
                  int topLevelHeight, float scale, CachedImageBuffer::Ptr& actionBuffer);

    // ScreenshotListener =======================================================

    void makeScreenshot (const juce::File&, juce::Rectangle<float>) override {}
    void prepareScreenshot() override { prepareScreenshotResult(); }
    void waitUntilReadyForScreenshot() override { blockWhileWaiting(); }
    void visualGuidesChanged() override {}

private:
    /** A program text as the script thread made it, taken over by the rendering thread. */
    struct PendingProgram
    {
        juce::String code;
        double startTime = 0.0;
    };

    void uploadUniforms (ShaderBackend::Program& p);
    void refuse (const juce::Result& r);

    // Script thread
    juce::NamedValueSet definitions;
    juce::String code, shaderFileName;
    std::shared_ptr<PendingProgram> pending;   // atomic access only
    std::atomic<bool> programSet { false };

    // Rendering thread
    std::unique_ptr<ShaderBackend::Program> program;
    ShaderBackend* programBackend = nullptr;
    double startTime = 0.0;
    bool compilePending = false;

    // Both (under stateLock)
    mutable juce::SpinLock stateLock;
    juce::String compiledCode;
    juce::NamedValueSet uniforms;
    juce::var statistics;
    juce::Result compileResult = juce::Result::fail ("uncompiled");
    CachedImageBuffer::Ptr cachedImage;
    juce::Rectangle<float> globalBoundsF, localArea;
    float uScale = 1.0f;
    ShaderBackend::BlendFunction blend;

    std::atomic<bool> cachedBufferEnabled { false }, screenshotPending { false };
    static inline std::atomic<bool> renderingScreenshot { false };
};

} // namespace ScriptingObjects
} // namespace quor
