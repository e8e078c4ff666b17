// The editors of multi-sample slots: the zone display's geometry and colours over an SFZ set
// made from sox files, a double click emptying the set, the SFZ drop target's rules, and the
// editors the slot makes once the front end registered them.

#include "frontend/panels/SampleMapProviderEditors.h"

#include "components/tests/WidgetTestSupport.h"
#include "core/main_controller/MainController.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace provider_editor_tests
{
using namespace quor;

// Each test gets a fresh slot holding two zones. The first covers keys 0-63 at every velocity, the
// second keys 64-127 at velocities 0-63, so the upper right quarter of the display stays empty and
// can be told apart from the zones.
struct ZoneFixture : public ::testing::Test
{
    // A skip or a failed ASSERT here keeps the test body from running, but TearDown still runs, so
    // fx and folder may be unset there.
    void SetUp() override
    {
        if (! test::isProgramAvailable ({ "sox", "--version" }))
            GTEST_SKIP() << "sox is not installed (scripts/setup.sh)";

        folder = test::createUniqueTemporaryFolder ("provider_editors");
        const auto wav = folder.getChildFile ("tone.wav");
        // The tone must exist before a set is loaded, as both SFZ texts name it relative to their
        // own folder. The command returns 0 on success, and 0.05 s at 44100 Hz makes 2205 samples.
        ASSERT_EQ (test::runProgram ({ "sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.getFullPathName(), "synth", "0.05", "sine", "330" }), 0);
        sfz = folder.getChildFile ("two.sfz");
        sfz.replaceWithText ("<region> sample=tone.wav lokey=0 hikey=63 lovel=0 hivel=127\n"
                             "<region> sample=tone.wav lokey=64 hikey=127 lovel=0 hivel=63\n");
        other = folder.getChildFile ("one.sfz");
        other.replaceWithText ("<region> sample=tone.wav lokey=10 hikey=20\n");
        fx = std::make_unique<HardcodedMasterFX> (&mc, "fx");
        slot = fx->getAudioFile (0);
        // The slot's reference is the provider's prefix followed by the full path.
        // toBase64String() gives back the same form after a drop.
        ASSERT_TRUE (slot->fromBase64String ("{XYZ::SFZ}" + sfz.getFullPathName()));
        ASSERT_EQ (slot->getXYZItems().size(), 2);
    }

    void TearDown() override
    {
        // The factory is static and outlives the fixture. Left set, it would break the next test
        // that expects a slot without editors.
        XYZSampleMapProvider::setEditorFactory (nullptr);
        fx = nullptr;
        folder.deleteRecursively();
    }

    // Members are destroyed in reverse order, so the controller has to stay ahead of fx, which is
    // built with a pointer to it. The slot comes from fx, is not owned here and must not be used
    // once fx is gone.
    MainController mc;
    juce::File folder, sfz, other;
    std::unique_ptr<HardcodedMasterFX> fx;
    MultiChannelAudioBuffer* slot = nullptr;
};

TEST_F (ZoneFixture, ZonesFillTheirKeysAndVelocitiesInsideTheInsetArea)
{
    SimpleSampleMapDisplay display;
    display.setComplexDataUIBase (slot);
    // The 3 pixel inset leaves 262 - 6 by 134 - 6. Key 64 therefore starts at x = 3 + 64 * 2 =
    // 131, and velocity 64 lies at y = 131 - 64 = 67, with higher velocities further up.
    display.setSize (262, 134); // an area of 256 x 128: two pixels a key, one a velocity

    EXPECT_EQ (display.getZoneArea(), juce::Rectangle<float> (3, 3, 256, 128));
    const auto& zones = display.getZonePath();
    EXPECT_TRUE (zones.contains (5.0f, 60.0f)) << "keys 0-63, every velocity: the left half";
    // x = 129 is the left end of key 63, two pixels before the border at 131. The next point, at
    // 132.5, is already on key 64 but at a velocity of about 111.
    EXPECT_TRUE (zones.contains (129.0f, 120.0f));
    EXPECT_FALSE (zones.contains (132.5f, 20.0f)) << "the right zone holds velocities below 64 only";
    EXPECT_TRUE (zones.contains (200.0f, 100.0f));
    // The path keeps one pixel free at either side of the area: 3 + 1 = 4 on the left, 259 - 1 =
    // 258 on the right.
    EXPECT_NEAR (zones.getBounds().getX(), 4.0f, 0.01f);
    EXPECT_NEAR (zones.getBounds().getRight(), 3.0f + 256.0f - 1.0f, 0.01f);

    const auto img = test::paintToImage (display);
    // The expected colours are mixed the way the painter stacks them. Half-transparent white over
    // the half-transparent black field gives an alpha of about 192 and a red of about 171, not
    // plain 0x80 white.
    const auto field = juce::Colours::transparentBlack.overlaidWith (juce::Colour (0x80000000));
    const auto zone = field.overlaidWith (juce::Colour (0x80ffffff));
    // The colours are greys, so alpha and red are enough to compare. The tolerances absorb the
    // rounding of pixels stored with premultiplied alpha.
    const auto near = [] (juce::Colour a, juce::Colour b) { return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= 2
                                                                   && std::abs ((int) a.getRed() - (int) b.getRed()) <= 4; };
    EXPECT_TRUE (near (img.getPixelAt (60, 60), zone)) << "a zone: white 0x80 over the black field " << img.getPixelAt (60, 60).toDisplayString (true) << " " << zone.toDisplayString (true);
    EXPECT_TRUE (near (img.getPixelAt (200, 20), field)) << "no zone: the 0x80000000 field";
    EXPECT_GT (img.getPixelAt (0, 60).getAlpha(), field.getAlpha()) << "the outline in 0x80000000 over the field";

    // A double click empties the set and the display follows.
    const auto now = juce::Time::getCurrentTime();
    // The event is built by hand with a click count of 2 and passed straight to the handler. The
    // slot is empty as soon as the call returns, while the display's path may need the message
    // loop, hence the pump below.
    display.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 60, 60 }, {}, 1.0f, 0, 0, 0, 0,
                                                &display, &display, now, { 60, 60 }, now, 2, false));
    EXPECT_TRUE (slot->getXYZItems().isEmpty());
    ASSERT_TRUE (test::pumpUntil ([&] { return display.getZonePath().isEmpty(); }, 5000));

    // Sizes 0 and 2 are smaller than the 6 pixels the inset takes from both sides together, so a
    // plain subtraction would give a negative width.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (2, 2), juce::Point<int> (8000, 8000) })
    {
        display.setSize (size.x, size.y);
        EXPECT_GE (display.getZoneArea().getWidth(), 0.0f);
    }
}

TEST_F (ZoneFixture, TheSlotMakesTheRegisteredEditorAndTheDropTargetTakesOneSfzFile)
{
    // The caller owns what createEditor() returns. A null result and an editor of another type
    // both satisfy the check, since the cast gives null for either.
    std::unique_ptr<ComplexDataUIBase::EditorBase> plain (slot->createEditor());
    EXPECT_EQ (dynamic_cast<XYZSFZProvider::Editor*> (plain.get()), nullptr) << "no editors before the front end registers them";

    // Registration has to come after the check above and before the next createEditor(), because
    // the slot consults the factory at the time of the call.
    XYZSampleMapProvider::Editor::registerEditors();
    std::unique_ptr<ComplexDataUIBase::EditorBase> made (slot->createEditor());
    auto* editor = dynamic_cast<XYZSFZProvider::Editor*> (made.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getDisplay().getSlot(), slot);

    editor->setSize (300, 200);
    // The drop target takes the bottom 28 pixels, 200 - 28 = 172. The display runs from 10 to 162,
    // which leaves a gap of 10 pixels above it and another below.
    EXPECT_EQ (editor->getDropTarget().getBounds(), juce::Rectangle<int> (0, 172, 300, 28));
    EXPECT_EQ (editor->getDisplay().getBounds(), juce::Rectangle<int> (0, 10, 300, 152));

    auto& drop = editor->getDropTarget();
    // A drag is taken when it holds exactly one file with the SFZ extension in either case.
    // UPPER.SFZ is not created on disk, so the name alone decides.
    struct Case
    {
        juce::StringArray files;
        bool taken;
    };
    const Case cases[] = { { { other.getFullPathName() }, true },
                           { { other.getFullPathName(), sfz.getFullPathName() }, false },
                           { { folder.getChildFile ("tone.wav").getFullPathName() }, false },
                           { { folder.getChildFile ("UPPER.SFZ").getFullPathName() }, true },
                           { {}, false } };
    for (auto& c : cases)
        EXPECT_EQ (drop.isInterestedInFileDrag (c.files), c.taken) << c.files.joinIntoString (",");

    drop.fileDragEnter ({ other.getFullPathName() }, 0, 0);
    EXPECT_TRUE (drop.isHovering());
    drop.fileDragExit ({ other.getFullPathName() });
    EXPECT_FALSE (drop.isHovering());

    // filesDropped() is called without asking isInterestedInFileDrag() first, so it has to apply
    // the same rule itself.
    drop.filesDropped ({ folder.getChildFile ("tone.wav").getFullPathName() }, 0, 0);
    EXPECT_EQ (slot->getXYZItems().size(), 2) << "a refused drop loads nothing";
    drop.filesDropped ({ other.getFullPathName() }, 0, 0);
    EXPECT_EQ (slot->toBase64String(), "{XYZ::SFZ}" + other.getFullPathName());
    ASSERT_EQ (slot->getXYZItems().size(), 1);
    // Keys 10-20 are 11 of 128, about 25 of the area's 294 pixels, whereas the old pair of zones
    // spans nearly all of it. A width below 100 thus shows that the new set has arrived.
    ASSERT_TRUE (test::pumpUntil ([&] { return editor->getDisplay().getZonePath().getBounds().getWidth() < 100.0f; }, 5000))
        << "the display follows the slot's new set";

    // The sample-map editor lays its combo box 10 pixels short of the right edge.
    XYZSampleMapProvider provider (&mc);
    // The editor is made from the provider by reference, so the provider is declared first and
    // outlives it.
    XYZSampleMapProvider::Editor mapEditor (provider);
    mapEditor.setSize (300, 200);
    EXPECT_EQ (mapEditor.getMapSelector().getBounds(), juce::Rectangle<int> (0, 172, 290, 28));
    EXPECT_EQ (mapEditor.getMapSelector().findColour (juce::ComboBox::textColourId).getARGB(), 0xffaaaaaau);
    // 5 - 10 would be negative, so the width has to stop at 0.
    mapEditor.setSize (5, 20);
    EXPECT_EQ (mapEditor.getMapSelector().getWidth(), 0);
}

// Run without a display by its own test command (frontend/CMakeLists.txt): a click on the drop
// target asks for no file where there is no screen to show the chooser on, says so in the log
// and leaves the slot as it was, where the chooser was made and crashed the program.
struct SfzDropTargetWithoutADisplay : public ZoneFixture
{
    void SetUp() override
    {
        // This check comes before the base SetUp, so a run with a display makes no files and no
        // effect.
        if (test::hasDisplay())
            GTEST_SKIP() << "run by the test command without a display";

        // A skip inside the base returns from the base function alone. Steps added after this call
        // would still run with a null slot.
        ZoneFixture::SetUp();
    }
};

TEST_F (SfzDropTargetWithoutADisplay, AClickLogsThatNoChooserOpens)
{
    XYZSampleMapProvider::Editor::registerEditors();
    std::unique_ptr<ComplexDataUIBase::EditorBase> made (slot->createEditor());
    auto* editor = dynamic_cast<XYZSFZProvider::Editor*> (made.get());
    ASSERT_NE (editor, nullptr);
    editor->setSize (300, 200);
    // The slot's reference and the number of windows are taken before the click, so that the test
    // can show that neither changed.
    const auto before = slot->toBase64String();
    const auto windows = juce::TopLevelWindow::getNumTopLevelWindows();

    // The capture has to exist before the click, or the line logged by the handler would be
    // missed.
    test::CapturedLog log;
    auto& drop = editor->getDropTarget();
    const auto now = juce::Time::getCurrentTime();
    drop.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5, 5 }, {}, 1.0f, 0, 0, 0, 0,
                                      &drop, &drop, now, { 5, 5 }, now, 1, false));
    EXPECT_TRUE (log.contains ("Load SFZ file: this needs a window and there is no screen to show one on, so it is not opened"))
        << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (slot->toBase64String(), before);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windows);
}

} // namespace provider_editor_tests
