// The product as the creation function builds it from the embedded data: what a host sees
// before any audio has run.
#include "frontend/FrontendProcessor.h"
#include "core/main_controller/automation/MPEData.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "ProductParameterTable.h"
#include "project/frontend/PluginCreation.h"
#include "tools/markdown/MarkdownCacheFiles.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace product_plugin_tests
{
struct ProductPlugin : ::testing::Test
{
    quor::test::TemporaryAppData appData;

    std::unique_ptr<quor::FrontendProcessor> create()
    {
        auto* created = quor::createPluginFilterBody();
        auto* front = dynamic_cast<quor::FrontendProcessor*> (created);

        if (front == nullptr)
            delete created;

        return std::unique_ptr<quor::FrontendProcessor> (front);
    }

    /** The instance's global font and custom fonts, by name. */
    static std::vector<std::pair<juce::String, juce::Typeface::Ptr>> typefacesOf (quor::FrontendProcessor& p)
    {
        std::vector<std::pair<juce::String, juce::Typeface::Ptr>> t;
        t.emplace_back ("Default", p.getFontHandler().getGlobalFont().getTypefacePtr());

        for (auto* id : { "Inter", "Space Grotesk", "JetBrains Mono" })
            t.emplace_back (id, p.getFontHandler().findCustomTypeface (id));

        return t;
    }
};

TEST_F (ProductPlugin, LoadsCleanlyWithTheTableOfHostParametersAndItsLatency)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (p->getLoadResult().wasOk()) << p->getLoadResult().getErrorMessage();
    EXPECT_NE (p->getCurrentOverlayState(), quor::OverlayMessageBroadcaster::CriticalCustomErrorMessage) << p->getCurrentOverlayMessage();
    EXPECT_EQ (p->getLatencySamples(), 130);
    EXPECT_EQ (p->getMainSynthChain()->getId(), "KLV ORVO VIVA");

    const auto& params = p->getParameters();
    const auto& table = product_test::productParameters();
    ASSERT_EQ (params.size(), (int) table.size());

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[(int) i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, row.id);
        EXPECT_EQ (withId->getName (64), row.name);

        const auto normalised = (float) ((row.stored - row.min) / (row.max - row.min));
        EXPECT_NEAR (withId->getValue(), normalised, 1.0e-5f) << "the stored value";
        EXPECT_NEAR (withId->getDefaultValue(), normalised, 1.0e-5f) << "the default";
    }
}

TEST_F (ProductPlugin, InstancesMadeAfterTheFirstReadTheOneExpandedDataAndStartTheSame)
{
    // The first instance expands the embedded data; the later ones, side by side with it
    // and after it is gone, take the same trees: the same network data and fonts (one copy
    // of their bytes in the process), and each its own controls, values and saved state.
    auto first = create();
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock firstState;
    first->getStateInformation (firstState);

    auto second = create();
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->getLoadResult().wasOk()) << second->getLoadResult().getErrorMessage();
    EXPECT_EQ (second->getFrontendHandler().getNetworkData(), first->getFrontendHandler().getNetworkData());
    EXPECT_EQ (second->getFontHandler().getNumCustomFonts(), 3);

    for (auto* id : { "Inter", "Space Grotesk", "JetBrains Mono" })
    {
        ASSERT_NE (first->getFontHandler().findCustomTypeface (id), nullptr) << id;
        EXPECT_EQ (second->getFontHandler().findCustomTypeface (id), first->getFontHandler().findCustomTypeface (id)) << id;
    }

    // Moving a control of one instance leaves the other as the embedded data made it.
    auto& firstParams = first->getParameters();
    auto& secondParams = second->getParameters();
    ASSERT_EQ (firstParams.size(), secondParams.size());
    ASSERT_GT (firstParams.size(), 0);
    const auto untouched = secondParams[0]->getValue();
    firstParams[0]->setValueNotifyingHost (untouched > 0.5f ? 0.0f : 1.0f);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return firstParams[0]->getValue() != untouched; }));
    EXPECT_EQ (secondParams[0]->getValue(), untouched);

    juce::MemoryBlock secondState;
    second->getStateInformation (secondState);
    EXPECT_EQ (secondState, firstState) << "a later instance saves what the first saved before it was moved";

    first.reset();
    auto third = create();
    ASSERT_NE (third, nullptr);
    EXPECT_TRUE (third->getLoadResult().wasOk()) << third->getLoadResult().getErrorMessage();
    EXPECT_EQ (third->getLatencySamples(), 130);
    juce::MemoryBlock thirdState;
    third->getStateInformation (thirdState);
    EXPECT_EQ (thirdState, firstState);
}

TEST_F (ProductPlugin, AnInstanceMadeAfterEveryOtherWentTakesTheTypefacesTheFirstMade)
{
    // Making a typeface from font bytes makes JUCE scan the system's font folders first: an
    // instance made after the last one went (a host's scan instance, then the first insert)
    // neither makes the product's typefaces again nor measures them again.
    auto first = create();
    ASSERT_NE (first, nullptr);
    const auto made = typefacesOf (*first);
    const auto width = first->getFontHandler().getStringWidth ("Ceiling -6 dB", "Inter", 13.0f, 0.0f);
    first.reset();

    auto later = create();
    ASSERT_NE (later, nullptr);
    const auto taken = typefacesOf (*later);
    ASSERT_EQ (taken.size(), made.size());

    for (size_t i = 0; i < made.size(); ++i)
    {
        ASSERT_NE (made[i].second, nullptr) << made[i].first;
        EXPECT_EQ (taken[i].second, made[i].second) << made[i].first;
    }

    EXPECT_EQ (later->getFontHandler().getStringWidth ("Ceiling -6 dB", "Inter", 13.0f, 0.0f), width);
}

TEST_F (ProductPlugin, TheKeptTypefacesGoWithJucesShutdownAndAnInstanceMadeAfterItMakesThemAgain)
{
    // The typefaces kept for later instances go when the plug-in wrapper's last instance shuts
    // JUCE's GUI part down (its objects deleted at shutdown), before JUCE's font list and the
    // message manager: after that the test's pointers are their only owners. An instance made
    // afterwards starts as before and the typefaces are kept again.
    // The references the test's list holds: the global font is one of the custom typefaces.
    const auto referencesIn = [] (const auto& list, const juce::Typeface::Ptr& t)
    {
        return (int) std::count_if (list.begin(), list.end(), [&] (auto& entry) { return entry.second == t; });
    };

    auto first = create();
    ASSERT_NE (first, nullptr);
    const auto made = typefacesOf (*first);
    const auto width = first->getFontHandler().getStringWidth ("Ceiling -6 dB", "Inter", 13.0f, 0.0f);
    first.reset();

    for (auto& [name, typeface] : made)
    {
        ASSERT_NE (typeface, nullptr) << name;
        EXPECT_GT (typeface->getReferenceCount(), referencesIn (made, typeface)) << name << ": kept while no instance is left";
    }

    juce::DeletedAtShutdown::deleteAll();

    for (auto& [name, typeface] : made)
        EXPECT_EQ (typeface->getReferenceCount(), referencesIn (made, typeface)) << name << ": still kept after JUCE's shutdown";

    auto later = create();
    ASSERT_NE (later, nullptr);
    EXPECT_TRUE (later->getLoadResult().wasOk()) << later->getLoadResult().getErrorMessage();
    const auto remade = typefacesOf (*later);
    ASSERT_EQ (remade.size(), made.size());

    for (size_t i = 0; i < remade.size(); ++i)
    {
        ASSERT_NE (remade[i].second, nullptr) << remade[i].first;
        EXPECT_NE (remade[i].second, made[i].second) << remade[i].first << ": made anew, not taken from the old set";
    }

    EXPECT_EQ (later->getFontHandler().getStringWidth ("Ceiling -6 dB", "Inter", 13.0f, 0.0f), width);
    later.reset();

    for (auto& [name, typeface] : remade)
        EXPECT_GT (typeface->getReferenceCount(), referencesIn (remade, typeface)) << name << ": kept again";
}

TEST_F (ProductPlugin, TheDocumentationCacheCodecIsThereOnceAnInstanceIsMade)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (quor::MarkdownCacheFiles::hasFrameCodec());

    // A cache tree written and read back through it: a zstd frame on disk, the same tree again.
    juce::ValueTree tree ("Item");
    tree.setProperty ("URL", "/", nullptr);
    tree.appendChild (juce::ValueTree ("Item", { { "URL", "/page" }, { "Content", "# Page\nText\n" } }), nullptr);

    const auto folder = quor::test::createUniqueTemporaryFolder ("quor-cache-codec");
    const auto file = folder.getChildFile ("cache.dat");
    ASSERT_TRUE (quor::MarkdownCacheFiles::writeTree (tree, file).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GE (bytes.getSize(), 4u);
    EXPECT_EQ ((juce::uint8) bytes[0], 0x28);
    EXPECT_EQ ((juce::uint8) bytes[1], 0xb5);
    EXPECT_EQ ((juce::uint8) bytes[2], 0x2f);
    EXPECT_EQ ((juce::uint8) bytes[3], 0xfd);

    juce::ValueTree read;
    EXPECT_TRUE (quor::MarkdownCacheFiles::readTree (file, read).wasOk());
    EXPECT_TRUE (read.isEquivalentTo (tree));
    folder.deleteRecursively();
}

TEST_F (ProductPlugin, UserPresetFolderIsMadeOnTheFirstRunOnly)
{
    const auto folder = quor::FrontendHandler::getUserPresetsFolder();
    ASSERT_FALSE (folder.exists());

    create().reset();
    EXPECT_TRUE (folder.isDirectory());

    // A preset the user put there survives the next start.
    const auto marker = folder.getChildFile ("Mine.preset");
    ASSERT_TRUE (marker.replaceWithText ("<Preset/>"));
    create().reset();
    EXPECT_TRUE (marker.existsAsFile());
}
/** Counts the MPE data's restores (each ends with a "restored" notification). */
struct RestoreCounter : public quor::MPEData::Listener
{
    void mpeEnabledChanged (bool) override {}
    void modulatorConnectionChanged (quor::MPEData::Modulator*, bool) override {}
    void mpeDataRestored() override { ++restores; }

    std::atomic<int> restores { 0 };
};

// A validator's run: the host state loaded again and again before any block, every
// parameter swept, MIDI notes and controllers in. Each restore resets the MPE state, whose
// reset messages wait for the next block: the console stays quiet and they wait once.
TEST_F (ProductPlugin, AValidatorsRestoresSweepsAndMidiLeaveTheConsoleQuiet)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    quor::test::CapturedLog log;
    RestoreCounter counter;
    auto& mpe = p->getMacroManager().getMidiControlAutomationHandler().getMPEData();
    mpe.addListener (&counter);

    juce::MemoryBlock state;
    p->getStateInformation (state);
    constexpr int numRestores = 40;

    for (int r = 0; r < numRestores; ++r)
    {
        p->setStateInformation (state.getData(), (int) state.getSize());

        for (auto* param : p->getParameters())
            param->setValueNotifyingHost ((float) ((r * 7) % 11) / 10.0f);
    }

    ASSERT_TRUE (quor::test::pumpUntil ([&] { return counter.restores.load() >= numRestores; }, 20000)) << counter.restores.load();
    EXPECT_LE (p->getKeyboardState().getNumPendingInput(), 2);

    p->setRateAndBufferSizeDetails (48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 32; ++block)
    {
        buffer.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, (juce::uint8) 90), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, block * 4), 10);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + block * 100), 20);
        p->processBlock (buffer, midi);
    }

    EXPECT_EQ (p->getKeyboardState().getNumPendingInput(), 0) << "the blocks took the reset messages";

    for (const auto& line : log.getLines())
        EXPECT_FALSE (line.contains ("pending input")) << line;

    mpe.removeListener (&counter);
    p->releaseResources();
}
} // namespace product_plugin_tests
