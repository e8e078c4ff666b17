// The peak meter (decay coefficients, held maxima, channel lists, a hidden meter), the status
// panels (performance text, activity light, note, tooltip), the about page and the visibility
// toggle bar.

#include "WidgetTestSupport.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/panels/AboutPagePanel.h"
#include "components/panels/MatrixPeakMeter.h"
#include "components/panels/StatusPanels.h"
#include "components/panels/VisibilityToggleBar.h"
#include "components/widgets/VoiceCpuBpmComponent.h"
#include "core/main_controller/MainController.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

#include <cmath>

namespace meter_and_status_panel_tests
{
using namespace quor;

/** Peaks set by the test; every read counted. */
struct CountingSource : public MatrixPeakMeter::PeakSource
{
    // The bool argument is ignored here and in getPeak, so both of its settings report the same
    // channels and peaks.
    int getNumChannels (bool) const override { return numChannels; }

    float getPeak (int channel, bool) const override
    {
        // The counters are mutable because getPeak is const; they record what the meter asked for
        // without changing the peaks it is given.
        ++numReads;
        lastChannel = channel;
        // A channel outside 0 to 15 reads as silence instead of indexing past the array, so a
        // wrong index shows up as a wrong value or a wrong lastChannel.
        return juce::isPositiveAndBelow (channel, 16) ? peaks[(size_t) channel] : 0.0f;
    }

    void setMeteredChannels (const juce::Array<int>& channels, bool shouldAdd) override
    {
        // This keeps a net balance: registering a list adds its size and unregistering subtracts
        // it. If a meter swapped lists without releasing the old one, the old size would stay in
        // the sum.
        watched += (shouldAdd ? 1 : -1) * channels.size();
    }

    int numChannels = 2;
    std::array<float, 16> peaks {};
    mutable int numReads = 0;
    // It is -1 until the first read, which no real channel can match.
    mutable int lastChannel = -1;
    int watched = 0;
};

TEST (PeakMeter, DecayCoefficientsFollowTheBlockRate)
{
    // The reference value comes from a separate Python process, so the C++ function is not
    // compared with a copy of its own arithmetic. Where python3 does not run, the same formula is
    // evaluated here instead.
    juce::String python;
    const bool havePython = test::runProgram ({ "python3", "-c",
                                                "import math; print(repr(math.exp((1000/300)*(-2*math.pi)/(48000/512))))" },
                                              &python) == 0;

    // 48000 / 512 gives 93.75 blocks per second. The exponent is then (1000 / 300) * -2 pi /
    // 93.75, about -0.2234, and its exponential is about 0.7998.
    const double expected = havePython ? python.trim().getDoubleValue() : std::exp ((1000.0 / 300.0) * (-2.0 * juce::MathConstants<double>::pi) / (48000.0 / 512.0));
    EXPECT_NEAR (MatrixPeakMeter::computeDecayCoefficient (300.0, 48000.0 / 512.0), expected, 1.0e-6);
    // This checks the reference itself: Python output that does not parse as a number would become
    // 0 and be caught here.
    EXPECT_NEAR (expected, 0.79985, 1.0e-4);

    // A time or block rate of zero or below gives exactly 1 rather than a division by zero. At
    // 0.001 ms the exponent is about -67000, so the result underflows to 0.
    struct Case { double ms, blockRate; float expected; };
    for (const auto& c : { Case { 0.0, 93.75, 1.0f }, Case { 300.0, 0.0, 1.0f }, Case { 300.0, -5.0, 1.0f },
                           Case { 0.001, 93.75, 0.0f }, Case { -10.0, 93.75, 1.0f } })
        EXPECT_FLOAT_EQ (MatrixPeakMeter::computeDecayCoefficient (c.ms, c.blockRate), c.expected) << c.ms << " " << c.blockRate;
}

TEST (PeakMeter, MaximaHoldFortyTicksAndTheCounterStopsAtZero)
{
    MainController mc;
    CountingSource source;
    MatrixPeakMeter::InternalComp meter (&mc, source);
    meter.showMaxPeak = true;

    source.peaks[0] = 0.5f;
    meter.readPeaks();
    EXPECT_FLOAT_EQ (meter.getMaxPeak (0), 0.5f);
    // The read that raises the maximum also loads the counter with the full 40.
    EXPECT_EQ (meter.getHoldCounter (0), 40);

    source.peaks[0] = 0.1f;

    // These are reads 1 to 39 after the rise, each with a lower peak, and the maximum must survive
    // all of them. ASSERT stops at the first failing tick, so the log names the tick where the
    // hold broke.
    for (int tick = 1; tick < 40; ++tick)
    {
        meter.readPeaks();
        ASSERT_FLOAT_EQ (meter.getMaxPeak (0), 0.5f) << tick;
    }

    meter.readPeaks();
    // The maximum falls to 0 and not to the 0.1 being played, while the current value already
    // follows the new peak.
    EXPECT_FLOAT_EQ (meter.getMaxPeak (0), 0.0f) << "dropped at the 40th tick after the rise";
    EXPECT_FLOAT_EQ (meter.getCurrentValue (0), 0.1f);

    // The next tick's 0.1 is a new maximum; after it, silence runs the counter down to 0 and
    // no further.
    source.peaks[0] = 0.0f;

    for (int tick = 0; tick < 500; ++tick)
        meter.readPeaks();

    // 500 reads are far more than one hold of 40, so a counter that went on falling would be well
    // below zero by now.
    EXPECT_EQ (meter.getHoldCounter (0), 0);
    EXPECT_FLOAT_EQ (meter.getMaxPeak (0), 0.0f);
}

TEST (PeakMeter, ChannelListsAreCutToTheChannelsAndClampedIntoThem)
{
    MainController mc;
    CountingSource source;
    // The shorter list leaves the other twelve peaks at zero.
    source.peaks = { 0.1f, 0.2f, 0.3f, 0.4f };
    MatrixPeakMeter::InternalComp meter (&mc, source);

    // shown is the expected number of bars, lastRead the channel of the final getPeak call, and
    // firstValue the value of the first bar.
    struct Case { juce::Array<int> indexes; int numChannels, shown, lastRead; float firstValue; };
    // In the fourth row both indexes fit into four channels: 1000000000 is clamped to channel 3,
    // which gives 0.4, and index 2 is read last. The empty list stands for all channels, here 0 to
    // 2.
    const Case cases[] = {
        { { 0, 1, 2, 3 }, 2, 2, 1, 0.1f },     // more indexes than channels: all channels
        { { 5 }, 2, 1, 1, 0.2f },              // past the channels: the last one
        { { -1 }, 4, 1, 0, 0.1f },             // below: the first
        { { 1000000000, 2 }, 4, 2, 2, 0.4f },
        { {}, 3, 3, 2, 0.1f },
    };

    // One meter runs through all the cases, so each new list has an earlier one to replace; a
    // fresh meter per case would not test the unregistering.
    for (const auto& c : cases)
    {
        source.numChannels = c.numChannels;
        meter.setChannelIndexes (c.indexes);
        meter.readPeaks();
        EXPECT_EQ (meter.getNumShownChannels(), c.shown);
        EXPECT_EQ (source.lastChannel, c.lastRead);
        EXPECT_FLOAT_EQ (meter.getCurrentValue (0), c.firstValue);
        // Registration counts the list as it was given, not the bars shown. The first case ends at
        // 4 although two bars are shown, the second at 4 - 4 + 1 = 1, and the empty list registers
        // 16.
        EXPECT_EQ (source.watched, c.indexes.isEmpty() ? 16 : c.indexes.size()) << "the old list is unregistered first";
    }
}

TEST (PeakMeter, AHiddenMeterReadsNothing)
{
    MainController mc;
    CountingSource source;
    MatrixPeakMeter::InternalComp meter (&mc, source);
    // The meter has a real size, so an empty area cannot be the reason for the missing reads. It
    // is never put on screen, and that is the state under test.
    meter.setSize (40, 100);

    // The callback is called by hand, so no message loop is needed. The other tests call readPeaks
    // directly, which reads even though their meters are not on screen either.
    for (int i = 0; i < 10; ++i)
        meter.timerCallback();

    EXPECT_EQ (source.numReads, 0);
}

TEST (PeakMeter, BarsFillTheirShareAndNonFiniteValuesDrawNothing)
{
    MainController mc;
    CountingSource source;
    MatrixPeakMeter::InternalComp meter (&mc, source);
    // With a padding of 1 the width divides into 1 + 9 + 1 + 9 + 1 = 21, so x = 5 and x = 15 are
    // the middles of the two columns.
    meter.setBounds (0, 0, 21, 101);
    // Four different colours let one pixel tell what was drawn there: id 2 is the lit part of a
    // bar and id 1 the unlit part.
    meter.setColour (0, juce::Colours::black);
    meter.setColour (1, juce::Colours::darkgrey);
    meter.setColour (2, juce::Colours::white);
    meter.setColour (3, juce::Colours::red);
    meter.padding = 1.0f;

    source.peaks[0] = 0.5f;
    // The second channel gets NaN while the first stays valid, so the picture also shows that one
    // bad channel does not spoil its neighbour.
    source.peaks[1] = std::numeric_limits<float>::quiet_NaN();
    meter.readPeaks();
    const auto shot = test::paintToImage (meter);

    // Vertical (narrower than high): two columns of 9 px, lit from the bottom up to half.
    EXPECT_EQ (shot.getPixelAt (5, 90), juce::Colours::white);
    // Half of 101 px is lit from the bottom, so y = 90 lies in the lit part and y = 20 well above
    // it.
    EXPECT_EQ (shot.getPixelAt (5, 20), juce::Colours::darkgrey);
    EXPECT_EQ (shot.getPixelAt (15, 90), juce::Colours::darkgrey) << "a NaN peak shows as silence";
}

TEST (PeakMeter, FramesKeptInTheCacheMatchTheDirectDrawing)
{
    // A segmentSize of 0 means continuous bars. A shape higher than wide is drawn vertically, so
    // the sizes cover both directions for both styles.
    struct Case { const char* what; int w, h; float segmentSize, padding; };
    const Case cases[] = {
        { "LED segments, horizontal", 320, 200, 3.0f, 1.0f },
        { "LED segments, vertical", 61, 303, 2.5f, 1.5f },
        { "bars, horizontal", 300, 97, 0.0f, 1.0f },
        { "bars, vertical", 83, 251, 0.0f, 2.0f },
        { "LED segments below a pixel of padding (drawn directly)", 200, 90, 3.0f, 0.5f },
    };

    // Peaks over time: rising, a jump to full scale, falling, silence (the held maxima stay).
    const std::vector<std::array<float, 5>> frames = {
        { 0.1f, 0.2f, 0.3f, 0.0f, 0.55f }, { 0.35f, 0.5f, 0.31f, 0.05f, 0.6f }, { 1.0f, 0.97f, 0.5f, 0.2f, 0.61f },
        { 0.4f, 0.3f, 0.49f, 0.7f, 0.1f }, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }
    };

    for (const auto& c : cases)
    {
        // Controller, source and meter are new for each case, so neither kept images nor held
        // maxima pass from one size or style to the next.
        MainController mc;
        CountingSource source;
        // This matches the five values in a frame. setChannelIndexes is not called in this test,
        // so the meter has only the source to take the count from.
        source.numChannels = 5;
        MatrixPeakMeter::InternalComp meter (&mc, source);
        meter.setBounds (0, 0, c.w, c.h);
        meter.setColour (0, juce::Colour (0xff101820));
        meter.setColour (1, juce::Colour (0xff333333));
        meter.setColour (2, juce::Colour (0xff20c040));
        meter.setColour (3, juce::Colour (0xffff2000));
        meter.segmentSize = c.segmentSize;
        meter.padding = c.padding;
        meter.showMaxPeak = true;

        // The default drawing of the meter's values, straight into an image.
        auto directDrawing = [&]
        {
            std::array<float, 5> shown {}, maxima {};

            // The values are read back from the meter and not from the source, so both drawings
            // start from the same numbers and a difference can only come from how they are drawn.
            for (int i = 0; i < 5; ++i)
                shown[(size_t) i] = meter.getCurrentValue (i), maxima[(size_t) i] = meter.getMaxPeak (i);

            juce::Image direct (juce::Image::ARGB, c.w, c.h, true);
            juce::Graphics g (direct);
            // The default drawing is called on a temporary object with the orientation worked out
            // from the size. It is handed the meter itself, which is how it gets the colours,
            // including the one changed later.
            MatrixPeakMeter::LookAndFeelMethods().drawMatrixPeakMeter (g, shown.data(), maxima.data(), 5, c.w < c.h, c.segmentSize,
                                                                       c.padding, &meter);
            return direct;
        };

        int frameIndex = 0;

        // The frames run in order on one meter, so each picture is built on what the previous one
        // left behind. Bars that shrink, as in the last two frames, would show any lit part that
        // was not cleared.
        for (const auto& peaks : frames)
        {
            std::copy (peaks.begin(), peaks.end(), source.peaks.begin());
            meter.readPeaks();
            EXPECT_TRUE (test::samePixels (test::paintToImage (meter), directDrawing())) << c.what << ", frame " << frameIndex++;
        }

        // A colour change draws the images again.
        meter.setColour (2, juce::Colour (0xff4060ff));
        // No peaks are read between the last frame and this picture, so only the colour differs;
        // images kept in the old colour would fail here.
        EXPECT_TRUE (test::samePixels (test::paintToImage (meter), directDrawing())) << c.what << ", after a colour change";
    }
}

//==============================================================================
TEST (StatusPanels, ThePerformanceTextKeepsItsSpacing)
{
    // The texts are compared character for character, including the space before the comma after
    // MB.
    struct Case { float cpu; juce::int64 bytes; int voices; const char* text; };
    // The CPU value is cut and not rounded, so 12.7 gives 12%, and NaN gives 0%. RAM counts
    // 1048576 bytes to the megabyte: 1572864 / 1048576 = 1.5.
    const Case cases[] = {
        { 12.7f, 0, 3, "CPU: 12%, RAM: 0.0MB , Voices: 3" },
        { 0.0f, 1572864, 0, "CPU: 0%, RAM: 1.5MB , Voices: 0" },
        { std::numeric_limits<float>::quiet_NaN(), 1024 * 1024 * 10, 256, "CPU: 0%, RAM: 10.0MB , Voices: 256" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PerformanceLabelPanel::createText (c.cpu, c.bytes, c.voices), c.text);

    MainController mc;
    // The Type key chooses the panel that the tile creates. The cast below gives null for any
    // other panel, and the ASSERT then ends the test before the pointer is used.
    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type": "PerformanceLabel"})"));
    auto* panel = dynamic_cast<PerformanceLabelPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    panel->updateText();
    EXPECT_EQ (panel->getLabel().getText(), "CPU: 0%, RAM: 0.0MB , Voices: 0") << "no samples loaded";
}

TEST (StatusPanels, TheLedIsALabelAndACircleAndLightsForOnePollPerInput)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    MainController mc;
    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type": "ActivityLed", "ColourData": {"bgColour": "ff000000"}})"));
    auto* led = dynamic_cast<ActivityLedPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (led, nullptr);
    // The circle is a square as high as the panel at its right edge: 100 - 20 = 80. The label has
    // the space to its left.
    led->setBounds (0, 0, 100, 20);
    EXPECT_EQ (led->getCircleArea(), juce::Rectangle<int> (80, 0, 20, 20));

    // Only exact colour matches count. Smoothed text edges are blends and drop out, which is why
    // the label is tested with a lower bound and not a fixed number.
    auto countLit = [] (const juce::Image& img, juce::Rectangle<int> area, juce::Colour c)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += img.getPixelAt (x, y) == c ? 1 : 0;
        return n;
    };

    // The JSON sets only the background, so this is the panel's own colour for the lit state.
    const juce::Colour onColour (0xff008000);
    // The input is marked before the poll, because the poll is what turns a marked input into the
    // lit state.
    mc.getMidiInputFlags().mark();
    led->poll();
    EXPECT_TRUE (led->isOn());
    auto shot = test::paintToImage (*led);
    EXPECT_EQ (shot.getPixelAt (90, 10), onColour) << "the circle's middle";
    EXPECT_GT (countLit (shot, { 0, 0, 40, 20 }, onColour), 10) << "the label's text";
    EXPECT_EQ (countLit (shot, { 45, 0, 30, 20 }, onColour), 0) << "nothing between";

    // Nothing was marked since the last poll, so this one finds no input and switches the light
    // off.
    led->poll();
    EXPECT_FALSE (led->isOn()) << "one poll per input";
}

TEST (StatusPanels, AnLedPathIsReplacedOnRestoreAndBadTextGivesNone)
{
    juce::Path triangle;
    triangle.addTriangle (0.0f, 10.0f, 5.0f, 0.0f, 10.0f, 10.0f);
    juce::MemoryOutputStream out;
    triangle.writePathToStream (out);
    // This is JUCE's own MemoryBlock text form, which puts the byte count and a dot before the
    // characters, so it differs from ordinary Base64.
    const auto base64 = out.getMemoryBlock().toBase64Encoding();

    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "ActivityLed"})"));
    auto* led = dynamic_cast<ActivityLedPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (led, nullptr);

    auto restore = [&] (const juce::String& text)
    {
        auto o = juce::JSON::parse (R"({"Type": "ActivityLed", "UseMidiPath": true})");
        // The text is set as a property instead of being pasted into the JSON, so it needs no
        // escaping and can be of any length.
        o.getDynamicObject()->setProperty ("Base64MidiPath", text);
        led->fromDynamicObject (o);
    };

    restore (base64);
    juce::MemoryOutputStream once;
    led->getLedPath().writePathToStream (once);
    restore (base64);
    juce::MemoryOutputStream twice;
    led->getLedPath().writePathToStream (twice);
    // The stored form is compared by size: a path appended to the old one would be clearly longer
    // the second time.
    EXPECT_EQ (once.getDataSize(), twice.getDataSize()) << "a second restore does not append";
    // Two empty paths would also have equal sizes, so this shows that the triangle really arrived.
    EXPECT_FALSE (led->getLedPath().isEmpty());

    restore ({});
    EXPECT_FALSE (led->getLedPath().isEmpty()) << "an empty text leaves the path";

    // The last entry is 2 << 20, that is 2097152 characters, so sheer length is tested along with
    // malformed content.
    const juce::StringArray badTexts { "not base64 !!", "QUJD", "bQAAAP8AAIB/", juce::String::repeatedString ("A", 2 << 20) };

    for (const auto& bad : badTexts)
    {
        // Only the first 20 characters go into the failure message, which keeps the
        // two-million-character text out of the log.
        EXPECT_TRUE (ActivityLedPanel::decodePath (bad).isEmpty()) << bad.substring (0, 20);
        restore (bad);
        led->setBounds (0, 0, 60, 20);
        // The picture is not inspected; restoring a bad text and then painting just has to run
        // through.
        test::paintToImage (*led);
    }
}

TEST (StatusPanels, ANoteRestoresItsTextAndItsEditorSitsBelowTheTitle)
{
    // In the raw string \n is a backslash and an n. The JSON parser turns the pair into a line
    // break, which the ordinary C++ strings below already contain.
    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Note", "Text": "first line\nsecond"})"));
    auto* note = dynamic_cast<Note*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->getEditor().getText(), "first line\nsecond");
    EXPECT_EQ (note->toDynamicObject()["Text"].toString(), "first line\nsecond");
    EXPECT_EQ (note->getFixedHeight(), 150);

    note->setBounds (0, 0, 200, 12);
    // The title takes 16 px. At a height of 12 the remainder would be -4, and the editor gets
    // height 0 instead; at 100 it gets 84.
    EXPECT_EQ (note->getEditor().getBounds(), juce::Rectangle<int> (0, 16, 200, 0));
    note->setBounds (0, 0, 200, 100);
    EXPECT_EQ (note->getEditor().getBounds(), juce::Rectangle<int> (0, 16, 200, 84));

    note->getEditor().setText ({});
    // An empty note leaves the key out altogether instead of writing an empty string.
    EXPECT_FALSE (note->toDynamicObject().getDynamicObject()->hasProperty ("Text"));
}

TEST (StatusPanels, TheTooltipPanelTakesThePanelColoursAndFixedHeight)
{
    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "TooltipPanel", "ColourData": {"textColour": "ff123456"}})"));
    auto* panel = dynamic_cast<TooltipPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getFixedHeight(), 30);
    EXPECT_FALSE (panel->wantsTitleBar());
    EXPECT_EQ (panel->getTooltipBar().findColour (TooltipBar::textColour), juce::Colour (0xff123456));
    // The JSON gives only the text colour, so this one and the icon colour are the panel's
    // defaults.
    EXPECT_EQ (panel->getTooltipBar().findColour (TooltipBar::backgroundColour), juce::Colour (0xff383838));
    EXPECT_EQ (panel->getTooltipBar().findColour (TooltipBar::iconColour), juce::Colour (0x33ffffff));
}

//==============================================================================
TEST (AboutPage, DefaultLinesAndTheBandOverAnImage)
{
    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "AboutPagePanel"})"));
    auto* about = dynamic_cast<AboutPagePanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (about, nullptr);

    // The expected date goes through the panel's own formatter, so the full text matches on
    // whatever day the tests are built. The fixed date below checks the formatter separately.
    const auto date = AboutPagePanel::formatBuildDate (juce::Time::getCompilationDate());
    EXPECT_EQ (about->getText().getText(), "KLV ORVO VIVA\n\nVersion: 1.0.0\n\n\nBuilt with QUOR Version 4.1.0\nBuild Time: " + date + "\n");
    // juce::Time counts months from 0, so 11 is December, and the day is written without a leading
    // zero.
    EXPECT_EQ (AboutPagePanel::formatBuildDate (juce::Time (2026, 11, 5, 12, 0)), "5 Dec 2026");

    about->fromDynamicObject (juce::JSON::parse (R"({"ShowProductName": false, "ShowVersion": false, "BuildDate": false,
                                                   "CopyrightNotice": "(c) KELVOR", "WebsiteURL": ""})"));
    // The empty WebsiteURL adds no line, and the line naming the framework stays with all three
    // switches off.
    EXPECT_EQ (about->getText().getText(), "\nBuilt with QUOR Version 4.1.0\n(c) KELVOR\n");
    EXPECT_EQ (about->getText().getAttribute (about->getText().getNumAttributes() - 1).colour, juce::Colours::white);

    struct Case { int width, height; bool image; juce::Rectangle<int> area; };
    // Over an image the text gets a band up to 130 px high with a 10 px margin: 400 - 10 - 130 =
    // 260. At height 100 only 100 - 20 = 80 is left, and at 10 x 5 the negative sizes become 0.
    // Without an image the text has the whole area.
    for (const auto& c : { Case { 400, 400, true, { 10, 260, 380, 130 } }, Case { 300, 100, true, { 10, 10, 280, 80 } },
                           Case { 10, 5, true, { 10, 10, 0, 0 } }, Case { 300, 100, false, { 0, 0, 300, 100 } } })
        EXPECT_EQ (AboutPagePanel::getTextArea (c.width, c.height, c.image), c.area) << c.width << "x" << c.height;

    // Every key is written, defaults too.
    const auto o = about->toDynamicObject();
    // UseCustomImage was in neither JSON given to this panel, so finding it here shows that
    // defaults are written.
    for (auto key : { "ShowProductName", "UseCustomImage", "CopyrightNotice", "ShowVersion", "BuildDate", "WebsiteURL" })
        EXPECT_TRUE (o.getDynamicObject()->hasProperty (key)) << key;
}

TEST (AboutPage, AnImageThatIsNoImageLeavesThePageWithout)
{
    FloatingTile tile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "AboutPagePanel", "UseCustomImage": true})"));
    auto* about = dynamic_cast<AboutPagePanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (about, nullptr);
    EXPECT_FALSE (about->hasAboutImage());
    about->setBounds (0, 0, 200, 200);
    const auto shot = test::paintToImage (*about);
    // In a 200 px high page the band would start at 200 - 10 - 130 = 60, so y = 20 is above the
    // text and shows bare background.
    EXPECT_EQ (shot.getPixelAt (100, 20), juce::Colours::black) << "no image, the text in the bottom band";
}

//==============================================================================
TEST (ToggleBar, IconsForTheSiblingsThatArePanels)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    FloatingTile root (nullptr, nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "VisibilityToggleBar"}, {"Type": "Spacer"}, {"Type": "Note", "Title": "Notes"}]})"));
    root.setBounds (0, 0, 200, 400);
    auto* container = dynamic_cast<FloatingTileContainer*> (root.getCurrentFloatingPanel());
    ASSERT_NE (container, nullptr);
    auto* bar = dynamic_cast<VisibilityToggleBar*> (container->getTile (0)->getCurrentFloatingPanel());
    ASSERT_NE (bar, nullptr);
    // The notification is sent by hand so that the icons match the siblings before they are
    // counted.
    bar->siblingContentChanged();
    // The bar itself and the spacer get no icon, which leaves only the note.
    ASSERT_EQ (bar->getNumIcons(), 1);

    auto& button = bar->getIcon (0)->getButton();
    EXPECT_EQ (button.getTooltip(), "Hide Notes");
    button.triggerClick();
    // triggerClick only posts a message, so the click takes effect while the loop runs; checking
    // straight away would still see the old state.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (container->getTile (2)->getLayoutData().isVisible());
    EXPECT_EQ (button.getTooltip(), "Show Notes");
}

TEST (ToggleBar, IconsOfARowBarAreCentredAndIdListsResolveOrClear)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    FloatingTile root (nullptr, nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "VisibilityToggleBar"}, {"Type": "Note", "LayoutData": {"ID": "a"}}, {"Type": "Note", "LayoutData": {"ID": "b"}},
        {"Type": "Note", "LayoutData": {"ID": "c"}}, {"Type": "Note", "LayoutData": {"ID": "d"}}]})"));
    root.setBounds (0, 0, 200, 600);
    auto* container = dynamic_cast<FloatingTileContainer*> (root.getCurrentFloatingPanel());
    auto* bar = dynamic_cast<VisibilityToggleBar*> (container->getTile (0)->getCurrentFloatingPanel());
    ASSERT_NE (bar, nullptr);
    // The container's layout is overridden with a wide, low shape, so the icons lie in a row and
    // their positions can be predicted.
    bar->setBounds (0, 0, 200, 26);
    bar->siblingContentChanged();
    ASSERT_EQ (bar->getNumIcons(), 4);
    // The row starts at (200 - 4 * 26) / 2 = 48, with the gaps left out of the sum. The next icon
    // follows after 26 px and a 5 px gap, at 79.
    EXPECT_EQ (bar->getIcon (0)->getBounds(), juce::Rectangle<int> (48, 0, 26, 26));
    EXPECT_EQ (bar->getIcon (1)->getX(), 79);

    // Ids pick tiles; one unknown id leaves no icons and keeps the list for a later lookup.
    bar->fromDynamicObject (juce::JSON::parse (R"({"IconIds": ["c", "zz"]})"));
    bar->siblingContentChanged();
    EXPECT_EQ (bar->getNumIcons(), 0);
    EXPECT_EQ (bar->getIconIds().size(), 2);

    // A second bar on the same tile starts without the unresolved list that the first one keeps.
    VisibilityToggleBar fresh (container->getTile (0));
    fresh.fromDynamicObject (juce::JSON::parse (R"({"IconIds": ["d", "b"]})"));
    fresh.siblingContentChanged();
    ASSERT_EQ (fresh.getNumIcons(), 2);
    // The icons follow the order of the id list and not of the tiles: "d" is tile 4 and comes
    // first.
    EXPECT_EQ (fresh.getIcon (0)->getTile(), container->getTile (4));
    EXPECT_EQ (fresh.toDynamicObject()["IconIds"][1].toString(), "b");

    // Ten thousand ids are cut to the bar's limit.
    juce::Array<juce::var> many;
    // All the ids name the same tile, so reaching the limit also shows that repeated ids are not
    // merged.
    for (int i = 0; i < 10000; ++i)
        many.add ("a");
    auto o = juce::JSON::parse ("{}");
    o.getDynamicObject()->setProperty ("IconIds", many);
    VisibilityToggleBar big (container->getTile (0));
    big.setBounds (0, 0, 200, 26);
    big.fromDynamicObject (o);
    big.siblingContentChanged();
    EXPECT_EQ (big.getNumIcons(), VisibilityToggleBar::maxIcons);
}

//==============================================================================
TEST (VoiceCpuBpm, TempoAndPreloadTexts)
{
    // A tempo of zero, below zero or NaN falls back to 120. Other values are rounded, so 97.6
    // gives 98.
    struct Case { double bpm; const char* text; };
    for (const auto& c : { Case { 0.0, "120" }, Case { -3.0, "120" }, Case { 97.6, "98" }, Case { 140.0, "140" },
                           Case { std::numeric_limits<double>::quiet_NaN(), "120" } })
        EXPECT_EQ (VoiceCpuBpmComponent::getTempoText (c.bpm), c.text) << c.bpm;

    // The fraction is rounded to whole percent, 42.6 to 43, unlike the CPU text above, which cuts.
    // A value below zero shows as 0%.
    EXPECT_EQ (VoiceCpuBpmComponent::getPreloadText (0.426), "Preloading: 43%");
    EXPECT_EQ (VoiceCpuBpmComponent::getPreloadText (1.0), "Preloading: 100%");
    EXPECT_EQ (VoiceCpuBpmComponent::getPreloadText (-1.0), "Preloading: 0%");
}

TEST (VoiceCpuBpm, ADeadEngineLeavesTheListAndTheLightIsOnForOneTickPerInput)
{
    MainController first;
    // The second controller is on the heap so that it can be destroyed while the display still
    // lists it.
    auto second = std::make_unique<MainController>();
    VoiceCpuBpmComponent display (&first);
    display.setSize (120, 28);
    display.addController (second.get());
    display.update();
    EXPECT_EQ (display.getNumControllers(), 2);
    EXPECT_EQ (display.getVoiceLabel().getText(), "0");
    EXPECT_EQ (display.getBpmLabel().getText(), "120");

    // The display is not told about this. The next update has to notice the dead entry and drop it
    // without using it.
    second = nullptr;
    display.update();
    EXPECT_EQ (display.getNumControllers(), 1);

    // The light and the LED panel each have their own flag: both see the same input.
    MidiInputFlags::Reader otherReader (first.getMidiInputFlags());
    first.getMidiInputFlags().mark();
    display.update();
    EXPECT_TRUE (display.isMidiLightOn());
    display.update();
    EXPECT_FALSE (display.isMidiLightOn());
    // The display has updated twice since the mark and cleared its own flag, yet this reader still
    // finds the input.
    EXPECT_TRUE (otherReader.checkAndClear());
    test::paintToImage (display);
}

} // namespace meter_and_status_panel_tests
