// The state a host keeps in its project: it brings every control back in a fresh instance,
// saves to the same bytes again, and bytes that are damaged or foreign never crash the
// plug-in or make its output non-finite.
#include "PluginUnderTest.h"

#include "juce_lib/HostedVst3Plugin.h"
#include "quor_test/RandomBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

namespace
{
using namespace acceptance;

constexpr int block = 512;

/** Five controls moved away from where the interface starts them. */
const std::vector<std::pair<const char*, float>> changedControls {
    { "knbDrive", 7.5f }, { "knbCeiling", -2.3f }, { "btnStereoLink", 0.0f }, { "knbMode2", 1.0f }, { "knbOs", 3.0f },
};

std::vector<float> parameterValues (const PluginUnderTest& plugin)
{
    std::vector<float> values;

    for (auto& row : productParameters())
    {
        auto* p = plugin.parameter (row.id);
        values.push_back (p != nullptr ? p->getValue() : -1.0f);
    }

    return values;
}

void changeFiveControls (PluginUnderTest& plugin)
{
    for (auto& [id, value] : changedControls)
        plugin.setPlain (id, value);
}

juce::MemoryBlock savedStateWithFiveChanges()
{
    PluginUnderTest plugin;
    changeFiveControls (plugin);
    plugin.prepare (defaultSampleRate, block);
    plugin.process (musicLikeSignal (block, defaultSampleRate, 0.5f), block);
    return plugin.saveHostState();
}
} // namespace

TEST (PluginState, FiveChangedControlsComeBackInAFreshInstanceAndSaveToTheSameBytes)
{
    const auto saved = savedStateWithFiveChanges();

    const auto pluginBytes = pluginBytesOf (saved);
    ASSERT_GT (pluginBytes.getSize(), 0u);
    const auto tree = juce::ValueTree::readFromData (pluginBytes.getData(), pluginBytes.getSize());
    EXPECT_EQ (tree.getType().toString(), "ControlData") << "the plug-in's state is one ControlData tree";

    PluginUnderTest fresh;
    ASSERT_TRUE (fresh.hasEveryProductParameter());
    fresh.restoreHostState (saved);

    for (auto& row : productParameters())
    {
        auto expected = row.stored;

        for (auto& [id, value] : changedControls)
            if (juce::String (id) == row.id)
                expected = value;

        EXPECT_NEAR (fresh.parameter (row.id)->getValue(), row.normalised (expected), 1.0e-5f) << row.id;
    }

    EXPECT_EQ (pluginBytesOf (fresh.saveHostState()), pluginBytes) << "saving again must give the same bytes";
}

namespace
{
/** An instance with the five changes: the state it saves and what it makes of a signal. */
std::pair<juce::MemoryBlock, juce::AudioBuffer<float>> saveAndRenderFiveChanges (const juce::AudioBuffer<float>& signal)
{
    PluginUnderTest original;
    changeFiveControls (original);
    original.prepare (defaultSampleRate, block);
    auto state = original.saveHostState();
    return { state, original.process (signal, block) };
}

juce::AudioBuffer<float> renderRestored (const juce::MemoryBlock& state, const juce::AudioBuffer<float>& signal)
{
    PluginUnderTest restored;
    restored.restoreHostState (state);
    restored.prepare (defaultSampleRate, block);
    return restored.process (signal, block);
}
} // namespace

// The restored controls drive the sound: a fresh instance given the state sounds like the
// instance that saved it.
TEST (PluginState, ARestoredInstanceSoundsLikeTheOneThatSavedIt)
{
    const auto signal = musicLikeSignal (24000, defaultSampleRate, 1.2f);
    const auto [state, expected] = saveAndRenderFiveChanges (signal);
    const auto out = renderRestored (state, signal);

    PluginUnderTest shipped;
    ASSERT_TRUE (shipped.hasEveryProductParameter());
    shipped.prepare (defaultSampleRate, block);
    const auto unchanged = shipped.process (signal, block);

    EXPECT_EQ (largestDifference (out, 0, expected, 0, out.getNumSamples()), 0.0f);
    EXPECT_GT (largestDifference (out, 0, unchanged, 0, out.getNumSamples()), 0.01f) << "the five changes must be audible";
}

// A project saved at one rate and opened at another (a session's rate changed, a project moved
// to another machine), restored before or after the prepare, sounds as the same settings made
// by hand at the new rate, at each oversampling setting in both phase modes.
TEST (PluginState, AStateSavedAtOneRateSoundsAtAnotherAsItsSettingsDo)
{
    struct Case
    {
        double savedAt, openedAt;
        float oversampling;
        bool linearPhase, restoreBeforePrepare;
    };

    std::vector<Case> cases;

    for (const auto& [savedAt, openedAt] : { std::pair { 44100.0, 96000.0 }, std::pair { 192000.0, 8000.0 }, std::pair { 705600.0, 22050.0 }, std::pair { 8000.0, 384000.0 } })
        for (const auto oversampling : { 0.0f, 2.0f, 4.0f })
            for (const auto linearPhase : { false, true })
                for (const auto restoreBeforePrepare : { false, true })
                    cases.push_back ({ savedAt, openedAt, oversampling, linearPhase, restoreBeforePrepare });

    const auto set = [] (PluginUnderTest& plugin, const Case& c)
    {
        plugin.setPlain ("knbOs", c.oversampling);
        plugin.setPlain ("btnPhaseLin", c.linearPhase ? 1.0f : 0.0f);
        plugin.setPlain ("knbDrive", 7.0f);
        plugin.setPlain ("knbCharacter", 40.0f);
        plugin.setPlain ("knbMix", 70.0f);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.savedAt) + " Hz to " + juce::String (c.openedAt) + " Hz, oversampling " + juce::String (c.oversampling)
                      + (c.linearPhase ? ", linear phase" : ", minimum phase") + (c.restoreBeforePrepare ? ", restored before the prepare" : ", restored after it"));
        PluginUnderTest saver (c.savedAt, block);
        set (saver, c);
        saver.prepare (c.savedAt, block);
        saver.process (musicLikeSignal (8192, c.savedAt, 1.2f), block);
        const auto state = saver.saveHostState();

        const auto signal = musicLikeSignal (16384, c.openedAt, 1.2f);
        PluginUnderTest byHand (c.openedAt, block);
        set (byHand, c);
        byHand.prepare (c.openedAt, block);
        const auto expected = byHand.process (signal, block);

        PluginUnderTest opened (c.openedAt, block);

        if (c.restoreBeforePrepare)
            opened.restoreHostState (state);

        opened.prepare (c.openedAt, block);

        if (! c.restoreBeforePrepare)
            opened.restoreHostState (state);

        const auto out = opened.process (signal, block);
        ASSERT_GT (expected.getRMSLevel (0, 0, expected.getNumSamples()), 0.1f);
        EXPECT_EQ (largestDifference (out, 0, expected, 0, out.getNumSamples()), 0.0f);
    }
}

// setStateInformation is synchronous for a host: a project loaded into an instance that is
// already prepared and rendered at once on the same thread must already sound as saved, with
// no time for the plug-in's other threads in between.
TEST (PluginState, AProjectRenderedRightAfterItsStateIsRestoredSoundsAsSaved)
{
    const auto signal = musicLikeSignal (24000, defaultSampleRate, 1.2f);
    const auto [state, expected] = saveAndRenderFiveChanges (signal);

    PluginUnderTest restored;
    restored.prepare (defaultSampleRate, block);
    restored.restoreHostState (state);
    const auto out = restored.process (signal, block);

    EXPECT_EQ (largestDifference (out, 0, expected, 0, out.getNumSamples()), 0.0f);
}

// A host that renders offline on one thread (a bounce, a batch of files rendered in turn) makes
// its other calls between the blocks on that thread too: a project loaded, a preset file read,
// controls set, before the next prepare or after it. The next block already sounds as they say.
// The thread, known to the plug-in as an audio thread from its earlier blocks, left the controls
// to the script thread, and the render went on with the old ones: all 24,000 samples differed.
TEST (PluginState, OnTheThreadThatRendersOfflineWhatAHostSetsBetweenRendersIsInEffectForTheNextBlock)
{
    const auto signal = musicLikeSignal (24000, defaultSampleRate, 1.2f);
    const auto [state, expected] = saveAndRenderFiveChanges (signal);
    const auto preset = [&state = state]
    {
        PluginUnderTest p;
        p.restoreHostState (state);
        return p.savePresetFile();
    }();

    struct Case
    {
        const char* name;
        std::function<void (PluginUnderTest&)> between; // the host's calls after the first render
    };

    const std::vector<Case> cases {
        { "a project loaded, then prepared", [&state = state] (PluginUnderTest& p) { p.restoreHostState (state); p.prepare (defaultSampleRate, block); } },
        { "prepared, then a project loaded", [&state = state] (PluginUnderTest& p) { p.prepare (defaultSampleRate, block); p.restoreHostState (state); } },
        { "prepared, then a preset file loaded", [&] (PluginUnderTest& p) { p.prepare (defaultSampleRate, block); EXPECT_TRUE (p.loadPresetFile (preset)); } },
        { "the controls set, then prepared", [] (PluginUnderTest& p) { changeFiveControls (p); p.prepare (defaultSampleRate, block); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginUnderTest plugin;
        plugin.prepare (defaultSampleRate, block);
        ASSERT_TRUE (plugin.instance().isNonRealtime());
        plugin.process (signal, block);

        c.between (plugin);
        const auto out = plugin.process (signal, block);

        int differing = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                differing += out.getSample (ch, i) != expected.getSample (ch, i) ? 1 : 0;

        EXPECT_EQ (differing, 0) << "samples that differ from the saved sound";
    }
}

// A table of bad state bytes, each built from a seed or from a good state. None may crash
// the plug-in, all keep its output finite and sounding, and a state that is no ControlData
// tree at all leaves the controls where they were.
TEST (PluginState, DamagedOrForeignStatesNeverCrashAndKeepTheOutputFinite)
{
    const auto good = pluginBytesOf (savedStateWithFiveChanges());
    ASSERT_GT (good.getSize(), 16u);

    auto truncated = [&good] (size_t size) { return juce::MemoryBlock (good.getData(), juce::jmin (size, good.getSize())); };

    auto flipped = [&good] (int numFlips, int seed)
    {
        auto m = good;
        juce::Random r (seed);

        for (int i = 0; i < numFlips; ++i)
            m[(size_t) r.nextInt ((int) m.getSize())] ^= (char) (1 << r.nextInt (8));

        return m;
    };

    auto foreignTree = []
    {
        juce::ValueTree t ("SomebodyElsesState");
        t.setProperty ("Program", 3, nullptr);
        t.appendChild (juce::ValueTree ("Modules"), nullptr);
        juce::MemoryOutputStream out;
        t.writeToStream (out);
        return out.getMemoryBlock();
    };

    auto textBytes = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    struct Case
    {
        juce::String name;
        juce::MemoryBlock bytes;
        bool isControlData; // false: the controls must stay as they were
    };

    std::vector<Case> cases {
        { "empty", {}, false },
        { "one byte", quor::test::randomBytes (1, 1), false },
        { "foreign value tree", foreignTree(), false },
        { "the tree as XML text", textBytes ("<ControlData Version=\"1.0.0\"/>"), false },
    };

    for (int seed : { 2, 3, 4 })
        cases.push_back ({ "random 4 kB, seed " + juce::String (seed), quor::test::randomBytes (4096, seed), false });

    for (size_t size : { (size_t) 4, good.getSize() / 3, good.getSize() / 2, good.getSize() - 1 })
        cases.push_back ({ "truncated to " + juce::String ((int) size), truncated (size), true });

    for (int seed = 10; seed < 22; ++seed)
        cases.push_back ({ juce::String (seed % 4 + 1) + " bits flipped, seed " + juce::String (seed), flipped (seed % 4 + 1, seed), true });

    const auto signal = musicLikeSignal (8 * block, defaultSampleRate, 1.2f);

    for (const auto& c : cases)
    {
        PluginUnderTest plugin;
        ASSERT_TRUE (plugin.hasEveryProductParameter());
        changeFiveControls (plugin);
        const auto before = parameterValues (plugin);

        plugin.restoreHostState (hostStateWith (c.bytes));

        if (! c.isControlData)
        {
            EXPECT_EQ (parameterValues (plugin), before) << c.name << ": bytes that are not a state must be ignored";
        }

        plugin.prepare (defaultSampleRate, block);
        const auto out = plugin.process (signal, block);
        EXPECT_TRUE (allFinite (out)) << c.name;

        // Whatever was restored, the plug-in can still save a state that reads back.
        const auto again = pluginBytesOf (plugin.saveHostState());
        EXPECT_EQ (juce::ValueTree::readFromData (again.getData(), again.getSize()).getType().toString(), "ControlData") << c.name;
    }
}

namespace
{
/** The bytes of JUCE's wrapper section that follows the plug-in's own bytes in a host's state:
    a zero word, a value tree, the tree's size and the marker. */
juce::MemoryBlock withBypassSection (const juce::MemoryBlock& pluginBytes, const juce::MemoryBlock& tree, juce::uint64 claimedTreeSize)
{
    juce::MemoryOutputStream out;
    out.write (pluginBytes.getData(), pluginBytes.getSize());
    out.writeInt64 (0);
    out.write (tree.getData(), tree.getSize());
    out.writeInt64 ((juce::int64) claimedTreeSize);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

/** A .vstpreset file with the class id of the one given and one chunk, the component's state:
    the header ("VST3", a version, the class id in 32 letters, where the chunk list starts), the
    state, and the list with its one entry (an id, where the chunk starts, its size). */
juce::MemoryBlock presetFileWith (const juce::MemoryBlock& shippedPreset, const juce::MemoryBlock& componentState)
{
    constexpr int headerSize = 48;
    juce::MemoryOutputStream out;
    out.write (shippedPreset.getData(), 40);
    out.writeInt64 ((juce::int64) (headerSize + componentState.getSize()));
    out.write (componentState.getData(), componentState.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) componentState.getSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock bypassTree (bool bypassed)
{
    juce::ValueTree t ("JUCEPrivateData");
    t.setProperty ("Bypass", bypassed, nullptr);
    juce::MemoryOutputStream out;
    t.writeToStream (out);
    return out.getMemoryBlock();
}

/** The bypass the plug-in's next state holds in the wrapper's section: the plug-in's own, where
    the host's parameter shows what the plug-in last told it (a setState tells it nothing until
    the host takes the state). Empty where the state holds no readable section. */
std::optional<bool> bypassInNextState (const PluginUnderTest& plugin)
{
    const auto saved = plugin.saveHostState();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return std::nullopt;

    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    const auto treeStart = pluginBytesOf (saved).getSize() + sizeof (juce::int64);
    const auto trailer = sizeof (juce::int64) + std::strlen ("JUCEPrivateData");

    if (component.getSize() < treeStart + trailer)
        return std::nullopt;

    const auto tree = juce::ValueTree::readFromData (static_cast<const char*> (component.getData()) + treeStart,
                                                     component.getSize() - treeStart - trailer);

    if (! tree.hasProperty ("Bypass"))
        return std::nullopt;

    return (bool) tree.getProperty ("Bypass");
}

/** Plug-in bytes that are no state of the product (another plug-in's tree, a cut tree, bytes
    that are no tree), named; good is a state the product saved. */
std::vector<std::pair<const char*, juce::MemoryBlock>> refusedPluginBytes (const juce::MemoryBlock& good)
{
    juce::ValueTree foreign ("SomebodyElsesState");
    foreign.setProperty ("Program", 3, nullptr);
    juce::MemoryOutputStream foreignTree;
    foreign.writeToStream (foreignTree);

    const juce::String xmlText ("<ControlData Version=\"1.0.0\"/>");
    return {
        { "one byte", juce::MemoryBlock (good.getData(), 1) },
        { "another plug-in's tree", foreignTree.getMemoryBlock() },
        { "the tree as XML text", juce::MemoryBlock (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8()) },
        { "4 kB of noise", quor::test::randomBytes (4096, 9) },
        { "the first half of a saved state", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
    };
}
} // namespace

// The wrapper keeps the host's bypass in a section of its own after the plug-in's bytes, with
// the section's size and a marker at the very end. A project file or a preset file whose section
// claims more bytes than there are, or whose tree claims more properties than it holds, is
// damaged: the restore reads nothing outside the bytes and returns at once, the plug-in's
// controls come back from its own bytes, and the bypass keeps the value it had. Both ways the
// bytes reach the plug-in are run: a host's state (a stream that knows its size) and a
// .vstpreset file (a stream of unknown size, read to its end).
TEST (PluginState, ABypassSectionThatClaimsMoreThanItHoldsLeavesTheBypassAndRestoresTheControls)
{
    const auto own = pluginBytesOf (savedStateWithFiveChanges());
    ASSERT_GT (own.getSize(), 16u);

    const auto whole = bypassTree (true);
    const auto fits = (juce::uint64) (own.getSize() + whole.getSize());

    // A tree that claims 2^31 - 1 properties and holds none.
    juce::MemoryBlock manyProperties;
    {
        juce::MemoryOutputStream out (manyProperties, false);
        out.writeString ("JUCEPrivateData");
        out.writeCompressedInt (0x7fffffff);
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        float bypassBefore, bypassAfter;
    };

    const std::vector<Case> cases {
        { "a whole section that turns the bypass on", withBypassSection (own, whole, whole.getSize()), 0.0f, 1.0f },
        { "a whole section that turns it off", withBypassSection (own, bypassTree (false), bypassTree (false).getSize()), 1.0f, 0.0f },
        { "a size one byte past what the bytes hold", withBypassSection (own, whole, fits + 1), 1.0f, 1.0f },
        { "a size of 1 MB", withBypassSection (own, whole, 1u << 20), 1.0f, 1.0f },
        { "a size of 1 GB", withBypassSection (own, whole, 1u << 30), 1.0f, 1.0f },
        { "a size just under 2^64", withBypassSection (own, whole, ~(juce::uint64) 0 - (1u << 20)), 1.0f, 1.0f },
        { "a tree claiming 2^31 - 1 properties", withBypassSection (own, manyProperties, manyProperties.getSize()), 1.0f, 1.0f },
    };

    const auto shippedPreset = PluginUnderTest().savePresetFile();
    ASSERT_GT (shippedPreset.getSize(), 48u);
    ASSERT_EQ (juce::String::fromUTF8 (static_cast<const char*> (shippedPreset.getData()), 4), "VST3");

    for (const auto asPreset : { false, true })
    {
        for (const auto& c : cases)
        {
            const auto where = juce::String (asPreset ? "preset file, " : "host state, ") + c.name;
            PluginUnderTest plugin;
            ASSERT_TRUE (plugin.hasEveryProductParameter());
            auto* bypass = plugin.instance().getBypassParameter();
            ASSERT_NE (bypass, nullptr);
            bypass->setValueNotifyingHost (c.bypassBefore);

            if (asPreset)
                EXPECT_TRUE (plugin.loadPresetFile (presetFileWith (shippedPreset, c.bytes))) << where;
            else
                plugin.restoreHostState (hostStateWith (c.bytes));

            for (auto& row : productParameters())
            {
                auto expected = row.stored;

                for (auto& [id, value] : changedControls)
                    if (juce::String (id) == row.id)
                        expected = value;

                EXPECT_NEAR (plugin.parameter (row.id)->getValue(), row.normalised (expected), 1.0e-5f) << where << ": " << row.id;
            }

            EXPECT_EQ (bypass->getValue(), c.bypassAfter) << where;
        }
    }
}

// A state in a sound container whose plug-in bytes are no state of the product (another
// plug-in's tree, a cut tree, bytes that are no tree) is refused: the plug-in's setState answers
// no, through a host's state and through a .vstpreset file, and every control keeps its value.
// It answered yes, with a line on the plug-in's console only, so a host could not warn its user.
// A state the product reads, one saved now and one a host saved with an earlier build, is taken
// as before.
TEST (PluginState, BytesThatAreNoStateOfTheProductAreAnsweredNoAndLeaveEveryControl)
{
    const auto saved = savedStateWithFiveChanges();
    const auto good = pluginBytesOf (saved);
    ASSERT_GT (good.getSize(), 16u);

    const auto shippedPreset = PluginUnderTest().savePresetFile();
    ASSERT_GT (shippedPreset.getSize(), 48u);

    for (const auto& [name, bytes] : refusedPluginBytes (good))
    {
        PluginUnderTest plugin;
        ASSERT_TRUE (plugin.hasEveryProductParameter());
        changeFiveControls (plugin);
        const auto before = parameterValues (plugin);

        const auto state = hostStateWith (bytes);
        EXPECT_FALSE (quor::hosted_vst3::restoreState (plugin.instance(), state.getData(), (int) state.getSize())) << name;
        EXPECT_EQ (parameterValues (plugin), before) << name << ", host state";

        EXPECT_FALSE (plugin.loadPresetFile (presetFileWith (shippedPreset, bytes))) << name;
        EXPECT_EQ (parameterValues (plugin), before) << name << ", preset file";
    }

    juce::MemoryBlock older;
    ASSERT_TRUE (juce::File (QUOR_HOST_TEST_DATA).getChildFile ("session-before-selector-texts.state").loadFileAsData (older));

    for (const auto& [name, state] : std::vector<std::pair<const char*, juce::MemoryBlock>> { { "saved now", saved }, { "saved by an earlier build", older } })
    {
        PluginUnderTest plugin;
        EXPECT_TRUE (quor::hosted_vst3::restoreState (plugin.instance(), state.getData(), (int) state.getSize())) << name;
        EXPECT_TRUE (PluginUnderTest().loadPresetFile (presetFileWith (shippedPreset, pluginBytesOf (state)))) << name;
    }

    PluginUnderTest plugin;
    ASSERT_TRUE (quor::hosted_vst3::restoreState (plugin.instance(), saved.getData(), (int) saved.getSize()));
    EXPECT_NEAR (plugin.parameter ("knbDrive")->getValue(), productParameter ("knbDrive").normalised (7.5), 1.0e-5f);
    EXPECT_NEAR (plugin.parameter ("knbOs")->getValue(), productParameter ("knbOs").normalised (3.0), 1.0e-5f);
}

// A refused state changes nothing, the host's bypass included. The wrapper's section after the
// plug-in's bytes is read before the bytes, and its bypass was applied also where the plug-in
// then refused them: a damaged project turned the plug-in's bypass on (or off) while the host,
// which a refused state tells nothing, showed the old one, and the next save kept the new one. A
// section after bytes the plug-in takes turns the bypass as before. Both ways the bytes reach the
// plug-in are run: a host's state and a .vstpreset file.
TEST (PluginState, ARefusedStateLeavesTheBypassWhateverItsSectionSays)
{
    const auto good = pluginBytesOf (savedStateWithFiveChanges());
    ASSERT_GT (good.getSize(), 16u);

    const auto shippedPreset = PluginUnderTest().savePresetFile();
    ASSERT_GT (shippedPreset.getSize(), 48u);

    auto restore = [&shippedPreset] (PluginUnderTest& plugin, bool asPreset, const juce::MemoryBlock& component)
    {
        if (asPreset)
            return plugin.loadPresetFile (presetFileWith (shippedPreset, component));

        const auto state = hostStateWith (component);
        return quor::hosted_vst3::restoreState (plugin.instance(), state.getData(), (int) state.getSize());
    };

    for (const auto asPreset : { false, true })
    {
        for (const auto bypassed : { false, true })
        {
            const auto section = bypassTree (! bypassed);
            const auto how = juce::String (asPreset ? "preset file" : "host state") + ", bypass " + (bypassed ? "on" : "off");

            for (const auto& [name, bytes] : refusedPluginBytes (good))
            {
                const auto where = how + ", " + name;
                PluginUnderTest plugin;
                ASSERT_TRUE (plugin.hasEveryProductParameter());
                changeFiveControls (plugin);
                auto* bypass = plugin.instance().getBypassParameter();
                ASSERT_NE (bypass, nullptr);
                bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
                const auto before = parameterValues (plugin);

                EXPECT_FALSE (restore (plugin, asPreset, withBypassSection (bytes, section, section.getSize()))) << where;
                EXPECT_EQ (bypass->getValue(), bypassed ? 1.0f : 0.0f) << where;
                EXPECT_EQ (bypassInNextState (plugin), std::optional<bool> (bypassed)) << where;
                EXPECT_EQ (parameterValues (plugin), before) << where;
            }

            PluginUnderTest plugin;
            auto* bypass = plugin.instance().getBypassParameter();
            ASSERT_NE (bypass, nullptr);
            bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

            EXPECT_TRUE (restore (plugin, asPreset, withBypassSection (good, section, section.getSize()))) << how << ", taken";
            EXPECT_EQ (bypass->getValue(), bypassed ? 0.0f : 1.0f) << how << ", taken";
            EXPECT_EQ (bypassInNextState (plugin), std::optional<bool> (! bypassed)) << how << ", taken";
        }
    }
}
