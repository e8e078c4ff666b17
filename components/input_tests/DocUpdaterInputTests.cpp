// The documentation updater's dialog on the test's own X display: its rows drawn on screen,
// the action chosen with the keyboard, OK and Cancel pressed with the mouse, with the effect
// on the files and on the holder's listeners.

#include "components/markdown/DocUpdater.h"
#include "components/tests/DocServerSupport.h"
#include "components/tests/SettingsTestSupport.h"
#include "compression/markdown/MarkdownCacheCodec.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ScreenGrab.h"
#include "tools/markdown/MarkdownCacheFiles.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::xdotool;

struct Updates : public MarkdownDatabaseHolder::UpdateListener
{
    void updateFinished (bool success) override { events.add (success ? "success" : "failure"); }
    juce::StringArray events;
};

/** An opaque desktop window that shows dialogs inside it. */
struct Host : public juce::Component,
              public ModalBaseWindow
{
    Host() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101010)); }
};

struct UpdaterOnScreen
{
    UpdaterOnScreen()
    {
        registerMarkdownCacheCodec();
        writeText (docs.getChildFile ("Readme.md"), "# Manual\nText.\n");
        writeText (docs.getChildFile ("intro.md"), "# Intro\nText.\n");

        // The server offers the cache files of the same pages.
        written = test::buildCache (docs, serverCache).wasOk();

        writeText (serverCache.getChildFile ("hash.json"), "{\"content-hash\": 1, \"image-hash\": 2}");
        holder.setDocumentationServerURL (juce::URL (server.url ("/")));
        holder.rebuildDatabase();
        holder.addUpdateListener (&updates);

        host.setBounds (40, 40, 1000, 800);
        host.addToDesktop (0);
        host.setVisible (true);
    }

    ~UpdaterOnScreen()
    {
        host.clearModalComponent();
        host.removeFromDesktop();
        holder.removeUpdateListener (&updates);
    }

    static void writeText (const juce::File& f, const juce::String& text)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, nullptr);
    }

    DocUpdater* open()
    {
        auto* u = new DocUpdater (holder, false, true);
        u->setModalBaseWindowComponent (&host);
        dialog = u;
        return u;
    }

    bool showing()
    {
        return test::pumpUntil ([&] { return host.isShowing() && host.getPeer() != nullptr && dialog != nullptr && dialog->isShowing(); }, 30000)
               && xdotool ({ "mousemove", "0", "0" }) && xdotool ({ "mousemove", "--sync", "5", "5" });
    }

    bool click (juce::Component& c) { return test::click (c); }

    bool focusWindow()
    {
        const auto handle = juce::String ((juce::pointer_sized_uint) host.getPeer()->getNativeHandle());
        return xdotool ({ "windowfocus", "--sync", handle });
    }

    test::DocServer server;
    juce::File docs = server.folder.getChildFile ("docs");
    juce::File serverCache = server.served.getChildFile ("cache");
    juce::File cache = server.folder.getChildFile ("local-cache");
    test::DocsHolder holder { docs, cache };
    Updates updates;
    Host host;
    juce::Component::SafePointer<DocUpdater> dialog;
    bool written = false;
};

/** How many pixels of the area are brighter than the limit (0 to 255). */
int pixelsBrighterThan (const juce::Image& image, juce::Rectangle<int> area, int limit)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto level = (c.getRed() + c.getGreen() + c.getBlue()) / 3;
            n += level > limit ? 1 : 0;
        }

    return n;
}

/** How many pixels of the area differ clearly from the colour. */
int pixelsApartFrom (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += std::abs (c.getRed() - colour.getRed()) + std::abs (c.getGreen() - colour.getGreen())
                     + std::abs (c.getBlue() - colour.getBlue()) > 60 ? 1 : 0;
        }

    return n;
}
} // namespace

TEST (DocUpdaterOnScreen, RowsAreDrawnKeysChooseTheActionAndOKRunsIt)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    test::AnsweredWindows windows;
    UpdaterOnScreen s;
    ASSERT_TRUE (s.written);
    ASSERT_GT (s.server.port, 0);
    auto* u = s.open();
    ASSERT_TRUE (s.showing());

    // Every row is on screen: the action box, the base URL, both folder fields, the status,
    // the progress bar and the two buttons each show more than the dialog's background.
    const auto bounds = u->getScreenBounds();
    const juce::Colour background (0xff222222);
    const auto okArea = u->getButton ("OK")->getScreenBounds() - bounds.getPosition();
    juce::Image shot;

    // The first frames may come before the dialog painted: wait for its buttons.
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (bounds);
        return shot.isValid() && pixelsApartFrom (shot, okArea, background) > 0
               && pixelsApartFrom (shot, { 20, bounds.getHeight() / 2, 5, 5 }, juce::Colour (0xff101010)) > 0;
    }, 20000));

    if (auto dump = juce::SystemStats::getEnvironmentVariable ("QUOR_SCREENSHOT_DIR", {}); dump.isNotEmpty())
        juce::PNGImageFormat().writeImageToStream (shot, *juce::File (dump).getChildFile ("doc_updater.png").createOutputStream());



    juce::Array<juce::Component*> rows { u->getComboBoxComponent ("action"), u->getTextEditor ("baseURL"), u->getRepositoryField(),
                                         u->getTargetField(), u->getTextEditor ("state"), u->getButton ("OK"), u->getButton ("Cancel") };

    for (auto* c : rows)
    {
        ASSERT_NE (c, nullptr);
        SCOPED_TRACE (c->getName().toStdString());
        const auto area = c->getScreenBounds() - bounds.getPosition();
        EXPECT_TRUE (bounds.withZeroOrigin().contains (area));
        EXPECT_GT (pixelsApartFrom (shot, area, background), area.getWidth() / 2);
        EXPECT_GT (pixelsBrighterThan (shot, area, 130), 10); // a light box or light text
    }

    // The folder fields show their paths at the left of their boxes: the repository's in
    // light text, the target's faded while the field is disabled.
    const auto leftHalf = [&] (juce::Component& c) { return c.getScreenBounds().withWidth (c.getWidth() / 2) - bounds.getPosition(); };
    EXPECT_GT (pixelsBrighterThan (shot, leftHalf (*u->getRepositoryField()), 180), 10);
    EXPECT_GT (pixelsBrighterThan (shot, leftHalf (*u->getTargetField()), 90), 10);
    EXPECT_EQ (pixelsBrighterThan (shot, leftHalf (*u->getTargetField()), 180), 0);

    // The title is drawn above the rows.
    const auto topOfRows = u->getComboBoxComponent ("action")->getScreenY() - bounds.getY();
    EXPECT_GT (pixelsApartFrom (shot, { 0, 0, bounds.getWidth(), topOfRows }, background), 20);

    // The keyboard picks the export action (which enables the target field), then the snippet entry.
    auto* box = u->getComboBoxComponent ("action");
    ASSERT_TRUE (s.focusWindow());
    box->grabKeyboardFocus();
    ASSERT_TRUE (test::pumpUntil ([&] { return box->hasKeyboardFocus (false); }, 5000));
    for (auto id : { (int) DocUpdater::updateFromServer, (int) DocUpdater::createOfflineHtml, (int) DocUpdater::createSnippetFiles })
    {
        // The dialog gives the focus away once, shortly after it opens (so no text field
        // swallows a key at once): a key sent just before that is lost and sent again.
        bool moved = false;

        for (int attempt = 0; attempt < 3 && ! moved; ++attempt)
        {
            if (! box->hasKeyboardFocus (false))
                box->grabKeyboardFocus();

            ASSERT_TRUE (xdotool ({ "key", "Down" }));
            moved = test::pumpUntil ([&] { return box->getSelectedId() == id; }, 2000);
        }

        ASSERT_TRUE (moved) << box->getSelectedId();

        if (id == DocUpdater::createOfflineHtml)
        {
            ASSERT_TRUE (test::pumpUntil ([&] { return u->getTargetField()->isEnabled(); }, 5000));
        }
    }

    // OK runs it: no work, no window, the dialog closes.
    ASSERT_TRUE (s.click (*u->getButton ("OK")));
    ASSERT_TRUE (test::pumpUntil ([&] { return s.dialog == nullptr; }, 10000));
    EXPECT_TRUE (windows.shown.isEmpty());
    EXPECT_FALSE (s.cache.getChildFile ("content.dat").exists());
    EXPECT_TRUE (s.server.requests().isEmpty());

    // A second dialog updates from the server when OK is clicked.
    u = s.open();
    ASSERT_TRUE (s.showing());
    u->getComboBoxComponent ("action")->setSelectedId (DocUpdater::updateFromServer);
    ASSERT_TRUE (s.click (*u->getButton ("OK")));
    ASSERT_TRUE (test::pumpUntil ([&] { return s.dialog == nullptr; }, 30000));
    ASSERT_EQ (windows.shown.size(), 1);
    EXPECT_EQ (windows.shown[0].title, "Update finished");
    EXPECT_EQ (windows.shown[0].message, "Updated Content and Image blob");
    EXPECT_TRUE (s.cache.getChildFile ("content.dat").existsAsFile());
    EXPECT_EQ (s.updates.events.joinIntoString (","), "success");
}

TEST (DocUpdaterOnScreen, CancelClickedDuringAStalledDownloadClosesAtOnce)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    test::AnsweredWindows windows;
    UpdaterOnScreen s;
    ASSERT_GT (s.server.port, 0);
    s.holder.setDocumentationServerURL (juce::URL (s.server.url ("/slowdat/")));
    auto* u = s.open();
    ASSERT_TRUE (s.showing());
    u->getComboBoxComponent ("action")->setSelectedId (DocUpdater::updateFromServer);
    ASSERT_TRUE (s.click (*u->getButton ("OK")));
    ASSERT_TRUE (test::pumpUntil ([&] { return s.server.count ("/slowdat/cache/content.dat") == 1; }, 10000));

    // The status row says what it waits for.
    ASSERT_TRUE (test::pumpUntil ([&] { return u->getTextEditor ("state")->getText() == "Downloading content.dat"; }, 5000));

    ASSERT_TRUE (s.click (*u->getButton ("Cancel")));
    ASSERT_TRUE (test::pumpUntil ([&] { return s.dialog == nullptr; }, 10000));
    ASSERT_TRUE (test::pumpUntil ([&] { return s.updates.events.contains ("failure"); }, 5000));
    EXPECT_TRUE (windows.shown.isEmpty());
    EXPECT_FALSE (s.cache.getChildFile ("temp.dat").exists());
    EXPECT_EQ (s.cache.findChildFiles (juce::File::findFiles, false).size(), 0);
}

} // namespace quor
