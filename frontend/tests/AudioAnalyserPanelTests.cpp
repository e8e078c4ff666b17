// The "AudioAnalyser" floating-tile panel: the tiles' factory builds it once the front end has
// registered it, its content for each index of an analyser effect or of another processor's
// display buffers, its colours reaching the analyser components, and its disconnect when the
// processor goes.

#include "frontend/panels/AudioAnalyserPanel.h"

#include "frontend/FrontendProcessor.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/EmptyComponent.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/ModuleListNotifier.h"
#include "core/processors/TreeServices.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorWithExternalData.h"
#include "core/tests/SynthTestProcessors.h"
#include "modules/effects/AnalyserEffect.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace audio_analyser_panel_tests
{
using namespace quor;

/** A display that records the buffer it was connected to. */
struct RecordingDisplay : public juce::Component,
                          public ComplexDataUIBase::EditorBase
{
    // Keeps the bare pointer without owning it, so a test can compare it with the buffer it
    // expects.
    void setComplexDataUIBase (ComplexDataUIBase* newData) override { data = newData; }
    ComplexDataUIBase* data = nullptr;
};

/** The property object of the display buffers below: it creates a RecordingDisplay. */
struct RecordingProperties : public SimpleRingBuffer::PropertyObject
{
    ComplexDataUIBase::EditorBase* createEditor() override { return new RecordingDisplay(); }
};

/** An effect with two display buffers (not an analyser). */
struct TwoDisplayFx : public test::TestGainFx,
                      public ProcessorWithSingleStaticExternalData
{
    TwoDisplayFx (MainController* mc, const juce::String& id)
        : TestGainFx (mc, id), ProcessorWithSingleStaticExternalData (mc, DataType::DisplayBuffer, 2)
    {
        // Both buffers need their own property object, as it decides which display class
        // createEditor makes for them.
        for (int i = 0; i < 2; ++i)
            getDisplayBuffer (i)->setPropertyObject (new RecordingProperties());
    }
};

// Builds the saved form of a tile as the panel would read it back. The three colours differ from
// one another, so a test can tell which one reached which colour id.
juce::var layout (const juce::String& processorId, int index, juce::uint32 background = 0xff102030)
{
    auto* colours = new juce::DynamicObject();
    colours->setProperty ("bgColour", FloatingTileContent::colourToText (background));
    colours->setProperty ("itemColour1", "ffa0b0c0");
    colours->setProperty ("itemColour2", "ff40ff40");

    auto* o = new juce::DynamicObject();
    o->setProperty ("Type", "AudioAnalyser");
    o->setProperty ("ProcessorId", processorId);
    o->setProperty ("Index", index);
    o->setProperty ("ColourData", juce::var (colours));
    return juce::var (o);
}

// Item 0 of the panel's selectors is "Disconnect", so display index i sits at item i + 1: index 2,
// the spectrum, is item 3.
juce::StringArray itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;

    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));

    return items;
}

// A module tree with two analysers, an effect with two display buffers and one without any, plus
// the tile under test. The analysers are deliberately not neighbours, so the selector tests also
// cover skipping other effects.
struct AudioAnalyserPanelTest : public ::testing::Test
{
    AudioAnalyserPanelTest()
    {
        // The create function is static state shared by all tiles of the process. It has to be set
        // before makePanel builds a tile, and the destructor clears it so that the next test
        // starts without it.
        AudioAnalyserPanel::registerWithFloatingTiles();
        auto* effects = mc.getMainSynthChain()->getEffectChain()->getHandler();
        effects->add (analyser = new AnalyserEffect (&mc, "Analyser1"), nullptr);
        effects->add (displays = new TwoDisplayFx (&mc, "Displays"), nullptr);
        effects->add (new AnalyserEffect (&mc, "Analyser2"), nullptr);
        effects->add (plain = new test::TestGainFx (&mc, "Plain"), nullptr);
    }

    ~AudioAnalyserPanelTest() override
    {
        // The tile goes first, while the processors its panel is connected to still exist.
        tile = nullptr;
        FloatingTileContent::Factory::setCreateFunctionOfHigherArea (AudioAnalyserPanel::getPanelId(), nullptr);
    }

    AudioAnalyserPanel* makePanel (const juce::var& data)
    {
        // The assignment destroys the tile of an earlier call, so panel and content pointers taken
        // from that one dangle afterwards. The result is null when the tile holds a panel of
        // another type.
        tile = std::make_unique<FloatingTile> (&mc, nullptr, data);
        tile->setSize (300, 200);
        return dynamic_cast<AudioAnalyserPanel*> (tile->getCurrentFloatingPanel());
    }

    // Declared before the tile, so it is destroyed after it. The three effect pointers below are
    // views into its effect chain and do not own anything.
    MainController mc;
    AnalyserEffect* analyser = nullptr;
    TwoDisplayFx* displays = nullptr;
    test::TestGainFx* plain = nullptr;
    std::unique_ptr<FloatingTile> tile;
};

TEST_F (AudioAnalyserPanelTest, TheTileFactoryBuildsThePanelOnceTheFrontEndRegisteredIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto* panel = makePanel (layout ("Analyser1", 2));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getConnectedProcessor(), analyser);
    EXPECT_EQ (panel->getCurrentIndex(), 2);
    EXPECT_NE (dynamic_cast<FFTDisplay*> (panel->getContent()), nullptr);
    EXPECT_EQ (panel->getDisplayTitle(), "AudioAnalyser: Analyser1");

    EXPECT_EQ (itemsOf (panel->getIndexSelector()), juce::StringArray ({ "Disconnect", "Goniometer", "Oscilloscope", "Spectral Analyser" }));
    EXPECT_EQ (panel->getIndexSelector().getText(), "Spectral Analyser");
    EXPECT_EQ (itemsOf (panel->getProcessorSelector()), juce::StringArray ({ "Disconnect", "Analyser1", "Analyser2" }))
        << "only analysers, in tree order";
    EXPECT_EQ (panel->getProcessorSelector().getText(), "Analyser1");

    // The connection travels with the layout.
    const auto written = panel->toDynamicObject();
    EXPECT_EQ (written["ProcessorId"].toString(), "Analyser1");
    EXPECT_EQ ((int) written["Index"], 2);
    EXPECT_EQ (written["ColourData"]["bgColour"].toString(), "ff102030");

    // The selectors connect: another module starts at its first index; "Disconnect" drops the content.
    panel->getProcessorSelector().setSelectedItemIndex (2, juce::sendNotificationSync);
    // Item 2 of the list is "Analyser2", since "Disconnect" takes item 0. The index falls back
    // from 2 to 0, which is why a goniometer replaces the spectrum.
    EXPECT_EQ (panel->getConnectedProcessor()->getId(), "Analyser2");
    EXPECT_EQ (panel->getCurrentIndex(), 0);
    EXPECT_NE (dynamic_cast<Goniometer*> (panel->getContent()), nullptr);
    panel->getIndexSelector().setSelectedItemIndex (2, juce::sendNotificationSync);
    // Item 2 here stands for index 1, again one less because of "Disconnect".
    EXPECT_NE (dynamic_cast<Oscilloscope*> (panel->getContent()), nullptr);
    panel->getIndexSelector().setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (panel->getContent(), nullptr);

    // Without the front end's registration the components alone make an empty tile of the type.
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (AudioAnalyserPanel::getPanelId(), nullptr);
    // The tile itself is still built; the null comes from the cast in makePanel, because the tile
    // now holds an EmptyComponent.
    EXPECT_EQ (makePanel (layout ("Analyser1", 2)), nullptr);
    ASSERT_NE (dynamic_cast<EmptyComponent*> (tile->getCurrentFloatingPanel()), nullptr);
}

TEST_F (AudioAnalyserPanelTest, EachIndexOfAnAnalyserGivesItsDisplayOnTheEffectsBuffer)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Case { int index; const char* kind; };
    // The valid indexes are 0 to 2. The others try the first value past the end, the value for no
    // index, and one far out of range; these must leave the panel without content.
    const Case cases[] = { { 0, "goniometer" }, { 1, "oscilloscope" }, { 2, "spectrum" }, { 3, nullptr }, { -1, nullptr }, { 1000000, nullptr } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        auto* panel = makePanel (layout ("Analyser1", c.index));
        ASSERT_NE (panel, nullptr);
        auto* content = panel->getContent();

        if (c.kind == nullptr)
        {
            EXPECT_EQ (content, nullptr);
            continue;
        }

        const juce::String kind (c.kind);
        // Comparing each cast with the expected kind also proves that the content is not one of
        // the other two displays.
        EXPECT_EQ (dynamic_cast<Goniometer*> (content) != nullptr, kind == "goniometer");
        EXPECT_EQ (dynamic_cast<Oscilloscope*> (content) != nullptr, kind == "oscilloscope");
        EXPECT_EQ (dynamic_cast<FFTDisplay*> (content) != nullptr, kind == "spectrum");

        auto* display = dynamic_cast<RingBufferComponentBase*> (content);
        ASSERT_NE (display, nullptr);
        // Pointer equality matters: the display has to read the buffer the effect writes, not
        // another buffer with the same settings.
        EXPECT_EQ (display->getRingBuffer(), analyser->getAnalyserBuffer());
        EXPECT_EQ (content->getParentComponent(), panel);
        EXPECT_EQ (content->getBounds(), panel->getLocalBounds()) << "the hidden connection bar leaves the content the whole panel";
    }

    // A text, NaN or unknown id connects nothing.
    auto data = layout ("Analyser1", 0);
    // The NaN replaces a valid index 0, so an empty panel here shows that NaN is not converted to
    // 0.
    data.getDynamicObject()->setProperty ("Index", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (makePanel (data)->getContent(), nullptr);
    EXPECT_EQ (makePanel (layout ("NoSuchModule", 0))->getConnectedProcessor(), nullptr);
}

TEST_F (AudioAnalyserPanelTest, TheAnalyserComponentsPaintInThePanelsColours)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    for (auto background : { 0xff102030u, 0x80102030u })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) background));
        auto* panel = makePanel (layout ("Analyser1", 1, background));
        auto* scope = dynamic_cast<Oscilloscope*> (panel->getContent());
        ASSERT_NE (scope, nullptr);

        EXPECT_EQ (scope->getAnalyserColour (RingBufferComponentBase::bgColour), juce::Colour (background));
        EXPECT_EQ (scope->getAnalyserColour (RingBufferComponentBase::fillColour), juce::Colour (0xffa0b0c0));
        EXPECT_EQ (scope->getAnalyserColour (RingBufferComponentBase::lineColour), juce::Colour (0xff40ff40));
        // The top byte is the alpha: 0xff102030 >> 24 gives 0xff and an opaque display, 0x80102030
        // >> 24 gives 0x80 and a translucent one.
        EXPECT_EQ (scope->isOpaque(), (background >> 24) == 0xff) << "opaque only with a fully opaque background";

        if (scope->isOpaque())
        {
            // What the tile draws: the display fills its area with the panel's background.
            const auto image = tile->createComponentSnapshot (scope->getBoundsInParent() + panel->getPosition(), true, 1.0f);
            // A pixel close to the bottom left corner, two in from the left and two above the last
            // row, where the background is expected rather than the trace.
            const auto pixel = image.getPixelAt (2, image.getHeight() - 3);
            EXPECT_EQ (pixel.getRed(), 0x10);
            EXPECT_EQ (pixel.getGreen(), 0x20);
            EXPECT_EQ (pixel.getBlue(), 0x30);
        }
    }
}

TEST_F (AudioAnalyserPanelTest, OtherProcessorsShowTheirDisplayBuffersInTheirOwnDisplays)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto* panel = makePanel (layout ("Displays", 1));
    ASSERT_NE (panel, nullptr);
    auto* display = dynamic_cast<RecordingDisplay*> (panel->getContent());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->data, displays->getDisplayBuffer (1)) << "the second buffer";
    // This display has no colour ids of its own. The panel sets the plain ids 0, 1 and 2 for
    // background, fill and line, and findColour reads them back.
    EXPECT_EQ (display->findColour (0), juce::Colour (0xff102030));
    EXPECT_EQ (display->findColour (1), juce::Colour (0xffa0b0c0));
    EXPECT_EQ (display->findColour (2), juce::Colour (0xff40ff40));
    EXPECT_TRUE (display->isOpaque());

    // The effect has buffers 0 and 1, so index 2 is the first one past the end.
    EXPECT_EQ (makePanel (layout ("Displays", 2))->getContent(), nullptr) << "past the buffers";
    EXPECT_EQ (makePanel (layout ("Plain", 0))->getContent(), nullptr) << "no display buffers";
    EXPECT_EQ (makePanel (layout ("Displays", 0, 0x00000000))->getContent()->isOpaque(), false);
}

TEST_F (AudioAnalyserPanelTest, APanelLetsGoOfAProcessorThatIsRemoved)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto* panel = makePanel (layout ("Analyser1", 0));
    ASSERT_NE (panel->getContent(), nullptr);

    // As the module tree removes one: out of the chain now, told and deleted on the message
    // thread by the module-list notifier.
    mc.getMainSynthChain()->getEffectChain()->getHandler()->remove (analyser, false);
    tree_services::processorRemoved (analyser);
    // The notifier deletes the effect later, so the fixture's pointer must not be used from here
    // on.
    analyser = nullptr;

    // The deletion is asynchronous, so messages are pumped until none is pending, for at most 5000
    // ms. Checking the panel earlier could still find the old connection.
    ASSERT_TRUE (test::pumpUntil ([&] { return ModuleListNotifier::getNumPendingDeletions() == 0; }, 5000));
    EXPECT_EQ (panel->getConnectedProcessor(), nullptr);
    EXPECT_EQ (panel->getContent(), nullptr);
    EXPECT_EQ (itemsOf (panel->getProcessorSelector()), juce::StringArray ({ "Disconnect", "Analyser2" }));
    EXPECT_TRUE (panel->toDynamicObject()["ProcessorId"].toString().isEmpty());
}

// Does not use the fixture, whose constructor registers the panel itself and would hide an editor
// that fails to do so.
TEST (AudioAnalyserPanelRegistration, TheFrontEndsEditorPutsThePanelIntoTheTiles)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    test::TemporaryAppData appData;
    // Clears what an earlier test may have left in the shared factory, so that a panel found below
    // can come only from the front end's own registration.
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (AudioAnalyserPanel::getPanelId(), nullptr);
    FrontendProcessor frontEnd (FrontendProcessor::Resources {});
    std::unique_ptr<juce::AudioProcessorEditor> editor (frontEnd.createEditor());
    ASSERT_NE (editor, nullptr);

    // The empty processor id and index -1 connect nothing; the test asks only which panel class
    // the tile builds.
    FloatingTile tile (&frontEnd, nullptr, layout ("", -1));
    EXPECT_NE (dynamic_cast<AudioAnalyserPanel*> (tile.getCurrentFloatingPanel()), nullptr);

    editor = nullptr;
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (AudioAnalyserPanel::getPanelId(), nullptr);
}

} // namespace audio_analyser_panel_tests

namespace audio_analyser_panel_tests
{

/** Counts the pixels of the image close to the colour. */
template <typename Predicate>
juce::Rectangle<int> extentOf (const juce::Image& image, Predicate&& isInk)
{
    // Finds the smallest rectangle around all pixels the predicate accepts. The edges start inside
    // out, so the first hit sets all four, and right stays at -1 when there is none.
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isInk (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    // The far edges are exclusive, hence the + 1: ink in columns 3 to 5 gives left 3, right 6 and
    // width 3. Without ink the rectangle is empty.
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

bool near (juce::Colour a, juce::uint32 b, int tolerance = 40)
{
    const juce::Colour c (b);
    // Sums the differences of red, green and blue and ignores alpha. The fill 0xffa0b0c0 and the
    // background 0xff102030 differ by 144 in each channel, 432 in all, so the default tolerance of
    // 40 accepts blended edges near the fill but never the background.
    return std::abs (a.getRed() - c.getRed()) + std::abs (a.getGreen() - c.getGreen()) + std::abs (a.getBlue() - c.getBlue()) < tolerance;
}

// Sends one known signal through the real effect and measures where each display draws it: the
// frequency in the spectrum, the level in the waveform and the equal channels in the goniometer.
TEST_F (AudioAnalyserPanelTest, ASoxSineDrawsItsSpectrumWaveformAndStereoImageWhereTheyBelong)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    if (! test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox is not installed (scripts/setup.sh)";

    const auto folder = test::createUniqueTemporaryFolder ("analyser-sine");
    const auto wav = folder.getChildFile ("sine.wav");
    // Writes one second of a 1 kHz sine, identical in both channels. At -6 dB its peak is
    // 10^(-6/20), about 0.501 of full scale, which the position checks below rely on.
    ASSERT_EQ (test::runProgram ({ "sox", "-n", "-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point", wav.getFullPathName(),
                                   "synth", "1", "sine", "1000", "vol", "-6dB" }), 0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> sine (2, (int) reader->lengthInSamples);
    reader->read (&sine, 0, sine.getNumSamples(), 0, true, true);

    // Prepares the effect with the file's sample rate, which the frequency axis depends on, and
    // with the block size that play uses.
    analyser->prepareToPlay (44100.0, 512);

    // Feeds the sine in whole blocks and drops the remainder: 44100 samples give 86 blocks, or
    // 44032 samples, and the last 68 are left out.
    const auto play = [&]
    {
        juce::AudioBuffer<float> block (2, 512);

        for (int start = 0; start + 512 <= sine.getNumSamples(); start += 512)
        {
            // The effect works in place, so it gets a copy and the sine stays unchanged for the
            // next round.
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, sine, c, start, 512);

            analyser->applyEffect (block, 0, 512);
        }
    };

    // These repeat the background and itemColour1 of the layout and must change along with it, or
    // no ink is found.
    constexpr juce::uint32 background = 0xff102030, fill = 0xffa0b0c0;

    for (int index : { 2, 1, 0 })
    {
        SCOPED_TRACE (index);
        auto* panel = makePanel (layout ("Analyser1", index, background));
        ASSERT_NE (panel, nullptr);
        auto* content = panel->getContent();
        ASSERT_NE (content, nullptr);

        // A waveform display much narrower than its buffer (8192 samples) draws the outline of
        // the maxima and the minima; a wider one draws each window's maximum.
        if (index == 1)
            tile->setSize (140, 200);

        // Both live outside the lambda, so the checks after the wait measure the very snapshot
        // that ended it.
        juce::Image shot;
        juce::Rectangle<int> ink;
        const auto drawn = [&]
        {
            // Every poll plays the whole sine again, so the display has fresh data whenever its
            // own update comes round.
            play();
            shot = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
            ink = extentOf (shot, [] (juce::Colour c) { return near (c, fill); });

            // The read buffer fills over several updates: the waveform shows once it spans more
            // than a flat line.
            return ! ink.isEmpty() && (index != 1 || ink.getHeight() > shot.getHeight() / 3);
        };
        // The displays refresh while messages are pumped, so a single snapshot right after playing
        // might still be blank.
        ASSERT_TRUE (test::pumpUntil (drawn, 10000)) << "the display shows the signal";

        const int w = shot.getWidth(), h = shot.getHeight();
        // The tolerance of 6 is far tighter than the default, because a plain background pixel
        // should match almost exactly.
        EXPECT_TRUE (near (shot.getPixelAt (1, h - 2), background, 6)) << "the panel's background fills the area";

        if (index == 2)
        {
            // The spectrum's highest point: the column of 1 kHz.
            int peakColumn = -1, peakTop = h;
            // The strict comparison keeps the leftmost column when several reach the same top row.
            for (int x = 0; x < w; ++x)
                for (int y = 0; y < h; ++y)
                    if (near (shot.getPixelAt (x, y), fill) && y < peakTop)
                    {
                        peakTop = y;
                        peakColumn = x;
                    }

            // The expected column comes from the display's own frequency mapping, so the test
            // holds for any width. Two pixels of slack cover rounding and the limited resolution
            // of the spectrum.
            EXPECT_NEAR (peakColumn, FFTDisplayBase::getFrequencyX (1000.0, (float) w), 2.0);
        }
        else if (index == 1)
        {
            // -6 dBFS: the waveform reaches a quarter and three quarters of the height.
            EXPECT_NEAR (ink.getY(), h / 4, 2);
            // A peak of 0.501 around the centre line covers about half the height: with h at 200,
            // from row 50 to row 150. getBottom is one past the last ink row, which the slack of 2
            // absorbs.
            EXPECT_NEAR (ink.getBottom(), 3 * h / 4, 2);
        }
        else
        {
            // Left equals right: every dot on the vertical centre line of the square.
            EXPECT_NEAR (ink.getCentreX(), w / 2, 2);
            // The width is checked as well as the centre, since a wide but symmetrical cloud of
            // dots would also be centred.
            EXPECT_LE (ink.getWidth(), 4);
        }
    }
}

} // namespace audio_analyser_panel_tests
