// The script audio waveform: its properties, the playback position against numpy's rounding,
// and the file and range it saves and restores (over a file made by sox).

#include "AudioWaveformTestSupport.h"
#include "ScriptProcessorTestSupport.h"
#include "ScriptTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/content/ScriptAudioWaveform.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"

namespace quor
{
namespace
{
using namespace script_processor_test;
using namespace waveform_test;

// Compiles an interface with two waveforms, so that a state saved from one can be restored into
// the other.
struct WaveformScript : public InterfaceScript
{
    WaveformScript() : InterfaceScript ("const var W = Content.addAudioWaveform(\"W\", 5, 6);\n"
                                        "const var W2 = Content.addAudioWaveform(\"W2\", 0, 0);\n")
    {
        // The base class has compiled the script by now, so both names resolve. Each buffer needs
        // its provider before a test loads a file reference or sets a default folder.
        for (auto* w : { waveform ("W"), waveform ("W2") })
            w->getAudioBuffer()->setProvider (new FileProvider());
    }

    // Gives null when the name is unknown or belongs to another component type. The script's
    // content owns the component, so the pointer must not outlive this object.
    ScriptAudioWaveform* waveform (const char* name)
    {
        return dynamic_cast<ScriptAudioWaveform*> (p.getScriptingContent()->getComponentWithName (name));
    }
};

TEST (ScriptAudioWaveform, PropertiesFollowTheBaseIdsWithTheirDefaults)
{
    WaveformScript s;
    auto* w = s.waveform ("W");
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getObjectName().toString(), "ScriptAudioWaveform");
    EXPECT_EQ (w->getPosition(), juce::Rectangle<int> (5, 6, 200, 100));
    // The waveform's own properties start at index 27, and "sampleIndex" is the fifth of them: 27
    // + 4 = 31.
    EXPECT_EQ (w->getSlotPropertyIndex(), 31);

    // In index order, as the loop expects entry i at index 27 + i. A property added to the base or
    // in the middle of the list moves the others.
    const std::pair<const char*, juce::var> own[] = {
        { "itemColour3", (juce::int64) 0x22ffffff }, { "opaque", true },     { "showLines", false },        { "showFileName", true },
        { "sampleIndex", 0 },                         { "enableRange", true }, { "loadWithLeftClick", false },
    };

    for (int i = 0; i < (int) std::size (own); ++i)
    {
        EXPECT_EQ (w->getIdFor (27 + i).toString(), own[i].first);
        // Compared as 64-bit integers so that colours, flags and numbers share one check; true
        // compares as 1.
        EXPECT_EQ ((juce::int64) w->getPropertyValue (own[i].first), (juce::int64) own[i].second) << own[i].first;
    }

    // Opaque colours such as 0xff555555 exceed the range of a signed 32-bit integer, so they are
    // compared as 64-bit values.
    EXPECT_EQ ((juce::int64) w->getPropertyValue ("bgColour"), (juce::int64) 0xff555555);
    EXPECT_EQ ((juce::int64) w->getPropertyValue ("itemColour"), (juce::int64) 0xa2181818);
    EXPECT_EQ ((juce::int64) w->getPropertyValue ("itemColour2"), (juce::int64) 0xffcccccc);

    for (auto* hidden : { "text", "min", "max", "defaultValue", "macroControl" })
        EXPECT_TRUE (w->isPropertyHidden (hidden)) << hidden;
}

// numpy rounds halves to the even neighbour: half of the range 0 to 5 is 2.5 and gives 2, while
// half of 0 to 7 is 3.5 and gives 4. Rounding halves away from zero would give 3 for the first, so
// the halves in the table tell the two rules apart.
TEST (ScriptAudioWaveform, ThePlaybackPositionIsTheRangeOffsetRoundedLikeNumpy)
{
    if (! test::isProgramAvailable ({ "/usr/bin/python3", "-c", "import numpy" }))
        GTEST_SKIP() << "python3 with numpy is missing";

    struct Case
    {
        int start, end;
        double x;
    };

    // The last range is empty and must give position 0. 4999 at 0.3 is 1499.7, an ordinary case
    // that rounds to 1500.
    const Case cases[] = { { 1000, 3000, 0.5 }, { 0, 3, 0.5 }, { 0, 5, 0.5 }, { 0, 7, 0.5 }, { 10, 11, 0.5 },
                           { 0, 4999, 0.3 },   { 100, 600, 0.999 }, { 0, 2, 0.25 }, { 0, 2, 0.75 }, { 20, 20, 0.5 } };

    juce::Array<juce::var> list;

    for (auto& c : cases)
        list.add (juce::Array<juce::var> { c.start, c.end, c.x });

    juce::String output;
    // The cases travel as one JSON argument and the results come back as a JSON array in the same
    // order. The formula uses the range's length alone, so the expected values are offsets from
    // its start.
    ASSERT_EQ (test::runProgram ({ "/usr/bin/python3", "-c",
                                   "import json, sys, numpy as np\n"
                                   "print(json.dumps([int(np.round((e - s) * x)) for s, e, x in json.loads(sys.argv[1])]))",
                                   juce::JSON::toString (juce::var (list), true) }, &output), 0) << output;
    const auto expected = juce::JSON::parse (output);
    // Makes sure there is a result for every index read below.
    ASSERT_EQ (expected.size(), (int) std::size (cases)) << output;

    WaveformScript s;
    auto* w = s.waveform ("W");
    // 5000 samples hold every range in the table, so none of them is cut to the buffer.
    juce::AudioBuffer<float> audio (1, 5000);
    audio.clear();
    w->getAudioBuffer()->loadFromBuffer (audio, 44100.0);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        w->getAudioBuffer()->setRange ({ cases[i].start, cases[i].end });
        // Reading the range back first keeps a wrong range from looking like a rounding error.
        ASSERT_EQ (w->getRangeStart(), cases[i].start);
        ASSERT_EQ (w->getRangeEnd(), cases[i].end);
        ASSERT_TRUE (s.run ("W.setPlaybackPosition(" + juce::String (cases[i].x, 6) + ");").wasOk());
        // The displayed value is counted from the start of the range: 0.5 in 1000 to 3000 gives
        // 1000, not 2000.
        EXPECT_EQ (w->getAudioBuffer()->getUpdater().getLastDisplayValue(), (float) (int) expected[i]) << i;
    }

    // The empty range of the last case is still set, and the script must see the same limits as
    // the C++ side.
    EXPECT_EQ ((int) s.eval ("W.getRangeStart()"), 20);
    EXPECT_EQ ((int) s.eval ("W.getRangeEnd()"), 20);
}

TEST (ScriptAudioWaveform, TheFileAndRangeAreSavedAndRestoredAndBadRangesStayInsideTheFile)
{
    const auto folder = test::createUniqueTemporaryFolder ("waveform");
    // A shared_ptr made from nullptr with a deleter still calls that deleter at the end of the
    // scope. The folder is therefore removed on every way out, including a skip or a failed
    // ASSERT.
    std::shared_ptr<void> removeFolder (nullptr, [folder] (void*) { folder.deleteRecursively(); });
    const auto wav = makeSoxFile (folder);

    if (! wav.existsAsFile())
        GTEST_SKIP() << "no sox";

    WaveformScript s;
    auto* w = s.waveform ("W");
    auto* restored = s.waveform ("W2");
    // In spite of the function's name, the reference given here is the plain path of the file.
    ASSERT_TRUE (w->getAudioBuffer()->fromBase64String (wav.getFullPathName()));
    EXPECT_EQ (w->getAudioBuffer()->getTotalRange().getLength(), 44100);
    w->getAudioBuffer()->setRange ({ 100, 500 });

    const auto state = w->saveToValueTree();
    EXPECT_EQ (state["data"].toString(), wav.getFullPathName());
    EXPECT_EQ ((int) state["rangeStart"], 100);
    EXPECT_EQ ((int) state["rangeEnd"], 500);

    // W2 has loaded nothing so far, so whatever it reports next comes from the saved state.
    restored->loadFromValueTree (state);
    EXPECT_EQ (restored->getAudioBuffer()->toBase64String(), wav.getFullPathName());
    EXPECT_EQ (restored->getRangeStart(), 100);
    EXPECT_EQ (restored->getRangeEnd(), 500);

    struct Case
    {
        const char* what;
        int start, end;
        int wantStart, wantEnd;
    };

    // Limits are brought into the file's 0 to 44100 samples and the end is never left before the
    // start. So 800 to 400 becomes the empty range at 800, and 50000 to 60000 becomes the empty
    // range at the file's end.
    const Case ranges[] = {
        { "start after end", 800, 400, 800, 800 },
        { "before the file and past its end", -50, 1000000, 0, 44100 },
        { "wholly past the end", 50000, 60000, 44100, 44100 },
    };

    for (auto& c : ranges)
    {
        // A ValueTree assignment would share its data, so without createCopy() each bad range
        // would also change the state the next case starts from.
        auto bad = state.createCopy();
        bad.setProperty ("rangeStart", c.start, nullptr);
        bad.setProperty ("rangeEnd", c.end, nullptr);
        restored->loadFromValueTree (bad);
        EXPECT_EQ (restored->getRangeStart(), c.wantStart) << c.what;
        EXPECT_EQ (restored->getRangeEnd(), c.wantEnd) << c.what;
    }

    // An older state names the file only as "fileName".
    WaveformScript fresh;
    auto older = state.createCopy();
    // With "data" gone, the path can come from "fileName" alone.
    older.removeProperty ("data", nullptr);
    older.setProperty ("fileName", wav.getFullPathName(), nullptr);
    fresh.waveform ("W")->loadFromValueTree (older);
    EXPECT_EQ (fresh.waveform ("W")->getAudioBuffer()->toBase64String(), wav.getFullPathName());
    EXPECT_EQ (fresh.waveform ("W")->getAudioBuffer()->getTotalRange().getLength(), 44100);
    // The range is still read from the older state; just the way the file is named differs.
    EXPECT_EQ (fresh.waveform ("W")->getRangeEnd(), 500);

    // A reset empties the file reference and leaves the value.
    ASSERT_TRUE (s.run ("W.setValue(4);").wasOk());
    w->restoreDefaultValue();
    EXPECT_TRUE (w->getAudioBuffer()->toBase64String().isEmpty());
    EXPECT_EQ (w->getValue(), juce::var (4));
}

TEST (ScriptAudioWaveform, TheDefaultFolderTakesOnlyAFileObject)
{
    WaveformScript s;
    auto* w = s.waveform ("W");
    script_test::LogCapture log;
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A wrong argument is reported through the log while the script itself finishes normally, so
    // the run is still ok.
    ASSERT_TRUE (s.run ("W.setDefaultFolder(\"" + temp.getFullPathName() + "\");").wasOk());
    EXPECT_TRUE (log.lastScriptError().contains ("newDefaultFolder must be a File object"));
    // The refused call leaves the root directory as it was, empty.
    EXPECT_EQ (w->getAudioBuffer()->getProvider()->getRootDirectory(), juce::File());

    ASSERT_TRUE (s.run ("W.setDefaultFolder(FileSystem.getFolder(FileSystem.Temp));").wasOk());
    EXPECT_EQ (w->getAudioBuffer()->getProvider()->getRootDirectory(), temp);
}

} // namespace
} // namespace quor
