// The wavetable waterfall: one path per table up to 64 (larger banks thinned), reversed sounds
// drawn from their last table, the current table from the synth's position, degenerate sizes
// and displacements, empty sounds, and the panel that connects it to a wavetable synth.

#include "frontend/panels/WaterfallComponent.h"

#include "components/floating_tiles/FloatingTile.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModuleCreation.h"
#include "modules/ModuleTypes.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace waterfall_tests
{
using namespace quor;

constexpr int tableLength = 256;

/** Table t is a sine of t + 1 cycles at amplitude scale (0 gives silent tables). */
wavetable_bank::SoundData tables (int numTables, float scale = 1.0f, float reversed = 0.0f, int rootNote = 60)
{
    wavetable_bank::SoundData s;
    s.numTables = numTables;
    s.tableLength = tableLength;
    s.reversed = reversed;
    s.rootNote = rootNote;

    for (int t = 0; t < numTables; ++t)
        for (int i = 0; i < tableLength; ++i)
            s.left.push_back (scale * (float) std::sin (juce::MathConstants<double>::twoPi * (t + 1) * i / tableLength));

    return s;
}

/** The y values of a path's points after its three starting sub-paths. */
std::vector<float> yValues (const juce::Path& p)
{
    std::vector<float> ys;
    juce::Path::Iterator it (p);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo)
            ys.push_back (it.y1);

    return ys;
}

struct RecordingLook : public juce::LookAndFeel_V3,
                       public WaterfallComponent::LookAndFeelMethods
{
    void drawWavetableBackground (juce::Graphics&, juce::Component&, bool isEmpty) override { emptyFlags.add (isEmpty); }
    void drawWavetablePath (juce::Graphics&, juce::Component&, const juce::Path&, int index, bool, int current, int n) override
    {
        drawn.add (index);
        lastCurrent = current;
        lastCount = n;
    }

    juce::Array<bool> emptyFlags;
    juce::Array<int> drawn;
    int lastCurrent = -2, lastCount = -1;
};

struct WaterfallFixture : public ::testing::Test
{
    std::unique_ptr<WaterfallComponent> make (wavetable_bank::SoundData data, int w = 300, int h = 200)
    {
        auto c = std::make_unique<WaterfallComponent> (&mc, new WavetableSound (std::move (data)));
        c->setSize (w, h);
        return c;
    }

    struct Registered
    {
        Registered() { registerModuleTypes(); }
    } registered; // before the controller, whose chains read the module types

    MainController mc;
};

TEST_F (WaterfallFixture, OnePathPerTableUpToSixtyFourAndThinnedBeyond)
{
    struct Case { int tables; int paths; };
    for (const auto& c : { Case { 0, 0 }, Case { 1, 1 }, Case { 12, 12 }, Case { 64, 64 }, Case { 128, 64 }, Case { 200, 64 }, Case { 10000, 64 } })
    {
        auto w = make (tables (c.tables));
        EXPECT_EQ (w->getPaths().size(), c.paths) << c.tables;
    }

    // Every second table of 128: path 1 shows table 2 (three cycles), as path 2 of a bank of
    // three tables does, drawn one step further.
    auto w = make (tables (128));
    auto reference = make (tables (3));
    const auto thinned = yValues (w->getPaths()[1]);
    const auto direct = yValues (reference->getPaths()[2]);
    ASSERT_FALSE (thinned.empty());
    int crossingsThinned = 0, crossingsDirect = 0;
    const auto midThinned = (thinned.front() + thinned.back()) / 2.0f;
    const auto midDirect = (direct.front() + direct.back()) / 2.0f;
    for (size_t i = 1; i < thinned.size(); ++i)
        crossingsThinned += (thinned[i - 1] - midThinned) * (thinned[i] - midThinned) < 0.0f ? 1 : 0;
    for (size_t i = 1; i < direct.size(); ++i)
        crossingsDirect += (direct[i - 1] - midDirect) * (direct[i] - midDirect) < 0.0f ? 1 : 0;
    EXPECT_NEAR (crossingsThinned, crossingsDirect, 1) << "the same table";
}

TEST_F (WaterfallFixture, AReversedSoundStartsWithItsLastTable)
{
    auto forward = make (tables (5), 300, 200);
    auto reversed = make (tables (5, 1.0f, 1.0f), 300, 200);
    ASSERT_EQ (forward->getPaths().size(), 5);
    ASSERT_EQ (reversed->getPaths().size(), 5);

    // Same table, drawn four steps apart: the y values differ only by the displacement.
    const auto a = yValues (reversed->getPaths()[0]);
    const auto b = yValues (forward->getPaths()[4]);
    ASSERT_EQ (a.size(), b.size());
    const float shift = 4.0f * forward->getDisplacement().y;

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i] - shift, b[i], 1e-3f) << i;

    const auto c = yValues (forward->getPaths()[0]);
    float largest = 0.0f;
    for (size_t i = 0; i < c.size() && i < a.size(); ++i)
        largest = juce::jmax (largest, std::abs (c[i] - a[i]));
    EXPECT_GT (largest, 1.0f) << "the first tables differ";
}

TEST_F (WaterfallFixture, DegenerateSizesDisplacementsAndSilentSounds)
{
    // Too narrow: each path keeps only its start and end.
    auto narrow = make (tables (4), 10, 200);
    ASSERT_EQ (narrow->getPaths().size(), 4);
    EXPECT_EQ (yValues (narrow->getPaths()[0]).size(), 1u);

    // No displacement: every path at the same place.
    auto stacked = make (tables (4));
    stacked->setDisplacement ({ 0.0f, 0.0f });
    stacked->rebuildPaths();
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (stacked->getPaths()[i].getBounds().getPosition(), stacked->getPaths()[0].getBounds().getPosition());

    // Samples that are no numbers draw as silence: every point stays finite.
    auto bad = tables (3);
    bad.left[10] = std::numeric_limits<float>::quiet_NaN();
    bad.left[300] = std::numeric_limits<float>::infinity();
    auto hostile = make (std::move (bad));
    ASSERT_FALSE (hostile->getPaths().isEmpty());
    for (const auto& p : hostile->getPaths())
        for (float y : yValues (p))
            EXPECT_TRUE (std::isfinite (y));

    // Silent tables: no path, the background says so.
    auto silent = make (tables (8, 0.0f));
    EXPECT_TRUE (silent->getPaths().isEmpty());
    RecordingLook look;
    silent->setLookAndFeel (&look);
    juce::Image img (juce::Image::ARGB, 300, 200, true);
    juce::Graphics g (img);
    silent->paintEntireComponent (g, false);
    EXPECT_EQ (look.emptyFlags, juce::Array<bool> ({ true }));
    silent->setLookAndFeel (nullptr);

    juce::Image textImage (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics tg (textImage);
        silent->paintEntireComponent (tg, false);
    }
    int textPixels = 0;
    for (int y = 80; y < 120; ++y)
        for (int x = 60; x < 240; ++x)
            if (textImage.getPixelAt (x, y).getBrightness() > 0.3f)
                ++textPixels;
    EXPECT_GT (textPixels, 30) << "\"No preview available\"";
}

TEST_F (WaterfallFixture, TheTimerFollowsThePositionAndTheSound)
{
    auto w = make (tables (10));
    RecordingLook look;
    w->setLookAndFeel (&look);

    WaterfallComponent::DisplayData data;
    data.sound = w->getSound();
    data.position = 0.5f;
    w->displayDataFunction = [&data] { return data; };
    w->timerCallback();
    EXPECT_EQ (w->getCurrentPathIndex(), juce::roundToInt (9 * 0.5f));

    data.position = 1.0f;
    w->timerCallback();
    EXPECT_EQ (w->getCurrentPathIndex(), 9);

    juce::Image img (juce::Image::ARGB, 300, 200, true);
    juce::Graphics g (img);
    w->paintEntireComponent (g, false);
    EXPECT_EQ (look.lastCurrent, 9);
    EXPECT_EQ (look.lastCount, 10);
    EXPECT_EQ (look.drawn.size(), 10);

    // A new sound rebuilds; no sound empties the list.
    data.sound = new WavetableSound (tables (3));
    w->timerCallback();
    EXPECT_EQ (w->getPaths().size(), 3);
    data.sound = nullptr;
    w->timerCallback();
    EXPECT_TRUE (w->getPaths().isEmpty());
    w->setLookAndFeel (nullptr);
}

TEST_F (WaterfallFixture, ThePanelShowsASoundOfAConnectedSynth)
{
    auto* synth = dynamic_cast<WavetableSynth*> (createModuleInChain (mc.getMainSynthChain(), "WavetableSynth", -1));
    ASSERT_NE (synth, nullptr);
    std::vector<wavetable_bank::SoundData> sounds;
    sounds.push_back (tables (6, 1.0f, 0.0f, 60));
    sounds.push_back (tables (4, 1.0f, 1.0f, 73));
    synth->setSounds (std::move (sounds));

    EXPECT_EQ (WaterfallComponent::Panel::getRootNoteName (60), "C1");
    EXPECT_EQ (WaterfallComponent::Panel::getRootNoteName (73), "C#2");

    WaterfallComponent::Panel::registerWithFloatingTiles();
    FloatingTile tile (&mc, nullptr, juce::JSON::parse ("{\"Type\":\"WavetableWaterfall\",\"ProcessorId\":\"" + synth->getId()
                                                         + "\",\"Index\":1,\"Displacement\":[0.5,2.0]}"));
    tile.setSize (300, 200);
    auto* panel = dynamic_cast<WaterfallComponent::Panel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    auto* w = panel->getWaterfall();
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getSound()->getNumTables(), 4);
    EXPECT_EQ (w->getDisplacement(), juce::Point<float> (0.5f, 2.0f));

    juce::StringArray names;
    panel->listIndexes (names);
    EXPECT_EQ (names, juce::StringArray ({ "C1", "C#2" }));

    const auto written = panel->toDynamicObject();
    ASSERT_TRUE (written["Displacement"].isArray());
    EXPECT_DOUBLE_EQ ((double) written["Displacement"][1], 2.0);

    // The reversed sound mirrors the position the synth shows.
    ASSERT_TRUE (w->displayDataFunction);
    const auto d = w->displayDataFunction();
    EXPECT_NEAR (d.position, 1.0f - juce::jlimit (0.0f, 1.0f, synth->getDisplayTableIndex()), 1e-6f);

    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (WaterfallComponent::Panel::getPanelId(), nullptr);
}

// The loading thread replaces the synth's bank again and again (two sounds, then three) while
// the panel lists its indexes and shows its sound: each list is of a whole bank, and the sound
// shown stays alive while the panel holds it.
TEST_F (WaterfallFixture, ThePanelReadsWholeBanksWhileTheLoadingThreadReplacesThem)
{
    auto* synth = dynamic_cast<WavetableSynth*> (createModuleInChain (mc.getMainSynthChain(), "WavetableSynth", -1));
    ASSERT_NE (synth, nullptr);

    const auto bank = [] (int numSounds)
    {
        std::vector<wavetable_bank::SoundData> sounds;

        for (int i = 0; i < numSounds; ++i)
            sounds.push_back (tables (4, 1.0f, 0.0f, 60 + i));

        return sounds;
    };

    synth->setSounds (bank (2));

    WaterfallComponent::Panel::registerWithFloatingTiles();
    FloatingTile tile (&mc, nullptr, juce::JSON::parse ("{\"Type\":\"WavetableWaterfall\",\"ProcessorId\":\"" + synth->getId() + "\",\"Index\":1}"));
    tile.setSize (300, 200);
    auto* panel = dynamic_cast<WaterfallComponent::Panel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    auto* w = panel->getWaterfall();
    ASSERT_NE (w, nullptr);
    ASSERT_TRUE (w->displayDataFunction);

    constexpr int numReplacements = 300;
    std::atomic<int> replaced { 0 };
    std::thread loader ([&] {
        for (int i = 0; i < numReplacements; ++i)
        {
            synth->setSounds (bank (i % 2 == 0 ? 3 : 2));
            replaced.fetch_add (1);
        }
    });

    juce::SortedSet<int> listSizes;
    int soundsShown = 0;

    while (replaced.load() < numReplacements)
    {
        juce::StringArray names;
        panel->listIndexes (names);
        listSizes.add (names.size());

        if (const auto d = w->displayDataFunction(); d.sound != nullptr)
        {
            EXPECT_EQ (d.sound->getNumTables(), 4);
            ++soundsShown;
        }
    }

    loader.join();

    for (auto n : listSizes)
        EXPECT_TRUE (n == 2 || n == 3) << "a list of a part of a bank: " << n;

    EXPECT_GT (soundsShown, 0);
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (WaterfallComponent::Panel::getPanelId(), nullptr);
}

// A layout read from JSON can give the displacement's numbers as texts. JUCE's number reader
// sums an exponent's digits in an int, so "1e4294967306" sets what the text "0" sets (an
// unsafe text is 0), never the wrapped sum.
TEST_F (WaterfallFixture, ADisplacementTextWithAHugeExponentActsAsTheTextZero)
{
    auto* synth = dynamic_cast<WavetableSynth*> (createModuleInChain (mc.getMainSynthChain(), "WavetableSynth", -1));
    ASSERT_NE (synth, nullptr);
    std::vector<wavetable_bank::SoundData> sounds;
    sounds.push_back (tables (6, 1.0f, 0.0f, 60));
    synth->setSounds (std::move (sounds));

    WaterfallComponent::Panel::registerWithFloatingTiles();
    FloatingTile tile (&mc, nullptr, juce::JSON::parse ("{\"Type\":\"WavetableWaterfall\",\"ProcessorId\":\"" + synth->getId() + "\",\"Index\":0}"));
    tile.setSize (300, 200);
    auto* panel = dynamic_cast<WaterfallComponent::Panel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getWaterfall(), nullptr);

    auto displacementWith = [&] (const juce::String& x, const juce::String& y)
    {
        panel->fromDynamicObject (juce::JSON::parse ("{\"ProcessorId\":\"" + synth->getId() + "\",\"Index\":0,\"Displacement\":[\"" + x + "\",\"" + y + "\"]}"));
        auto* w = panel->getWaterfall();
        return w != nullptr ? w->getDisplacement() : juce::Point<float> (-1.0f, -1.0f);
    };

    struct Case { const char* what; const char* x; const char* y; const char* zeroX; const char* zeroY; };
    const Case cases[] = { { "x", "1e4294967306", "2", "0", "2" }, { "y", "0.5", "1e4294967306", "0.5", "0" } };

    for (const auto& c : cases)
        EXPECT_EQ (displacementWith (c.x, c.y), displacementWith (c.zeroX, c.zeroY)) << c.what;

    EXPECT_EQ (displacementWith ("0.5", "2"), juce::Point<float> (0.5f, 2.0f)) << "plain texts still read";
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (WaterfallComponent::Panel::getPanelId(), nullptr);
}

} // namespace waterfall_tests
