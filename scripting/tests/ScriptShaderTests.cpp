// The script shader: constants, the file parser with its includes and limits, definitions and
// the fixed header (checked by the reference GLSL compiler), the Base64 form (read back by
// zstd), and one draw as the draw action makes it against a recording backend: compile once,
// uniforms by type, blend function, read-back placement and the screenshot handshake; compile
// errors in the lines of the shader's code, on its displays and in the console.

#include "ScriptProcessorTestSupport.h"
#include "compression/zstd/ZCompressor.h"
#include "scripting/graphics/DrawActions.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "tools/platform/RegularFile.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/MalformedUtf8.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <thread>

namespace quor
{
namespace
{
using namespace script_processor_test;
using ScriptingObjects::ScriptShader;

/** Records what a shader asks of the driver; active unless told otherwise. */
struct RecordingBackend : public ShaderBackend
{
    struct Upload { juce::String name; juce::String kind; std::vector<float> values; };

    struct RecordingProgram : public Program
    {
        explicit RecordingProgram (RecordingBackend& b) : owner (b) {}
        void uploadFloats (const juce::String& n, const float* v, int num) override { owner.uploads.push_back ({ n, "f" + juce::String (num), { v, v + num } }); }
        void uploadInt (const juce::String& n, int v) override { owner.uploads.push_back ({ n, "i", { (float) v } }); }
        void uploadFloatArray (const juce::String& n, const float* v, int num) override { owner.uploads.push_back ({ n, "fv", { v, v + num } }); }
        RecordingBackend& owner;
    };

    bool isActive (juce::Graphics&) const override { return active; }

    juce::var makeStatistics() const override
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("Vendor", "Recorder");
        return juce::var (o);
    }

    std::unique_ptr<Program> createProgram (const juce::String& code) override
    {
        programs.add (code);
        return std::make_unique<RecordingProgram> (*this);
    }

    juce::Result compile (Program&, juce::Graphics&) override
    {
        ++numCompiles;
        return compileError.isEmpty() ? juce::Result::ok() : juce::Result::fail (compileError);
    }

    void fill (Program& p, juce::Graphics&, juce::Rectangle<int> area, BlendFunction b) override
    {
        uploads.clear();

        if (p.onActivated)
            p.onActivated (p);

        fills.add (area);
        blends.push_back (b);
    }

    juce::Image readPixels (juce::Rectangle<int> area) override
    {
        reads.add (area);
        return juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    }

    const Upload* find (const juce::String& name) const
    {
        for (const auto& u : uploads)
            if (u.name == name)
                return &u;

        return nullptr;
    }

    bool active = true;
    juce::String compileError;
    int numCompiles = 0;
    juce::StringArray programs;
    std::vector<Upload> uploads;
    juce::Array<juce::Rectangle<int>> fills, reads;
    std::vector<BlendFunction> blends;
};

/** A script interface whose embedded files hold the given shader files. */
struct ShaderScript : public InterfaceScript
{
    explicit ShaderScript (std::initializer_list<std::pair<const char*, juce::String>> files, const juce::String& onInit = {})
        : InterfaceScript (onInit)
    {
        juce::ValueTree scripts ("ExternalScripts");

        for (const auto& [name, text] : files)
        {
            juce::ValueTree f ("Script");
            f.setProperty ("FileName", name, nullptr);
            f.setProperty ("Content", text, nullptr);
            scripts.appendChild (f, nullptr);
        }

        mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);
    }

    juce::ReferenceCountedObjectPtr<ScriptShader> create (const juce::String& fileName)
    {
        EXPECT_TRUE (run ("var S = Content.createShader(\"" + fileName + "\");").wasOk());
        return dynamic_cast<ScriptShader*> (p.getScriptEngine()->getRootObject()->getProperty ("S").getObject());
    }
};

/** One draw of the shader as the draw action makes it. */
void draw (ScriptShader& s, RecordingBackend& b, juce::Rectangle<int> area = { 0, 0, 10, 10 },
           juce::Rectangle<int> global = {}, int topHeight = 100, float scale = 1.0f)
{
    juce::Image target (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (target);
    ScreenshotListener::CachedImageBuffer::Ptr buffer;
    s.perform (g, b, area, global, topHeight, scale, buffer);
}

TEST (ScriptShader, ConstantsAndTheStateOfANewShader)
{
    ShaderScript s ({});
    auto shader = s.create ("");
    ASSERT_NE (shader, nullptr);
    EXPECT_EQ (shader->getObjectName().toString(), "ScriptShader");

    const std::pair<const char*, int> constants[] = {
        { "GL_ZERO", 0 }, { "GL_ONE", 1 }, { "GL_SRC_COLOR", 768 }, { "GL_ONE_MINUS_SRC_COLOR", 769 }, { "GL_DST_COLOR", 774 },
        { "GL_ONE_MINUS_DST_COLOR", 775 }, { "GL_SRC_ALPHA", 770 }, { "GL_ONE_MINUS_SRC_ALPHA", 771 }, { "GL_DST_ALPHA", 772 },
        { "GL_ONE_MINUS_DST_ALPHA", 773 }, { "GL_SRC_ALPHA_SATURATE", 776 }
    };

    for (const auto& [name, value] : constants)
        EXPECT_EQ ((int) s.eval (juce::String ("S.") + name), value) << name;

    EXPECT_EQ (shader->getCompileResult().getErrorMessage(), "uncompiled");
    EXPECT_FALSE (shader->hasProgram());
    EXPECT_TRUE (s.eval ("S.getOpenGLStatistics()").isVoid());
    EXPECT_EQ (s.content().getNumScreenshotListeners(), 1) << "createShader registers it";

    // Not compiled: a screenshot is not armed, and waiting returns at once.
    shader->setEnableCachedBuffer (true);
    EXPECT_EQ (shader->prepareScreenshotResult().getErrorMessage(), "uncompiled");
    EXPECT_EQ (shader->blockWhileWaiting(), 0);
}

TEST (ScriptShader, FilesIncludesAndTheirLimits)
{
    // 10 MB in one allocation: appending line by line copies the whole text each time (the
    // first append of an empty string drops its preallocation), which is quadratic.
    const auto big = juce::String::repeatedString (juce::String::repeatedString ("x", 1023) + "\n", 10 * 1024);

    juce::String manyIncludes;

    for (int i = 0; i < 1000; ++i)
        manyIncludes << "#include \"leaf\"\n";

    ShaderScript s ({ { "a.glsl", "void a() {}" },
                      { "main.glsl", "// main\n#include \"b\"\nvoid main() {}\n#include b.glsl\nend" },
                      { "b.glsl", "float b1;\nfloat b2;" },
                      { "cycle1.glsl", "#include \"cycle2\"\n" },
                      { "cycle2.glsl", "#include cycle1.glsl\n" },
                      { "self.glsl", "#include \"self\"" },
                      { "throughSelf.glsl", "void main() {}\n#include \"self\"" },
                      { "throughCycle.glsl", "#include cycle2.glsl\nvoid main() {}" },
                      { "leaf.glsl", "float leaf;" },
                      { "many.glsl", manyIncludes },
                      { "big.glsl", big },
                      { "missing.glsl", "#include \"nothere\"\nvoid main() {}" } });

    auto shader = s.create ("a");
    EXPECT_EQ (shader->getCode(), "void a() {}");
    EXPECT_EQ (shader->getShaderFileName(), "a");
    shader->setFragmentShader ("a.glsl");
    EXPECT_EQ (shader->getCode(), "void a() {}") << "a and a.glsl are one file";

    // Each include line gives the included lines and one empty line, quoted or not.
    shader->setFragmentShader ("main");
    EXPECT_EQ (shader->getCode(), "// main\nfloat b1;\nfloat b2;\n\nvoid main() {}\nfloat b1;\nfloat b2;\n\nend");

    shader->setFragmentShader ("missing");
    EXPECT_EQ (shader->getCode(), "\n\nvoid main() {}") << "a missing include is empty text";
    EXPECT_TRUE (shader->hasProgram());

    struct Case { const char* file; const char* error; };
    const Case refused[] = { { "cycle1", "include cycle cycle1.glsl -> cycle2.glsl -> cycle1.glsl" },
                             { "self", "include cycle self.glsl -> self.glsl" },
                             { "throughSelf", "include cycle self.glsl -> self.glsl" },
                             { "throughCycle", "include cycle cycle2.glsl -> cycle1.glsl -> cycle2.glsl" },
                             { "many", "more than 256 includes" },
                             { "big", "shader code larger than 1048576 bytes" } };

    for (const auto& c : refused)
    {
        shader->setFragmentShader (c.file);
        EXPECT_EQ (shader->getCompileResult().getErrorMessage(), c.error) << c.file;
        EXPECT_FALSE (shader->hasProgram()) << c.file << ": nothing is drawn";
    }

    // A chain nested deeper than 16 files is refused.
    juce::ValueTree scripts ("ExternalScripts");

    for (int i = 0; i < 20; ++i)
    {
        juce::ValueTree f ("Script");
        f.setProperty ("FileName", "d" + juce::String (i) + ".glsl", nullptr);
        f.setProperty ("Content", i < 19 ? "#include \"d" + juce::String (i + 1) + "\"" : juce::String ("float deepest;"), nullptr);
        scripts.appendChild (f, nullptr);
    }

    s.mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);
    shader->setFragmentShader ("d3");
    EXPECT_TRUE (shader->hasProgram()) << "16 nested includes are fine";
    EXPECT_TRUE (shader->getCode().contains ("float deepest;"));
    shader->setFragmentShader ("d0");
    EXPECT_EQ (shader->getCompileResult().getErrorMessage(), "includes nested deeper than 16: d17.glsl");
    EXPECT_FALSE (shader->hasProgram());

    // Good code afterwards makes a program again.
    shader->setFragmentShader ("d19");
    EXPECT_TRUE (shader->hasProgram());
    EXPECT_EQ (shader->getCompileResult().getErrorMessage(), "uncompiled");
}

TEST (ScriptShader, AFileTooLargeIsNamedOnceWhereverTheShaderSaysSo)
{
    // The shader's own file over the size limit read "big.glsl: shader code larger than 1048576
    // bytes: big.glsl" in the console: the parser's reason named the file, and the shader named
    // it again in front. The shader's own file is named once, in front, by every report of a
    // file that is too large; a file it includes is named in the reason, after the shader's own.
    const auto limit = juce::String ((int) ScriptShader::maxCodeBytes);
    const auto text = [] (size_t numBytes) { return juce::String::repeatedString ("x", (int) numBytes); };
    const auto tooLargeForTheProject = "can't be read: " + RegularFile::describe (RegularFile::Refusal::tooLarge, 1024);

    struct File
    {
        const char* name;
        juce::String content;
        juce::String problem; ///< the project's reader refused the file: its "Problem"
    };

    struct Case
    {
        const char* what;
        std::vector<File> files;
        const char* shader;
        juce::String consoleLine, compileResult;
        juce::StringArray named; ///< the files the console line names, each once
    };

    const auto half = text (ScriptShader::maxCodeBytes / 2 + 1);

    const Case cases[] = {
        { "its own file over the limit", { { "big.glsl", text (ScriptShader::maxCodeBytes + 1), {} } }, "big",
          "big.glsl: shader code larger than " + limit + " bytes", "shader code larger than " + limit + " bytes", { "big.glsl" } },
        { "its own file that the header takes over the limit", { { "near.glsl", text (ScriptShader::maxCodeBytes - 10), {} } }, "near",
          "near.glsl: shader code larger than " + limit + " bytes", "shader code larger than " + limit + " bytes", { "near.glsl" } },
        { "a file it includes over the limit",
          { { "main.glsl", "#include \"big\"\nvoid main() {}", {} }, { "big.glsl", text (ScriptShader::maxCodeBytes + 1), {} } }, "main",
          "main.glsl: shader code larger than " + limit + " bytes: big.glsl", "shader code larger than " + limit + " bytes: big.glsl",
          { "main.glsl", "big.glsl" } },
        { "its own file and an include together over the limit",
          { { "main.glsl", half + "\n#include \"second\"\n", {} }, { "second.glsl", half, {} } }, "main",
          "main.glsl: shader code larger than " + limit + " bytes: second.glsl", "shader code larger than " + limit + " bytes: second.glsl",
          { "main.glsl", "second.glsl" } },
        { "its own file too large for the project's reader", { { "hostile.glsl", {}, tooLargeForTheProject } }, "hostile",
          "hostile.glsl: " + tooLargeForTheProject, tooLargeForTheProject, { "hostile.glsl" } },
        { "an include too large for the project's reader",
          { { "main.glsl", "#include \"hostile\"\nvoid main() {}", {} }, { "hostile.glsl", {}, tooLargeForTheProject } }, "main",
          "main.glsl: hostile.glsl " + tooLargeForTheProject, "hostile.glsl " + tooLargeForTheProject, { "main.glsl", "hostile.glsl" } },
    };

    const auto timesNamed = [] (const juce::String& line, const juce::String& name)
    {
        int n = 0;

        for (int i = line.indexOf (name); i >= 0; i = line.indexOf (i + name.length(), name))
            ++n;

        return n;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InterfaceScript s ({});
        juce::ValueTree scripts ("ExternalScripts");

        for (const auto& f : c.files)
            scripts.appendChild (f.problem.isNotEmpty() ? juce::ValueTree ("Script", { { "FileName", f.name }, { "Problem", f.problem } })
                                                        : juce::ValueTree ("Script", { { "FileName", f.name }, { "Content", f.content } }),
                                 nullptr);

        s.mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);
        s.mc.getConsoleHandler().drainConsole ([] (const CodeHandler::ConsoleMessage&) {});
        ASSERT_TRUE (s.run ("var S = Content.createShader(\"" + juce::String (c.shader) + "\");").wasOk());
        auto* shader = dynamic_cast<ScriptShader*> (s.p.getScriptEngine()->getRootObject()->getProperty ("S").getObject());
        ASSERT_NE (shader, nullptr);

        juce::StringArray console;
        s.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });

        EXPECT_EQ (console.joinIntoString ("\n"), c.consoleLine);
        EXPECT_EQ (shader->getCompileResult().getErrorMessage(), c.compileResult);
        EXPECT_FALSE (shader->hasProgram()) << "nothing is drawn";

        for (const auto& name : c.named)
            EXPECT_EQ (timesNamed (console.joinIntoString ("\n"), name), 1) << name << " in " << console.joinIntoString ("\n");
    }
}

TEST (ScriptShader, AnIncludeCycleIsNamedFromTheFileThatRepeatsBackToItAsAScriptsIs)
{
    // A shader that included itself read "self.glsl: include cycle: self.glsl" in the console,
    // its file named twice and the cycle not shown, where a script's include cycle reads
    // "include cycle A -> B -> A". A shader's cycle is named the script's way, from the file that
    // comes again to its coming again, in the compile result, in the console line (after the
    // shader's own file) and from a parser reading files of its own (as the fuzz program does).
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, juce::String>> files;
        const char* shader;
        juce::String cycle;
    };

    const Case cases[] = {
        { "its own file including itself", { { "self.glsl", "#include \"self\"\n" } }, "self", "self.glsl -> self.glsl" },
        { "its own file through one other", { { "a.glsl", "#include \"b\"\n" }, { "b.glsl", "#include a.glsl\n" } }, "a",
          "a.glsl -> b.glsl -> a.glsl" },
        { "its own file through two others",
          { { "a.glsl", "#include \"b\"\n" }, { "b.glsl", "#include \"c\"\n" }, { "c.glsl", "float c;\n#include \"a\"\n" } }, "a",
          "a.glsl -> b.glsl -> c.glsl -> a.glsl" },
        { "an include including itself", { { "main.glsl", "void main() {}\n#include \"x\"\n" }, { "x.glsl", "#include \"x\"\n" } },
          "main", "x.glsl -> x.glsl" },
        { "an include through another",
          { { "main.glsl", "#include \"p\"\nvoid main() {}\n" }, { "p.glsl", "#include \"q\"\n" }, { "q.glsl", "#include \"p.glsl\"\n" } },
          "main", "p.glsl -> q.glsl -> p.glsl" },
        { "an include reached twice without a cycle, then a cycle",
          { { "main.glsl", "#include \"leaf\"\n#include \"leaf\"\n#include \"loop\"\n" }, { "leaf.glsl", "float leaf;\n" },
            { "loop.glsl", "#include \"leaf\"\n#include \"main\"\n" } },
          "main", "main.glsl -> loop.glsl -> main.glsl" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reason = "include cycle " + c.cycle;

        ShaderScript s ({});
        juce::ValueTree scripts ("ExternalScripts");

        for (const auto& [name, text] : c.files)
            scripts.appendChild (juce::ValueTree ("Script", { { "FileName", name }, { "Content", text } }), nullptr);

        s.mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);
        s.mc.getConsoleHandler().drainConsole ([] (const CodeHandler::ConsoleMessage&) {});
        auto shader = s.create (c.shader);
        ASSERT_NE (shader, nullptr);

        juce::StringArray console;
        s.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
        EXPECT_EQ (console.joinIntoString ("\n"), ScriptShader::FileParser::getFileNameWithExtension (c.shader) + ": " + reason);
        EXPECT_EQ (shader->getCompileResult().getErrorMessage(), reason);
        EXPECT_FALSE (shader->hasProgram()) << "nothing is drawn";

        // The same files given again through the script's setFragmentShader: the same reason.
        shader->setFragmentShader ("nothing here");
        ASSERT_TRUE (s.run ("S.setFragmentShader(\"" + juce::String (c.shader) + "\");").wasOk());
        EXPECT_EQ (shader->getCompileResult().getErrorMessage(), reason) << "through setFragmentShader";

        ScriptShader::FileParser parser ([&c] (const juce::String& name)
        {
            for (const auto& [file, text] : c.files)
                if (name == file)
                    return text;

            return juce::String();
        }, c.shader);

        juce::StringArray lines;
        EXPECT_EQ (parser.parse (lines).getErrorMessage(), reason) << "a parser reading files of its own";
    }
}

TEST (ScriptShader, DefinitionsComeBeforeTheHeaderWhichTheReferenceCompilerAccepts)
{
    ShaderScript s ({ { "grad.glsl", "void main()\n{\n    vec2 uv = fragCoord / iResolution.xy;\n"
                                     "    fragColor = vec4(uv.x, uv.y, float(NUM) * 0.25 + iTime * 0.0 + iMouse.x * 0.0, 1.0);\n}\n" } });
    auto shader = s.create ("grad");
    ASSERT_TRUE (s.run ("S.setPreprocessor(\"NUM\", 4);").wasOk());
    EXPECT_EQ (shader->getCompiledCode(), "#define NUM 4\n" + ScriptShader::getHeader() + shader->getCode());

    EXPECT_EQ (ScriptShader::getHeader(),
               "uniform float uScale;uniform float iTime;uniform vec2 iMouse;uniform vec2 uOffset;uniform vec3 iResolution;"
               "vec2 _gl_fc(){vec2 p = vec2(pixelPos.x + uOffset.x,\tpixelPos.y + uOffset.y) / uScale;p.y = iResolution.y - p.y;"
               "return p;}\n#define fragCoord _gl_fc()\n#define fragColor gl_FragColor\n");

    ASSERT_TRUE (s.run ("S.setPreprocessor(\"B\", \"x\"); S.setPreprocessor(\"NUM\", 2);").wasOk());
    EXPECT_TRUE (shader->getCompiledCode().startsWith ("#define NUM 2\n#define B x\n")) << "replaced in place";

    if (! test::isProgramAvailable ({ "glslangValidator", "--version" }))
        GTEST_SKIP() << "glslangValidator (glslang-tools) is not installed";

    // The text as the driver gets it, after the declarations JUCE puts in front (GLSL 1.20).
    const auto folder = test::createUniqueTemporaryFolder ("shader-glslang");
    const auto file = folder.getChildFile ("grad.frag");
    ASSERT_TRUE (file.replaceWithText ("#version 120\nvarying vec2 pixelPos;\n" + shader->getCompiledCode()));
    juce::String output;
    EXPECT_EQ (test::runProgram ({ "glslangValidator", "-S", "frag", file.getFullPathName() }, &output), 0) << output;

    // A faulty shader is refused by the same compiler: the check can fail.
    ASSERT_TRUE (file.replaceWithText ("#version 120\nvarying vec2 pixelPos;\n" + ScriptShader::getHeader() + "void main() { fragColor = nope; }"));
    EXPECT_NE (test::runProgram ({ "glslangValidator", "-S", "frag", file.getFullPathName() }, &output), 0);

    ASSERT_TRUE (s.run ("S.setPreprocessor(\"\", 0);").wasOk());
    EXPECT_TRUE (shader->getCompiledCode().startsWith (ScriptShader::getHeader())) << "an empty name removes all";
    folder.deleteRecursively();
}

TEST (ScriptShader, TheBase64FormKeepsTheCodeAndBadInputIsRefused)
{
    ShaderScript s ({ { "a.glsl", "void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); } // \xc3\xa9" } });
    auto shader = s.create ("a");
    ASSERT_TRUE (s.run ("S.setPreprocessor(\"NUM\", 4); var b64 = S.toBase64();").wasOk());
    const auto b64 = s.eval ("b64").toString();
    const auto code = shader->getCode();

    // zstd reads the payload: the code's UTF-8 bytes.
    juce::MemoryBlock payload;
    ASSERT_TRUE (payload.fromBase64Encoding (b64));
    const auto folder = test::createUniqueTemporaryFolder ("shader-base64");
    const auto zst = folder.getChildFile ("code.zst");
    ASSERT_TRUE (zst.replaceWithData (payload.getData(), payload.getSize()));
    juce::String output;
    ASSERT_EQ (test::runProgram ({ "zstd", "-d", "-f", "-q", zst.getFullPathName(), "-o", folder.getChildFile ("code").getFullPathName() }, &output), 0) << output;
    juce::MemoryBlock expanded;
    ASSERT_TRUE (folder.getChildFile ("code").loadFileAsData (expanded));
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) expanded.getData(), (int) expanded.getSize()).trimCharactersAtEnd (juce::String::charToString (0)), code);

    ASSERT_TRUE (s.run ("S.fromBase64(\"\"); S.setFragmentShader(\"nothing\");").wasOk());
    EXPECT_EQ (shader->getCode(), "");
    ASSERT_TRUE (s.run ("S.fromBase64(b64);").wasOk());
    EXPECT_EQ (shader->getCode(), code);
    EXPECT_TRUE (shader->getCompiledCode().startsWith ("#define NUM 4\n")) << "the definitions stay";
    EXPECT_EQ (shader->getShaderFileName(), "nothing") << "the file name stays";

    // Not JUCE Base64: nothing changes.
    for (auto* garbage : { "hello", "12.", "-5.abc", "99999999999.AAAA" })
    {
        ASSERT_TRUE (s.run (juce::String ("S.fromBase64(\"") + garbage + "\");").wasOk());
        EXPECT_EQ (shader->getCode(), code) << garbage;
    }

    // Bytes that do not expand give the empty code; a bomb past the cap expands to nothing.
    auto b64Of = [] (const juce::MemoryBlock& m) { return m.toBase64Encoding(); };
    ASSERT_TRUE (s.run ("S.fromBase64(\"" + b64Of (juce::MemoryBlock ("not zstd", 8)) + "\");").wasOk());
    EXPECT_EQ (shader->getCode(), "");

    juce::MemoryBlock zeros (64 * 1024 * 1024, true), bomb;
    ASSERT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (zeros, bomb).wasOk());
    ASSERT_LT (bomb.getSize(), 64 * 1024u);
    ASSERT_TRUE (s.run ("S.fromBase64(b64); S.fromBase64(\"" + b64Of (bomb) + "\");").wasOk());
    EXPECT_EQ (shader->getCode(), "");

    // Bytes that are not UTF-8 are a compile error, not code.
    juce::MemoryBlock latin1 ("\xff\xfe main", 7), packed;
    ASSERT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (latin1, packed).wasOk());
    ASSERT_TRUE (s.run ("S.fromBase64(\"" + b64Of (packed) + "\");").wasOk());
    EXPECT_EQ (shader->getCompileResult().getErrorMessage(), "the shader code is not UTF-8 text");
    EXPECT_FALSE (shader->hasProgram());

    folder.deleteRecursively();
}

// The Base64 form's code over the malformed UTF-8 forms JUCE's own check lets through: each is
// a compile error; well-formed code is kept as it was.
TEST (ScriptShader, TheBase64FormRefusesCodeThatIsNotStrictlyUtf8)
{
    ShaderScript s ({ { "a.glsl", "void main() {}" } });
    auto shader = s.create ("a");

    for (const auto& c : test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        const auto code = "void main() {} // " + c.bytes;
        juce::MemoryBlock bytes (code.data(), code.size()), packed;
        ASSERT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (bytes, packed).wasOk());
        ASSERT_TRUE (s.run ("S.fromBase64(\"" + packed.toBase64Encoding() + "\");").wasOk());

        if (c.wellFormed)
        {
            EXPECT_EQ (shader->getCode(), "void main() {} // " + c.text());
        }
        else
        {
            EXPECT_EQ (shader->getCompileResult().getErrorMessage(), "the shader code is not UTF-8 text");
            EXPECT_FALSE (shader->hasProgram());
        }
    }
}

TEST (ScriptShader, AUniformArrayElementGivenAsATextWithAnExponentPastAnIntUploadsAsZero)
{
    // Array uniforms take each element's number; a text element whose exponent JUCE's reader
    // would sum past an int ("1e4294967306") uploads what "0" uploads.
    const char* arrays[] = { "[$X, 2]", "[1, $X, 3]", "[0.5, 0.5, 0.5, $X]" };

    for (auto* array : arrays)
    {
        std::vector<float> uploaded[2];

        for (int i = 0; i < 2; ++i)
        {
            ShaderScript s ({ { "a.glsl", "void main() {}" } });
            auto shader = s.create ("a");
            const auto value = juce::String (array).replace ("$X", i == 0 ? "\"0\"" : "\"1e4294967306\"");
            ASSERT_TRUE (s.run ("S.setUniformData(\"u\", " + value + ");").wasOk()) << value;

            RecordingBackend b;
            draw (*shader, b);
            const auto* u = b.find ("u");
            ASSERT_NE (u, nullptr) << value;
            uploaded[i] = u->values;
        }

        EXPECT_EQ (uploaded[1], uploaded[0]) << array;
    }
}

TEST (ScriptShader, ADrawCompilesOnceUploadsUniformsByTypeAndBlends)
{
    ShaderScript s ({ { "a.glsl", "void main() {}" } });
    auto shader = s.create ("a");
    ASSERT_TRUE (s.run ("S.setUniformData(\"colour\", [1, 0.5, 0.25, 1]);"
                        "S.setUniformData(\"count\", 3);"
                        "S.setUniformData(\"level\", 0.5);"
                        "S.setUniformData(\"name\", \"text\");"
                        "S.setUniformData(\"pair\", [1, 2]);"
                        "S.setUniformData(\"five\", [1, 2, 3, 4, 5]);"
                        "S.setBlendFunc(true, S.GL_ONE, S.GL_ONE_MINUS_SRC_ALPHA);").wasOk());

    // Without a driver: the statistics say so, nothing compiles or fills.
    RecordingBackend b;
    b.active = false;
    draw (*shader, b);
    EXPECT_EQ (s.eval ("S.getOpenGLStatistics().Vendor").toString(), "Inactive");
    EXPECT_EQ (shader->getOpenGLStatistics()["GLSL Version"].toString(), "0.0.0");
    EXPECT_EQ (shader->getCompileResult().getErrorMessage(), "uncompiled");
    EXPECT_EQ (b.numCompiles, 0);
    EXPECT_TRUE (b.fills.isEmpty());

    // With one: compiled once, the automatic uniforms set, each value by its type.
    b.active = true;
    draw (*shader, b, { 10, 20, 30, 40 }, { 100, 50, 200, 200 }, 600, 2.0f);
    draw (*shader, b, { 10, 20, 30, 40 }, { 100, 50, 200, 200 }, 600, 2.0f);
    EXPECT_EQ (b.numCompiles, 1);
    EXPECT_TRUE (shader->isCompiled());
    EXPECT_EQ (shader->getOpenGLStatistics()["Vendor"].toString(), "Recorder");
    EXPECT_EQ (b.programs.size(), 1);
    EXPECT_EQ (b.programs[0], shader->getCompiledCode());
    ASSERT_EQ (b.fills.size(), 2);
    EXPECT_EQ (b.fills[0], juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_TRUE (b.blends[0].enabled);
    EXPECT_EQ (b.blends[0].source, 1);
    EXPECT_EQ (b.blends[0].destination, 771);

    struct Expected { const char* name; const char* kind; std::vector<float> values; };
    const Expected expected[] = { { "colour", "f4", { 1.0f, 0.5f, 0.25f, 1.0f } }, { "count", "i", { 3.0f } },
                                  { "level", "f1", { 0.5f } }, { "pair", "f2", { 1.0f, 2.0f } },
                                  { "uOffset", "f2", { -(100.0f + 10.0f * 2.0f), -(50.0f + 20.0f * 2.0f) } },
                                  { "iResolution", "f3", { 30.0f, 40.0f, 1.0f } }, { "uScale", "f1", { 2.0f } } };

    for (const auto& e : expected)
    {
        const auto* u = b.find (e.name);
        ASSERT_NE (u, nullptr) << e.name;
        EXPECT_EQ (u->kind, e.kind) << e.name;
        EXPECT_EQ (u->values, e.values) << e.name;
    }

    EXPECT_EQ (b.find ("name"), nullptr) << "a string is not uploaded";
    EXPECT_EQ (b.find ("five"), nullptr) << "nor an array of five";
    ASSERT_NE (b.find ("iTime"), nullptr);
    EXPECT_GE (b.find ("iTime")->values[0], 0.0f);

    // The uniforms come in insertion order, the automatic ones after the script's.
    juce::StringArray order;

    for (const auto& u : b.uploads)
        order.add (u.name);

    EXPECT_EQ (order, juce::StringArray ({ "colour", "count", "level", "pair", "iTime", "uOffset", "iResolution", "uScale" }));

    // New definitions make a new program, compiled at the next draw; a compile error is kept.
    b.compileError = "0:1(1): error: syntax error";
    ASSERT_TRUE (s.run ("S.setPreprocessor(\"X\", 1);").wasOk());
    draw (*shader, b);
    EXPECT_EQ (b.programs.size(), 2);
    EXPECT_EQ (b.numCompiles, 2);
    EXPECT_EQ (shader->getCompileResult().getErrorMessage(), "0:1(1): error: syntax error");
    EXPECT_EQ (b.fills.size(), 2) << "a failed program draws nothing";
}

TEST (ScriptShader, CompileErrorsNameTheLineOfTheShadersCodeInEveryDriversForm)
{
    // Four lines before the code (one definition, three of the header); the error lies in the
    // code's third line, which the driver counts as line 7.
    struct Case { const char* driverLog; const char* expected; };
    const Case cases[] = {
        { "0:7(12): error: syntax error, unexpected '}'", "line 3: error: syntax error, unexpected '}'" },          // Mesa
        { "0(7) : error C0000: syntax error, unexpected '}'", "line 3: error C0000: syntax error, unexpected '}'" }, // NVIDIA
        { "ERROR: 0:7: '}' : syntax error", "line 3: '}' : syntax error" },                                         // AMD, Intel, Apple
        { "WARNING: 0:5: unused\nERROR: 0:7: x\n\n", "line 1: unused\nline 3: x" },
        { "0:2(1): error: in the header", "0:2(1): error: in the header" },  // before the code: as the driver says
        { "error: link failed", "error: link failed" },
        { "0:x(1): error", "0:x(1): error" },
        { "0:99999999999(1): error", "0:99999999999(1): error" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ScriptShader::describeCompileError (c.driverLog, 4), c.expected) << c.driverLog;

    // A driver that reports every line of a long shader: the first lines, then a count.
    juce::StringArray longLog;

    for (int i = 0; i < ScriptShader::maxErrorLines + 5; ++i)
        longLog.add ("0:" + juce::String (10 + i) + "(1): error: e" + juce::String (i));

    const auto shortened = juce::StringArray::fromLines (ScriptShader::describeCompileError (longLog.joinIntoString ("\n"), 4));
    ASSERT_EQ (shortened.size(), ScriptShader::maxErrorLines + 1);
    EXPECT_EQ (shortened[0], "line 6: error: e0");
    EXPECT_EQ (shortened[ScriptShader::maxErrorLines], "(5 more lines)");

    // A draw that compiles passes the error to each display that drew the shader and writes it
    // to the console with the shader's name; a later compile that succeeds clears the displays.
    ShaderScript s ({ { "broken.glsl", "void main()\n{\n    fragColor = vec4(1.0)\n}\n" } });
    auto shader = s.create ("broken");
    ASSERT_TRUE (s.run ("S.setPreprocessor(\"N\", 4);").wasOk());

    DrawActions::Handler first, second;
    shader->addErrorDisplay (&first);
    shader->addErrorDisplay (&second);
    shader->addErrorDisplay (&first);
    EXPECT_EQ (shader->getNumErrorDisplays(), 2);

    {
        DrawActions::Handler gone;
        shader->addErrorDisplay (&gone);
    }

    EXPECT_EQ (shader->getNumErrorDisplays(), 2) << "a display that went is not called";

    s.mc.getConsoleHandler().drainConsole ([] (const CodeHandler::ConsoleMessage&) {});

    RecordingBackend b;
    b.compileError = "0:7(5): error: syntax error, unexpected '}', expecting ',' or ';'";
    draw (*shader, b);

    const juce::String expected ("broken.glsl: line 3: error: syntax error, unexpected '}', expecting ',' or ';'");
    EXPECT_EQ (first.getShaderErrorText(), expected);
    EXPECT_EQ (second.getShaderErrorText(), expected);
    EXPECT_EQ (shader->getCompileResult().getErrorMessage(), b.compileError) << "the compile result keeps the driver's text";

    juce::StringArray console;
    s.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
    EXPECT_TRUE (console.contains (expected)) << console.joinIntoString ("\n");

    // Drawn again without a new program: no second report.
    draw (*shader, b);
    console.clear();
    s.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
    EXPECT_TRUE (console.isEmpty()) << console.joinIntoString ("\n");

    b.compileError = {};
    ASSERT_TRUE (s.run ("S.setPreprocessor(\"N\", 5);").wasOk());
    draw (*shader, b);
    EXPECT_TRUE (shader->isCompiled());
    EXPECT_EQ (first.getShaderErrorText(), juce::String());
    EXPECT_EQ (second.getShaderErrorText(), juce::String());

    // Code the parser refuses reaches the console when it is refused.
    ShaderScript cyclic ({ { "self.glsl", "#include \"self\"\n" } });
    cyclic.mc.getConsoleHandler().drainConsole ([] (const CodeHandler::ConsoleMessage&) {});
    cyclic.create ("self");
    console.clear();
    cyclic.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
    EXPECT_TRUE (console.contains ("self.glsl: include cycle self.glsl -> self.glsl")) << console.joinIntoString ("\n");
}

TEST (ScriptShader, ScreenshotsTakeTheNextDrawsPixelsReadAtTheirPlace)
{
    ShaderScript s ({ { "a.glsl", "void main() {}" } });
    auto shader = s.create ("a");
    RecordingBackend b;
    draw (*shader, b);
    ASSERT_TRUE (shader->isCompiled());

    // Cached buffer off: nothing armed, nothing read.
    EXPECT_TRUE (shader->prepareScreenshotResult().wasOk());
    EXPECT_FALSE (shader->shouldWriteToBuffer());
    EXPECT_EQ (shader->blockWhileWaiting(), 0);

    // On: the next draw reads its area back (physical pixels, rows counted from the bottom).
    ASSERT_TRUE (s.run ("S.setEnableCachedBuffer(true);").wasOk());
    EXPECT_TRUE (shader->prepareScreenshotResult().wasOk());
    EXPECT_TRUE (shader->shouldWriteToBuffer());

    int waited = -1;
    std::thread waiter ([&] { waited = shader->blockWhileWaiting(); });
    draw (*shader, b, { 10, 20, 30, 40 }, { 100, 50, 200, 200 }, 600, 2.0f);
    waiter.join();
    EXPECT_GE (waited, 0);
    EXPECT_LE (waited, ScriptShader::screenshotWaitLimitMs + 400);

    ASSERT_EQ (b.reads.size(), 1);
    EXPECT_EQ (b.reads[0], juce::Rectangle<int> (20 + 100, 600 - (40 + 50) - 80, 60, 80));
    EXPECT_FALSE (shader->prepareScreenshotResult().failed());

    // The kept image is drawn only while the interface renders a screenshot.
    EXPECT_EQ (shader->getScreenshotBuffer(), nullptr);
    ScriptShader::setRenderingScreenshot (true);
    auto kept = shader->getScreenshotBuffer();
    ScriptShader::setRenderingScreenshot (false);
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->data.getBounds(), juce::Rectangle<int> (0, 0, 60, 80));

    // A draw before the snapshot renders keeps the newest pixels instead of dropping them.
    draw (*shader, b, { 0, 0, 8, 6 });
    ScriptShader::setRenderingScreenshot (true);
    kept = shader->getScreenshotBuffer();
    ScriptShader::setRenderingScreenshot (false);
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->data.getBounds(), juce::Rectangle<int> (0, 0, 8, 6));

    // With the cached buffer off again, a draw reads nothing and the kept pixels go.
    ASSERT_TRUE (s.run ("S.setEnableCachedBuffer(false);").wasOk());
    draw (*shader, b);
    EXPECT_EQ (b.reads.size(), 2);
    ScriptShader::setRenderingScreenshot (true);
    EXPECT_EQ (shader->getScreenshotBuffer(), nullptr);
    ScriptShader::setRenderingScreenshot (false);
}

TEST (ScriptShader, ApplyShaderRecordsAShaderActionOnlyForShaders)
{
    ShaderScript s ({ { "a.glsl", "void main() {}" } });
    auto shader = s.create ("a");
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> g (new ScriptingObjects::GraphicsObject (&s.p, nullptr));
    s.p.getScriptEngine()->registerNativeObject ("g", juce::var (g.get()));

    EXPECT_TRUE ((bool) s.eval ("g.applyShader(S, [1.4, 2.6, 10, 10])"));
    EXPECT_FALSE ((bool) s.eval ("g.applyShader({}, [0, 0, 10, 10])"));
    g->flush();

    DrawActions::Handler::Iterator it (&g->getDrawHandler());
    auto a = it.getNextAction();
    auto* action = dynamic_cast<ScriptedDrawActions::addShader*> (a.get());
    ASSERT_NE (action, nullptr);
    EXPECT_EQ (action->area, juce::Rectangle<int> (1, 3, 10, 10));
    EXPECT_EQ (it.getNextAction(), nullptr) << "the refused call records nothing";

    // The action holds the shader weakly: once it is gone the action draws nothing.
    ASSERT_TRUE (s.run ("S = 0;").wasOk());
    shader = nullptr;
    EXPECT_EQ (action->shaderObject.get(), nullptr);
    juce::Image target (juce::Image::ARGB, 16, 16, true);
    juce::Graphics gr (target);
    action->perform (gr);
    EXPECT_EQ (action->buffer, nullptr);
}

TEST (ScriptShader, TheDrawActionUsesTheEngineBackendWhichWithoutOpenGLFailsTheCompileClearly)
{
    // This program links no OpenGL library and turns none on: the engine's backend is the one
    // without OpenGL until a backend is set.
    RecordingBackend recording;
    struct Case { const char* name; ShaderBackend* backend; const char* compileResult; int fills; };
    const Case cases[] = {
        { "no OpenGL in the program", nullptr, ShaderBackend::notAvailableMessage, 0 },
        { "a backend set at start-up", &recording, "", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto* previous = ShaderBackend::setEngineBackend (c.backend);
        EXPECT_EQ (previous, nullptr) << "nothing else sets the engine's backend in this program";

        ShaderScript s ({ { "red.glsl", "void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }" } });
        auto shader = s.create ("red");
        juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> g (new ScriptingObjects::GraphicsObject (&s.p, nullptr));
        s.p.getScriptEngine()->registerNativeObject ("g", juce::var (g.get()));
        ASSERT_TRUE ((bool) s.eval ("g.applyShader(S, [0, 0, 10, 10])"));
        g->flush();

        DrawActions::Handler::Iterator it (&g->getDrawHandler());
        auto a = it.getNextAction();
        auto* action = dynamic_cast<ScriptedDrawActions::addShader*> (a.get());
        ASSERT_NE (action, nullptr);

        juce::Image target (juce::Image::ARGB, 16, 16, true);

        for (int draw = 0; draw < 2; ++draw)
        {
            juce::Graphics gr (target);
            action->perform (gr);
        }

        EXPECT_EQ (shader->getCompileResult().getErrorMessage(), c.compileResult);
        EXPECT_EQ (shader->getCompileResult().wasOk(), juce::String (c.compileResult).isEmpty());
        EXPECT_EQ (g->getDrawHandler().getShaderErrorText().contains (ShaderBackend::notAvailableMessage), c.backend == nullptr)
            << "the panel that drew it shows the error: " << g->getDrawHandler().getShaderErrorText();
        EXPECT_EQ (recording.fills.size(), c.fills) << "compiled once, filled at each draw only through a driver";

        if (c.backend == nullptr)
        {
            EXPECT_EQ (shader->getOpenGLStatistics()["Vendor"].toString(), "Inactive");
            EXPECT_EQ (target.getPixelAt (5, 5).getAlpha(), 0) << "nothing is drawn";
        }

        ShaderBackend::setEngineBackend (nullptr);
    }

    EXPECT_EQ (recording.numCompiles, 1);
}

} // namespace
} // namespace quor
