// Style-sheet images from the web: loaded once per URL through the tools' download entry point
// (the engine's transfer, registered as the product does at start-up), against the dialog
// tasks' server on 127.0.0.1; a stalled server never blocks the message thread, and redirects
// follow the one rule of every download.
#include <gtest/gtest.h>

#include "components/tests/MultipageTaskServer.h"
#include "scripting/api_objects/WebDownloadTransfer.h"
#include "tools/simple_css/CSSImage.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/tests/simple_css/CssTestSupport.h"

#include "quor_test/MessagePump.h"

namespace css_image_loading_tests
{
using namespace quor;
using namespace quor::simple_css;
using quor::multipage::test_support::TaskServer;
using quor::simple_css::test::boundsOf;
using quor::simple_css::test::isRed;
using quor::simple_css::test::solid;

StyleSheet::Collection parse (const juce::String& code) { return quor::simple_css::test::parseSheet (code); }

juce::URL urlOf (const TaskServer& server, const juce::String& path) { return juce::URL (server.url (path)); }

int requestsFor (const TaskServer& server, const juce::String& path)
{
    int n = 0;

    for (const auto& r : server.requests())
        n += r["path"].toString() == path ? 1 : 0;

    return n;
}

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
    registerWebDownloadTransfer();
    TaskServer server;
    ASSERT_NE (server.port, 0);
    {
        juce::FileOutputStream out (server.served.getChildFile ("red.png"));
        juce::PNGImageFormat().writeImageToStream (solid (8, 4, juce::Colours::red), out);
    }

    ImageRoot root;
    CSSImage first, second, failing;

    for (auto* image : { &first, &second, &failing })
    {
        root.addAndMakeVisible (image);
        image->setBounds (0, 0, 20, 20);
    }

    first.loadImage (urlOf (server, "/red.png"));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! first.isLoading(); }, 20000));
    ASSERT_TRUE (first.image.isValid());
    EXPECT_EQ (first.image.getWidth(), 8);

    second.loadImage (urlOf (server, "/red.png"));
    EXPECT_FALSE (second.isLoading()) << "the cached image is shown at once";
    EXPECT_EQ (second.image, first.image);
    EXPECT_EQ (requestsFor (server, "/red.png"), 1);

    // Drawn through its sheet: the whole box is red.
    juce::Image canvas (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (canvas);
        second.paint (g);
    }
    EXPECT_TRUE (isRed (canvas.getPixelAt (10, 10)));

    // A missing image draws nothing; trying again downloads again and keeps one cache entry.
    failing.loadImage (urlOf (server, "/missing.png"));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! failing.isLoading(); }, 20000));
    EXPECT_FALSE (failing.image.isValid());
    const auto entries = first.imageCache->getNumEntries();
    juce::Image blank (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (blank);
        failing.paint (g);
    }
    EXPECT_EQ (boundsOf (blank, [] (juce::Colour c) { return c.getAlpha() > 0; }), juce::Rectangle<int>());

    failing.loadImage (urlOf (server, "/missing.png"));
    EXPECT_TRUE (failing.isLoading());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! failing.isLoading(); }, 20000));
    EXPECT_EQ (requestsFor (server, "/missing.png"), 2);
    EXPECT_EQ (first.imageCache->getNumEntries(), entries) << "a failed load replaces its null entry";

    // A stalling server: the image is deleted, or loads something else, while its loader waits;
    // neither waits for the download, and the stalled result is never delivered.
    {
        auto stalled = std::make_unique<CSSImage>();
        stalled->loadImage (urlOf (server, "/stall/x"));
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return requestsFor (server, "/stall/x") == 1; }, 20000));
        stalled.reset();
    }

    CSSImage switching;
    root.addAndMakeVisible (switching);
    switching.loadImage (urlOf (server, "/stall/x"));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return requestsFor (server, "/stall/x") == 2; }, 20000));
    switching.loadImage (urlOf (server, "/red.png"));
    EXPECT_FALSE (switching.isLoading());
    EXPECT_EQ (switching.image, first.image);
}

TEST (CssImageLoading, RedirectsFollowTheDownloadRule)
{
    registerWebDownloadTransfer();
    TaskServer server, other;
    ASSERT_NE (server.port, 0);
    ASSERT_NE (other.port, 0);

    for (auto* s : { &server, &other })
    {
        juce::FileOutputStream out (s->served.getChildFile ("red.png"));
        juce::PNGImageFormat().writeImageToStream (solid (8, 4, juce::Colours::red), out);
    }

    auto never = [] { return false; };

    // On one origin a redirect is followed; plain http to another origin (another port) is not,
    // and that server is never asked.
    EXPECT_EQ (CSSImage::LoadThread::load (urlOf (server, "/redirect/1/red.png"), never).getWidth(), 8);
    EXPECT_FALSE (CSSImage::LoadThread::load (urlOf (server, "/goto?" + other.url ("/red.png")), never).isValid());
    EXPECT_FALSE (CSSImage::LoadThread::load (urlOf (server, "/goto?file:///etc/hostname"), never).isValid());
    EXPECT_EQ (requestsFor (other, "/red.png"), 0);
}

} // namespace css_image_loading_tests
