// Real mouse and key input (xdotool) on the sample installation dialog: its rows and buttons on
// screen, OK refusing a folder as the archive, an archive path typed into its row and installed
// by a click on OK, and Escape cancelling.

#include "frontend/SampleDataImporter.h"

#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/ScreenGrab.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::pointerTo;
using test::xdotoolWhilePumping;

struct HostWindow : public juce::Component,
                    public ModalBaseWindow
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** Succeeds, and says how it was called. */
struct SucceedingArchiver : public vorc::VorcArchiver
{
    using VorcArchiver::VorcArchiver;

    bool extractSampleData (const DecompressData& d) override
    {
        source = d.sourceFile;
        return true;
    }

    static inline juce::File source;
};

struct ImporterOnScreen : public ::testing::Test
{
    void SetUp() override
    {
        folder = test::createUniqueTemporaryFolder ("importer-input");
        archive = folder.getChildFile ("Resources.qa1");
        ASSERT_TRUE (archive.replaceWithText ("archive"));
        target = folder.getChildFile ("Target");
        ASSERT_TRUE (target.createDirectory().wasOk());

        previousWindows = PresetHandler::setWindowFunction ([this] (PresetHandler::WindowKind, const juce::String& title, const juce::String&, int)
        {
            titles.add (title);
            return true;
        });
        previousChooser = SampleDataImporter::setChooser ([this] (const juce::String&, const juce::File&, const juce::String&, bool isFolder)
        {
            return isFolder ? target : folder; // a folder where the archive belongs
        });
        previousFactory = vorc::VorcArchiver::setFactory ([] (juce::Thread* t, vorc::VorcArchiver::Listener* l) { return std::make_unique<SucceedingArchiver> (t, l); });

        host.setBounds (40, 40, 900, 700);
        host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        host.setVisible (true);
    }

    void TearDown() override
    {
        host.clearModalComponent();
        host.removeFromDesktop();
        vorc::VorcArchiver::setFactory (previousFactory);
        SampleDataImporter::setChooser (previousChooser);
        PresetHandler::setWindowFunction (previousWindows);
        folder.deleteRecursively();
    }

    SampleDataImporter* open()
    {
        titles.clear();
        auto* d = new SampleDataImporter (mc, host);
        d->setModalBaseWindowComponent (&host);
        dialog = d;
        return d;
    }

    /** The screen shows the element as it draws itself (most of its pixels alike). */
    static bool shownOnScreen (juce::Component& c)
    {
        const auto own = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        const auto screen = test::grabScreen (c.getScreenBounds());

        if (! screen.isValid() || screen.getBounds() != own.getBounds())
            return false;

        int alike = 0;

        for (int y = 0; y < own.getHeight(); ++y)
            for (int x = 0; x < own.getWidth(); ++x)
                alike += std::abs (own.getPixelAt (x, y).getBrightness() - screen.getPixelAt (x, y).getBrightness()) < 0.1f ? 1 : 0;

        return alike * 10 >= own.getWidth() * own.getHeight() * 9;
    }

    test::TemporaryAppData appData;
    MainController mc;
    HostWindow host;
    juce::Component::SafePointer<SampleDataImporter> dialog;
    juce::File folder, archive, target;
    juce::StringArray titles;
    PresetHandler::WindowFunction previousWindows;
    SampleDataImporter::Chooser previousChooser;
    vorc::VorcArchiver::Factory previousFactory;
};

TEST_F (ImporterOnScreen, OKRefusesAFolderThenATypedArchiveIsInstalledAndEscapeCancels)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    ASSERT_TRUE (test::pumpUntil ([this] { return host.isShowing() && host.getPeer() != nullptr; }, 30000));
    auto* d = open();
    ASSERT_TRUE (test::pumpUntil ([d] { return d->isShowing(); }, 5000));
    EXPECT_EQ (d->getStatusText(), "Please choose the Sample Archive file");

    // The rows and buttons reach the screen as they draw themselves; the two selectors show
    // their texts (light pixels on their dark boxes).
    juce::Component* elements[] = { &d->getArchiveSelector(), &d->getTargetSelector(), d->getButton ("OK"), d->getButton ("Cancel") };

    for (auto* name : { "overwrite", "deleteArchive" })
    {
        auto* combo = d->getComboBoxComponent (name);
        ASSERT_NE (combo, nullptr);
        EXPECT_TRUE (test::pumpUntil ([combo]
        {
            const auto screen = test::grabScreen (combo->getScreenBounds());
            int light = 0;

            for (int y = 0; screen.isValid() && y < screen.getHeight(); ++y)
                for (int x = 0; x < screen.getWidth(); ++x)
                    light += screen.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

            return light > 20;
        }, 10000)) << name;
    }

    for (size_t i = 0; i < std::size (elements); ++i)
    {
        auto* e = elements[i];
        ASSERT_NE (e, nullptr);
        EXPECT_TRUE (test::pumpUntil ([e] { return shownOnScreen (*e); }, 10000))
            << "element " << i << " " << e->getName() << " at " << e->getScreenBounds().toString();
    }

    // A click on OK with a folder as the archive: refused, nothing runs.
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (d->getButton ("OK")->getScreenBounds().getCentre())));
    ASSERT_TRUE (xdotoolWhilePumping ({ "click", "1" }));
    ASSERT_TRUE (test::pumpUntil ([this] { return titles.contains ("No Sample Archive selected"); }, 10000));
    EXPECT_EQ (d->getCurrentThread(), nullptr);

    // The archive's path typed into its row, then OK: installed.
    auto& row = d->getArchiveSelector();
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (row.getScreenBounds().getCentre().translated (-row.getWidth() / 4, 0))));
    ASSERT_TRUE (xdotoolWhilePumping ({ "click", "1" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "ctrl+a" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "type", archive.getFullPathName() }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "Tab" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return row.getCurrentFile() == archive; }, 10000)) << row.getCurrentFileText();

    mc.getFrontendHandler().setSamplesFound (false);
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (d->getButton ("OK")->getScreenBounds().getCentre())));
    ASSERT_TRUE (xdotoolWhilePumping ({ "click", "1" }));
    ASSERT_TRUE (test::pumpUntil ([this] { return titles.contains ("Samples imported"); }, 10000)) << titles.joinIntoString (", ");
    EXPECT_EQ (SucceedingArchiver::source, archive);
    EXPECT_TRUE (mc.getFrontendHandler().areSamplesFound());
    EXPECT_EQ (mc.getFrontendHandler().getSampleLocation(), target);
    ASSERT_TRUE (test::pumpUntil ([this] { return dialog == nullptr; }, 10000)) << "closed after the completion";

    // Escape cancels a new dialog without a completion message.
    auto* second = open();
    ASSERT_TRUE (test::pumpUntil ([second] { return second->isShowing(); }, 5000));
    second->grabKeyboardFocus();
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (second->getScreenBounds().getCentre())));
    // The key reaches the window only once X has moved the input focus to it, which a loaded
    // machine can delay past the first press: press again until the dialog is gone.
    for (int attempt = 0; attempt < 5 && dialog != nullptr; ++attempt)
    {
        ASSERT_TRUE (xdotoolWhilePumping ({ "key", "Escape" }));
        test::pumpUntil ([this] { return dialog == nullptr; }, 2000);
    }

    ASSERT_TRUE (dialog == nullptr);
    EXPECT_FALSE (titles.contains ("Error during sample installation"));
}

} // namespace
} // namespace quor
