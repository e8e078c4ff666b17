// Script shaders drawn by Mesa's software OpenGL under Xvfb: a panel that applies a shader in
// an interface painted through an attached OpenGL context shows the shader's colour on screen,
// its read-back pixels keep the rows in order, the statistics name the driver, and a shader
// that does not compile shows its error with the line of its code on the panel and in the
// console.

#include "ScriptDisplayTestSupport.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/graphics/DrawActions.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/opengl/OpenGLShaderBackend.h"

#include "quor_test/ScreenGrab.h"

#include <juce_opengl/juce_opengl.h>

namespace quor
{
namespace script_display_tests
{
namespace
{
using ScriptingObjects::ScriptShader;

juce::String panelScript (int x, int y)
{
    return "var S = Content.createShader(\"shaded\");\n"
           "S.setEnableCachedBuffer(true);\n"
           "const var P = Content.addPanel(\"P\", " + juce::String (x) + ", " + juce::String (y) + ");\n"
           "P.set(\"width\", 64); P.set(\"height\", 32);\n"
           "P.setPaintRoutine(function(g) { g.applyShader(S, [0, 0, 64, 32]); });\n";
}

/** The interface on screen with an OpenGL context attached; the shader file is "shaded.glsl". */
struct ShadedInterface
{
    explicit ShadedInterface (const juce::String& shaderCode, juce::Point<int> panelPosition = {})
        : d (panelScript (panelPosition.x, panelPosition.y), false, [shaderCode] (Display& display)
          {
              juce::ValueTree scripts ("ExternalScripts"), f ("Script");
              f.setProperty ("FileName", "shaded.glsl", nullptr);
              f.setProperty ("Content", shaderCode, nullptr);
              scripts.appendChild (f, nullptr);
              display.mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);
          })
    {
        useOpenGL();
        shader = dynamic_cast<ShaderScript*> (d.p->getScriptEngine()->getRootObject()->getProperty ("S").getObject());
        d.cc->setOpaque (true);
        d.cc->setBounds (40, 40, 200, 120);
        context.attachTo (*d.cc);
        d.cc->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        d.cc->setVisible (true);
    }

    ~ShadedInterface() { context.detach(); }

    /** Waits for a compiled shader, then arms a screenshot and waits for the draw that takes it;
        the pixels it read back. */
    juce::Image readBack()
    {
        if (! test::pumpUntil ([&] { d.cc->repaint(); return shader->isCompiled(); }, 30000))
            return {};

        if (shader->prepareScreenshotResult().failed())
            return {};

        if (! test::pumpUntil ([&] { d.cc->repaint(); return ! shader->isScreenshotPending(); }, 30000))
            return {};

        ScriptShader::setRenderingScreenshot (true);
        auto buffer = shader->getScreenshotBuffer();
        ScriptShader::setRenderingScreenshot (false);
        return buffer != nullptr ? buffer->data : juce::Image();
    }

    using ShaderScript = ScriptShader;
    Display d;
    juce::OpenGLContext context;
    ShaderScript* shader = nullptr;
};

TEST (ScriptShaderOnScreen, ARedShaderIsRedOnScreenAndInItsReadBackAndTheStatisticsNameMesa)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ShadedInterface ui ("void main()\n{\n    fragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}\n");
    ASSERT_NE (ui.shader, nullptr);
    const auto image = ui.readBack();
    ASSERT_TRUE (image.isValid()) << ui.shader->getCompileResult().getErrorMessage();
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 64, 32));

    int notRed = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            notRed += image.getPixelAt (x, y).getARGB() != 0xffff0000u ? 1 : 0;

    EXPECT_EQ (notRed, 0);

    const auto stats = ui.shader->getOpenGLStatistics();
    EXPECT_TRUE (stats["Vendor"].toString().contains ("Mesa")) << stats["Vendor"].toString();
    EXPECT_TRUE (stats["Renderer"].toString().isNotEmpty());
    EXPECT_GE ((int) stats["Major"], 2);
    EXPECT_TRUE (stats["VersionString"].toString().startsWith (stats["Major"].toString() + "."));

    // The screen shows it too: the panel's area is red, the interface's background beside it is not.
    // The grab reads the screen, where a window of another test on the same display can cover the
    // panel for a while: it waits until the whole panel shows, raising the window after each miss.
    const auto area = ui.d.widget ("P")->getScreenBounds();
    int redInPanel = 0, redBeside = 0;

    const bool shown = test::screenShowsWithin (*ui.d.widget ("P"), area.withWidth (area.getWidth() + 40), [&] (const juce::Image& screen) {
        redInPanel = redBeside = 0;

        for (int y = 0; y < 32; ++y)
        {
            for (int x = 0; x < 64; ++x)
                redInPanel += screen.getPixelAt (x, y).getARGB() == 0xffff0000u ? 1 : 0;

            for (int x = 70; x < 100; ++x)
                redBeside += screen.getPixelAt (x, y).getARGB() == 0xffff0000u ? 1 : 0;
        }

        return redInPanel == 64 * 32;
    }, 10000);

    EXPECT_TRUE (shown) << "the panel on screen";
    EXPECT_EQ (redInPanel, 64 * 32);
    EXPECT_EQ (redBeside, 0);
}

TEST (ScriptShaderOnScreen, ACompileErrorIsShownOnThePanelAndInTheConsoleWithTheLineOfTheShadersCode)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The third line of the shader uses a name nobody declared.
    ShadedInterface ui ("void main()\n{\n    fragColor = vec4(undeclaredLevel, 0.0, 0.0, 1.0);\n}\n");
    ASSERT_NE (ui.shader, nullptr);
    auto* handler = dynamic_cast<ScriptPanel*> (ui.d.component ("P"))->getDrawActionHandler();
    ASSERT_NE (handler, nullptr);

    ASSERT_TRUE (test::pumpUntil ([&] {
        ui.d.cc->repaint();
        return handler->getShaderErrorText().isNotEmpty();
    }, 30000)) << ui.shader->getCompileResult().getErrorMessage();

    EXPECT_FALSE (ui.shader->isCompiled());
    const auto shown = handler->getShaderErrorText();
    EXPECT_TRUE (shown.startsWith ("shaded.glsl: line 3: ")) << shown << "\n(the driver: " << ui.shader->getCompileResult().getErrorMessage() << ")";
    EXPECT_TRUE (shown.contains ("undeclaredLevel")) << shown;

    juce::StringArray console;
    ui.d.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
    EXPECT_TRUE (console.contains (juce::StringArray::fromLines (shown)[0])) << console.joinIntoString ("\n");

    // On screen the panel shows the text in the error colour over its dark band; the shader
    // drew nothing there.
    const auto area = ui.d.widget ("P")->getScreenBounds();
    int errorPixels = 0, darkPixels = 0;

    ASSERT_TRUE (test::screenShowsWithin (*ui.d.widget ("P"), area, [&] (const juce::Image& screen) {
        ui.d.cc->repaint();
        errorPixels = darkPixels = 0;

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto c = screen.getPixelAt (x, y);
                errorPixels += c.getRed() > 160 && c.getGreen() < 110 && c.getBlue() < 110 ? 1 : 0;
                darkPixels += c.getRed() < 40 && c.getGreen() < 40 && c.getBlue() < 40 ? 1 : 0;
            }

        return errorPixels > 20 && darkPixels > area.getWidth() * area.getHeight() / 2;
    }, 10000)) << errorPixels << " pixels of the error text, " << darkPixels << " of the band";
}

class ScriptShaderGradient : public ::testing::TestWithParam<juce::Point<int>> {};

TEST_P (ScriptShaderGradient, KeepsTheTopRowAtTheTopWhereverThePanelIs)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Blue grows with fragCoord.y, which counts from the bottom of the area.
    ShadedInterface ui ("void main()\n{\n    fragColor = vec4(0.0, 0.0, fragCoord.y / iResolution.y, 1.0);\n}\n", GetParam());
    const auto image = ui.readBack();
    ASSERT_TRUE (image.isValid()) << ui.shader->getCompileResult().getErrorMessage();

    const auto top = image.getPixelAt (10, 0).getBlue(), bottom = image.getPixelAt (10, image.getHeight() - 1).getBlue();
    EXPECT_GT (top, 240) << "the top row is the bright one";
    EXPECT_LT (bottom, 15);

    // Row by row it falls, and every row is one colour.
    for (int y = 1; y < image.getHeight(); ++y)
    {
        EXPECT_LE (image.getPixelAt (10, y).getBlue(), image.getPixelAt (10, y - 1).getBlue()) << y;
        EXPECT_EQ (image.getPixelAt (0, y).getARGB(), image.getPixelAt (63, y).getARGB()) << y;
    }

    // The screen agrees with the read-back. A window of another test on the same display can
    // cover part of the panel for a while: the wait ends on a picture of the whole panel (the
    // window raised after each miss).
    const auto area = ui.d.widget ("P")->getScreenBounds();
    int differing = -1;

    EXPECT_TRUE (test::screenShowsWithin (*ui.d.widget ("P"), area, [&] (const juce::Image& screen) {
        differing = 0;

        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                differing += std::abs ((int) screen.getPixelAt (x, y).getBlue() - (int) image.getPixelAt (x, y).getBlue()) > 2 ? 1 : 0;

        return differing == 0;
    }, 10000)) << differing << " pixels differ from the read-back";
}

INSTANTIATE_TEST_SUITE_P (ScriptShaderOnScreen, ScriptShaderGradient,
                          ::testing::Values (juce::Point<int> (0, 0), juce::Point<int> (30, 20)));

} // namespace
} // namespace script_display_tests
} // namespace quor
