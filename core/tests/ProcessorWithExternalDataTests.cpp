/*
 * Checks the objects that hold tables, slider packs, audio files, filter data and display buffers
 * for a processor. Three kinds of holder are compared: one with a fixed number of tables, one with
 * fixed lists, and one that creates entries when they are asked for. The tests ask by type number
 * and index, and go past the ends on purpose to pin down that a bad request gives null or changes
 * nothing. Later tests cover what builds on the holders: saved counts, links that share an object
 * between two holders, the text of a table value, and the saved state of an audio file.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/AudioSampleProcessor.h"
#include "core/processors/LookupTableProcessor.h"
#include "core/processors/PooledAudioFileDataProvider.h"
#include "core/processors/SliderPackProcessor.h"
#include "core/tests/TestProcessors.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

using namespace quor;
using DataType = sigex::ExternalData::DataType;

namespace
{
// The holder methods take the type as an int, which also lets the tests pass numbers that belong
// to no type, such as 7 and -1.
constexpr int T = (int) DataType::Table;
constexpr int S = (int) DataType::SliderPack;
constexpr int A = (int) DataType::AudioFile;
constexpr int F = (int) DataType::FilterCoefficients;
constexpr int D = (int) DataType::DisplayBuffer;

// A processor that is also a table holder, so converters can come from "itself".
struct TableModule : public test::TestGain, public LookupTableProcessor
{
    TableModule (MainController* mc, const juce::String& id, int numTables)
        : test::TestGain (mc, id), LookupTableProcessor (mc, numTables) {}
};

// A folder removed when the test ends.
struct TemporaryFolder
{
    TemporaryFolder() : folder (test::createUniqueTemporaryFolder ("external-data")) {}
    // Runs on every way out of the test, including a failed ASSERT, which returns early.
    ~TemporaryFolder() { folder.deleteRecursively(); }
    const juce::File& get() const { return folder; }
    juce::File folder;
};

// Writes a mono 16-bit file at 44.1 kHz. Its samples climb from 0 to 0.495 and start again every
// 100 samples.
juce::File writeWav (const juce::File& folder, const juce::String& name, int numSamples)
{
    auto f = folder.getChildFile (name);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out (f.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), 44100.0, 1, 16, {}, 0));
    // The writer owns the stream from here on and deletes it, so the unique_ptr has to let go or
    // the stream would be deleted twice.
    out.release();
    juce::AudioBuffer<float> b (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        b.setSample (0, i, (float) (i % 100) / 200.0f);

    w->writeFromAudioSampleBuffer (b, 0, numSamples);
    // The writer is destroyed when the function returns, which completes the WAV header and closes
    // the file before a caller opens it.
    return f;
}
} // namespace

TEST (ExternalDataHolders, CountsAndTypesOfTheFixedHolders)
{
    MainController mc;
    LookupTableProcessor tables (&mc, 2);
    ProcessorWithStaticExternalData lfo (&mc, 1, 0);

    struct Row { sigex::ExternalDataHolder* holder; int type; int expected; };
    // Type numbers that don't exist count as zero objects. The second holder is made with one
    // table and no slider pack, and has one display buffer that its arguments don't ask for.
    const Row rows[] = {
        { &tables, T, 2 }, { &tables, S, 0 }, { &tables, A, 0 }, { &tables, F, 0 }, { &tables, D, 0 }, { &tables, 7, 0 }, { &tables, -1, 0 },
        { &lfo, T, 1 }, { &lfo, S, 0 }, { &lfo, A, 0 }, { &lfo, F, 0 }, { &lfo, D, 1 },
    };

    for (const auto& r : rows)
        EXPECT_EQ (r.holder->getNumDataObjects (r.type), r.expected) << "type " << r.type;

    // A type this holder doesn't keep and an index outside 0 to 1 both give null.
    EXPECT_EQ (tables.getSliderPack (0), nullptr);
    EXPECT_EQ (tables.getTable (-1), nullptr);
    EXPECT_EQ (tables.getTable (2), nullptr);
    ASSERT_NE (tables.getTable (1), nullptr);
    EXPECT_NE (tables.getTable (0), tables.getTable (1));
    EXPECT_EQ (tables.getFilterData (0), nullptr);

    EXPECT_NE (lfo.getDisplayBuffer (0), nullptr);
    EXPECT_EQ (lfo.getDisplayBuffer (1), nullptr);
    EXPECT_EQ (lfo.getAudioFile (0), nullptr);
}

TEST (ExternalDataHolders, CreatedObjectsAreWiredToTheEngine)
{
    MainController mc;
    ProcessorWithExternalData::DataType types[] = { DataType::Table, DataType::SliderPack, DataType::AudioFile, DataType::FilterCoefficients, DataType::DisplayBuffer };
    ProcessorWithDynamicExternalData holder (&mc);

    for (auto t : types)
    {
        // Whatever its type, a new object has to come back already connected to the controller's
        // UI updater and control undo manager.
        auto object = holder.createAndInit ((int) t);
        ASSERT_NE (object, nullptr);
        EXPECT_EQ (sigex::ExternalData::getDataTypeOf (object.get()), (int) t);
        EXPECT_EQ (object->getUpdater().getGlobalUIUpdater(), mc.getGlobalUIUpdater());
        EXPECT_EQ (object->getUndoManager (true), mc.getControlUndoManager());
    }

    auto audio = holder.createAndInit (A);
    // The static cast is valid because the object was created for the audio file type. The dynamic
    // cast then finds out which provider was put into it.
    EXPECT_NE (dynamic_cast<PooledAudioFileDataProvider*> (static_cast<MultiChannelAudioBuffer*> (audio.get())->getProvider().get()), nullptr);
    EXPECT_EQ (holder.createAndInit (5), nullptr);
}

TEST (ExternalDataHolders, DynamicHolderGrowsOnDemandWithinItsBound)
{
    MainController mc;
    ProcessorWithDynamicExternalData holder (&mc);

    auto* table3 = holder.getTable (3);
    ASSERT_NE (table3, nullptr);
    EXPECT_EQ (holder.getNumDataObjects (T), 4); // padded with empty entries
    EXPECT_EQ (holder.getTable (3), table3);     // asked again: the same object
    EXPECT_NE (holder.getTable (1), nullptr);    // an empty entry is filled on demand
    EXPECT_EQ (holder.getNumDataObjects (T), 4);
    // Each type has a list of its own, so asking for filter data doesn't touch the four table
    // entries.
    EXPECT_NE (holder.getFilterData (0), nullptr);
    EXPECT_EQ (holder.getNumDataObjects (F), 1);

    // A huge or negative index answers null and creates nothing.
    for (int bad : { -1, -100000, ProcessorWithExternalData::maxObjectsPerType, 1 << 30 })
    {
        EXPECT_EQ (holder.getSliderPack (bad), nullptr) << bad;
        EXPECT_EQ (holder.getDisplayBuffer (bad), nullptr) << bad;
        EXPECT_EQ (holder.getAudioFile (bad), nullptr) << bad;
    }

    // The refused requests must not have padded the lists either: a count above zero here would
    // mean that the list grew before the index was checked.
    EXPECT_EQ (holder.getNumDataObjects (S), 0);
    EXPECT_EQ (holder.getNumDataObjects (D), 0);
    EXPECT_EQ (holder.getNumDataObjects (A), 0);
    // The largest index that is still accepted, one below the bound refused above.
    EXPECT_NE (holder.getSliderPack (ProcessorWithExternalData::maxObjectsPerType - 1), nullptr);

    // setDataObject refuses another type's object.
    SliderPackData::Ptr pack (new SliderPackData());
    holder.setDataObject (T, 0, pack.get());
    // Table and SliderPackData pointers can't be compared directly, hence the casts. Index 0 still
    // has to yield something other than the pack.
    EXPECT_NE ((void*) holder.getTable (0), (void*) pack.get());
    holder.setDataObject (S, 0, pack.get());
    EXPECT_EQ (holder.getSliderPack (0), pack.get());
}

TEST (ExternalDataHolders, DataCountsRoundTripAndAreBounded)
{
    MainController mc;
    ProcessorWithDynamicExternalData a (&mc);
    // Asking for index 1 also makes entry 0, so the count written below is 2.
    a.getTable (1);
    a.getDisplayBuffer (0);

    juce::ValueTree v ("Processor");
    ProcessorWithExternalData::writeDataCounts (a, v);
    EXPECT_EQ ((int) v["NumTables"], 2);
    EXPECT_EQ ((int) v["NumDisplayBuffers"], 1);
    // A count of zero is left out of the tree instead of being written as 0.
    EXPECT_FALSE (v.hasProperty ("NumSliderPacks"));

    ProcessorWithDynamicExternalData b (&mc);
    ProcessorWithExternalData::readDataCounts (b, v);
    EXPECT_EQ (b.getNumDataObjects (T), 2);
    EXPECT_EQ (b.getNumDataObjects (D), 1);

    juce::ValueTree hostile ("Processor");
    hostile.setProperty ("NumSliderPacks", 2000000000, nullptr);
    hostile.setProperty ("NumTables", -5, nullptr);
    ProcessorWithDynamicExternalData c (&mc);
    ProcessorWithExternalData::readDataCounts (c, hostile);
    // Counts from a saved tree are brought into range before anything is created: 2000000000 ends
    // at the maximum, and -5 ends at 0.
    EXPECT_EQ (c.getNumDataObjects (S), ProcessorWithExternalData::maxObjectsPerType);
    EXPECT_EQ (c.getNumDataObjects (T), 0);
}

TEST (ExternalDataHolders, LinkingSharesObjectsAndRecordsBothSides)
{
    MainController mc;
    // In linkTo the third argument is the index in the source and the fourth the index in the
    // holder that is linked. The calls with 1 and 0 near the end show the order: entry 0 of the
    // holder becomes entry 1 of the source.
    LookupTableProcessor source (&mc, 2);
    LookupTableProcessor target (&mc, 1);

    // Index at the count appends; both sides record the same id.
    target.linkTo (T, source, 1, 1);
    ASSERT_EQ (target.getNumDataObjects (T), 2);
    EXPECT_EQ (target.getTable (1), source.getTable (1));
    ASSERT_EQ (target.getLinks().size(), 1);
    ASSERT_EQ (source.getLinks().size(), 1);
    EXPECT_EQ (target.getLinks()[0].linkId, source.getLinks()[0].linkId);
    EXPECT_EQ (target.getLinks()[0].index, 1);
    EXPECT_EQ (source.getLinks()[0].index, 1);

    // Replacing index 0; an index beyond the other's count does nothing.
    target.linkTo (T, source, 0, 0);
    EXPECT_EQ (target.getTable (0), source.getTable (0));
    target.linkTo (T, source, 5, 0);
    EXPECT_EQ (target.getTable (0), source.getTable (0));
    // Two links were made, at 1 and at 0. The refused one with source index 5 left no record.
    EXPECT_EQ (target.getLinks().size(), 2);

    // The static holder replaces only inside its lists.
    ProcessorWithStaticExternalData lfo (&mc, 1, 0);
    lfo.linkTo (T, source, 0, 0);
    EXPECT_EQ (lfo.getTable (0), source.getTable (0));
    lfo.linkTo (T, source, 1, 3);
    // Index 3 lies outside the list of one, and a static holder doesn't append, so the count
    // stays.
    EXPECT_EQ (lfo.getNumDataObjects (T), 1);

    // The dynamic holder stores only below its count.
    ProcessorWithDynamicExternalData dyn (&mc);
    dyn.getTable (0);
    dyn.linkTo (T, source, 1, 0);
    EXPECT_EQ (dyn.getTable (0), source.getTable (1));
    dyn.linkTo (T, source, 1, 4);
    // Unlike getTable, which grows the list for a high index, linking to index 4 adds nothing.
    EXPECT_EQ (dyn.getNumDataObjects (T), 1);
}

TEST (ExternalDataHolders, TableValueTextFollowsTheChosenConverter)
{
    MainController mc;
    TableModule module (&mc, "tables", 1);
    test::TestGain other1 (&mc, "o1");
    auto other2 = std::make_unique<test::TestGain> (&mc, "o2");
    auto* table = module.getTable (0);

    // Without a converter the table falls back to its default text.
    EXPECT_EQ (table->getYValueText (0.5f), Table::getDefaultTextValue (0.5f));

    module.addValueConverter ([] (float v) { return juce::String (v, 1) + " dB"; }, &module);
    EXPECT_EQ (table->getYValueText (0.5f), "0.5 dB");

    module.addValueConverter ([] (float) { return juce::String ("one"); }, &other1);
    // One converter from another processor takes precedence over the module's own.
    EXPECT_EQ (table->getYValueText (0.5f), "one");

    module.addValueConverter ([] (float) { return juce::String ("two"); }, other2.get());
    EXPECT_EQ (table->getYValueText (0.5f), "0.5 dB"); // two records: the chain's text

    module.addValueConverter ([] (float) { return juce::String ("one again"); }, &other1);
    // Converters are kept by processor, so the second one from other1 takes the place of its
    // first. The module's own isn't counted: other1 and other2 make 2.
    EXPECT_EQ (module.getNumConnectedConverters(), 2); // replaced, not added

    // The record for a deleted processor has to be dropped by removeDeadValueConverters. One
    // connected converter then remains, and its text is used again.
    other2.reset();
    module.removeDeadValueConverters();
    EXPECT_EQ (table->getYValueText (0.5f), "one again");
}

TEST (ExternalDataHolders, AudioFileStateRestoresRangesAndReportsMissingFiles)
{
    MainController mc;
    TemporaryFolder folder;
    const auto file = writeWav (folder.get(), "loop.wav", 1000);
    AudioSampleProcessor p (&mc);

    juce::ValueTree v ("Processor");
    v.setProperty ("FileName", file.getFullPathName(), nullptr);
    v.setProperty ("min", 100, nullptr);
    v.setProperty ("max", 50, nullptr);
    EXPECT_TRUE (p.restoreAudioFileState (v).wasOk());
    // An end before the start is not swapped. With min 100 and max 50, the range becomes empty at
    // 100.
    EXPECT_EQ (p.getAudioFileBuffer().getCurrentRange(), juce::Range<int> (100, 100));

    // An empty loop is saved as the sample range.
    v.setProperty ("max", 800, nullptr);
    v.setProperty ("loopStart", 0, nullptr);
    v.setProperty ("loopEnd", 0, nullptr);
    p.restoreAudioFileState (v);
    juce::ValueTree saved ("Processor");
    p.saveAudioFileState (saved);
    EXPECT_EQ (saved["FileName"].toString(), file.getFullPathName());
    EXPECT_EQ ((int) saved["min"], 100);
    EXPECT_EQ ((int) saved["max"], 800);
    // The loop was given as 0 to 0, which is empty, so the saved loop takes the sample range of
    // 100 to 800.
    EXPECT_EQ ((int) saved["loopStart"], 100);
    EXPECT_EQ ((int) saved["loopEnd"], 800);

    // A missing file keeps the content and says why; a reference climbing out of the
    // provider's root is refused.
    juce::ValueTree missing ("Processor");
    missing.setProperty ("FileName", folder.get().getChildFile ("nope.wav").getFullPathName(), nullptr);
    EXPECT_TRUE (p.restoreAudioFileState (missing).failed());
    // For a buffer loaded from a file this string is the file's path, so it shows that the earlier
    // file is still the current one.
    EXPECT_EQ (p.getAudioFileBuffer().toBase64String(), file.getFullPathName());

    PooledAudioFileDataProvider provider (&mc);
    provider.setRootDirectory (folder.get().getChildFile ("sub"));
    // The file exists one level above the root, so the refusal is about the path and not about a
    // missing file.
    EXPECT_EQ (provider.parseFileReference ("../loop.wav"), juce::File());
    EXPECT_EQ (provider.parseFileReference ("a/b.wav"), folder.get().getChildFile ("sub/a/b.wav"));

    // No "FileName": the object is cleared.
    p.restoreAudioFileState (juce::ValueTree ("Processor"));
    EXPECT_TRUE (p.getAudioFileBuffer().toBase64String().isEmpty());
}
