// Monolith sample maps in the sampler: a map written into monolith files plays exactly as
// the same map of single files, failures to open the monolith are reported with their text
// and load nothing, samplers share one opened monolith, and the missing-sample check looks
// for every monolith file the map needs.

#include "SamplerTestSupport.h"

#include "core/main_controller/FrontendHandler.h"
#include "quor_test/LockCounter.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/SameSamples.h"
#include "streaming/monolith/MonolithExporter.h"

#include <random>

using namespace quor;
using namespace sampler_tests;

namespace sampler_monolith_tests
{
/** A controller whose project "Samples" folder (the sample location of the product
    folder, which an application-data folder of the test's own holds) is the given folder. */
struct ProjectController
{
    // The link is written while the controller is built, so a sampler made afterwards resolves its
    // project folder to the given one. A test that wants no sample folder has to delete the link
    // after this constructor has run.
    explicit ProjectController (const juce::File& samplesFolder)
    {
        mc.getFrontendHandler().writeSampleFolderRedirect (samplesFolder);
    }

    MainController mc;
    // Declared after the controller and so destroyed before it.
    DeletionWaiter waiter;
};

// The values are whole numbers from -30000 to 30000 divided by 32768, so they lie on a 16-bit grid
// and peak below 0.92; a draw of 16384 becomes 0.5. Channels are drawn one after the other from a
// single generator, so the two sides of a stereo buffer differ. Equal arguments give equal audio
// within a run, which lets a repeated call rewrite a file with the same contents.
juce::AudioBuffer<float> noise (int channels, int numSamples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> d (-30000, 30000);
    juce::AudioBuffer<float> b (channels, numSamples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (float) d (rng) / 32768.0f);

    return b;
}

// Covers the whole velocity range, so the key alone decides which sample answers a note. The file
// name gets the project wildcard in front, which the export's resolver strips again.
juce::ValueTree sampleTree (const juce::String& file, int lo, int hi, int root)
{
    juce::ValueTree s ("sample");
    s.setProperty (Ids::FileName, "{PROJECT_FOLDER}" + file, nullptr);
    s.setProperty (Ids::Root, root, nullptr);
    s.setProperty (Ids::LoKey, lo, nullptr);
    s.setProperty (Ids::HiKey, hi, nullptr);
    s.setProperty (Ids::LoVel, 0, nullptr);
    s.setProperty (Ids::HiVel, 127, nullptr);
    return s;
}

struct MonolithSamplerFixture : public SamplerFixture
{
    void SetUp() override
    {
        SamplerFixture::SetUp();
        samples = folder.getChildFile ("Samples");
        samples.createDirectory();
    }

    /** Three 16-bit sources (stereo noise with a loop, mono sine, a long stereo noise that
        streams) in a map of single files. */
    juce::ValueTree singleFileMap (int positions = 0)
    {
        juce::ValueTree map ("samplemap");
        // The slash matters: the monolith files on disk are named with an underscore, as in
        // lib_keys.ch1, and several tests depend on that change.
        map.setProperty ("ID", "lib/keys", nullptr);
        map.setProperty ("RRGroupAmount", 1, nullptr);

        const std::pair<int, int> shapes[] = { { 2, 30000 }, { 1, 20000 }, { 2, 150000 } };
        // The columns are low key, high key and root. The three ranges meet without gap or overlap
        // over 0 to 127, so a note finds exactly one sample.
        const int ranges[3][3] = { { 0, 59, 48 }, { 60, 71, 60 }, { 72, 127, 72 } };

        for (int i = 0; i < 3; ++i)
        {
            // With positions, this name stays "s0.wav" on the sample although this call writes
            // s0_0.wav and s0_1.wav; the "file" children then carry the real names.
            auto s = sampleTree ("s" + juce::String (i) + ".wav", ranges[i][0], ranges[i][1], ranges[i][2]);

            // Zero positions still need one pass, which writes the plain file and adds no
            // children.
            for (int p = 0; p < juce::jmax (1, positions); ++p)
            {
                const auto name = "s" + juce::String (i) + (positions > 0 ? "_" + juce::String (p) : juce::String()) + ".wav";
                // The seed i * 10 + p keeps the noises apart: with two positions the files use 0,
                // 1, 11, 20 and 21, and the first position of the middle sample is the sine. Equal
                // contents would let a swapped position or sample go unnoticed.
                const auto audio = i == 1 && p == 0 ? sine (440.0, shapes[i].second) : noise (shapes[i].first, shapes[i].second, (unsigned) (i * 10 + p));
                // Takes just the channels the shape asks for, so the WAV is mono or stereo as
                // listed whatever the source buffer holds.
                juce::AudioBuffer<float> shaped (shapes[i].first, audio.getNumSamples());

                for (int c = 0; c < shapes[i].first; ++c)
                    shaped.copyFrom (c, 0, audio, c, 0, audio.getNumSamples());

                writeWav (samples.getChildFile (name), shaped, 48000.0, 16);

                if (positions > 0)
                    s.addChild (juce::ValueTree ("file").setProperty (Ids::FileName, "{PROJECT_FOLDER}" + name, nullptr), -1, nullptr);
            }

            map.addChild (s, -1, nullptr);
        }

        // Names are given for exactly two positions; another count leaves the property empty.
        if (positions > 0)
            map.setProperty ("MicPositions", positions == 2 ? "Close;Room;" : "", nullptr);

        // A ValueTree is a handle to shared data, so setting properties on this child changes the
        // map itself. The crossfade of 1000 fits into the 5000 frames before the loop start.
        auto loop = map.getChild (0);
        loop.setProperty (Ids::LoopEnabled, 1, nullptr);
        loop.setProperty (Ids::LoopStart, 5000, nullptr);
        loop.setProperty (Ids::LoopEnd, 20000, nullptr);
        loop.setProperty (Ids::LoopXFade, 1000, nullptr);
        // A start that isn't zero shows whether an offset within the sample is added properly to
        // the sample's place in the monolith.
        map.getChild (2).setProperty (Ids::SampleStart, 500, nullptr);
        return map;
    }

    // Writes the monolith files beside the sources in the samples folder and returns the map that
    // describes them. The given map names the sources, so it has to come from singleFileMap, which
    // has just written them.
    juce::ValueTree exportToMonolith (const juce::ValueTree& map, juce::int64 maxFramesPerSplit)
    {
        juce::AudioFormatManager formats;
        // A format manager knows no formats until they are registered, and without them the WAV
        // sources could not be read.
        formats.registerBasicFormats();
        juce::ValueTree result;
        MonolithExporter::Options options;
        options.maxFramesPerSplit = maxFramesPerSplit;
        // Turns "{PROJECT_FOLDER}s1.wav" into s1.wav in the samples folder by keeping what follows
        // the first brace. A reference without a brace would give an empty name and so the folder
        // itself.
        const auto r = MonolithExporter::exportMonoliths (map, samples, formats, [this] (const juce::String& ref) {
            return samples.getChildFile (ref.fromFirstOccurrenceOf ("}", false, false));
        }, result, options);
        // An EXPECT, since the ASSERT macros return without a value and can't be used in a
        // function that returns a tree. After a failure the caller goes on with whatever the
        // result holds.
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        return result;
    }

    /** Notes 40 (looping), 60, 66 (pitched) and 90 (streaming), each 80 blocks of 512. */
    juce::AudioBuffer<float> play (MainController& mc, ModulatorSampler& s, bool realtime)
    {
        s.prepareToPlay (48000.0, 512);
        s.setNonRealtime (! realtime);
        startEngine (mc);

        auto& loading = mc.getSampleManager().getGlobalSampleThreadPool();
        // Note 40 lies eight semitones under its root of 48, so in equal temperament it reads
        // about 0.63 source frames per output frame. Its 40960 output frames reach about frame
        // 25800, past the loop end at 20000, and the loop is really heard.
        const int notes[] = { 40, 60, 66, 90 };
        // One stretch per note, laid end to end: note n starts at frame n * 40960, and the whole
        // buffer is 163840 frames long.
        juce::AudioBuffer<float> all (2, 4 * 80 * 512);

        for (int n = 0; n < 4; ++n)
        {
            // In real time this waits for the loading thread, so the result doesn't hang on how
            // the threads happen to be scheduled. Offline the condition is false at once and
            // nothing waits.
            const auto out = render (mc, s, 80, 512, notes[n], [&] {
                while (realtime && ! loading.isIdle())
                    std::this_thread::yield();
            });

            for (int c = 0; c < 2; ++c)
                all.copyFrom (c, n * 80 * 512, out, c, 0, out.getNumSamples());

            // The release block is rendered and thrown away, then the voices are killed, so no
            // tail of this note runs into the next and each stretch can be compared by itself.
            QuorEventBuffer off;
            off.addEvent (QuorEvent (QuorEvent::Type::NoteOff, notes[n], 0, 1));
            juce::AudioBuffer<float> tail (2, 512);
            // Held to the end of the loop body, so it covers the killing of the voices as well as
            // the rendering.
            const juce::ScopedLock sl (mc.getAudioLockSection());
            s.renderNextBlock (tail, off);
            s.killAllVoices();
        }

        return all;
    }

    // GoogleTest makes a new fixture object for every test, so a folder link written in one test
    // doesn't reach the next.
    test::TemporaryAppData appData;
    juce::File samples;
};

/** Waits until the loading thread ran what was queued for the samplers (a started engine
    makes their voices there), so that the test may destroy them. */
void settle (MainController& mc, std::initializer_list<ModulatorSampler*> samplers)
{
    auto& manager = mc.getSampleManager();
    // Both conditions are needed: a function may still be queued for a sampler, or the thread may
    // still be busy with one already taken. Running out of time fails the test but doesn't stop
    // it. Call this before the samplers leave their scope, with the controller they belong to.
    EXPECT_TRUE (test::pumpUntil ([&] {
        for (auto* s : samplers)
            if (manager.hasPendingFunction (s))
                return false;

        return manager.getGlobalSampleThreadPool().isIdle();
    }, 5000));
}

using quor::test::sameSamples;

//==============================================================================
TEST_F (MonolithSamplerFixture, MonolithMapPlaysBitIdenticallyToItsSingleFiles)
{
    struct Case { int positions; juce::int64 splitFrames; bool realtime; };
    // Unsplit, split offline, split in real time, and two positions with a smaller split. Both
    // limits lie below the 150000 frames of the longest sample.
    const Case cases[] = { { 0, 0, false }, { 0, 60000, false }, { 0, 60000, true }, { 2, 40000, false } };

    for (const auto& c : cases)
    {
        const auto single = singleFileMap (c.positions);
        const auto monolith = exportToMonolith (single, c.splitFrames);
        const auto what = juce::String (c.positions) + " positions, split " + juce::String (c.splitFrames) + (c.realtime ? ", realtime" : "");

        // Two controllers on the same folder keep the two sides apart, each with its own sample
        // pool, loading thread and overlay message. The samplers are declared after them and so go
        // first.
        ProjectController a (samples), b (samples);
        auto fromFiles = makeSampler (a.mc, 8);
        auto fromMonolith = makeSampler (b.mc, 8);
        fromFiles->getSampleMap()->loadUnsavedValueTree (single);
        fromMonolith->getSampleMap()->loadUnsavedValueTree (monolith);

        // Stops the test here because the lines below index the third sound. The overlay message
        // is added since a failed load gives its reason there.
        ASSERT_EQ (fromMonolith->getNumSounds(), 3) << what << ": " << b.mc.getCurrentOverlayMessage();
        ASSERT_NE (fromMonolith->getSampleMap()->getCurrentMonolith(), nullptr) << what;
        EXPECT_EQ (fromMonolith->getNumMicPositions(), juce::jmax (1, c.positions)) << what;
        EXPECT_TRUE (fromMonolith->getSamplerSound (2)->getReferenceToSound (0)->isMonolith()) << what;

        const auto outFiles = play (a.mc, *fromFiles, c.realtime);
        const auto outMonolith = play (b.mc, *fromMonolith, c.realtime);

        // Two silent outputs would be equal too, so the comparison counts only once something is
        // known to have sounded.
        EXPECT_GT (outFiles.getMagnitude (0, 0, outFiles.getNumSamples()), 0.1f) << what;
        EXPECT_TRUE (sameSamples (outFiles, outMonolith)) << what;
        settle (a.mc, { fromFiles.get() });
        settle (b.mc, { fromMonolith.get() });
    }
}

TEST_F (MonolithSamplerFixture, MonolithVoicesNeitherAllocateNorLockOnTheAudioThread)
{
    // Two positions in split files, played in real time: refills come from the loading
    // thread, which alone decodes the monolith blocks.
    const auto monolith = exportToMonolith (singleFileMap (2), 40000);
    ProjectController p (samples);
    auto s = makeSampler (p.mc, 8);
    s->getSampleMap()->loadUnsavedValueTree (monolith);
    ASSERT_EQ (s->getNumSounds(), 3);
    s->prepareToPlay (48000.0, 512);
    s->setNonRealtime (false);
    startEngine (p.mc);

    auto& loading = p.mc.getSampleManager().getGlobalSampleThreadPool();
    juce::AudioBuffer<float> out (2, 512);
    // Summed over all blocks and checked after the loop, so a single allocation in any render call
    // shows.
    int allocations = 0, locks = 0;
    float loudest = 0.0f;

    for (int block = 0; block < 300; ++block)
    {
        QuorEventBuffer events;

        // Starts three notes every 30 blocks, one in each sample, and moves them up by 0, 1 or 2
        // keys: block 60 plays 42, 64 and 92. Ten rounds fit into the 300 blocks, so voices are
        // started and reused many times.
        if (block % 30 == 0)
            for (int note : { 40, 62, 90 })
                events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, note + (block / 30) % 3, 100, 1));

        // Block / 30 is unchanged from the note-on 25 blocks earlier, so the shift is the same and
        // the note-offs meet the keys that are down.
        if (block % 30 == 25)
            for (int note : { 40, 62, 90 })
                events.addEvent (QuorEvent (QuorEvent::Type::NoteOff, note + (block / 30) % 3, 0, 1));

        out.clear();
        {
            // The lock is taken before the counters exist and the events are built outside, so
            // neither is counted; what is measured is the render call alone.
            const juce::ScopedLock sl (p.mc.getAudioLockSection());
            test::ScopedAllocationCounter allocationCounter;
            test::ScopedLockCounter lockCounter;
            s->renderNextBlock (out, events);
            allocations += allocationCounter.getNumAllocations();
            locks += lockCounter.getNumLocks();
        }

        loudest = juce::jmax (loudest, out.getMagnitude (0, 512));

        // Waiting outside the audio lock lets the refills finish before the next block. That is
        // what makes zero underruns a fair demand below, however slow the machine is.
        while (! loading.isIdle())
            std::this_thread::yield();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    // Proves that voices played, since an idle sampler would pass the two checks above without
    // effort.
    EXPECT_GT (loudest, 0.1f);

    for (int i = 0; i < s->getNumVoices(); ++i)
        EXPECT_EQ (s->getSamplerVoice (i)->getWrappedVoice().getLoader().getNumUnderruns(), 0) << "voice " << i;

    settle (p.mc, { s.get() });
}

TEST_F (MonolithSamplerFixture, MonolithsThatCannotBeOpenedAreReportedAndLoadNothing)
{
    const auto monolith = exportToMonolith (singleFileMap(), 60000);
    const auto ch2 = samples.getChildFile ("lib_keys.ch2");
    juce::MemoryBlock ch2Bytes;
    // Kept in memory because the cases below delete or alter the file, and each one has to start
    // from the intact bytes.
    ch2.loadFileAsData (ch2Bytes);

    struct Case
    {
        const char* what;
        // May edit the map, the files on disk or both; it runs on the case's own copy of the map
        // before anything is loaded.
        std::function<void (juce::ValueTree&)> change;
        juce::String expected;
    };

    // Starts from the saved bytes each time, so flips never add up. The exclusive or changes a
    // single bit, and the position must lie inside the file.
    auto flipByte = [&] (size_t position) {
        juce::MemoryBlock mb (ch2Bytes);
        static_cast<char*> (mb.getData())[position] ^= 0x20;
        ch2.replaceWithData (mb.getData(), mb.getSize());
    };

    // The expected texts name the sample that was changed: child 1 is s1.wav and child 2 is
    // s2.wav. The offset is widened to 64 bits before the shift, as 1 << 40 would overflow an int;
    // it gives about 1.1 trillion.
    const Case cases[] = {
        { "no sample folder", [] (juce::ValueTree&) {}, "The sample directory does not exist" },
        { "second split missing", [&] (juce::ValueTree&) { ch2.deleteFile(); }, "lib_keys.ch2 can't be found" },
        { "metadata missing", [] (juce::ValueTree& m) { m.getChild (1).removeProperty ("MonolithLength", nullptr); }, "{PROJECT_FOLDER}s1.wav\nhas no monolith metadata (probably an export error)" },
        { "offset past the file", [] (juce::ValueTree& m) { m.getChild (2).setProperty ("MonolithOffset", (juce::int64) 1 << 40, nullptr); }, "{PROJECT_FOLDER}s2.wav\nlies outside its monolith file" },
        { "flipped header byte", [&] (juce::ValueTree&) { flipByte (9); }, "File is corrupt" },
    };

    for (const auto& c : cases)
    {
        auto map = monolith.createCopy();
        c.change (map);

        // Writes the folder link anew, so the case that deletes it leaves nothing behind for the
        // following ones.
        ProjectController p (samples);

        // This case changes neither map nor monolith, so it is picked out by its text, which must
        // match the table. The link can go only now, after the controller has written it and
        // before the map is loaded.
        if (juce::String (c.what) == "no sample folder")
            FrontendHandler::getSampleLinkFile().deleteFile();

        auto s = makeSampler (p.mc, 4);
        s->getSampleMap()->loadUnsavedValueTree (map);

        EXPECT_EQ (s->getNumSounds(), 0) << c.what;
        EXPECT_EQ (s->getSampleMap()->getCurrentMonolith(), nullptr) << c.what;
        EXPECT_EQ (p.mc.getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage) << c.what;
        EXPECT_EQ (p.mc.getCurrentOverlayMessage(), c.expected) << c.what;
        // A failed load must not leave a monolith in the pool, where a later map could find it.
        EXPECT_EQ (p.mc.getSampleManager().getModulatorSamplerSoundPool().getNumLoadedMonoliths(), 0) << c.what;
        settle (p.mc, { s.get() });

        ch2.replaceWithData (ch2Bytes.getData(), ch2Bytes.getSize());
    }

    // A damaged block inside the file opens, but preloading the sample in it says so.
    {
        // The middle of the file lies beyond the header, unlike byte 9 in the table, so opening
        // succeeds and the damage shows when audio is decoded.
        flipByte (ch2Bytes.getSize() / 2);
        ProjectController p (samples);
        auto s = makeSampler (p.mc, 4);
        // Set before the map is loaded, so the preload that meets the damaged block already uses
        // it.
        s->setPreloadSize (-1);
        s->getSampleMap()->loadUnsavedValueTree (monolith);
        // Unlike the failures above, the sounds stay: the error concerns the audio of a sample,
        // not the opening of the monolith.
        EXPECT_EQ (s->getNumSounds(), 3);
        // Checks just the end, as the message may say more in front of it.
        EXPECT_TRUE (p.mc.getCurrentOverlayMessage().endsWith ("File is corrupt")) << p.mc.getCurrentOverlayMessage();
        settle (p.mc, { s.get() });
        ch2.replaceWithData (ch2Bytes.getData(), ch2Bytes.getSize());
    }
}

TEST_F (MonolithSamplerFixture, SamplersShareOneOpenedMonolithUntilTheLastLetsGo)
{
    auto monolith = exportToMonolith (singleFileMap(), 0);
    ProjectController p (samples);
    auto& pool = p.mc.getSampleManager().getModulatorSamplerSoundPool();
    auto first = makeSampler (p.mc, 4);
    auto second = makeSampler (p.mc, 4);

    first->getSampleMap()->loadUnsavedValueTree (monolith);
    // A copy is another tree with equal contents, so the shared monolith can't be found by
    // comparing tree handles.
    second->getSampleMap()->loadUnsavedValueTree (monolith.createCopy());

    ASSERT_EQ (second->getNumSounds(), 3);
    EXPECT_EQ (pool.getNumLoadedMonoliths(), 1);
    EXPECT_EQ (first->getSampleMap()->getCurrentMonolith(), second->getSampleMap()->getCurrentMonolith());
    EXPECT_EQ (pool.getMonolith ("lib_keys"), first->getSampleMap()->getCurrentMonolith()) << "an underscore finds the slashed id";
    EXPECT_EQ (first->getSamplerSound (1)->getReferenceToSound (0), second->getSamplerSound (1)->getReferenceToSound (0)) << "one section, shared";
    EXPECT_TRUE ((bool) second->getSampleMap()->getValueTree().getChild (1)["Duplicate"]);

    // The sound's audio reader reads its section: the sample's length, its samples.
    auto section = first->getSamplerSound (2)->createAudioReader (5);
    ASSERT_NE (section, nullptr);
    // The full length, although this sample has a start of 500: the reader covers the section and
    // not the played range.
    EXPECT_EQ (section->lengthInSamples, 150000);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> source (formats.createReaderFor (samples.getChildFile ("s2.wav")));
    juce::AudioBuffer<float> fromSection (2, 3000), fromSource (2, 3000);
    // Reads frames 140000 to 142999, deep in the section yet inside its 150000 frames, so both the
    // section's place and the seek within it have to be right.
    section->read (&fromSection, 0, 3000, 140000, true, true);
    source->read (&fromSource, 0, 3000, 140000, true, true);
    EXPECT_TRUE (sameSamples (fromSection, fromSource));

    // A single-file map naming the same files gets sounds of its own.
    auto files = makeSampler (p.mc, 4);
    files->getSampleMap()->loadUnsavedValueTree (singleFileMap());
    ASSERT_EQ (files->getNumSounds(), 3);
    EXPECT_FALSE (files->getSamplerSound (1)->getReferenceToSound (0)->isMonolith());

    // The sampler that came second lets go first, and the count has to stay at one because the
    // first still holds the monolith.
    second->getSampleMap()->clear (juce::dontSendNotification);
    EXPECT_EQ (pool.getNumLoadedMonoliths(), 1) << "the first sampler still plays it";

    // A map of single files parsed over the monolith map plays files, and lets go of it.
    first->getSampleMap()->parseValueTree (singleFileMap());
    ASSERT_EQ (first->getNumSounds(), 3);
    EXPECT_FALSE (first->getSamplerSound (1)->getReferenceToSound (0)->isMonolith());
    EXPECT_EQ (first->getSampleMap()->getCurrentMonolith(), nullptr);
    first->getSampleMap()->clear (juce::dontSendNotification);
    // The section reader made above is still in scope here, and the count is expected to be zero
    // all the same.
    EXPECT_EQ (pool.getNumLoadedMonoliths(), 0);
    settle (p.mc, { first.get(), second.get(), files.get() });
}

TEST_F (MonolithSamplerFixture, AMapNamingAnotherMapsMonolithReadsItsOwnPlaces)
{
    // "MonolithReference" lets a second map use the first map's files; its samples come in
    // another order, so the first map's per-sample places must not serve it.
    const auto single = singleFileMap();
    const auto monolith = exportToMonolith (single, 60000);
    auto variant = monolith.createCopy();
    variant.setProperty ("ID", "variant", nullptr);
    variant.setProperty ("MonolithReference", "lib_keys", nullptr);
    variant.removeAllChildren (nullptr);

    // Counts 2, 1, 0 and so reverses the samples. Each child is copied because a ValueTree node
    // can have just one parent. The metadata travels with its child, so places looked up by index
    // would play the wrong audio.
    for (int i = monolith.getNumChildren(); --i >= 0;)
        variant.addChild (monolith.getChild (i).createCopy(), -1, nullptr);

    // The reference plays from one controller and both monolith samplers from another, so those
    // two meet in the same pool.
    ProjectController files (samples), monoliths (samples);
    auto reference = makeSampler (files.mc, 8);
    reference->getSampleMap()->loadUnsavedValueTree (single);
    auto original = makeSampler (monoliths.mc, 8);
    auto reordered = makeSampler (monoliths.mc, 8);
    original->getSampleMap()->loadUnsavedValueTree (monolith);
    reordered->getSampleMap()->loadUnsavedValueTree (variant);

    ASSERT_EQ (reordered->getNumSounds(), 3) << monoliths.mc.getCurrentOverlayMessage();
    // Two entries although both maps read the same files: what is shared is an opened monolith
    // together with its map's own sample places.
    EXPECT_EQ (monoliths.mc.getSampleManager().getModulatorSamplerSoundPool().getNumLoadedMonoliths(), 2);
    EXPECT_NE (original->getSampleMap()->getCurrentMonolith(), reordered->getSampleMap()->getCurrentMonolith());

    const auto expected = play (files.mc, *reference, false);
    EXPECT_TRUE (sameSamples (play (monoliths.mc, *original, false), expected));
    // Notes find their sample by key range, so the reversed order must not be heard and the same
    // reference serves both.
    EXPECT_TRUE (sameSamples (play (monoliths.mc, *reordered, false), expected));

    // The same map again finds the opened monolith.
    auto again = makeSampler (monoliths.mc, 8);
    again->getSampleMap()->loadUnsavedValueTree (variant.createCopy());
    // Equal contents are enough: a copy of the variant gets the variant's monolith and not the one
    // of the original map.
    EXPECT_EQ (again->getSampleMap()->getCurrentMonolith(), reordered->getSampleMap()->getCurrentMonolith());
    settle (monoliths.mc, { original.get(), reordered.get(), again.get() });
    settle (files.mc, { reference.get() });
}

TEST_F (MonolithSamplerFixture, TheCheckFindsEveryMissingMonolithFile)
{
    ProjectController p (samples);

    struct Case { const char* what; juce::String micPositions; int positions; int splits; const char* reference; juce::StringArray present; juce::String missing; };
    // Each case lacks at most one file, so the single path returned is unambiguous. Without splits
    // two positions need ch1 and ch2; with two splits each, a letter is added, giving ch1a, ch1b,
    // ch2a and ch2b. The reference case shows that a present lib_keys.ch1 doesn't stand in for
    // other_name.ch1.
    const Case cases[] = {
        { "two named positions", "Close;Room;", 2, 0, nullptr, { "lib_keys.ch1" }, "lib_keys.ch2" },
        { "positions without names", "", 2, 0, nullptr, { "lib_keys.ch1" }, "lib_keys.ch2" },
        { "one unnamed position", "", 0, 0, nullptr, {}, "lib_keys.ch1" },
        { "the reference names the files", ";", 0, 0, "other/name", { "lib_keys.ch1" }, "other_name.ch1" },
        { "splits of two positions", "a;b;", 2, 2, nullptr, { "lib_keys.ch1a", "lib_keys.ch1b", "lib_keys.ch2a" }, "lib_keys.ch2b" },
        { "everything there", "a;b;", 2, 2, nullptr, { "lib_keys.ch1a", "lib_keys.ch1b", "lib_keys.ch2a", "lib_keys.ch2b" }, {} },
    };

    for (const auto& c : cases)
    {
        const auto check = folder.getChildFile ("check");
        // Emptied for every case, since a file left from the one before would hide a missing one.
        check.deleteRecursively();
        check.createDirectory();

        // One letter is no valid monolith, so these cases pass only if the check looks for the
        // files without opening them.
        for (const auto& name : c.present)
            check.getChildFile (name).replaceWithText ("x");

        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "lib/keys", nullptr);
        map.setProperty ("SaveMode", 2, nullptr);
        map.setProperty ("MicPositions", c.micPositions, nullptr);

        // The optional properties are set only when a case gives them, so the check also has to
        // cope with their absence.
        if (c.splits > 0)
            map.setProperty ("MonolithSplitAmount", c.splits, nullptr);

        if (c.reference != nullptr)
            map.setProperty ("MonolithReference", c.reference, nullptr);

        auto s = sampleTree ("a.wav", 0, 127, 60);

        // Empty children are enough, as it is their number that tells the check how many positions
        // there are when the map gives no names.
        for (int i = 0; i < c.positions; ++i)
            s.addChild (juce::ValueTree ("file"), -1, nullptr);

        map.addChild (s, -1, nullptr);

        const auto found = SampleMap::checkSampleReferences (p.mc, map, check, {});
        // An empty string means nothing is missing; otherwise the full path of the missing file is
        // expected, in the folder passed in and not in the project's own.
        EXPECT_EQ (found, c.missing.isEmpty() ? juce::String() : check.getChildFile (c.missing).getFullPathName()) << c.what;
    }
}

} // namespace sampler_monolith_tests
