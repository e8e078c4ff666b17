/*
 * Checks how a multichannel buffer turns a reference string into samples, and what it keeps when
 * that fails. The fixture gives the buffer a file provider and a listener that records events;
 * tests that count events empty the record with take() before the step they check. The range and
 * channel tests need no files and fill the buffer with loadFromBuffer. The last tests use
 * multi-sample sets instead: a string such as "{XYZ::TestSet}3" goes to the provider registered
 * under that id, whose parse fills the item list, while a pool shared between providers holds the
 * loaded samples.
 */
#include <gtest/gtest.h>

#include "ComplexDataTestSupport.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/HostileSoundFiles.h"
#include "tools/audio/AudioFileLoading.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"

namespace
{
using namespace quor;
using namespace quor::test::complex_data;
using ET = ComplexDataUIUpdaterBase::EventType;
namespace fx = quor::test::fixtures;

/** A folder of audio fixtures written for one test. */
struct AudioFileFolder
{
    // createTempFile only picks an unused name, so the folder still has to be created.
    AudioFileFolder() : dir (juce::File::createTempFile ("complex-data-audio")) { dir.createDirectory(); }
    ~AudioFileFolder() { dir.deleteRecursively(); }

    // Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
    // After a failed write the caller still gets the file and goes on.
    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& b, double sr, int bits)
    {
        auto f = dir.getChildFile (name);
        EXPECT_TRUE (fx::writeAudioFile (f, b, sr, bits)) << name;
        return f;
    }

    juce::File dir;
};

struct AudioFileBuffer : public ::testing::Test
{
    AudioFileBuffer()
    {
        buffer->setProvider (new AudioFileDataProvider());
        buffer->addEventListener (&events);
    }

    // events is declared after buffer and so destroyed before it; the listener has to be removed
    // while both exist. This also means that buffer must not be null when a test ends.
    ~AudioFileBuffer() override { buffer->removeEventListener (&events); }

    AudioFileFolder folder;
    MultiChannelAudioBuffer::Ptr buffer { new MultiChannelAudioBuffer() };
    RecordingListener events;
};

TEST_F (AudioFileBuffer, LoadsWavAiffAndFlacWrittenByTheTest)
{
    // The tolerance follows the bit depth: a 16-bit step is 1 / 32768, a 24-bit step of about
    // 1.2e-7 stays below 1e-6, and the 32-bit file has to come back exactly.
    struct Case { const char* name; int bits; double sampleRate; float tolerance; };
    const Case cases[] = {
        { "tone.wav", 32, 48000.0, 0.0f },
        { "tone.aiff", 24, 44100.0, 1e-6f },
        { "tone.flac", 24, 96000.0, 1e-6f },
        { "tone16.wav", 16, 22050.0, 1.0f / 32768.0f },
    };

    // The same samples are written under each rate. Loading doesn't resample, so all 1000 frames
    // can be compared one to one while only the reported rate differs.
    const auto source = fx::sine (2, 1000, 48000.0, 440.0, 0.5f);

    for (const auto& c : cases)
    {
        const auto file = folder.write (c.name, source, c.sampleRate, c.bits);
        // Drops the events of the previous case, so the count of 1 below belongs to this load
        // alone.
        events.take();

        ASSERT_TRUE (buffer->fromBase64String (file.getFullPathName())) << c.name;
        EXPECT_EQ (buffer->toBase64String(), file.getFullPathName());
        EXPECT_EQ (buffer->getSampleRate(), c.sampleRate) << c.name;
        EXPECT_EQ (buffer->getTotalRange(), juce::Range<int> (0, 1000)) << c.name;
        EXPECT_EQ (buffer->getCurrentRange(), juce::Range<int> (0, 1000));
        ASSERT_EQ (buffer->getBuffer().getNumChannels(), 2) << c.name;
        ASSERT_EQ (buffer->getBuffer().getNumSamples(), 1000);

        float maxError = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1000; ++i)
                maxError = juce::jmax (maxError, std::abs (buffer->getBuffer().getSample (ch, i) - source.getSample (ch, i)));

        EXPECT_LE (maxError, c.tolerance) << c.name;
        EXPECT_EQ (events.count (ET::ContentRedirected), 1) << c.name;
        EXPECT_FALSE (buffer->isEmpty());
    }
}

TEST_F (AudioFileBuffer, AFailedLoadReportsFailureAndKeepsWhatWasLoaded)
{
    const auto good = folder.write ("good.wav", fx::impulse (1, 64, 10), 48000.0, 32);
    const auto notAudio = folder.dir.getChildFile ("notes.wav");
    // The name ends in .wav but the content is text, so the failure has to come from reading the
    // file and not from its extension.
    notAudio.replaceWithText ("this is not audio");

    ASSERT_TRUE (buffer->fromBase64String (good.getFullPathName()));
    events.take();

    // Two ways to fail: a file that exists but can't be decoded, and one that doesn't exist.
    for (const auto& bad : { notAudio.getFullPathName(), folder.dir.getChildFile ("missing.flac").getFullPathName() })
    {
        EXPECT_FALSE (buffer->fromBase64String (bad)) << bad;
        EXPECT_EQ (buffer->toBase64String(), good.getFullPathName()) << "the previous reference stays";
        EXPECT_EQ (buffer->getBuffer().getNumSamples(), 64);
        // The impulse at sample 10 shows that the old samples are still there, not just a buffer
        // of the old length.
        EXPECT_EQ (buffer->getBuffer().getSample (0, 10), 1.0f);
    }

    EXPECT_TRUE (events.take().empty()) << "no event for a failure";

    // The provider's own answer names the file that could not be read.
    AudioFileDataProvider provider;
    // A failure comes back as an object with a failed result, not as null, so it can be read
    // without a check.
    auto r = provider.loadFile (notAudio.getFullPathName());
    EXPECT_TRUE (r->r.failed());
    // On failure the reference holds the message instead of the path, and the error text is that
    // message with " not found" added.
    EXPECT_EQ (r->reference, "notes.wav can't be loaded");
    EXPECT_EQ (r->r.getErrorMessage(), "notes.wav can't be loaded not found");
}

// Files whose header or chunks lie, through every way the engine reads a sound file from
// outside: JUCE's reader alone would loop for ever on one, reserve 4 GB for another and hang
// in its XML parser on a third, and a whole-file load would reserve the 4 GB of samples the
// last one claims. Each is refused with the reason, and what was loaded stays.
TEST_F (AudioFileBuffer, FilesWhoseChunksLieAreRefusedAndKeepWhatWasLoaded)
{
    const auto good = folder.write ("good.wav", fx::impulse (1, 64, 10), 48000.0, 32);
    const auto plain = folder.dir.getChildFile ("plain.wav");
    ASSERT_TRUE (plain.replaceWithData (quor::test::plainSoundFile().getData(), quor::test::plainSoundFile().getSize()));
    double speed = 0.0;
    // A well-formed file has to load first; otherwise a loader that refuses everything would pass
    // the rest of the test.
    ASSERT_EQ (loadAudioFileIntoBuffer (plain, speed).getNumSamples(), quor::test::plainSoundFileFrames);
    ASSERT_TRUE (buffer->fromBase64String (good.getFullPathName()));
    events.take();

    juce::AudioFormatManager formats;
    // A new format manager knows no formats, so without this the readers would refuse each file
    // for the wrong reason.
    formats.registerBasicFormats();

    for (const auto& row : quor::test::hostileSoundFiles())
    {
        SCOPED_TRACE (row.name);
        // The path repeats for each row, and a repeated reference also returns false. The check
        // that the good reference stays shows that the false below is a real refusal and not
        // "unchanged".
        const auto bad = folder.dir.getChildFile ("bad.wav");
        ASSERT_TRUE (bad.replaceWithData (row.bytes.getData(), row.bytes.getSize()));

        // The complex data's loader (the audio files of scripts, presets and the looper).
        EXPECT_FALSE (buffer->fromBase64String (bad.getFullPathName()));
        EXPECT_EQ (buffer->toBase64String(), good.getFullPathName()) << "the previous reference stays";
        EXPECT_EQ (buffer->getBuffer().getNumSamples(), 64);

        // A whole-file load, and the reader behind it.
        EXPECT_THROW (loadAudioFileIntoBuffer (bad, speed), juce::String);
        juce::String problem;
        EXPECT_EQ (audio_file_loading::createCheckedReader (formats, bad.createInputStream(), problem), nullptr);
        // The text is checked as well as the null reader, so a file refused for some other reason
        // doesn't pass.
        EXPECT_TRUE (problem.contains (row.wholeReason)) << problem;

        // The reader for files read in parts: refused by the chunk walk, or (cut-short sample
        // data, whose missing samples read as zeros) made.
        problem = {};
        const auto walked = audio_file_loading::createWalkedReader (formats, bad.createInputStream(), problem);

        // A null walkReason marks a row that the chunk walk accepts although the whole-file load
        // above refused it.
        if (row.walkReason != nullptr)
        {
            EXPECT_EQ (walked, nullptr);
            EXPECT_TRUE (problem.contains (row.walkReason)) << problem;
        }
        else
        {
            EXPECT_NE (walked, nullptr) << problem;
        }
    }

    EXPECT_TRUE (events.take().empty()) << "no event for a failure";
}

// A sound file named from outside can be a FIFO, a link to /dev/zero, a folder or a link loop:
// each loader refuses it before it opens it (a FIFO's open waited for a writer).
TEST_F (AudioFileBuffer, WhatIsNoRegularFileIsRefusedBeforeItIsOpened)
{
    const auto good = folder.write ("good.wav", fx::impulse (1, 64, 10), 48000.0, 32);
    ASSERT_TRUE (buffer->fromBase64String (good.getFullPathName()));
    events.take();
    const auto paths = quor::test::HostilePaths::make (folder.dir, "hostile.wav", 1);
    auto hostile = paths.all();
    hostile.removeIf ([] (const auto& p) { return p.first.contains ("cap"); }); // a large file is a sound file's right
    // The loop is added by hand, so it goes through the same checks as the other paths.
    hostile.add ({ "a link loop", paths.linkLoop });

    for (const auto& [what, file] : hostile)
    {
        SCOPED_TRACE (what);
        // If a load blocks on the FIFO, the guard's callback releases it, so the test ends with a
        // failure at hasFired instead of hanging.
        quor::test::HangGuard guard ([fifo = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (fifo); });

        EXPECT_FALSE (buffer->fromBase64String (file.getFullPathName()));
        EXPECT_EQ (buffer->toBase64String(), good.getFullPathName()) << "the previous reference stays";

        double speed = 0.0;
        // Stays empty if nothing is thrown, and the check for the file name then fails.
        // EXPECT_THROW would confirm the type but lose the text.
        juce::String thrown;

        try
        {
            loadAudioFileIntoBuffer (file, speed);
        }
        catch (const juce::String& e)
        {
            thrown = e;
        }

        EXPECT_TRUE (thrown.contains (file.getFileName())) << thrown;
        // The guard is dismissed before it is asked, so slow checks afterwards can't set it off.
        guard.dismiss();
        EXPECT_FALSE (guard.hasFired()) << "a load waited for a writer of the FIFO";
    }

    EXPECT_TRUE (events.take().empty()) << "no event for a failure";
}

TEST_F (AudioFileBuffer, SameReferenceTwiceAndMissingProvider)
{
    const auto file = folder.write ("a.wav", fx::noise (1, 100), 48000.0, 32);
    EXPECT_TRUE (buffer->fromBase64String (file.getFullPathName()));
    events.take();

    // False here means that nothing changed, not that the load failed: the samples stay and no
    // event is sent. Callers can't tell the two apart by the result alone.
    EXPECT_FALSE (buffer->fromBase64String (file.getFullPathName()));
    EXPECT_TRUE (events.take().empty());

    MultiChannelAudioBuffer noProvider;
    // Without a provider the load fails but the reference is stored, unlike a failed load with a
    // provider, which keeps the previous one.
    EXPECT_FALSE (noProvider.fromBase64String (file.getFullPathName()));
    EXPECT_EQ (noProvider.toBase64String(), file.getFullPathName()) << "kept, so it is saved again with the state";
    EXPECT_TRUE (noProvider.isEmpty());

    // Relative references resolve against the root folder, with either separator.
    auto relative = new AudioFileDataProvider();
    relative->setRootDirectory (folder.dir);
    folder.dir.getChildFile ("sub").createDirectory();
    folder.write ("sub/b.wav", fx::noise (1, 50), 48000.0, 32);
    MultiChannelAudioBuffer rel;
    rel.setProvider (relative);
    // The reference is sub\b.wav. Outside Windows a backslash is an ordinary character in a file
    // name, so it has to be converted before the file can be found.
    EXPECT_TRUE (rel.fromBase64String ("sub\\b.wav"));
    EXPECT_EQ (rel.getBuffer().getNumSamples(), 50);
}

TEST_F (AudioFileBuffer, AnEmptyReferenceUnloads)
{
    const auto file = folder.write ("a.wav", fx::noise (2, 100), 48000.0, 32);
    ASSERT_TRUE (buffer->fromBase64String (file.getFullPathName()));
    events.take();

    // Returns false although it does change the buffer: the file is unloaded and one event is
    // sent.
    EXPECT_FALSE (buffer->fromBase64String (""));
    EXPECT_TRUE (buffer->isEmpty());
    EXPECT_EQ (buffer->getCurrentRange(), juce::Range<int>());
    // An unloaded buffer has no channels at all, not two channels of zero length.
    EXPECT_EQ (buffer->getBuffer().getNumChannels(), 0);
    EXPECT_EQ (buffer->toBase64String(), "");
    EXPECT_EQ (events.count (ET::ContentRedirected), 1);
}

TEST_F (AudioFileBuffer, PlaybackRangesAreClampedAndCopied)
{
    buffer->loadFromBuffer (fx::noise (2, 1000), 44100.0);
    // Samples that came from memory have no path, so a fixed marker stands in as their reference.
    EXPECT_EQ (buffer->toBase64String(), "{INTERNAL}");

    // Both ends are limited to 0 .. 1000. For { 500, 100 } juce::Range itself raises the end to
    // the start, so setRange already receives 500 .. 500. A range wholly past the end collapses to
    // 1000 .. 1000.
    struct Case { juce::Range<int> requested, expected; };
    const Case cases[] = {
        { { -100, 1000000000 }, { 0, 1000 } },
        { { 500, 100 }, { 500, 500 } },
        { { 100, 300 }, { 100, 300 } },
        { { 990, 2000 }, { 990, 1000 } },
        { { 2000, 3000 }, { 1000, 1000 } },
    };

    // A second call of noise with the same arguments has to give the same samples, since this copy
    // serves as the reference for what the buffer holds.
    const auto full = fx::noise (2, 1000);

    for (const auto& c : cases)
    {
        // Each range is cut from the full samples and not from the current region: 100 .. 300
        // works right after the empty 500 .. 500.
        buffer->setRange (c.requested);
        EXPECT_EQ (buffer->getCurrentRange(), c.expected) << c.requested.getStart() << ".." << c.requested.getEnd();

        const auto& current = buffer->getBuffer();
        EXPECT_EQ (current.getNumSamples(), c.expected.getLength());
        // An empty region has no channels either, so code that reads it must not assume that
        // channel 0 exists.
        EXPECT_EQ (current.getNumChannels(), c.expected.isEmpty() ? 0 : 2);

        if (! c.expected.isEmpty())
        {
            EXPECT_EQ (current.getSample (1, 0), full.getSample (1, c.expected.getStart()));
            // The end is exclusive: for 100 .. 300 the last sample is index 199 of the region and
            // 299 of the full buffer.
            EXPECT_EQ (current.getSample (0, c.expected.getLength() - 1), full.getSample (0, c.expected.getEnd() - 1));
        }
    }

    events.take();
    // The same request as the last case. It is limited to 1000 .. 1000, which is already the
    // current range.
    buffer->setRange ({ 2000, 3000 });
    EXPECT_TRUE (events.take().empty()) << "an unchanged range sends nothing";
}

TEST_F (AudioFileBuffer, LoopRangesStayInsideThePlaybackRange)
{
    buffer->loadFromBuffer (fx::noise (1, 1000), 44100.0);
    buffer->setRange ({ 100, 900 });

    // With true the range counts from the start of the playback range: 100 .. 900 becomes 0 ..
    // 800.
    EXPECT_EQ (buffer->getLoopRange (true), juce::Range<int> (0, 800)) << "no loop: the whole region";

    // Cut to the playback range on both sides, 50 up to 100 and 2000 down to 900.
    buffer->setLoopRange ({ 50, 2000 });
    EXPECT_EQ (buffer->getLoopRange (false), juce::Range<int> (100, 900));
    EXPECT_EQ (buffer->getLoopRange (true), juce::Range<int> (0, 800));

    buffer->setLoopRange ({ 200, 300 });
    // 200 .. 300 less the playback start of 100 gives 100 .. 200.
    EXPECT_EQ (buffer->getLoopRange (true), juce::Range<int> (100, 200));

    // Both ends are limited to 900, which leaves an empty loop, and an empty loop counts as the
    // whole playback range.
    buffer->setLoopRange ({ 1200, 1500 });
    EXPECT_EQ (buffer->getLoopRange (false), juce::Range<int> (100, 900)) << "collapsed at the end border: treated as none";

    buffer->setLoopRange ({ -50, 20 });
    EXPECT_EQ (buffer->getLoopRange (false), juce::Range<int> (100, 900)) << "collapsed at the start border";
}

TEST_F (AudioFileBuffer, ChannelBuffersOutliveLaterLoads)
{
    buffer->loadFromBuffer (fx::impulse (2, 100, 5, 0.5f), 48000.0);
    // The second argument chooses between all samples (true) and the current playback range
    // (false).
    auto full = buffer->getChannelBuffer (1, true);
    buffer->setRange ({ 5, 50 });
    auto region = buffer->getChannelBuffer (0, false);
    // Two channels have the indices 0 and 1, so 2 gives a void var.
    EXPECT_TRUE (buffer->getChannelBuffer (2, true).isVoid());

    buffer->loadFromBuffer (fx::noise (1, 10), 48000.0); // replaces every sample array

    auto* f = VariantBuffer::fromVar (full);
    auto* r = VariantBuffer::fromVar (region);
    ASSERT_EQ (f->size, 100);
    // The region 5 .. 50 has 45 samples and begins at the impulse, which is therefore at index 0
    // here and at index 5 in the full channel.
    ASSERT_EQ (r->size, 45);
    EXPECT_EQ (f->getReadPointer()[5], 0.5f);
    EXPECT_EQ (r->getReadPointer()[0], 0.5f);
}

TEST_F (AudioFileBuffer, UserLoadsCanBeUndone)
{
    const auto a = folder.write ("a.wav", fx::noise (1, 100), 48000.0, 32);
    const auto b = folder.write ("b.wav", fx::noise (1, 200), 48000.0, 32);
    juce::UndoManager um;
    buffer->setUndoManager (&um);

    // Loaded with the undo flag off, as the state that the later undo has to return to.
    ASSERT_TRUE (buffer->fromBase64String (a.getFullPathName()));

    um.beginNewTransaction();
    // The flag is on for this one load only, so loads made by the program itself stay out of the
    // history.
    buffer->setLoadWithUndo (true);
    EXPECT_TRUE (buffer->fromBase64String (b.getFullPathName()));
    buffer->setLoadWithUndo (false);
    EXPECT_EQ (buffer->getBuffer().getNumSamples(), 200);

    // Undo loads the first file again: both the reference and the 100 samples come back.
    EXPECT_TRUE (um.undo());
    EXPECT_EQ (buffer->toBase64String(), a.getFullPathName());
    EXPECT_EQ (buffer->getBuffer().getNumSamples(), 100);
    EXPECT_FALSE (buffer->isLoadingWithUndo());

    // This action is never given to the undo manager. It is kept past the buffer's end to show
    // that perform then returns false instead of touching it.
    UndoableBufferLoad orphan (buffer.get(), b.getFullPathName());
    buffer->removeEventListener (&events);
    // The manager is local to this test, so the buffer must not keep a pointer to it. Clearing the
    // history then drops the actions that refer to the buffer.
    buffer->setUndoManager (nullptr);
    um.clearUndoHistory();
    buffer = nullptr;
    EXPECT_FALSE (orphan.perform());
    buffer = new MultiChannelAudioBuffer(); // for the fixture's tear-down
}

//==============================================================================
/** A multi-sample provider for tests: "{XYZ::TestSet}n" makes n items, "{XYZ::TestSet}throw" fails. */
struct TestSetProvider : public MultiChannelAudioBuffer::XYZProviderBase
{
    using XYZProviderBase::XYZProviderBase;

    ComplexDataUIBase::EditorBase* createEditor (MultiChannelAudioBuffer*) override { return nullptr; }
    juce::Identifier getId() const override { return "TestSet"; }
    MultiChannelAudioBuffer::DataProvider::Ptr getDataProvider() override { return new AudioFileDataProvider(); }

    // Fills items from the number after the brace, or throws a juce::String, which the buffer has
    // to turn into a failed load.
    bool parse (const juce::String& reference, juce::Array<MultiChannelAudioBuffer::XYZItem>& items) override
    {
        // "{XYZ::TestSet}3" leaves "3". Without a closing brace, or with nothing after it, the
        // rest is empty, reads as 0 and gives an empty set that still counts as parsed.
        const auto rest = reference.fromFirstOccurrenceOf ("}", false, false);

        if (rest == "throw")
            throw juce::String ("broken set");

        for (int i = 0; i < rest.getIntValue(); ++i)
        {
            MultiChannelAudioBuffer::XYZItem item;
            // Each item covers twelve keys with an exclusive end: item 1 has 12 .. 24, so key 24
            // belongs to item 2.
            item.keyRange = { i * 12, i * 12 + 12 };
            item.veloRange = { 0, 128 };
            // A sample reference marked as good with only a name and no audio, so these sets need
            // no files.
            item.data = new MultiChannelAudioBuffer::SampleReference (true, "item" + juce::String (i));
            items.add (item);
        }

        return true;
    }
};

TEST (AudioFileBufferSets, ReferencesNameTheirProvider)
{
    // A missing closing brace still gives the id, and text without the prefix gives an empty one,
    // which sends it down the plain file path.
    const std::pair<const char*, const char*> cases[] = {
        { "{XYZ::SampleMap}MyMap", "SampleMap" },
        { "{XYZ::SFZ}", "SFZ" },
        { "{XYZ::Broken", "Broken" },
        { "/audio/file.wav", "" },
        { "", "" },
    };

    for (auto [text, id] : cases)
        EXPECT_EQ (MultiChannelAudioBuffer::parseXYZId (text).toString(), juce::String (id)) << text;
}

TEST (AudioFileBufferSets, ProvidersFillClearAndRefuse)
{
    MultiChannelAudioBuffer::XYZPool::Ptr pool (new MultiChannelAudioBuffer::XYZPool());
    MultiChannelAudioBuffer::Ptr b (new MultiChannelAudioBuffer());
    // The lambda holds its own reference to the pool, so the pool lives at least as long as the
    // registration.
    b->registerXYZProvider ("TestSet", [pool] { return new TestSetProvider (pool); });
    // If this one replaced the first, the loads below would get no provider and fail.
    b->registerXYZProvider ("TestSet", [] { return nullptr; }); // the first registration wins
    EXPECT_TRUE (b->getRegisteredXYZIds().contains ("TestSet"));

    RecordingListener events;
    b->addEventListener (&events);

    EXPECT_TRUE (b->fromBase64String ("{XYZ::TestSet}3"));
    EXPECT_EQ (b->getCurrentXYZId().toString(), "TestSet");
    ASSERT_EQ (b->getXYZItems().size(), 3);
    // Key 15 lies in item 1's 12 .. 24, and velocity 100 in 0 .. 128.
    EXPECT_TRUE (b->getXYZItems()[1].matches (15, 100, 0));
    EXPECT_EQ (b->getFirstItemData()->reference, "item0");
    EXPECT_EQ (events.count (ET::ContentRedirected), 1);

    events.take();
    // The exception thrown by parse stops inside fromBase64String and comes out as false. The old
    // items and reference stay.
    EXPECT_FALSE (b->fromBase64String ("{XYZ::TestSet}throw"));
    EXPECT_TRUE (events.take().empty()) << "no event for a failed parse";
    EXPECT_EQ (b->toBase64String(), "{XYZ::TestSet}3");

    b->fromBase64String ("{XYZ::TestSet}2");
    // Disabling stops new loads but doesn't unload: the two items already there remain.
    b->setDisabledXYZProviders ({ "TestSet" });
    EXPECT_FALSE (b->getAvailableXYZProviders().contains ("TestSet"));
    EXPECT_FALSE (b->fromBase64String ("{XYZ::TestSet}5"));
    EXPECT_EQ (b->getXYZItems().size(), 2) << "the previous items stay";
    EXPECT_FALSE (b->fromBase64String ("{XYZ::Unknown}1"));

    // The list is replaced and not added to, so an empty one enables the provider again.
    b->setDisabledXYZProviders ({});
    b->fromBase64String ("{XYZ::TestSet}4");
    // With a set provider active, clearing returns true, whereas an empty reference for a plain
    // file returns false.
    EXPECT_TRUE (b->fromBase64String (""));
    EXPECT_TRUE (b->getXYZItems().isEmpty());
    EXPECT_TRUE (b->hasXYZProvider()) << "clearing keeps the provider";
    // events is declared after b and so destroyed first; b must not keep a pointer to it.
    b->removeEventListener (&events);
}

TEST (AudioFileBufferSets, PoolServesCachedSamplesAndFallsBackToTheProvider)
{
    AudioFileFolder folder;
    const auto file = folder.write ("s.wav", fx::noise (1, 32), 48000.0, 32);

    MultiChannelAudioBuffer::XYZPool::Ptr pool (new MultiChannelAudioBuffer::XYZPool());
    TestSetProvider provider (pool);

    // The pool is still empty, so the file comes from the data provider and is then stored in the
    // pool.
    auto first = provider.loadWithPool (file.getFullPathName());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (pool->cache.size(), 1);
    // The same object is returned, not an equal copy, so users of one file share its samples.
    EXPECT_EQ (provider.loadWithPool (file.getFullPathName()), first) << "served from the pool";

    std::string error;
    // A failed load throws the provider's message instead of returning null, so callers have to
    // catch a juce::String.
    try { provider.loadWithPool (folder.dir.getChildFile ("none.wav").getFullPathName()); }
    catch (const juce::String& e) { error = e.toStdString(); }
    EXPECT_EQ (error, "none.wav can't be loaded not found");

    // The pool never reads from disk here: a name it doesn't hold gives a failed result, which is
    // when loadWithPool turns to the data provider.
    EXPECT_TRUE (pool->loadFile ("unknown")->r.failed());
    EXPECT_EQ (pool->loadFile ("unknown")->r.getErrorMessage(), "unknown not found");
    EXPECT_EQ (provider.getWildcard(), "{XYZ::TestSet}");

    // Removal takes the loaded object, not its path, and leaves the cache empty.
    provider.removeFromPool (first);
    EXPECT_EQ (pool->cache.size(), 0);
}

} // namespace
