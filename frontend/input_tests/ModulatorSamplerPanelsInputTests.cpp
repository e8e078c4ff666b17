// On screen with real input (xdotool): the loop-start edge of a sampler waveform dragged with
// the mouse writes the sound's LoopStart, inside its allowed range; the envelope tile draws
// the AHDSR graph in its four colours.

#include "frontend/panels/AhdsrEnvelopePanel.h"
#include "frontend/panels/SampleMapProviderEditors.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "frontend/tests/SamplerWaveformFixture.h"

#include "components/floating_tiles/FloatingTile.h"
#include "core/processors/ModulatorSynthChain.h"
#include "quor_test/DoubleClick.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace sampler_waveform_tests
{
namespace
{
using test::pointerTo;
using test::xdotoolWhilePumping;

// Size and position are set before the component becomes a window, so the grabs and clicks that
// follow can rely on its screen bounds. The pointer is parked in the screen's corner only after
// the window shows, which keeps it off the component during the first grab. If the window never
// shows, the && skips that move and the result is false.
template <typename ComponentType>
bool showOnDesktop (ComponentType& c, juce::Rectangle<int> bounds)
{
    c.setBounds (bounds);
    c.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    c.setVisible (true);
    return test::pumpUntil ([&] { return c.isShowing() && c.getPeer() != nullptr; }, 30000)
           && xdotoolWhilePumping ({ "mousemove", "0", "0" });
}

// The waveform is 960 pixels wide for 4800 samples, so one pixel is 5 samples. The loop starts out
// at 1000 to 4000, which puts its edges at about x = 200 and x = 800. Each check below follows
// from that scale.
TEST (SamplerWaveformInput, DraggingTheLoopStartEdgeWritesLoopStartWithinItsRange)
{
    if (! test::canSendRealInput() || ! ThreeSampleSampler::haveSox())
        GTEST_SKIP() << "needs an X display, xdotool and sox (scripts/setup.sh)";

    ThreeSampleSampler f;
    ASSERT_TRUE (f.soxWorked);
    SamplerSoundWaveform waveform (f.sampler.get());
    waveform.setSoundToDisplay (f.sound (0));
    ASSERT_TRUE (showOnDesktop (waveform, { 40, 80, 960, 200 }));
    auto* sound = f.sound (0);
    auto& loop = *waveform.getSampleArea (SamplerSoundWaveform::LoopArea);
    // The loop area gets its width from the sound's loop range, about 600 pixels here. Its
    // position is used below for pixel reads and for the drag, so it has to be laid out first.
    ASSERT_TRUE (test::pumpUntil ([&] { return loop.getWidth() > 100; }, 5000));

    // The screenshot: the loop range is tinted in its colour (0xff59a2b1, blue-green) and the
    // waveform's background is 0xff383838 outside the drawn wave.
    juce::Image shot;
    // A window can be showing before its pixels are painted. The grab is repeated until the spot
    // halfway between the left border and the loop, about x = 100, is brighter than black; the
    // background's 0x38 passes 0x20. The grab starts at the waveform's top left, so component
    // coordinates index the image directly.
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (waveform.getScreenBounds());
        return shot.isValid() && shot.getPixelAt (loop.getX() / 2, 4).getRed() > 0x20;
    }, 10000)) << "the waveform reaches the screen";
    const auto inLoop = shot.getPixelAt (loop.getBounds().getCentreX(), 4);
    const auto beforeLoop = shot.getPixelAt (loop.getX() / 2, 4);
    // The tint's blue is 88 above its red (0xb1 against 0x59) and the grey beneath has equal
    // channels, so any visible share of the tint pulls blue ahead. The margin of 4 absorbs
    // rounding.
    EXPECT_GT ((int) inLoop.getBlue(), (int) inLoop.getRed() + 4) << "the loop's tint";
    EXPECT_LE (std::abs ((int) beforeLoop.getBlue() - (int) beforeLoop.getRed()), 4) << "grey outside the loop";

    // The edge's position is read anew on each call, because an earlier drag has moved it. The
    // move is made in two parts, so the component sees motion while the button is held and not
    // just a jump before the release.
    const auto dragEdge = [&] (int dx)
    {
        const auto start = loop.getLeftEdge().getScreenBounds().getCentre();
        return test::movePointerOnto (loop.getLeftEdge(), start) && xdotoolWhilePumping ({ "mousedown", "1" })
               && xdotoolWhilePumping (pointerTo (start.translated (dx / 2, 0))) && xdotoolWhilePumping (pointerTo (start.translated (dx, 0)))
               && xdotoolWhilePumping ({ "mouseup", "1" });
    };

    // 100 pixels right is 500 samples at 4800 samples over 960 pixels.
    ASSERT_TRUE (dragEdge (100));
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) sound->getSampleProperty (Ids::LoopStart) != 1000; }, 5000));
    // The tolerance of 15 samples is 3 pixels of pointer or rounding error.
    EXPECT_NEAR ((int) sound->getSampleProperty (Ids::LoopStart), 1500, 15);
    EXPECT_EQ ((int) sound->getSampleProperty (Ids::LoopEnd), 4000) << "the other end stays";
    EXPECT_EQ (loop.getSampleRange().getStart(), (int) sound->getSampleProperty (Ids::LoopStart)) << "the area reads the sound back";

    // Far past the loop end the edge stops inside LoopStart's allowed range (up to LoopEnd - LoopXFade).
    const auto allowed = sound->getPropertyRange (Ids::LoopStart);
    // 900 pixels are 4500 samples, so from 1500 the pointer aims at 6000, beyond both the loop end
    // and the sound's 4800 samples. Waiting for more than 1600 tells this drag's result from the
    // 1500 left by the first one.
    ASSERT_TRUE (dragEdge (900));
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) sound->getSampleProperty (Ids::LoopStart) > 1600; }, 5000));
    EXPECT_LE ((int) sound->getSampleProperty (Ids::LoopStart), allowed.getEnd());
    EXPECT_GE ((int) sound->getSampleProperty (Ids::LoopStart), allowed.getEnd() - 30);

    // One undo puts the last drag back.
    ASSERT_TRUE (f.mc.getControlUndoManager()->undo());
    // The value returns to what the first drag left, not to the initial 1000, so both motions of
    // the second drag must count as a single undo step.
    EXPECT_NEAR ((int) sound->getSampleProperty (Ids::LoopStart), 1500, 15);
    waveform.removeFromDesktop();
}

TEST (EnvelopeTileOnScreen, TheGraphShowsInTheTilesFourColours)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    MainController mc;
    // The tile looks its content up by the "Type" in its JSON, so the panel type must be
    // registered before the tile is built. "ProcessorId" has to match the ID given to the envelope
    // below.
    AhdsrEnvelope::Panel::registerWithFloatingTiles();
    auto* envelope = new AhdsrEnvelope (&mc, "AHDSR", 16, Modulation::GainMode);
    mc.getMainSynthChain()->getGainChain()->getHandler()->add (envelope, nullptr);
    envelope->setAttribute (AhdsrEnvelope::Sustain, -6.0f, dispatch::DispatchType::sync);

    // An opaque black tile background under the graph's transparent one.
    struct Black : juce::Component { void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); } } black;
    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type":"AHDSRGraph","ProcessorId":"AHDSR","Title":" "})"));
    black.setBounds (0, 0, 600, 300);
    tile.setBounds (0, 0, 600, 300);
    black.addAndMakeVisible (tile);
    ASSERT_TRUE (showOnDesktop (black, { 50, 50, 600, 300 }));

    auto* panel = dynamic_cast<AhdsrEnvelope::Panel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    auto* graph = panel->getGraph();
    ASSERT_NE (graph, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! graph->getEnvelopePath().isEmpty(); }, 5000));

    // Find a point well inside the envelope (under the sustain) and one well above the curve.
    const auto& path = graph->getEnvelopePath();
    const auto b = path.getBounds();
    // Tests a 3 by 3 grid reaching 4 pixels to each side, so an accepted point is clear of the
    // curve's line and its anti-aliased rim.
    const auto inside = [&] (juce::Point<float> p)
    {
        for (float dx : { -4.0f, 0.0f, 4.0f })
            for (float dy : { -4.0f, 0.0f, 4.0f })
                if (! path.contains (p.translated (dx, dy)))
                    return false;
        return true;
    };
    // -1 means not found: each search stops at its first hit, and the assertions after them keep a
    // failed search from reading a pixel outside the image.
    juce::Point<float> filled { -1, -1 }, empty { -1, -1 };
    for (float x = b.getCentreX(); x < b.getRight() - 6 && filled.x < 0; x += 2)
        if (inside ({ x, b.getBottom() - 20 }))
            filled = { x, b.getBottom() - 20 };
    // Searches from the right, 10 pixels below the path's top. The short vertical line from 6 to
    // 14 pixels rejects columns where the curve passes close to the point.
    for (float x = b.getRight() - 8; x > b.getX() + 6 && empty.x < 0; x -= 2)
        if (! path.intersectsLine ({ x, b.getY() + 6, x, b.getY() + 14 }) && ! inside ({ x, b.getY() + 10 }) && ! path.contains ({ x, b.getY() + 10 }))
            empty = { x, b.getY() + 10 };
    ASSERT_GE (filled.x, 0.0f);
    ASSERT_GE (empty.x, 0.0f);

    // The graph's background is transparent, so the tile's own grey shows outside the curve;
    // the fill under the sustain adds white at alpha 0x1a over it.
    const auto graphOnScreen = graph->getScreenBounds();
    juce::Image shot;
    const auto drawn = [&]
    {
        shot = test::grabScreen (graphOnScreen);
        return shot.isValid() && shot.getPixelAt ((int) filled.x, (int) filled.y).getGreen() > shot.getPixelAt ((int) empty.x, (int) empty.y).getGreen();
    };
    ASSERT_TRUE (test::pumpUntil (drawn, 10000));
    const int background = shot.getPixelAt ((int) empty.x, (int) empty.y).getGreen();
    // With a background of 51, for example, the fill should read 51 + 204 * 26 / 255 = 71.
    EXPECT_NEAR ((int) shot.getPixelAt ((int) filled.x, (int) filled.y).getGreen(), background + (255 - background) * 0x1a / 255, 3)
        << "white at 0x1a over the tile";

    // The sustain line: its topmost bright pixel over the filled point is white at 0x80 over the fill.
    int brightest = 0;
    // Walks up the column from the filled point, through the fill and across the line. For a
    // background of 51 the limit is 89: above the fill's 71, so the fill alone cannot pass, and
    // well below the roughly 163 of a fully covered line pixel.
    for (int y = (int) filled.y; y > 0; --y)
        brightest = juce::jmax (brightest, (int) shot.getPixelAt ((int) filled.x, y).getGreen());
    EXPECT_GT (brightest, background + (255 - background) * 0x30 / 255) << "the curve's line in 0x80 white (anti-aliased)";

    black.removeFromDesktop();
    // The factory's registration is static and would outlast this test, so it is taken back here.
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (AhdsrEnvelope::Panel::getPanelId(), nullptr);
}

TEST (ZoneDisplayOnScreen, ADoubleClickEmptiesTheSetShownInTheZones)
{
    if (! test::canSendRealInput() || ! ThreeSampleSampler::haveSox())
        GTEST_SKIP() << "needs an X display, xdotool and sox (scripts/setup.sh)";

    MainController mc;
    const auto folder = test::createUniqueTemporaryFolder ("zone_display");
    const auto wav = folder.getChildFile ("tone.wav");
    ASSERT_EQ (test::runProgram ({ "sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.getFullPathName(), "synth", "0.05", "sine", "330" }), 0);
    const auto sfz = folder.getChildFile ("half.sfz");
    // The sample name is relative, so the tone lies in the same folder as the map. Keys 0 to 63
    // are half of the 128 MIDI keys.
    sfz.replaceWithText ("<region> sample=tone.wav lokey=0 hikey=63 lovel=0 hivel=127\n");
    HardcodedMasterFX fx (&mc, "fx");
    auto* slot = fx.getAudioFile (0);
    ASSERT_TRUE (slot->fromBase64String ("{XYZ::SFZ}" + sfz.getFullPathName()));

    // Over an opaque black window the zone (keys 0-63) lights the left half of the inset area.
    struct Black : juce::Component { void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); } } window;
    SimpleSampleMapDisplay display;
    display.setComplexDataUIBase (slot);
    // 262 by 134 leaves 256 by 128 inside a 3 pixel border, which gives each key 2 pixels. The
    // zone then covers x = 3 to 130, so x = 60 is lit and x = 200 is dark.
    display.setBounds (0, 0, 262, 134);
    window.addAndMakeVisible (display);
    ASSERT_TRUE (showOnDesktop (window, { 100, 100, 262, 134 }));

    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&] { shot = test::grabScreen (display.getScreenBounds()); return shot.isValid() && shot.getPixelAt (60, 60).getGreen() > 0x40; }, 10000));
    const int lit = shot.getPixelAt (60, 60).getGreen(), dark = shot.getPixelAt (200, 60).getGreen();
    EXPECT_NEAR (lit, 0x80, 4) << "white 0x80 over black";
    EXPECT_NEAR (dark, 0, 3) << "black 0x80 over black";
    int litColumns = 0;
    for (int x = 3; x < 259; ++x)
        litColumns += shot.getPixelAt (x, 60).getGreen() > 0x40 ? 1 : 0;
    EXPECT_NEAR (litColumns, 128, 4) << "half of the 256 pixels";

    // 60 pixels left of the centre is x = 71 in the display, inside the lit zone.
    const auto centre = display.getScreenBounds().getCentre().translated (-60, 0);
    ASSERT_TRUE (test::movePointerOnto (display, centre));
    ASSERT_GE (test::doubleClick (display, [&] { EXPECT_FALSE (slot->getXYZItems().isEmpty()) << "a single click keeps the set"; }), 2)
        << "JUCE took the clicks as a double-click";
    // Both sides are awaited: the slot has dropped its items and the display has rebuilt its path
    // from the empty set.
    ASSERT_TRUE (test::pumpUntil ([&] { return slot->getXYZItems().isEmpty() && display.getZonePath().isEmpty(); }, 5000));

    window.removeFromDesktop();
    folder.deleteRecursively();
}

} // namespace
} // namespace sampler_waveform_tests
