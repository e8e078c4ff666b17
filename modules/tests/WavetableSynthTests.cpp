/*
 * Tests the wavetable synth from the bytes of a bank up to the rendered audio. A fixture starts an
 * engine with one synth in its main chain and plays single notes, whose output is compared with a
 * numpy model given the same tables, index and increment. Sounds reach the synth either directly
 * through setSounds or through loadBank, which reads bank files or a map that the test has
 * written. The remaining tests feed damaged banks, maps with false lengths and special files, and
 * check what is refused, what is repaired and that listing and loading do not block.
 */
#include "ModulatorTestSupport.h"
#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/synths/WavetableSynth.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/PassedOverEntries.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;

namespace wavetable_tests
{
constexpr int tableLength = 2048;

/** A sine table and a saw table made by numpy. */
wavetable_bank::SoundData numpySineAndSaw()
{
    // The model returns both tables in one run, 2 x 2048 = 4096 values with the sine first, which
    // is the layout that numTables and tableLength describe.
    const auto values = test::runSynthModel ("tables", test::params ({ { "n", juce::String (tableLength) } }));
    wavetable_bank::SoundData s;
    s.numTables = 2;
    s.tableLength = tableLength;
    // Note 69 is 440 Hz, so playing it should reproduce the table at exactly that pitch.
    s.rootNote = 69;

    for (auto v : values)
        s.left.push_back ((float) v);

    return s;
}

// The fixture never deletes synth: it is a plain pointer to the module created inside the main
// chain of mc, and must not be used after mc is gone.
struct WavetableFixture
{
    WavetableFixture()
    {
        test::startEngineRunning (mc);

        synth = dynamic_cast<WavetableSynth*> (createModuleInChain (mc.getMainSynthChain(), "WavetableSynth", -1));
        // With no attack the note has its full level from the first sample; a fade-in would break
        // the comparison with the model, sample by sample.
        synth->getGainChain()->getHandler()->getProcessor (0)->setAttribute (SimpleEnvelope::Attack, 0.0f, dispatch::DispatchType::dontDispatch);
        synth->setGain (1.0f);
        // The rate of 48000 is repeated in the increments and model parameters of the tests, and
        // 512 in the block sizes of play() and setIndexNow(), so these belong together.
        mc.prepareToPlay (48000.0, 512);
    }

    // Renders n samples of one note-on at full velocity and returns the first of the two results
    // of renderSynths. Pass a counter in allocations to learn how many allocations the rendering
    // made; null leaves them unreported.
    std::vector<float> play (int note, int n, int* allocations = nullptr)
    {
        synth->resetAllVoices(); // each play starts alone
        return test::renderSynths (mc, { synth }, n, { { 0, QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) note, 127, 1) } }, { 512 }, allocations)
            .first;
    }

    /** The table index settles at once: the ramp starts from its current value. */
    void setIndexNow (float index)
    {
        // Setting the attribute only gives the ramp a new target; the value moves as blocks are
        // processed. At 48 kHz the ramp has 3840 steps, so the loop runs 8 times and advances 4096
        // samples, past the end of the ramp.
        synth->setAttribute (WavetableSynth::TableIndexValue, index, dispatch::DispatchType::dontDispatch);

        for (int i = 0; i < synth->getRampStepCount() + 1; i += 512)
            synth->preRenderModulation (0, 512);
    }

    // Members are built in the order they are declared, so the temporary folder is in place before
    // MainController is constructed, and it is removed only after mc has been destroyed.
    test::TemporaryAppData appData;
    // The comma expression makes the registration run as part of member initialisation, ahead of
    // mc and of the constructor body, which creates the synth by its type name.
    const bool typesRegistered = (registerModuleTypes(), true);
    MainController mc;
    WavetableSynth* synth = nullptr;
};


// Packs any tree the way readBank expects it, so a test can build banks whose entries contradict
// themselves.
juce::MemoryBlock compressTree (const juce::ValueTree& tree)
{
    juce::MemoryBlock out;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (tree, out);
    return out;
}
} // namespace wavetable_tests

using namespace wavetable_tests;

TEST (WavetableSynth, ConstructionAttributesAndTheRamp)
{
    WavetableFixture f;
    auto& s = *f.synth;

    // The current value and the default are separate things: a new synth has bank index 0 and
    // table index 0, while their defaults are -1 and 1. For the unknown index 9 the value is -1
    // but the default is 0.
    EXPECT_EQ (s.getAttribute (WavetableSynth::LoadedBankIndex), 0.0f);
    EXPECT_EQ (s.getDefaultValue (WavetableSynth::LoadedBankIndex), -1.0f);
    EXPECT_EQ (s.getAttribute (WavetableSynth::TableIndexValue), 0.0f);
    EXPECT_EQ (s.getDefaultValue (WavetableSynth::TableIndexValue), 1.0f);
    EXPECT_EQ (s.getAttribute (WavetableSynth::HqMode), 1.0f);
    EXPECT_EQ (s.getAttribute (9), -1.0f);
    EXPECT_EQ (s.getDefaultValue (9), 0.0f);
    EXPECT_EQ (s.getNumSounds(), 0) << "no sound until a bank loads";
    EXPECT_EQ (s.getChildProcessor (4)->getId(), "Table Index");
    EXPECT_EQ (s.getChildProcessor (5)->getId(), "Table Index Bipolar");
    // An index past the last child gives null, so callers can walk the children until they meet
    // it.
    EXPECT_EQ (s.getChildProcessor (6), nullptr);
    EXPECT_EQ (dynamic_cast<ModulatorChain*> (s.getChildProcessor (5))->getMode(), Modulation::PanMode);

    // 80 ms at 48 kHz: 3840 steps, landing exactly on the target.
    EXPECT_EQ (s.getRampStepCount(), 3840);
    s.setAttribute (WavetableSynth::TableIndexValue, 1.0f, dispatch::DispatchType::dontDispatch);

    // Each call advances one sample, and i % 512 keeps the start offset inside the prepared block.
    // After 3839 of the 3840 steps the value must still be below 1, and the next step must hit 1
    // exactly, with no rounding error left over.
    for (int i = 0; i < 3839; ++i)
        s.preRenderModulation (i % 512, 1);

    EXPECT_LT (s.getTableIndexRampValue(), 1.0f);
    s.preRenderModulation (0, 1);
    EXPECT_EQ (s.getTableIndexRampValue(), 1.0f);

    // 1.5 ramps to 1; the display index is clamped too (r = 0 here: 1, never past it).
    s.setAttribute (WavetableSynth::TableIndexValue, 1.5f, dispatch::DispatchType::dontDispatch);
    // The attribute returns the value as it was set; clamping happens only where the index is
    // used.
    EXPECT_EQ (s.getAttribute (WavetableSynth::TableIndexValue), 1.5f);
    EXPECT_EQ (s.getDisplayTableIndex(), 1.0f);

    // State: the map key "RefreshMipMap"; a missing bank index restores 0, missing HqMode off.
    auto state = s.saveToValueTree();
    EXPECT_TRUE (state.hasProperty ("RefreshMipMap"));
    // The property is spelled with a capital M in Map, unlike the enum name. A state using another
    // spelling would not be picked up.
    state.setProperty ("RefreshMipMap", 1.0, nullptr);
    // A new synth has HqMode on, so reading 0 afterwards shows that the missing property, and not
    // the old value, decided the result.
    state.removeProperty ("HqMode", nullptr);
    s.loadFromValueTree (state);
    EXPECT_EQ (s.getAttribute (WavetableSynth::RefreshMipmap), 1.0f);
    EXPECT_EQ (s.getAttribute (WavetableSynth::HqMode), 0.0f);

    // The loop relies on the enum's order: it covers the parameters from HqMode up to the count
    // and leaves out those declared before it.
    for (float bad : { std::nanf (""), 1.0e9f, -1.0e9f })
        for (int i = WavetableSynth::HqMode; i < WavetableSynth::numWavetableSynthParameters; ++i)
            s.setAttribute (i, bad, dispatch::DispatchType::dontDispatch);

    EXPECT_TRUE (std::isfinite (s.getAttribute (WavetableSynth::TableIndexValue)));
}

TEST (WavetableSynth, IndexZeroIsTheSineHalfIsTheMeanAndReversedRunsBackwards)
{
    WavetableFixture f;
    // The model reads the raw tables, so the band-limited copies have to be off for the outputs to
    // match.
    f.synth->setAttribute (WavetableSynth::HqMode, 0.0f, dispatch::DispatchType::dontDispatch);
    f.synth->setSounds ({ numpySineAndSaw() });
    ASSERT_EQ (f.synth->getNumSounds(), 1);

    const auto tables = test::runSynthModel ("tables", test::params ({ { "n", juce::String (tableLength) } }));
    std::vector<float> input (tables.begin(), tables.end());
    // The step through the table per output sample: 2048 x 440 / 48000, about 18.77. It is passed
    // on with 17 decimals because a rounding error would add up over the 4096 samples.
    const double inc = tableLength * 440.0 / 48000.0;
    const int n = 4096;

    for (float index : { 0.0f, 0.5f, 1.0f })
    {
        f.setIndexNow (index);
        int allocations = 0;
        const auto out = f.play (69, n, &allocations);
        const auto model = test::runSynthModel ("wavetable", test::params ({ { "amount", "2" }, { "index", juce::String (index) },
                                                                      { "inc", juce::String (inc, 17) }, { "n", juce::String (n) } }),
                                          input);
        EXPECT_LT (test::maxDifference (out, model), 1.0e-5) << "index " << index;
        // Rendering happens on the audio thread, where an allocation can block, so none is
        // accepted.
        EXPECT_EQ (allocations, 0);
    }

    // Index 0 of a sine table at note 69 is the 440 Hz sine itself.
    f.setIndexNow (0.0f);
    // This sine is made from its frequency and not from the table, so it also catches an error
    // that the synth and the wavetable model might share.
    const auto sine = test::runSynthModel ("sine", test::params ({ { "n", "4096" }, { "sr", "48000" }, { "freq", "440" } }));
    EXPECT_LT (test::maxDifference (f.play (69, n), sine), 1.0e-5);

    // A reversed sound plays index 0 as its last table.
    auto reversed = numpySineAndSaw();
    // Reversal maps index i to 1 - i, so index 0 of this sound has to match the model at index 1,
    // the saw.
    reversed.reversed = 1.0f;
    f.synth->setSounds ({ reversed });
    f.setIndexNow (0.0f);
    const auto saw = test::runSynthModel ("wavetable", test::params ({ { "amount", "2" }, { "index", "1" }, { "inc", juce::String (inc, 17) },
                                                                 { "n", juce::String (n) } }), input);
    EXPECT_LT (test::maxDifference (f.play (69, n), saw), 1.0e-5);

    // 9.147's display index is clamped before the reversal: 1.5 with r = 1 shows 0, not -0.5.
    f.synth->setAttribute (WavetableSynth::TableIndexValue, 1.5f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (f.synth->getDisplayTableIndex(), 0.0f);
}

TEST (WavetableSynth, HqModeKeepsTheSawAtNote100BelowMinus60dBOfAliases)
{
    WavetableFixture f;
    f.synth->setSounds ({ numpySineAndSaw() });
    // The saw is rich in harmonics; a pure sine would have nothing to fold back.
    f.setIndexNow (1.0f);

    // Note 100 lies 31 semitones above note 69, which gives about 2637 Hz. The 9th harmonic, about
    // 23733 Hz, still fits below 24000 Hz, but the 10th, about 26370 Hz, would fold back to about
    // 21630 Hz.
    const double f0 = 440.0 * std::pow (2.0, 31.0 / 12.0);
    const auto measure = [&] (bool hq) {
        f.synth->setAttribute (WavetableSynth::HqMode, hq ? 1.0f : 0.0f, dispatch::DispatchType::dontDispatch);
        // 1024 extra samples are rendered and then dropped, so that the start of the note does not
        // count in the measurement.
        auto out = f.play (100, 16384 + 1024);
        out.erase (out.begin(), out.begin() + 1024);
        const auto r = test::runSynthModel ("alias", test::params ({ { "fs", "48000" }, { "f0", juce::String (f0, 12) } }), out);
        // An empty model result counts as 0 dB, which fails the limit of -60 dB for the
        // band-limited case.
        return r.empty() ? 0.0 : r[0];
    };

    const double withCopies = measure (true), without = measure (false);
    EXPECT_LT (withCopies, -60.0) << "aliases with the band-limited copies, dB";
    EXPECT_GT (without, -60.0) << "aliases of the raw table, dB";
}

TEST (WavetableSynth, BankListsFromFilesAndMaps)
{
    WavetableFixture f;
    const auto audioFiles = f.mc.getFrontendHandler().getSubDirectory (FileHandlerBase::AudioFiles);
    ASSERT_TRUE (audioFiles.createDirectory().wasOk());

    const auto bank = wavetable_bank::writeBank ({ numpySineAndSaw() });

    // The names are written out of order to show that the list is sorted. The .wav file holds a
    // valid bank too, so it is the extension alone that keeps it out, and x.y.qwz loses only its
    // last extension.
    for (auto* name : { "b.qwz", "a.qwz", "x.y.qwz", "ignored.wav" })
        ASSERT_TRUE (audioFiles.getChildFile (name).replaceWithData (bank.getData(), bank.getSize()));

    EXPECT_EQ (f.synth->getWavetableList(), juce::StringArray ({ "a", "b", "x.y" }));

    // A bank index loads that file; the same index again queues nothing.
    f.synth->loadBank (2);
    EXPECT_EQ (f.synth->getNumSounds(), 1);

    // A map in the samples folder wins over the files: its own names, in file order.
    const auto samples = f.appData.getFolder().getChildFile ("Samples");
    ASSERT_TRUE (f.mc.getFrontendHandler().writeSampleFolderRedirect (samples));
    // The path has to be asked for after the redirect is written, since it depends on the samples
    // folder in force.
    const auto map = f.synth->getWavetableMapFile();
    ASSERT_EQ (map.getParentDirectory(), samples);

    // The lambda returns nothing because ASSERT_TRUE leaves the enclosing function with a plain
    // return; a failure therefore ends the lambda only and not the test.
    const auto writeMap = [&] (const juce::String& project, bool enciphered) {
        const auto bytes = wavetable_bank::writeMap (project, { "Warm", "Bright" }, { bank, bank }, enciphered);
        ASSERT_TRUE (map.replaceWithData (bytes.getData(), bytes.getSize()));
    };

    writeMap (WavetableSynth::projectName, false);
    EXPECT_EQ (f.synth->getWavetableList(), juce::StringArray ({ "Warm", "Bright" }));
    // Emptied first, so that the one sound counted below must come from the map.
    f.synth->setSounds ({});
    EXPECT_TRUE (f.synth->loadBank (1));
    EXPECT_EQ (f.synth->getNumSounds(), 1);

    // The map now names another project and is refused, but it still hides the folder: the list is
    // empty although the three .qwz files are there.
    writeMap ("ANOTHER PRODUCT", false);
    EXPECT_TRUE (f.synth->getWavetableList().isEmpty());
    EXPECT_FALSE (f.synth->loadBank (0));
    // The sound loaded earlier is gone as well, so a failed load leaves the synth silent and not
    // on its previous bank.
    EXPECT_EQ (f.synth->getNumSounds(), 0) << "no sound";

    writeMap (WavetableSynth::projectName, true);
    EXPECT_TRUE (f.synth->getWavetableList().isEmpty()) << "enciphered: it needs a key";
}

// The banks of the AudioFiles folder are listed beside what the folder walk passes over there
// (a FIFO, a link to itself, a link to nothing, a link to a bank outside, a name that is not
// UTF-8): the console names each with the walk's line, where before they went missing unsaid.
TEST (WavetableSynth, TheBankListSaysWhatItPassedOverAndListsTheRest)
{
    WavetableFixture f;
    const auto audioFiles = f.mc.getFrontendHandler().getSubDirectory (FileHandlerBase::AudioFiles);
    ASSERT_TRUE (audioFiles.createDirectory().wasOk());
    const auto bank = wavetable_bank::writeBank ({ numpySineAndSaw() });
    ASSERT_TRUE (audioFiles.getChildFile ("plain.qwz").replaceWithData (bank.getData(), bank.getSize()));

    const auto outside = test::createUniqueTemporaryFolder ("quor-wavetable-outside");
    const auto entries = test::PassedOverEntries::make (audioFiles, ".qwz", outside);
    // Drops the messages logged so far, so that the lines collected later come from the listing
    // alone.
    f.mc.getConsoleHandler().drainConsole ([] (const CodeHandler::ConsoleMessage&) {});

    // If the listing blocks on the FIFO, the guard lets it go on, so the test fails through
    // hasFired() and does not hang. It is dismissed as soon as the call returns.
    quor::test::HangGuard guard ([fifo = audioFiles.getChildFile ("fifo.qwz")] { quor::test::HostilePaths::releaseFifoReaders (fifo); });
    const auto names = f.synth->getWavetableList();
    guard.dismiss();

    juce::StringArray lines;
    f.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });

    EXPECT_FALSE (guard.hasFired()) << "the list waited for a writer of the FIFO";
    EXPECT_EQ (names, juce::StringArray ({ "plain" }));
    EXPECT_EQ (entries.missingFrom (lines), "") << "the console:\n" << lines.joinIntoString ("\n");

    // The special entries are removed before the folder that some of them point to. That folder is
    // made apart from appData, so the test has to delete it itself.
    entries.remove();
    outside.deleteRecursively();
}

// A wavetable map in the samples folder is read only when it is a regular file: a FIFO there
// waited for a writer when the banks were listed or one was loaded; now neither waits, no bank
// is offered and none loads, as for a map that cannot be read.
TEST (WavetableSynth, AMapThatIsNoRegularFileIsNeverWaitedFor)
{
    WavetableFixture f;
    const auto samples = f.appData.getFolder().getChildFile ("Samples");
    ASSERT_TRUE (samples.createDirectory().wasOk());
    ASSERT_TRUE (f.mc.getFrontendHandler().writeSampleFolderRedirect (samples));
    const auto map = f.synth->getWavetableMapFile();
    ASSERT_EQ (map.getParentDirectory(), samples);

    const auto elsewhere = f.appData.getFolder().getChildFile ("hostile");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    const auto hostile = quor::test::HostilePaths::make (elsewhere, "map", 1 << 20);

    // Two ways to get stuck: opening a FIFO waits for a writer, and reading /dev/zero never
    // reaches an end.
    for (const auto& [what, target] : { std::pair<const char*, juce::File> { "a FIFO", hostile.fifo }, { "a link to /dev/zero", hostile.deviceLink } })
    {
        SCOPED_TRACE (what);
        // Clears the link left by the previous pass; on the first pass there is no map yet.
        map.deleteFile();
        ASSERT_TRUE (target.createSymbolicLink (map, true));

        // One guard spans both calls, because listing and loading each have to look at the map.
        quor::test::HangGuard guard ([fifo = hostile.fifo] { quor::test::HostilePaths::releaseFifoReaders (fifo); });
        const auto names = f.synth->getWavetableList();
        const auto loaded = f.synth->loadBank (0);
        guard.dismiss();

        EXPECT_FALSE (guard.hasFired()) << "the map was waited for";
        EXPECT_TRUE (names.isEmpty()) << names.joinIntoString (", ");
        EXPECT_FALSE (loaded);
        EXPECT_EQ (f.synth->getNumSounds(), 0);
    }
}

TEST (WavetableSynth, HostileBanksAndMapsAreRefusedWithinTheirBounds)
{
    using namespace wavetable_bank;
    std::vector<SoundData> sounds;
    juce::StringArray warnings;

    // Damaged frames and trees.
    for (const auto& bytes : { juce::MemoryBlock ("not a frame", 11), juce::MemoryBlock() })
        EXPECT_TRUE (readBank (bytes.getData(), bytes.getSize(), sounds, &warnings).failed());

    // The number of tables and the number of values are given separately so that they can
    // disagree. Properties in more are set last and can therefore replace the first two.
    auto sound = [] (int amount, size_t values, std::initializer_list<std::pair<const char*, juce::var>> more = {}) {
        juce::ValueTree child ("wavetable");
        std::vector<float> data (values, 0.25f);
        child.setProperty ("amount", amount, nullptr);
        child.setProperty ("data", juce::var (data.data(), data.size() * sizeof (float)), nullptr);

        for (const auto& [k, v] : more)
            child.setProperty (k, v, nullptr);

        return child;
    };

    const float nan = std::nanf ("");
    juce::ValueTree tree ("wavetables");
    tree.appendChild (sound (2, 4096), nullptr);                              // fine
    tree.appendChild (sound (1000000000, 4096), nullptr);                     // 1e9 tables
    // 4096 / 3 leaves a remainder of 1, so the values cannot form three tables of equal length.
    tree.appendChild (sound (3, 4096), nullptr);                              // does not split
    tree.appendChild (sound (1, 2), nullptr);                                 // too short a table
    tree.appendChild (sound (1, 1024, { { "useCompression", true } }), nullptr);
    // Five bytes are one float and one byte left over, and far from the 1024 values in data.
    tree.appendChild (sound (1, 1024, { { "data1", juce::var ("short", 5) } }), nullptr);
    // Bad settings are repaired and do not cost the sound: the root note becomes 60, the low key
    // is held at 127 and reversed at 0.
    tree.appendChild (sound (1, 1024, { { "noteNumber", nan }, { "lowKey", 1.0e9 }, { "reversed", -7.0 } }), nullptr);
    {
        juce::ValueTree partial ("wavetable");
        partial.setProperty ("amount", 1, nullptr);
        // Seven bytes are one float and three bytes left over.
        partial.setProperty ("data", juce::var ("abcdefg", 7), nullptr); // a partial float
        tree.appendChild (partial, nullptr);
    }
    {
        juce::ValueTree nans ("wavetable");
        std::vector<float> data (1024, nan);
        nans.setProperty ("amount", 1, nullptr);
        nans.setProperty ("data", juce::var (data.data(), data.size() * sizeof (float)), nullptr);
        tree.appendChild (nans, nullptr);
    }

    const auto bytes = compressTree (tree);
    // The failed reads above were given the same list, so it is emptied before its entries are
    // counted.
    warnings.clear();
    ASSERT_TRUE (readBank (bytes.getData(), bytes.getSize(), sounds, &warnings).wasOk());
    // Of the nine children, three survive: the first, the one with bad settings and the last one,
    // made of NaN. The other six are dropped. There are seven warnings, so their number is not the
    // number of lost sounds.
    ASSERT_EQ (sounds.size(), 3u) << warnings.joinIntoString ("\n");
    EXPECT_EQ (warnings.size(), 7) << warnings.joinIntoString ("\n");
    EXPECT_EQ (sounds[1].rootNote, 60) << "a root note that is not a number";
    EXPECT_EQ (sounds[1].lowKey, 127);
    EXPECT_EQ (sounds[1].reversed, 0.0f);
    EXPECT_TRUE (std::all_of (sounds[2].left.begin(), sounds[2].left.end(), [] (float x) { return x == 0.0f; })) << "NaN became 0";

    // Too many sounds, too many values in all.
    juce::ValueTree many ("wavetables");
    // One child over the limit fails the whole read; the bank is not cut down to the allowed
    // number.
    for (int i = 0; i < maxSounds + 1; ++i)
        many.appendChild (juce::ValueTree ("wavetable"), nullptr);
    const auto manyBytes = compressTree (many);
    EXPECT_TRUE (readBank (manyBytes.getData(), manyBytes.getSize(), sounds).failed());

    juce::ValueTree huge ("wavetables");
    // Each sound has 256 x 8192 = 2097152 values, and four of them make 8388608. The fifth is left
    // out, but unlike the case above the read still succeeds with the others.
    for (int i = 0; i < 5; ++i)
        huge.appendChild (sound (256, 256 * 8192), nullptr);
    const auto hugeBytes = compressTree (huge);
    warnings.clear();
    ASSERT_TRUE (readBank (hugeBytes.getData(), hugeBytes.getSize(), sounds, &warnings).wasOk());
    EXPECT_EQ (sounds.size(), 4u) << "the values of a bank are bounded";

    // Maps that lie about their lengths.
    juce::Array<MapEntry> entries;
    const auto good = writeMap ("P", { "one" }, { bytes });
    EXPECT_TRUE (readMapEntries (good.getData(), good.getSize(), "P", {}, entries).wasOk());
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0].size, (juce::int64) bytes.getSize());

    // Overwrites eight bytes in a copy, so good stays intact for the next call, and reports
    // whether reading failed. memcpy is used because the position need not be aligned; the first
    // entry's is 15.
    auto lie = [&] (size_t at, juce::int64 value) {
        juce::MemoryBlock copy (good);
        std::memcpy (static_cast<char*> (copy.getData()) + at, &value, sizeof (value));
        return readMapEntries (copy.getData(), copy.getSize(), "P", {}, entries).failed();
    };

    // The sum is 15, with each text taking one byte more than its letters. The entry's offset is
    // stored here and its size eight bytes later, at 23.
    const size_t entryAt = 8 + 1 + 2 + 4; // header end, flag, "P", the name "one"
    EXPECT_TRUE (lie (0, (juce::int64) 1 << 40)) << "header end past the file";
    EXPECT_TRUE (lie (0, 3)) << "header end inside the first field";
    EXPECT_TRUE (lie (entryAt, (juce::int64) -5)) << "negative offset";
    EXPECT_TRUE (lie (entryAt + 8, (juce::int64) 1000000000000)) << "size past the file";
    EXPECT_TRUE (lie (entryAt + 8, (juce::int64) -1)) << "negative size";

    // Cuts below 64 bytes end inside every field of the header and of the entry, which is over at
    // byte 31. The results are ignored because only the reading itself is exercised.
    for (size_t cut = 0; cut < good.getSize() && cut < 64; ++cut)
        readMapEntries (good.getData(), cut, "P", {}, entries); // truncated maps: no read past the data

    // Nine bytes hold the header end and the flag but nothing of the project name.
    EXPECT_TRUE (readMapEntries (good.getData(), 9, "P", {}, entries).failed());
}
