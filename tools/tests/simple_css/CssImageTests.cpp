#include <gtest/gtest.h>

#include "tools/simple_css/CSSImage.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/simple_css/Parser.h"
#include "tools/tests/simple_css/CssTestSupport.h"
#include "tools/simple_css/Renderer.h"

#include "quor_test/BackgroundProgram.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace cssImageTests
{
namespace
{
using namespace quor::simple_css;
using R = juce::Rectangle<float>;

StyleSheet::Collection parse (const juce::String& code) { return quor::simple_css::test::parseSheet (code); }

juce::Image solid (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    return image;
}

/** The smallest rectangle holding every pixel the predicate accepts (empty when none). */
juce::Rectangle<int> boundsOf (const juce::Image& image, const std::function<bool (juce::Colour)>& accept)
{
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (accept (image.getPixelAt (x, y)))
                x0 = juce::jmin (x0, x), y0 = juce::jmin (y0, y), x1 = juce::jmax (x1, x), y1 = juce::jmax (y1, y);

    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

juce::Image drawFitted (const juce::String& css, const juce::Image& picture, bool isContent = true)
{
    auto collection = parse (css);
    auto sheet = collection.getWithAllStates (nullptr, Selector ("img"));
    EXPECT_NE (sheet, nullptr);
    juce::Image canvas (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (canvas);
    StateWatcher watcher;
    Renderer r (nullptr, watcher);
    r.drawImage (g, picture, { 0, 0, 200, 200 }, sheet, isContent);
    return canvas;
}

bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60 && c.getAlpha() > 200; }

struct FitCase { const char* fit; int iw, ih; juce::Rectangle<int> visible; };

const FitCase fitCases[] = {
    { "fill", 100, 50, { 0, 0, 200, 200 } },
    { "contain", 100, 50, { 0, 50, 200, 100 } },
    { "cover", 100, 50, { 0, 0, 200, 200 } },
    { "none", 100, 50, { 50, 75, 100, 50 } },
    { "scale-down", 100, 50, { 50, 75, 100, 50 } },
    { "scale-down", 400, 100, { 0, 75, 200, 50 } },
};

TEST (CssImageDrawing, FitsOpacityAndBackgroundSize)
{
    // The target boxes themselves, including the part of a cover image outside the box.
    const R box (0, 0, 200, 200);
    EXPECT_EQ (Renderer::getImageTarget (0, box, 100, 50), box);
    EXPECT_EQ (Renderer::getImageTarget (1, box, 100, 50), R (0, 50, 200, 100));
    EXPECT_EQ (Renderer::getImageTarget (2, box, 100, 50), R (-100, 0, 400, 200));
    EXPECT_EQ (Renderer::getImageTarget (3, box, 100, 50), R (50, 75, 100, 50));
    EXPECT_EQ (Renderer::getImageTarget (4, box, 100, 50), R (50, 75, 100, 50));
    EXPECT_EQ (Renderer::getImageTarget (4, box, 400, 100), R (0, 75, 200, 50));

    for (const auto& c : fitCases)
    {
        const auto drawn = drawFitted (juce::String ("img { object-fit: ") + c.fit + "; }", solid (c.iw, c.ih, juce::Colours::red));
        EXPECT_EQ (boundsOf (drawn, isRed), c.visible) << c.fit << " " << c.iw << "x" << c.ih;
    }

    const auto faded = drawFitted ("img { opacity: 0.5; }", solid (10, 10, juce::Colours::red));
    // Alpha 128 on the colour; JUCE's image blending rounds 255 x 128 / 256 down to 127.
    EXPECT_NEAR (faded.getPixelAt (100, 100).getAlpha(), 128, 1);

    // A background image reads "background-size", a content image "object-fit".
    const auto background = drawFitted ("img { object-fit: none; background-size: contain; }", solid (100, 50, juce::Colours::red), false);
    EXPECT_EQ (boundsOf (background, isRed), juce::Rectangle<int> (0, 50, 200, 100));
    const auto content = drawFitted ("img { object-fit: none; background-size: contain; }", solid (100, 50, juce::Colours::red), true);
    EXPECT_EQ (boundsOf (content, isRed), juce::Rectangle<int> (50, 75, 100, 50));

    // A border with a radius clips the image to the inset rounded box and strokes along it.
    const auto bordered = drawFitted ("img { border: 4px solid #0000ff; border-radius: 20px; }", solid (100, 50, juce::Colours::red));
    EXPECT_EQ (bordered.getPixelAt (1, 1).getAlpha(), 0) << "the corner is clipped away";
    EXPECT_GT (bordered.getPixelAt (1, 100).getBlue(), 200) << "the border is stroked";
    EXPECT_TRUE (isRed (bordered.getPixelAt (100, 100)));

    // A null image draws no pixels; huge sizes stay finite.
    EXPECT_TRUE (boundsOf (drawFitted ("img { object-fit: contain; }", {}), [] (juce::Colour c) { return c.getAlpha() > 0; }).isEmpty());
    EXPECT_TRUE (Renderer::getImageTarget (2, box, 1.0e9f, 1.0f).isFinite());
}

TEST (CssImageDrawing, FittedBoxesEqualThoseAHeadlessBrowserDraws)
{
    if (! quor::test::isProgramAvailable ({ "chromium", "--version" }))
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";

    const auto folder = quor::test::createUniqueTemporaryFolder ("css-fit");

    for (const auto& c : fitCases)
    {
        const auto png = folder.getChildFile ("picture.png");
        png.deleteFile();
        {
            juce::FileOutputStream out (png);
            juce::PNGImageFormat().writeImageToStream (solid (c.iw, c.ih, juce::Colours::red), out);
        }

        const auto html = folder.getChildFile ("fit.html");
        html.replaceWithText (juce::String ("<html><body style=\"margin: 0; background: #000; overflow: hidden\">"
                                            "<img src=\"picture.png\" style=\"display: block; width: 200px; height: 200px; object-fit: ")
                              + c.fit + "\"></body></html>");
        const auto shot = folder.getChildFile ("shot.png");
        shot.deleteFile();

        juce::String output;
        const auto rc = quor::test::runProgram ({ "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                                  "--user-data-dir=" + folder.getChildFile ("profile").getFullPathName(),
                                                  "--window-size=300,300", "--screenshot=" + shot.getFullPathName(),
                                                  juce::URL (html).toString (false) },
                                                &output, 60000);
        ASSERT_EQ (rc, 0) << output;
        const auto browser = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (browser.isValid()) << output;

        const auto ours = drawFitted (juce::String ("img { object-fit: ") + c.fit + "; }", solid (c.iw, c.ih, juce::Colours::red));
        EXPECT_EQ (boundsOf (ours, isRed), boundsOf (browser, isRed)) << c.fit << " " << c.iw << "x" << c.ih;
    }

    folder.deleteRecursively();
}

/** A loopback HTTP server (python3) serving a folder, logging each request to a file; the
    path "/stall" accepts and never answers. */
struct LoopbackServer
{
    LoopbackServer()
    {
        folder = quor::test::createUniqueTemporaryFolder ("css-image-server");
        folder.getChildFile ("server.py").replaceWithText (R"(
import http.server, os, sys, threading, time
root, portfile, logfile = sys.argv[1], sys.argv[2], sys.argv[3]
class H(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k): super().__init__(*a, directory=root, **k)
    def log_message(self, *a): pass
    def do_GET(self):
        with open(logfile, 'a') as f: f.write(self.path + '\n')
        if self.path == '/stall':
            time.sleep(3600)
        return super().do_GET()
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
s.daemon_threads = True
open(portfile + '.tmp', 'w').write(str(s.server_address[1])); os.rename(portfile + '.tmp', portfile)
s.serve_forever()
)");
        process.start ({ "python3", folder.getChildFile ("server.py").getFullPathName(), folder.getFullPathName(),
                         folder.getChildFile ("port").getFullPathName(), folder.getChildFile ("log").getFullPathName() });
    }

    ~LoopbackServer()
    {
        process.end(); // the stalled request's handler too
        folder.deleteRecursively();
    }

    bool waitForPort() { return quor::test::pumpUntil ([this] { return folder.getChildFile ("port").existsAsFile(); }, 20000); }

    juce::URL url (const juce::String& path) const
    {
        return juce::URL ("http://127.0.0.1:" + folder.getChildFile ("port").loadFileAsString().trim() + path);
    }

    int requests (const juce::String& path) const
    {
        juce::StringArray lines;
        lines.addLines (folder.getChildFile ("log").loadFileAsString());
        return lines.indexOf (path) < 0 ? 0 : (int) std::count (lines.begin(), lines.end(), path);
    }

    juce::File folder;
    quor::test::BackgroundProgram process;
};

struct ImageRoot : public juce::Component, public CSSRootComponent
{
    ImageRoot()
    {
        animator.stopTimer();
        css = parse ("img { object-fit: fill; }");
        css.setAnimator (&animator);
        setBounds (0, 0, 100, 100);
    }
};

TEST (CssImageLoading, OneDownloadPerURLFailedLoadsRetryAndStallsNeverBlock)
{
    if (! quor::test::isProgramAvailable ({ "python3", "--version" }))
        GTEST_SKIP() << "python3 is not installed";

    LoopbackServer server;
    {
        juce::FileOutputStream out (server.folder.getChildFile ("red.png"));
        juce::PNGImageFormat().writeImageToStream (solid (8, 4, juce::Colours::red), out);
    }
    ASSERT_TRUE (server.waitForPort());

    ImageRoot root;
    CSSImage first, second, failing;

    for (auto* image : { &first, &second, &failing })
    {
        root.addAndMakeVisible (image);
        image->setBounds (0, 0, 20, 20);
    }

    first.loadImage (server.url ("/red.png"));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! first.isLoading(); }, 20000));
    ASSERT_TRUE (first.image.isValid());
    EXPECT_EQ (first.image.getWidth(), 8);

    second.loadImage (server.url ("/red.png"));
    EXPECT_FALSE (second.isLoading()) << "the cached image is shown at once";
    EXPECT_EQ (second.image, first.image);
    EXPECT_EQ (server.requests ("/red.png"), 1);

    // Drawn through its sheet: the whole box is red.
    juce::Image canvas (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (canvas);
        second.paint (g);
    }
    EXPECT_TRUE (isRed (canvas.getPixelAt (10, 10)));

    // A missing image draws nothing; trying again downloads again and keeps one cache entry.
    failing.loadImage (server.url ("/missing.png"));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! failing.isLoading(); }, 20000));
    EXPECT_FALSE (failing.image.isValid());
    const auto entries = first.imageCache->getNumEntries();
    juce::Image blank (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (blank);
        failing.paint (g);
    }
    EXPECT_EQ (boundsOf (blank, [] (juce::Colour c) { return c.getAlpha() > 0; }), juce::Rectangle<int>());

    failing.loadImage (server.url ("/missing.png"));
    EXPECT_TRUE (failing.isLoading());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! failing.isLoading(); }, 20000));
    EXPECT_EQ (server.requests ("/missing.png"), 2);
    EXPECT_EQ (first.imageCache->getNumEntries(), entries) << "a failed load replaces its null entry";

    // A stalling server: the image is deleted, or loads something else, while its loader waits;
    // neither waits for the download, and the stalled result is never delivered.
    {
        auto stalled = std::make_unique<CSSImage>();
        stalled->loadImage (server.url ("/stall"));
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return server.requests ("/stall") == 1; }, 20000));
        stalled.reset();
    }

    CSSImage switching;
    root.addAndMakeVisible (switching);
    switching.loadImage (server.url ("/stall"));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return server.requests ("/stall") == 2; }, 20000));
    switching.loadImage (server.url ("/red.png"));
    EXPECT_FALSE (switching.isLoading());
    EXPECT_EQ (switching.image, first.image);
}

TEST (CssImageLoading, OversizedAndUndecodableSourcesGiveNoImage)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("css-image-bad");
    auto never = [] { return false; };

    // A PNG header announcing 20,000 x 20,000 pixels is refused before any decoding.
    juce::MemoryOutputStream huge;
    juce::PNGImageFormat().writeImageToStream (solid (2, 2, juce::Colours::red), huge);
    juce::MemoryBlock bytes (huge.getData(), huge.getDataSize());
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    for (int offset : { 16, 20 })
        b[offset] = 0, b[offset + 1] = 0, b[offset + 2] = 0x4e, b[offset + 3] = 0x20; // 20000
    folder.getChildFile ("huge.png").replaceWithData (bytes.getData(), bytes.getSize());
    folder.getChildFile ("noise.png").replaceWithText ("not an image at all");

    {
        juce::FileOutputStream out (folder.getChildFile ("small.png"));
        juce::PNGImageFormat().writeImageToStream (solid (3, 2, juce::Colours::red), out);
    }

    EXPECT_FALSE (CSSImage::LoadThread::load (juce::URL (folder.getChildFile ("huge.png")), never).isValid());
    EXPECT_FALSE (CSSImage::LoadThread::load (juce::URL (folder.getChildFile ("noise.png")), never).isValid());
    EXPECT_EQ (CSSImage::LoadThread::load (juce::URL (folder.getChildFile ("small.png")), never).getWidth(), 3);
    EXPECT_FALSE (CSSImage::LoadThread::load (juce::URL (folder.getChildFile ("small.png")), [] { return true; }).isValid())
        << "a stop request ends the load";
    folder.deleteRecursively();
}

} // namespace
} // namespace cssImageTests
