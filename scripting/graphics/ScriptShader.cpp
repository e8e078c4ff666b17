/*
 * Assembles shader text from project files or Base64 data, compiles it at draw time and reports
 * what the driver says. New text passes through compileRawCode(), which puts definitions and a
 * header before it and publishes a PendingProgram through an atomic pointer; refuse() withdraws
 * the program instead. perform() takes the pending program over, compiles it once and fills the
 * area, with uploadUniforms() supplying the values. stateLock guards what script and drawing
 * share, such as uniforms, blend mode and results, while the console and the error displays are
 * called outside it.
 */
#include "scripting/graphics/ScriptShader.h"

#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/text/BoundedBase64.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/Utf8.h"

#include <cmath>

namespace quor::ScriptingObjects
{

// FileParser ===================================================================

namespace
{
/** An include cycle's files as a script's cycle is named: from the file that comes again (in
    the files being read, outermost first) to its coming again, "a.glsl -> b.glsl -> a.glsl". */
juce::String includeCycleText (const juce::StringArray& stack, const juce::String& repeated)
{
    // With a, b, c being read and b coming again, copying starts at index 1 and gives "b -> c ->
    // b". The caller has already found the name in the stack, so the index is valid.
    juce::StringArray cycle;
    cycle.addArray (stack, stack.indexOf (repeated));
    cycle.add (repeated);
    return cycle.joinIntoString (" -> ");
}
} // namespace

/** What every parser of one shader shares: the files being read now (outermost first), the
    number of includes so far and the bytes collected. */
struct ScriptShader::FileParser::Context
{
    juce::StringArray stack;
    int numIncludes = 0;
    // A file counts again each time it is included, so repeated includes of one large file reach
    // the limit too.
    size_t numBytes = 0;
};

ScriptShader::FileParser::FileParser (MainController* mc, ProcessorWithScriptingContent* p, const juce::String& name)
    : ControlledObject (mc), processor (p), fileName (name)
{
}

// No controller is needed here, because parse() asks the source function first when there is one.
ScriptShader::FileParser::FileParser (FileSource s, const juce::String& name)
    : ControlledObject (nullptr), source (std::move (s)), fileName (name)
{
}

juce::String ScriptShader::FileParser::getFileNameWithExtension (const juce::String& name)
{
    return name.endsWith (".glsl") ? name : name + ".glsl";
}

juce::String ScriptShader::FileParser::tooLargeText()
{
    return "shader code larger than " + juce::String ((int) maxCodeBytes) + " bytes";
}

juce::Result ScriptShader::FileParser::parse (juce::StringArray& lines)
{
    // The context is new for each top-level parse, so the limits count per shader and a failed
    // parse leaves nothing behind for the next one.
    Context context;
    return parse (lines, context, 0);
}

// Appends the file's lines to the shared list and recurses at each include line, so included text
// lands where that line stood. After a failure the list may hold part of the text, so it is of use
// only when the result is ok.
juce::Result ScriptShader::FileParser::parse (juce::StringArray& lines, Context& context, int depth)
{
    const auto name = getFileNameWithExtension (fileName);

    // Names are compared with their extension, so "a" and "a.glsl" are the same file. Only a file
    // still being read makes a cycle; one that was finished may be included again.
    if (context.stack.contains (name))
        return juce::Result::fail ("include cycle " + includeCycleText (context.stack, name));

    // The shader's own file has depth 0, so exactly maxIncludeDepth levels of includes fit below
    // it.
    if (depth > maxIncludeDepth)
        return juce::Result::fail ("includes nested deeper than " + juce::String (maxIncludeDepth) + ": " + name);

    if (source)
        code << source (name);
    else if (auto* mc = getMainController())
    {
        // A file that is not there is empty text; one the project could not read is refused
        // with why, not compiled as empty text. The shader's own file is named by whoever
        // reports the result (its console line starts with it); an included one is named here.
        const auto file = mc->getScriptCompileBroadcaster().findEmbeddedFile (name);

        if (file.kind == GlobalScriptCompileBroadcaster::EmbeddedFile::Kind::unreadable)
            return juce::Result::fail (depth == 0 ? file.problem : name + " " + file.problem);

        code << file.content;
    }

    context.numBytes += code.getNumBytesAsUTF8();

    // Named as a file the project could not read is: the shader's own file by the report.
    if (context.numBytes > maxCodeBytes)
        return juce::Result::fail (tooLargeText() + (depth == 0 ? juce::String() : ": " + name));

    // Text without the directive goes in as one entry, however many lines it has; the caller joins
    // the entries with newlines. Such a file includes nothing, so it need not enter the stack.
    if (! code.contains ("#include"))
    {
        lines.add (code);
        return juce::Result::ok();
    }

    context.stack.add (name);
    juce::StringArray own;
    own.addLines (code);

    for (const auto& line : own)
    {
        // The directive counts only at the very start of a line; with spaces or other text before
        // it the line is copied unchanged.
        if (! line.startsWith ("#include"))
        {
            lines.add (line);
            continue;
        }

        if (++context.numIncludes > maxIncludes)
            return juce::Result::fail ("more than " + juce::String (maxIncludes) + " includes");

        // "#include" has 8 characters, so the rest of the line, trimmed and without its quotes, is
        // the name: #include "noise.glsl" gives noise.glsl.
        const auto included = line.substring (8).trim().unquoted();
        FileParser child (getMainController(), processor, included);
        // Handed on so that nested files are read from the same place as their parent.
        child.source = source;
        const auto r = child.parse (lines, context, depth + 1);

        if (r.failed())
            return r;

        // This empty entry is a line of the joined code and counts in the line numbers of compile
        // errors.
        lines.add ({});
    }

    // Taken off once the file is done, which lets a later line include it again without being
    // mistaken for a cycle.
    context.stack.removeString (name);
    return juce::Result::ok();
}

// ScriptShader ===================================================================

ScriptShader::ScriptShader (ProcessorWithScriptingContent* p) : ConstScriptingObject (p, 11)
{
    // These are OpenGL's own enum values; setBlendFunc() stores the numbers it is given unchanged,
    // so a script can pass the constants straight through.
    const std::pair<const char*, int> blendFactors[] = {
        { "GL_ZERO", 0 }, { "GL_ONE", 1 }, { "GL_SRC_COLOR", 768 }, { "GL_ONE_MINUS_SRC_COLOR", 769 },
        { "GL_DST_COLOR", 774 }, { "GL_ONE_MINUS_DST_COLOR", 775 }, { "GL_SRC_ALPHA", 770 },
        { "GL_ONE_MINUS_SRC_ALPHA", 771 }, { "GL_DST_ALPHA", 772 }, { "GL_ONE_MINUS_DST_ALPHA", 773 },
        { "GL_SRC_ALPHA_SATURATE", 776 }
    };

    for (const auto& [name, value] : blendFactors)
        addConstant (name, value);

    using namespace api_wrapper;
    add<&ScriptShader::setFragmentShader> (*this, "setFragmentShader");
    add<&ScriptShader::setUniformData> (*this, "setUniformData");
    add<&ScriptShader::setBlendFunc> (*this, "setBlendFunc");
    add<&ScriptShader::fromBase64> (*this, "fromBase64");
    add<&ScriptShader::toBase64> (*this, "toBase64");
    add<&ScriptShader::getOpenGLStatistics> (*this, "getOpenGLStatistics");
    add<&ScriptShader::setEnableCachedBuffer> (*this, "setEnableCachedBuffer");
    add<&ScriptShader::setPreprocessor> (*this, "setPreprocessor");
}

ScriptShader::~ScriptShader() = default;

const juce::Identifier& ScriptShader::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptShader");
    return id;
}

void ScriptShader::setFragmentShader (const juce::String& shaderFile)
{
    // Stored before parsing, so that a refusal below already names this file on the console.
    shaderFileName = shaderFile;

    MainController* mc = nullptr;
    auto* processor = getOwnerProcessor();

    if (auto* controlled = dynamic_cast<ControlledObject*> (processor))
        mc = controlled->getMainController();

    FileParser parser (mc, processor, shaderFile);
    juce::StringArray lines;
    const auto r = parser.parse (lines);

    if (r.failed())
    {
        refuse (r);
        return;
    }

    compileRawCode (lines.joinIntoString ("\n"));
}

void ScriptShader::refuse (const juce::Result& r)
{
    // Nothing is drawn with refused code: no program, the reason as the compile result.
    std::atomic_store (&pending, std::shared_ptr<PendingProgram>());
    // Clearing the pending pointer only drops text that no draw has taken yet. This flag is what
    // stops perform() from drawing the program it already holds.
    programSet = false;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        compiledCode.clear();
        compileResult = r;
    }

    writeToConsole (getNameForErrors(), r.getErrorMessage());
}

void ScriptShader::writeToConsole (const juce::String& name, const juce::String& text) const
{
    if (auto* controlled = dynamic_cast<ControlledObject*> (getOwnerProcessor()))
        if (auto* mc = controlled->getMainController())
            mc->getConsoleHandler().writeToConsole (name + ": " + text, 1);
}

juce::String ScriptShader::getNameForErrors() const
{
    return shaderFileName.isNotEmpty() ? FileParser::getFileNameWithExtension (shaderFileName) : juce::String ("ScriptShader");
}

void ScriptShader::addErrorDisplay (ShaderErrorDisplay* display)
{
    if (display == nullptr)
        return;

    const juce::SpinLock::ScopedLockType sl (stateLock);

    // Runs backwards, so removing an entry does not shift the ones still to be visited.
    for (int i = errorDisplays.size(); --i >= 0;)
    {
        const auto* existing = errorDisplays.getReference (i).get();

        // A display already in the list is not added twice, so it gets each report once.
        if (existing == display)
            return;

        // Displays that went are dropped as others come.
        if (existing == nullptr)
            errorDisplays.remove (i);
    }

    errorDisplays.add (display);
}

void ScriptShader::removeErrorDisplay (ShaderErrorDisplay* display)
{
    const juce::SpinLock::ScopedLockType sl (stateLock);

    for (int i = errorDisplays.size(); --i >= 0;)
        if (errorDisplays.getReference (i).get() == display)
            errorDisplays.remove (i);
}

int ScriptShader::getNumErrorDisplays() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    int n = 0;

    for (const auto& d : errorDisplays)
        n += d.get() != nullptr ? 1 : 0;

    return n;
}

juce::String ScriptShader::describeCompileError (const juce::String& driverLog, int linesBeforeCode)
{
    // The driver's line number in one log line and where the message after it starts; -1
    // when the line names none.
    auto readLine = [] (const juce::String& logLine, int& messageStart) -> int
    {
        auto digitsAt = [&logLine] (int i, int& end)
        {
            end = i;

            while (end < logLine.length() && juce::CharacterFunctions::isDigit (logLine[end]))
                ++end;

            // Returns -1 when there are no digits or 9 and more; up to 8 digits always fit an int.
            return end > i && end - i < 9 ? logLine.substring (i, end).getIntValue() : -1;
        };

        auto skipSpaces = [&logLine] (int i)
        {
            while (i < logLine.length() && logLine[i] == ' ')
                ++i;

            return i;
        };

        // Skips the prefix, 7 characters for "ERROR: " and 9 for "WARNING: ". Since the message
        // starts behind the numbers, a rewritten line loses the prefix.
        int start = logLine.startsWithIgnoreCase ("ERROR: ") ? 7 : (logLine.startsWithIgnoreCase ("WARNING: ") ? 9 : 0);
        int end = 0;

        // The first number is only required to be there with something after it; its value is not
        // used.
        if (digitsAt (start, end) < 0 || end >= logLine.length())
            return -1;

        // "0:12(5): " (Mesa) or "0:12: " (AMD, Intel, Apple)
        if (logLine[end] == ':')
        {
            int lineEnd = 0;
            const auto line = digitsAt (end + 1, lineEnd);

            if (line < 0 || lineEnd >= logLine.length())
                return -1;

            auto i = lineEnd;

            if (logLine[i] == '(')
            {
                int columnEnd = 0;

                if (digitsAt (i + 1, columnEnd) < 0 || columnEnd >= logLine.length() || logLine[columnEnd] != ')')
                    return -1;

                i = columnEnd + 1;
            }

            if (i >= logLine.length() || logLine[i] != ':')
                return -1;

            messageStart = skipSpaces (i + 1);
            return line;
        }

        // "0(12) : " (NVIDIA)
        if (logLine[end] == '(')
        {
            int lineEnd = 0;
            const auto line = digitsAt (end + 1, lineEnd);

            if (line < 0 || lineEnd >= logLine.length() || logLine[lineEnd] != ')')
                return -1;

            auto i = skipSpaces (lineEnd + 1);

            if (i >= logLine.length() || logLine[i] != ':')
                return -1;

            messageStart = skipSpaces (i + 1);
            return line;
        }

        return -1;
    };

    juce::StringArray out;
    int numLeftOut = 0;

    for (const auto& l : juce::StringArray::fromLines (driverLog))
    {
        const auto logLine = l.trim();

        if (logLine.isEmpty())
            continue;

        // Once maxErrorLines lines are collected the rest are only counted, which bounds the
        // report however long the driver's log is.
        if (out.size() == maxErrorLines)
        {
            ++numLeftOut;
            continue;
        }

        int messageStart = 0;
        const auto driverLine = readLine (logLine, messageStart);

        if (driverLine >= 0 && driverLine - linesBeforeCode >= 1)
            out.add ("line " + juce::String (driverLine - linesBeforeCode) + ": " + logLine.substring (messageStart));
        else
            out.add (logLine);
    }

    if (numLeftOut > 0)
        out.add ("(" + juce::String (numLeftOut) + " more lines)");

    return out.joinIntoString ("\n");
}

// Displays are called after a good compile as well, with empty text, while the console gets lines
// only on failure. Both use programName, the name that came with the compiled text, because the
// script may have set another file since.
void ScriptShader::reportCompile (const juce::Result& r, int linesBeforeCode)
{
    const auto text = r.failed() ? describeCompileError (r.getErrorMessage(), linesBeforeCode) : juce::String();

    // One console line per line of the log, each naming the shader.
    if (r.failed())
        for (const auto& line : juce::StringArray::fromLines (text))
            writeToConsole (programName, line);

    juce::Array<juce::WeakReference<ShaderErrorDisplay>> displays;

    {
        // The list is copied so that displays run without the lock. It is a spin lock and not
        // re-entrant: a display that adds or removes itself from inside the call would otherwise
        // wait for itself forever.
        const juce::SpinLock::ScopedLockType sl (stateLock);
        displays = errorDisplays;
    }

    for (auto& d : displays)
        if (auto* display = d.get())
            display->showShaderCompileError (programName, text);
}

// Values set for iTime, uOffset, iResolution or uScale do not last: uploadUniforms() writes these
// four anew each time.
void ScriptShader::setUniformData (const juce::String& id, const juce::var& data)
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    uniforms.set (id, data);
}

void ScriptShader::setBlendFunc (bool enabled, int sourceFactor, int destinationFactor)
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    blend = { enabled, sourceFactor, destinationFactor };
}

ShaderBackend::BlendFunction ScriptShader::getBlendFunction() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return blend;
}

juce::String ScriptShader::toBase64() const
{
    juce::MemoryBlock mb;
    // Packs the code without definitions and header; compileRawCode() puts those in front again
    // when fromBase64() reads the text back.
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (code, mb);
    return mb.toBase64Encoding();
}

void ScriptShader::fromBase64 (const juce::String& data)
{
    juce::MemoryBlock mb;

    // Base64 of another form, or one that claims more than the expansion cap, changes nothing.
    if (BoundedBase64::decode (data, mb, maxExpandedBase64Bytes).failed())
        return;

    juce::MemoryBlock expanded;
    juce::String text;

    if (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().expand (mb, expanded, maxExpandedBase64Bytes).wasOk())
    {
        auto size = expanded.getSize();
        const auto* bytes = static_cast<const char*> (expanded.getData());

        // Removes the zeros at the end, such as the terminator of a compressed juce::String,
        // before the bytes are checked as text.
        while (size > 0 && bytes[size - 1] == 0)
            --size;

        if (utf8::toText (bytes, size, text).failed())
        {
            refuse (juce::Result::fail ("the shader code is not UTF-8 text"));
            return;
        }
    }

    compileRawCode (text);
}

juce::var ScriptShader::getOpenGLStatistics() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return statistics;
}

void ScriptShader::setPreprocessor (const juce::String& name, const juce::var& value)
{
    // An empty name removes every definition; there is no call here that removes a single one.
    if (name.isEmpty())
        definitions.clear();
    else
        definitions.set (name, value);

    // Definitions are part of the compiled text, so a change to them needs a new program even
    // though the code is the same.
    compileRawCode (code);
}

// Makes fragCoord local to the drawn area, in unscaled units and counted from the opposite
// vertical edge. If pixelPos.y + uOffset.y is 60, uScale 2 and iResolution.y 100, then 60 / 2 = 30
// and fragCoord.y is 70. pixelPos is used here but not declared, so this text does not compile by
// itself.
juce::String ScriptShader::getHeader()
{
    juce::String h;
    h << "uniform float uScale;" << "uniform float iTime;" << "uniform vec2 iMouse;" << "uniform vec2 uOffset;"
      << "uniform vec3 iResolution;" << "vec2 _gl_fc()" << "{" << "vec2 p = vec2(pixelPos.x + uOffset.x,"
      << "\tpixelPos.y + uOffset.y) / uScale;" << "p.y = iResolution.y - p.y;" << "return p;" << "}"
      << "\n#define fragCoord _gl_fc()\n" << "#define fragColor gl_FragColor\n";
    return h;
}

void ScriptShader::compileRawCode (const juce::String& newCode)
{
    // Kept even when the size check below refuses the text, so setPreprocessor() can try the same
    // code again with other definitions.
    code = newCode;

    juce::String full;

    for (const auto& d : definitions)
        full << "#define " << d.name.toString() << " " << d.value.toString() << "\n";

    full << getHeader();
    const auto linesBeforeCode = full.retainCharacters ("\n").length();
    full << code;

    // The limit covers definitions and header too, so code the file parser accepted can still be
    // refused here.
    if (full.getNumBytesAsUTF8() > maxCodeBytes)
    {
        refuse (juce::Result::fail (FileParser::tooLargeText()));
        return;
    }

    auto next = std::make_shared<PendingProgram>();
    next->code = full;
    // Taken now and not at the first draw, so iTime counts from the script's call.
    next->startTime = juce::Time::getMillisecondCounterHiRes();
    next->linesBeforeCode = linesBeforeCode;
    next->name = getNameForErrors();

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        compiledCode = full;

        // A refused text earlier leaves its reason until the new program is compiled.
        if (compileResult.getErrorMessage().isNotEmpty())
            compileResult = juce::Result::fail ("uncompiled");
    }

    // Replaces a program no draw has taken yet, so only the newest text is compiled. The pointer
    // must be stored before the flag: after a refusal perform() may still hold an older program,
    // and with the flag set first a draw in between would show it.
    std::atomic_store (&pending, next);
    programSet = true;
}

juce::String ScriptShader::getCode() const { return code; }
juce::String ScriptShader::getShaderFileName() const { return shaderFileName; }

juce::String ScriptShader::getCompiledCode() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return compiledCode;
}

juce::NamedValueSet ScriptShader::getUniforms() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return uniforms;
}

juce::Result ScriptShader::getCompileResult() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return compileResult;
}

void ScriptShader::setCompileResult (const juce::Result& r)
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    compileResult = r;
}

bool ScriptShader::hasProgram() const
{
    return programSet.load();
}

void ScriptShader::makeStatistics (ShaderBackend& backend, juce::Graphics& g)
{
    auto s = backend.isActive (g) ? backend.makeStatistics() : ShaderBackend::makeInactiveStatistics();
    const juce::SpinLock::ScopedLockType sl (stateLock);
    statistics = s;
}

void ScriptShader::setGlobalBounds (juce::Rectangle<int> bounds, float scale)
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    globalBoundsF = bounds.toFloat();
    uScale = scale;
}

void ScriptShader::setScreenshotBuffer (CachedImageBuffer::Ptr buffer)
{
    const juce::SpinLock::ScopedLockType sl (stateLock);

    // The newest pixels stay while the shader keeps reading them back: a draw between the
    // screenshot's draw and the snapshot must not leave the snapshot without the shader.
    if (buffer != nullptr && (screenshotPending || cachedBufferEnabled))
    {
        // Ends the wait in blockWhileWaiting(). A waiter that sees the flag before the image is
        // stored still gets the new image, because getScreenshotBuffer() has to take the same
        // lock.
        screenshotPending = false;
        cachedImage = buffer;
    }
    else
    {
        cachedImage = nullptr;
    }
}

ScreenshotListener::CachedImageBuffer::Ptr ScriptShader::getScreenshotBuffer() const
{
    // Outside a screenshot the stored image is withheld, so perform() runs the shader instead of
    // drawing old pixels.
    if (! renderingScreenshot)
        return nullptr;

    const juce::SpinLock::ScopedLockType sl (stateLock);
    return cachedImage;
}

juce::Result ScriptShader::prepareScreenshotResult()
{
    const auto r = getCompileResult();
    // Any message in the result, "uncompiled" included, means that no wait is started; neither is
    // one without the cached buffer, as no pixels would be awaited.
    screenshotPending = r.getErrorMessage().isEmpty() && cachedBufferEnabled;
    return r;
}

int ScriptShader::blockWhileWaiting()
{
    if (! screenshotPending)
        return 0;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    double waited = 0.0;

    // Sleeps in steps of 200 ms, so the returned time can pass the limit by about one step. The
    // draw that clears the flag must run on another thread, since this one is asleep.
    while (screenshotPending && waited <= (double) screenshotWaitLimitMs)
    {
        juce::Thread::sleep (200);
        waited = juce::Time::getMillisecondCounterHiRes() - start;
    }

    return (int) waited;
}

// Refreshes the built-in values and copies the set under the lock, then uploads from the copy so
// the script is not held up by the driver. With global x 100, area x 10 and uScale 2, uOffset.x is
// -(100 + 10 * 2) = -120, and pixel 140 gets fragCoord.x (140 - 120) / 2 = 10.
void ScriptShader::uploadUniforms (ShaderBackend::Program& p)
{
    juce::NamedValueSet values;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);
        uniforms.set ("iTime", (float) ((juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001));
        // The driver's pixel positions count from the window's corner: the offset takes the
        // component's place and the area's corner away, so fragCoord is local to the area.
        uniforms.set ("uOffset", juce::Array<juce::var> { -(globalBoundsF.getX() + localArea.getX() * uScale),
                                                          -(globalBoundsF.getY() + localArea.getY() * uScale) });
        uniforms.set ("iResolution", juce::Array<juce::var> { localArea.getWidth(), localArea.getHeight(), 1.0f });
        uniforms.set ("uScale", uScale);
        values = uniforms;
    }

    for (const auto& u : values)
    {
        const auto name = u.name.toString();
        const auto& v = u.value;

        if (auto* a = v.getArray())
        {
            // Arrays of 2 to 4 numbers are uploaded as one value; other lengths are left out
            // without a message.
            if (a->size() < 2 || a->size() > 4)
                continue;

            float f[4] = {};

            for (int i = 0; i < a->size(); ++i)
                f[i] = (float) parser_text::toDouble (a->getReference (i));

            p.uploadFloats (name, f, a->size());
        }
        else if (v.isDouble())
        {
            const float f = (float) parser_text::toDouble (v);
            p.uploadFloats (name, &f, 1);
        }
        else if (v.isInt() || v.isInt64())
        {
            // The script value's own type picks the upload: 1 goes up as an integer, 1.0 as a
            // float. Values that match no branch, such as texts and booleans, are not uploaded.
            p.uploadInt (name, (int) v);
        }
        else if (auto* b = v.getBinaryData(); b != nullptr && v.isBinaryData())
        {
            // The bytes are taken as packed floats and the count is rounded down, so 10 bytes give
            // 2 floats.
            p.uploadFloatArray (name, static_cast<const float*> (b->getData()), (int) (b->getSize() / sizeof (float)));
        }
    }
}

void ScriptShader::perform (juce::Graphics& g, ShaderBackend& backend, juce::Rectangle<int> area,
                            juce::Rectangle<int> globalBounds, int topLevelHeight, float scale,
                            CachedImageBuffer::Ptr& actionBuffer)
{
    // A new text from the script thread: taken over here, compiled at this draw.
    if (auto next = std::atomic_exchange (&pending, std::shared_ptr<PendingProgram>()))
    {
        program = backend.createProgram (next->code);
        program->onActivated = [this] (ShaderBackend::Program& p) { uploadUniforms (p); };
        // The program is tied to the backend that created it, which is the first one to draw after
        // the new text; a draw through another backend returns at the check below.
        programBackend = &backend;
        startTime = next->startTime;
        programLinesBeforeCode = next->linesBeforeCode;
        programName = next->name;
        compilePending = true;
    }

    if (! programSet || program == nullptr || programBackend != &backend)
        return;

    if (auto cached = getScreenshotBuffer())
    {
        // The stored image is in physical pixels, so it is scaled back: 400 pixels at scale 2
        // cover 200 units from the area's corner.
        if (cached->data.isValid() && ! g.getClipBounds().isEmpty())
            g.drawImageTransformed (cached->data, juce::AffineTransform::scale (1.0f / scale)
                                                      .translated ((float) area.getX(), (float) area.getY()));
        return;
    }

    if (compilePending)
    {
        makeStatistics (backend, g);

        // Without a driver nothing compiles: the result stays "uncompiled" until one draws.
        if (! backend.isActive (g))
            return;

        // The pending flag is cleared whatever the result, so a faulty shader is compiled and
        // reported once and not at every repaint.
        const auto r = backend.compile (*program, g);
        setCompileResult (r);
        compilePending = false;
        reportCompile (r, backend.getNumLinesBeforeProgram() + programLinesBeforeCode);
    }

    if (isCompiled())
    {
        // Bounds, scale and area must be in place before the fill, because uploadUniforms() works
        // out uOffset and iResolution from them.
        setGlobalBounds (globalBounds, scale);

        {
            const juce::SpinLock::ScopedLockType sl (stateLock);
            localArea = area.toFloat();
        }

        backend.fill (*program, g, area, getBlendFunction());

        if (shouldWriteToBuffer())
        {
            const auto physical = area.toFloat().transformedBy (juce::AffineTransform::scale (scale)).toNearestInt();
            // OpenGL counts rows from the bottom, so y is flipped to the rectangle's lower edge.
            // With a window height of 1000, physical y 50, global y 100 and height 200, it is 1000
            // - 150 - 200 = 650.
            const juce::Rectangle<int> glArea (physical.getX() + globalBounds.getX(),
                                               topLevelHeight - (physical.getY() + globalBounds.getY()) - physical.getHeight(),
                                               physical.getWidth(), physical.getHeight());
            auto image = backend.readPixels (glArea);

            // A failed read leaves the caller's buffer as it was, and that one is passed on below.
            if (image.isValid())
                actionBuffer = new CachedImageBuffer (image);
        }
    }

    setScreenshotBuffer (actionBuffer);
}

} // namespace quor::ScriptingObjects
