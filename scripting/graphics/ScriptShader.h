#pragma once

#include "core/main_controller/ControlledObject.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/content/ScreenshotListener.h"
#include "scripting/graphics/ShaderBackend.h"
#include "scripting/graphics/ShaderErrorDisplay.h"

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
    gives "include cycle <file> -> ... -> <file>" (from that file back to it, as a script's
    include cycle is named), more than maxIncludeDepth nested or maxIncludes includes
    in all, or more than maxCodeBytes of code ("shader code larger than <maxCodeBytes> bytes",
    with ": <file>" for an include that went over), give a compile error and no program. So does
    a file that the project could not read ("<file> can't be read: <why>"); a file that is
    not there is empty text.

    Threads: script methods run on the script thread; drawing (perform) runs on the rendering
    thread. A new program text is handed over through an atomic shared pointer that the
    rendering thread takes and compiles, so neither thread ever sees a half-made program; the
    uniforms, the compile result, the statistics and the cached image sit under stateLock
    (a short copy, never held while drawing); the screenshot flags are atomics.

    Compile errors: the draw that compiles a program passes the outcome to the shader's error
    displays (each panel handler that drew it; the empty text on success) and writes a failure
    to the console, both with the lines of the shader's code (describeCompileError); code the
    parser refuses is written to the console when it is refused.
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
    static constexpr int maxErrorLines = 20;

    /** Reads one shader file (".glsl" appended when missing) and its includes into lines. */
    class FileParser : public ControlledObject
    {
    public:
        FileParser (MainController* mc, ProcessorWithScriptingContent* processor, const juce::String& fileName);

        /** Where the files come from: by default the controller's embedded script files. */
        using FileSource = std::function<juce::String (const juce::String& fileName)>;
        FileParser (FileSource source, const juce::String& fileName);

        /** The lines, or a failure (cycle, depth, size, count, a file that could not be read). */
        juce::Result parse (juce::StringArray& lines);

        /** The name a file is looked up by: ".glsl" appended unless it ends with it. */
        static juce::String getFileNameWithExtension (const juce::String& name);

        /** The reason for code over maxCodeBytes: "shader code larger than <maxCodeBytes> bytes",
            followed by ": <file>" when the file that went over is one the shader includes (its
            own file is named by the report, in front of the reason). */
        static juce::String tooLargeText();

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

    // Compile errors ===========================================================

    /** A display that hears each compile of this shader from now on (kept weakly; adding it
        twice keeps one). Any thread. */
    void addErrorDisplay (ShaderErrorDisplay* display);
    void removeErrorDisplay (ShaderErrorDisplay* display);
    int getNumErrorDisplays() const;

    /** The name compile errors are reported with: the shader file (".glsl" appended), or
        "ScriptShader" for code set without a file. */
    juce::String getNameForErrors() const;

    /** A driver's compile log with its line numbers turned into lines of the shader's code:
        each log line that names a line of the text the driver compiled (Mesa "0:12(5): ...",
        NVIDIA "0(12) : ...", AMD, Intel and Apple "ERROR: 0:12: ...") becomes "line N: ..."
        with N counted in the code after its includes, linesBeforeCode being the lines the
        driver saw before it (the backend's, the definitions' and the header's). A line that
        falls before the code, and every other log line, stays as the driver wrote it; blank
        log lines go, and lines past maxErrorLines are counted in one last line. */
    static juce::String describeCompileError (const juce::String& driverLog, int linesBeforeCode);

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
        int linesBeforeCode = 0;   // the definitions' and the header's
        juce::String name;         // getNameForErrors when the text was made
    };

    void uploadUniforms (ShaderBackend::Program& p);
    void refuse (const juce::Result& r);

    /** Passes a compile's outcome to the displays and a failure to the console. */
    void reportCompile (const juce::Result& r, int linesBeforeCode);
    void writeToConsole (const juce::String& name, const juce::String& text) const;

    // Script thread
    juce::NamedValueSet definitions;
    juce::String code, shaderFileName;
    std::shared_ptr<PendingProgram> pending;   // atomic access only
    std::atomic<bool> programSet { false };

    // Rendering thread
    std::unique_ptr<ShaderBackend::Program> program;
    ShaderBackend* programBackend = nullptr;
    double startTime = 0.0;
    int programLinesBeforeCode = 0;
    juce::String programName;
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
    juce::Array<juce::WeakReference<ShaderErrorDisplay>> errorDisplays;

    std::atomic<bool> cachedBufferEnabled { false }, screenshotPending { false };
    static inline std::atomic<bool> renderingScreenshot { false };
};

} // namespace ScriptingObjects
} // namespace quor
