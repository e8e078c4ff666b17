// Web pictures of documentation pages against a loopback server: downloaded once into a
// hash-named file, failures leaving nothing behind, the page laid out again when a picture
// arrives, a stalled download ended by the provider's destruction.

#include "DocServerSupport.h"

#include "tools/markdown/MarkdownFileResolvers.h"
#include "tools/markdown/MarkdownImageElement.h"
#include "tools/markdown/MarkdownRenderer.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

using namespace quor;
using namespace quor::test;

namespace
{
struct CountingParser : public MarkdownParser
{
    CountingParser() : MarkdownParser ({}) {}

    void imageArrived (const MarkdownLink& l) override
    {
        MarkdownParser::imageArrived (l);
        arrived.add (l.toString (MarkdownLink::UrlWithExtra));
    }

    juce::StringArray arrived;
};

void writePng (const juce::File& f, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    f.getParentDirectory().createDirectory();
    f.replaceWithData (out.getData(), out.getDataSize());
}

/** Every file below the folder, hidden ones too. */
juce::Array<juce::File> allFiles (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*");
}

struct WebImageFixture : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_GT (server.port, 0);
        writePng (server.served.getChildFile ("pics/pic.png"), 120, 60);
    }

    DocServer server;
    juce::File cache = server.folder.getChildFile ("cache").getChildFile ("web");
};

TEST_F (WebImageFixture, DownloadsOnceIntoAHashNamedFileAndTellsTheParser)
{
    CountingParser parser;
    auto* provider = new MarkdownParser::URLImageProvider (&parser, cache);
    parser.setImageProvider (provider);
    EXPECT_TRUE (cache.isDirectory()); // made by the provider

    const MarkdownLink link ({}, server.url ("/pics/pic.png"));
    ASSERT_EQ (link.getKind(), MarkdownLink::Web);

    EXPECT_FALSE (provider->getImage (link, 400.0f).isValid());
    EXPECT_TRUE (provider->isDownloading (link));
    EXPECT_FALSE (provider->getImage (link, 400.0f).isValid()); // asked again while it runs: no second download

    ASSERT_TRUE (pumpUntil ([&] { return parser.arrived.size() == 1; }, 20000));
    EXPECT_EQ (parser.arrived[0], server.url ("/pics/pic.png"));
    EXPECT_FALSE (provider->isDownloading (link));

    const auto wide = provider->getImage (link, 400.0f);
    ASSERT_TRUE (wide.isValid());
    EXPECT_EQ (wide.getWidth(), 120);
    EXPECT_EQ (wide.getHeight(), 60);
    const auto narrow = provider->getImage (link, 50.0f);
    EXPECT_EQ (narrow.getWidth(), 50);
    EXPECT_EQ (narrow.getHeight(), 25);
    EXPECT_EQ (wide.getPixelAt (60, 30).getARGB(), juce::Colours::red.getARGB());

    // The file is named by the address's SHA-256, right in the cache folder, nothing else there.
    const auto file = provider->getCacheFile (link);
    EXPECT_EQ (file.getParentDirectory(), cache);
    EXPECT_EQ (file.getFileName(), juce::SHA256 (server.url ("/pics/pic.png").toUTF8()).toHexString() + ".png");
    const auto files = allFiles (cache);
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0], file);

    // A second parser's provider (a clone) answers from the folder at once.
    CountingParser other;
    std::unique_ptr<MarkdownParser::ImageProvider> clone (provider->clone (&other));
    EXPECT_TRUE (clone->getImage (link, 400.0f).isValid());
    EXPECT_EQ (server.count ("/pics/pic.png"), 1);

    // Links that are no web addresses are not this provider's.
    EXPECT_FALSE (provider->getImage (MarkdownLink ({}, "/images/pic.png"), 400.0f).isValid());
    EXPECT_FALSE (provider->getImage (link, 0.0f).isValid());
    EXPECT_EQ (server.requests().size(), 1);
}

TEST_F (WebImageFixture, FailedDownloadsLeaveNoFileAndAreNotRepeated)
{
    server.served.getChildFile ("notapicture.png").replaceWithText ("<html>not a picture</html>");

    struct Case
    {
        const char* path;
        const char* why;
    };

    const Case cases[] = {
        { "/missing.png", "404" },
        { "/status/500/pics/pic.png", "a 500 reply with a picture as body" },
        { "/status/302/pics/pic.png", "a redirect without a location" },
        { "/notapicture.png", "a 2xx reply that is no picture" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto before = server.requests().size();

        CountingParser parser;
        auto* provider = new MarkdownParser::URLImageProvider (&parser, cache);
        parser.setImageProvider (provider);
        const MarkdownLink link ({}, server.url (c.path));

        EXPECT_FALSE (provider->getImage (link, 400.0f).isValid());
        ASSERT_TRUE (pumpUntil ([&] { return ! provider->isDownloading (link); }, 20000));

        EXPECT_FALSE (provider->getImage (link, 400.0f).isValid());
        EXPECT_FALSE (provider->isDownloading (link)); // a failed address is not asked again
        EXPECT_EQ (server.requests().size(), before + 1);

        if (juce::String (c.path) == "/notapicture.png")
        {
            // Stored (the reply was complete) but never decoded into a picture.
            EXPECT_EQ (allFiles (cache).size(), 1);
            provider->getCacheFile (link).deleteFile();
        }
        else
        {
            EXPECT_TRUE (parser.arrived.isEmpty());
            EXPECT_EQ (allFiles (cache).size(), 0) << allFiles (cache)[0].getFullPathName();
        }
    }
}

TEST_F (WebImageFixture, AddressPathsNeverNameTheFile)
{
    CountingParser parser;
    MarkdownParser::URLImageProvider provider (&parser, cache);

    for (auto* path : { "/a/../../../escape.png", "/%2e%2e/%2e%2e/escape.png", "/..\\..\\escape.png", "/pics/pic.png?x=../../y",
                        "/pics/evil.sh", "/pics/pic.png.exe" })
    {
        SCOPED_TRACE (path);
        const auto file = provider.getCacheFile (MarkdownLink ({}, server.url (path)));
        EXPECT_EQ (file.getParentDirectory(), cache);
        EXPECT_FALSE (file.getFileName().containsAnyOf ("/\\"));
        EXPECT_EQ (file.getFileNameWithoutExtension().length(), 64);
        EXPECT_TRUE (file.getFileExtension().isEmpty() || file.getFileExtension() == ".png");
    }
}

TEST_F (WebImageFixture, ARendererLaysThePageOutAgainWhenThePictureArrives)
{
    struct Listener : public MarkdownRenderer::Listener
    {
        void markdownWasParsed (const juce::Result&) override { ++parsed; }
        int parsed = 0;
    } listener;

    MarkdownRenderer renderer ("![pic](" + server.url ("/pics/pic.png") + ")\n\nText below.\n");
    renderer.setImageProvider (new MarkdownParser::URLImageProvider (&renderer, cache));
    renderer.parse();
    renderer.addListener (&listener);

    auto* element = dynamic_cast<MarkdownParser::ImageElement*> (renderer.getElements()[0]);
    ASSERT_NE (element, nullptr);

    const auto before = renderer.getHeightForWidth (400.0f);
    const auto placeholderHeight = element->getImage().isValid() ? element->getImage().getHeight() : 0;
    EXPECT_NE (element->getImage().getWidth(), 120); // not the picture yet

    ASSERT_TRUE (pumpUntil ([&] { return listener.parsed > 0; }, 20000));
    EXPECT_EQ (element->getImage().getWidth(), 120);
    EXPECT_EQ (element->getImage().getHeight(), 60);
    EXPECT_FLOAT_EQ (renderer.getHeightForWidth (400.0f), before + (float) (60 - placeholderHeight));
    renderer.removeListener (&listener);
}

// A download that is receiving bytes (a server that trickles them) when its provider goes: the
// destruction waits for the download to see its stop and end, and nothing of it is left.
TEST_F (WebImageFixture, ADownloadMidTransferEndsWithItsProviderAndLeavesNoFile)
{
    const MarkdownLink link ({}, server.url ("/trickle/pic.png"));
    auto parser = std::make_unique<CountingParser>();
    auto* provider = new MarkdownParser::URLImageProvider (parser.get(), cache);
    parser->setImageProvider (provider);

    EXPECT_FALSE (provider->getImage (link, 400.0f).isValid());

    // Mid-transfer: the server has sent the first bytes of the body.
    ASSERT_TRUE (pumpUntil ([&] { return server.count ("/trickle/pic.png sending") == 1; }, 20000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    parser.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, (double) MarkdownParser::URLImageProvider::downloadTimeoutMs);

    // The download has ended before the destruction returned: its hidden file is gone.
    EXPECT_EQ (allFiles (cache).size(), 0);
}

TEST_F (WebImageFixture, AStalledDownloadEndsWithItsProviderAndLeavesNoFile)
{
    const MarkdownLink link ({}, server.url ("/stall/pic.png"));
    auto parser = std::make_unique<CountingParser>();
    auto* provider = new MarkdownParser::URLImageProvider (parser.get(), cache);
    parser->setImageProvider (provider);

    EXPECT_FALSE (provider->getImage (link, 400.0f).isValid());
    ASSERT_TRUE (pumpUntil ([&] { return server.count ("/stall/pic.png") == 1; }, 20000));

    // The destruction aborts the transfer instead of waiting for its time-out.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    parser.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, (double) MarkdownParser::URLImageProvider::downloadTimeoutMs);
    pumpMessages (10); // the abandoned job's report finds no parser

    EXPECT_EQ (allFiles (cache).size(), 0);
}
} // namespace
