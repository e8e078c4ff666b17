// The node library's support pieces: qualified node ids, property defaults, the polyBLAMP
// residual, the oversampling factor, the midi_cc names, the registry's mode namespaces and
// node ids of trees, and the pitch measurement against sine files made by sox.

#include "nodeflow/core/FactoryPathId.h"
#include "nodeflow/core/NodePropertyDefaults.h"
#include "nodeflow/core/NodePropertyRegistry.h"
#include "nodeflow/core/PitchDetection.h"
#include "nodeflow/core/PolyBlamp.h"
#include "nodeflow/core/SmootherBase.h"
#include "nodeflow/core/VoiceIndexHandler.h"
#include "nodeflow/nodes/control/ControlBases.h"
#include "nodeflow/nodes/control/FileAnalyserPitch.h"
#include "nodeflow/nodes/control/MidiCcNames.h"
#include "nodeflow/wrap/OversampleBase.h"
#include "nodeflow/data/ForcedUpdate.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "tools/valuetree/ParentListener.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace nodeflow
{
namespace
{

TEST (FactoryPathIdTest, SingleAndDoubleColonsGiveTheSameQualifiedId)
{
    // Runs of colons count as one separator, and leading or trailing ones add no empty part.
    const FactoryPathId a ("a::b::c"), b ("a:b:c"), c (":a:::b::c:");
    EXPECT_EQ (a, b);
    EXPECT_EQ (a, c);
    EXPECT_EQ (a.toString(), "a::b::c");
    EXPECT_EQ (a.getIdentifier().toString(), "c");
    // The last part is the id and is not counted among the namespaces, which are a and b here.
    ASSERT_EQ (a.getNamespaces().size(), 2);

    // A missing namespace or a different order makes another id, even though the last part is
    // still c.
    EXPECT_NE (FactoryPathId ("a::c"), a);
    EXPECT_NE (FactoryPathId ("b::a::c"), a);

    FactoryPathId pushed;
    // Ids are pushed from the outermost inwards; the one pushed last ends up as the node's own id.
    pushed.pushId ("a");
    pushed.pushId ("b");
    pushed.pushId ("c");
    EXPECT_EQ (pushed, a);

    EXPECT_EQ (FactoryPathId ("").toString(), "");
    EXPECT_EQ (FactoryPathId ("plain").toString(), "plain");
}

TEST (NodePropertyDefaultsTest, EachPropertyGetsItsDefaultAndOthersVoid)
{
    const struct { const char* id; juce::var value; } table[] = {
        { "Comment", "" },         { "NodeColour", 0 },       { "Folded", false },        { "Expression", "" },
        { "SkewFactor", 1.0 },     { "StepSize", 0.0 },       { "Inverted", false },      { "EmbeddedData", -1 },
        { "Automated", false },    { "HasTail", true },       { "SuspendOnSilence", false }, { "AllowCompilation", false },
        { "AllowPolyphonic", false }, { "CompileChannelAmount", 2 },
    };

    for (const auto& row : table)
    {
        juce::ValueTree tree ("Node");
        // A value that differs from the default is written first, so a call that leaves the
        // property alone fails the check.
        tree.setProperty (row.id, "changed", nullptr);
        setDefaultProperty (tree, row.id);
        EXPECT_TRUE (tree[row.id] == row.value) << row.id;
    }

    juce::ValueTree tree ("Node");
    tree.setProperty ("Unknown", 5, nullptr);
    setDefaultProperty (tree, "Unknown");
    // A property without a known default is overwritten with void but not removed, so hasProperty
    // still answers true.
    EXPECT_TRUE (tree.hasProperty ("Unknown"));
    EXPECT_TRUE (tree["Unknown"].isVoid());

    // Listeners hear of a change only.
    struct Counter : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        int changes = 0;
    } counter;

    juce::ValueTree node ("Node");
    node.setProperty ("HasTail", true, nullptr);
    node.addListener (&counter);
    // The value already equals the default, so the tree sends no message.
    setDefaultProperty (node, "HasTail");
    EXPECT_EQ (counter.changes, 0);
    node.setProperty ("HasTail", false, nullptr);
    setDefaultProperty (node, "HasTail");
    // One change came from setting false, the second from going back to the default.
    EXPECT_EQ (counter.changes, 2);
    node.removeListener (&counter);
}

TEST (PolyBlampTest, TheResidualCoversTheSampleBeforeAndAfterACorner)
{
    // At the corner itself the first window gives -(0 / 0.1 - 1) ^ 3 / 3 = 1/3, the largest
    // correction.
    EXPECT_DOUBLE_EQ (polyBlampResidual (0.0, 0.1), 1.0 / 3.0);
    // 0.95 lies half a step of 0.1 before the wrap at 1, so the result is 0.5 ^ 3 / 3 = 0.0416667,
    // the same size as for 0.05 after it.
    EXPECT_NEAR (polyBlampResidual (0.95, 0.1), 0.0416667, 1e-7);
    EXPECT_EQ (polyBlampResidual (0.5, 0.1), 0.0);
    EXPECT_EQ (polyBlampResidual (0.1, 0.1), 0.0); // t equal to dt is outside the first window
    EXPECT_NEAR (polyBlampResidual (0.05, 0.1), -(-0.5 * -0.5 * -0.5) / 3.0, 1e-15);

    // dt above 0.5: both windows hold and the first one wins.
    EXPECT_DOUBLE_EQ (polyBlampResidual (0.5, 0.6), -std::pow (0.5 / 0.6 - 1.0, 3.0) / 3.0);
}

TEST (OversampleBaseTest, TheIndexSetsAPowerOfTwoAndPolyphonyIsRefused)
{
    // The factor is 2 to the power of the index, with the index held between 0 and 4: -1 gives 1,
    // and 7 gives 16.
    const struct { int index; int factor; } table[] = { { -1, 1 }, { 0, 1 }, { 1, 2 }, { 2, 4 }, { 3, 8 }, { 4, 16 }, { 7, 16 } };

    for (const auto& row : table)
        EXPECT_EQ (wrap::oversample_base::getFactorForIndex (row.index), row.factor) << row.index;

    struct Wrapped
    {
        // The callback is a plain function with an object pointer, so the object has to be cast
        // back before the specs can be kept.
        static void prepare (void* o, PlaybackSpecs s) { static_cast<Wrapped*> (o)->last = s; }
        PlaybackSpecs last;
    } wrapped;

    wrap::oversample_base base;
    base.setPrepareCallback ({ &wrapped, &Wrapped::prepare });
    // The argument is an index, not a factor. Before the first prepare it is just remembered, as
    // there are no specs to build an oversampler from.
    base.setOversamplingFactor (7);
    EXPECT_EQ (base.getOversamplingFactor(), 16);
    EXPECT_EQ (base.getOversampler(), nullptr); // nothing prepared yet

    base.prepare ({ 44100.0, 64, 2, nullptr });
    // The wrapped node is prepared for the rate and block size it will really see: 705600 Hz and
    // 1024 samples.
    EXPECT_EQ (wrapped.last.sampleRate, 44100.0 * 16);
    EXPECT_EQ (wrapped.last.blockSize, 64 * 16);
    ASSERT_NE (base.getOversampler(), nullptr);
    EXPECT_EQ (base.getOversampler()->getOversamplingFactor(), 16u);

    // A new factor prepares again with the stored specs.
    base.setOversamplingFactor (1);
    // Index 1 means factor 2, applied to the original 44100 and not to the rate already multiplied
    // by 16.
    EXPECT_EQ (wrapped.last.sampleRate, 88200.0);
    EXPECT_EQ (base.getOversampler()->getOversamplingFactor(), 2u);

    VoiceIndexHandler polyphonic (true);

    // Caught by hand because the error's code is checked, not just its type.
    try
    {
        base.prepare ({ 44100.0, 64, 2, &polyphonic });
        ADD_FAILURE() << "a polyphonic network must be refused";
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) Error::IllegalPolyphonyNetwork);
    }

    // The specs are stored before the polyphony check, so a refused prepare still replaces the
    // previous ones.
    EXPECT_EQ (base.getLastSpecs().voiceIndex, &polyphonic);
}

TEST (OversampleBaseTest, ChildrenSeeEventsAtTheOversampledRateAndABlockMeetingAWriterPasses)
{
    struct Children
    {
        // Records what arrives during the call. The timestamps must be copied here because they
        // are set back once the block is done.
        void process (ProcessBlockData& d)
        {
            ++calls;
            numSamples = d.numSamples;
            timestamps.clear();

            for (int i = 0; i < d.numEvents; ++i)
                timestamps.push_back (d.events[i].getTimestamp());
        }

        int calls = 0, numSamples = 0;
        std::vector<int> timestamps;
    } children;

    // The constructor takes the factor itself, unlike setOversamplingFactor: 4 means four times
    // here, whereas index 4 would mean sixteen.
    wrap::oversample_base base (4);
    std::vector<float> left (64, 0.25f), right (64, -0.25f);
    float* channels[] = { left.data(), right.data() };
    quor::QuorEvent events[3] = { { quor::QuorEvent::Type::NoteOn, 60, 100, 1 }, { quor::QuorEvent::Type::NoteOff, 60, 0, 1 },
                                  { quor::QuorEvent::Type::Controller, 1, 2, 1 } };
    // First sample, one in between and the last of the block, so both ends of the scaling are
    // covered.
    events[0].setTimestamp (0);
    events[1].setTimestamp (10);
    events[2].setTimestamp (63);
    ProcessBlockData d { channels, events, 64, 3, 2 };

    base.process (children, d);
    EXPECT_EQ (children.calls, 0) << "no oversampler before the first prepare";

    base.prepare ({ 44100.0, 64, 2, nullptr });
    base.process (children, d);
    ASSERT_EQ (children.calls, 1);
    EXPECT_EQ (children.numSamples, 256);
    // Timestamps are multiplied by the factor: 10 becomes 40, and 63 becomes 252, still inside the
    // 256 samples.
    EXPECT_EQ (children.timestamps, (std::vector<int> { 0, 40, 252 }));
    // Without this, a node after the container would find the event at sample 40, and a second
    // pass would scale it again.
    EXPECT_EQ (events[1].getTimestamp(), 10) << "restored for the network";
    EXPECT_EQ (events[2].getTimestamp(), 63);

    // Longer, wider and empty blocks than the oversampler was built for pass.
    for (const auto& shape : { std::pair<int, int> { 65, 2 }, { 64, 3 }, { 0, 2 } })
    {
        // The shapes each break one condition of the prepared 64 x 2: one sample too many, one
        // channel too many, no samples at all. The call count stays at 1 because the children are
        // skipped.
        std::vector<float> extra (65, 0.0f);
        float* three[] = { left.data(), right.data(), extra.data() };
        ProcessBlockData other { three, nullptr, shape.first, 0, shape.second };
        base.process (children, other);
        EXPECT_EQ (children.calls, 1) << shape.first << " x " << shape.second;
    }

    // Another thread writing: the audio thread does not wait, the block passes unchanged.
    std::atomic<bool> holding { false }, release { false };
    std::thread writer ([&] {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (base.getLock());
        // Holding is raised after the lock is taken, so the main thread cannot go on before the
        // lock is really held.
        holding = true;

        while (! release)
            std::this_thread::yield();
    });

    while (! holding)
        std::this_thread::yield();

    // A fresh value the earlier blocks did not contain, so an untouched buffer can be told from an
    // old result.
    std::fill (left.begin(), left.end(), 0.5f);
    // The writer lets go only after this call has returned. If process waited for the lock, the
    // test would hang here.
    base.process (children, d);
    release = true;
    writer.join();

    EXPECT_EQ (children.calls, 1);
    EXPECT_EQ (left[17], 0.5f);
}

TEST (MidiCcNamesTest, The132ControllerNames)
{
    const auto names = control::getMidiCcNames();
    // 128 controllers, numbered 0 to 127, and four further sources behind them. The check stops
    // the test on a wrong size, because the lines below index up to 131.
    ASSERT_EQ (names.size(), 132);
    EXPECT_EQ (names[0], "CC 0");
    EXPECT_EQ (names[1], "Modwheel");
    EXPECT_EQ (names[2], "Breath Control");
    EXPECT_EQ (names[7], "Volume");
    EXPECT_EQ (names[11], "Expression");
    // A controller without a name of its own is listed as CC and its number, so the position in
    // the list remains the controller number.
    EXPECT_EQ (names[63], "CC 63");
    EXPECT_EQ (names[64], "Sustain");
    EXPECT_EQ (names[127], "CC 127");
    // The entries from 128 on are not MIDI controllers, so an index has to be tested against 128
    // before it is used as a controller number.
    EXPECT_EQ (names[128], "Pitchbend");
    EXPECT_EQ (names[129], "Aftertouch");
    EXPECT_EQ (names[130], "Stroke");
    EXPECT_EQ (names[131], "Release");
}

TEST (NodePropertyRegistryTest, ModeNamespacesNodeIdsOfTreesAndControlBases)
{
    auto r = NodePropertyRegistry::get();

    {
        // Constructing these objects is what registers the ids. They are gone at the end of the
        // block, and the checks below show that the entries stay.
        control::pimpl::templated_mode mode ("support_test_timer", "timer_logic");
        control::pimpl::no_mod_normalisation raw ("support_test_raw", { "Value", "Add" });
    }

    EXPECT_TRUE (r->isNodeIdListed ("HasModeTemplateArgument", "support_test_timer"));
    EXPECT_EQ (r->getModeNamespace ("support_test_timer"), "timer_logic");
    // Setting a namespace for an id that has one replaces it.
    r->setModeNamespace ("support_test_timer", "smoothers");
    EXPECT_EQ (r->getModeNamespace ("support_test_timer"), "smoothers");
    // An id that was not registered reads as an empty namespace.
    EXPECT_EQ (r->getModeNamespace ("nothing"), "");
    EXPECT_TRUE (r->isNodeIdListed ("UseUnnormalisedModulation", "support_test_raw"));
    EXPECT_TRUE (r->isUnscaledParameter ("support_test_raw", "Add"));

    juce::ValueTree node ("Node");
    // The node id is the part after the dot of the factory path. A path without a dot gives an
    // empty id, and so does an invalid tree.
    node.setProperty ("FactoryPath", "container.chain", nullptr);
    EXPECT_EQ (NodePropertyRegistry::getNodeIdOfTree (node), "chain");
    node.setProperty ("FactoryPath", "chain", nullptr);
    EXPECT_EQ (NodePropertyRegistry::getNodeIdOfTree (node), "");
    EXPECT_EQ (NodePropertyRegistry::getNodeIdOfTree ({}), "");
    EXPECT_FALSE (r->isUnscaledParameter (juce::ValueTree()));
}

TEST (SmootherBaseTest, PrepareSetsTheControlRateAndReappliesTheSmoothingTime)
{
    // The smallest smoother that can be built: it jumps straight to its target and counts how
    // often the base asks it to reapply its smoothing time.
    struct Linear : public smoothers::base
    {
        float get() const override { return value; }
        void set (double target) override { value = (float) target; }
        float advance() override { return value; }
        void reset() override {}
        void refreshSmoothingTime() override { ++refreshes; }

        float value = 0.0f;
        int refreshes = 0;
    } smoother;

    smoother.prepare ({ 48000.0, 480, 2, nullptr });
    // The control rate is the number of blocks per second: 48000 / 480 = 100.
    EXPECT_EQ (smoother.getControlRate(), 100.0);
    EXPECT_EQ (smoother.refreshes, 1);

    smoother.prepare ({ 48000.0, 0, 2, nullptr }); // no block size: no rate, no division by zero
    EXPECT_EQ (smoother.getControlRate(), 0.0);
    // The smoothing time is reapplied even when the rate is 0, so a subclass must cope with that
    // rate in its refresh.
    EXPECT_EQ (smoother.refreshes, 2);
}

TEST (ForcedUpdateTest, WatchersAreListedOnceAndTheSourceIsNotToldItsOwnUpdate)
{
    // Holds no data at all; the overrides exist because the base leaves them abstract.
    struct Holder : public sigex::ExternalDataHolderWithForcedUpdate
    {
        int getNumDataObjects (int) const override { return 0; }
        quor::Table* getTable (int) override { return nullptr; }
        quor::SliderPackData* getSliderPack (int) override { return nullptr; }
        quor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
        quor::FilterDataObject* getFilterData (int) override { return nullptr; }
        quor::SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }
    } holder;

    struct Watcher : public sigex::ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
    {
        void forceRebuild (int type, int index) override { calls.add ({ type, index }); }
        juce::Array<std::pair<int, int>> calls;
    } source, other;

    holder.addForcedUpdateWatcher (&source);
    // The repeated registration is ignored. Otherwise the watcher would be called twice for one
    // update, and the count below would be 3.
    holder.addForcedUpdateWatcher (&source);
    holder.addForcedUpdateWatcher (&other);
    EXPECT_EQ (holder.getNumWatchers(), 2);

    // The first argument names the watcher that caused the update and is passed over, which keeps
    // it from rebuilding in answer to its own change.
    holder.broadcastForcedUpdate (&source, 2, 1);
    EXPECT_TRUE (source.calls.isEmpty());
    ASSERT_EQ (other.calls.size(), 1);
    EXPECT_EQ (other.calls[0], std::make_pair (2, 1));

    holder.removeForcedUpdateWatcher (&other);
    // With no source given, nobody is passed over: the remaining watcher gets its first call,
    // while the removed one stays at one.
    holder.broadcastForcedUpdate (nullptr, 4, 0);
    EXPECT_EQ (other.calls.size(), 1);
    EXPECT_EQ (source.calls.size(), 1);
}

TEST (ParentListenerTest, AParentChangeIsReportedAtOnceOrLaterOnTheMessageThread)
{
    juce::ValueTree parent ("Parent"), child ("Child");
    int synchronousCalls = 0, asynchronousCalls = 0;

    // Declared after the counters, so the listeners are destroyed before the variables their
    // callbacks refer to.
    quor::valuetree::ParentListener now, later;
    now.setCallback (child, quor::valuetree::AsyncMode::Synchronously, [&] (juce::ValueTree& t) {
        EXPECT_EQ (t, child);
        ++synchronousCalls;
    });
    later.setCallback (child, quor::valuetree::AsyncMode::Asynchronously, [&] (juce::ValueTree&) { ++asynchronousCalls; });

    // The listener is set on the child, yet it reacts to the child being added to or taken from a
    // parent.
    parent.appendChild (child, nullptr);
    EXPECT_EQ (synchronousCalls, 1);
    parent.removeChild (child, nullptr); // a second change while the first update is pending
    EXPECT_EQ (synchronousCalls, 2);
    // Nothing has run the message loop so far, so the asynchronous callback cannot have happened
    // yet.
    EXPECT_EQ (asynchronousCalls, 0);

    // Waits on the message loop until the pending update has been delivered.
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return asynchronousCalls > 0; }));
    EXPECT_EQ (asynchronousCalls, 1); // the two changes share one update
}

//==============================================================================
/** A mono sine file made by sox, read back (empty when sox is missing). */
juce::AudioBuffer<float> makeSoxSine (double frequency, double seconds, double sampleRate)
{
    const auto file = juce::File::createTempFile (".wav");
    juce::String output;
    // The arguments before the file name set the format, mono 32-bit float at the given rate;
    // those after it generate the tone and halve its level.
    const auto exitCode = quor::test::runProgram ({ "sox", "-n", "-r", juce::String (sampleRate), "-c", "1", "-b", "32", "-e",
                                                    "floating-point", file.getFullPathName(), "synth", juce::String (seconds),
                                                    "sine", juce::String (frequency), "vol", "0.5" },
                                                  &output);
    // A failure is recorded without leaving the function, which then returns an empty buffer.
    // Callers must check the length before they use the samples.
    EXPECT_EQ (exitCode, 0) << output;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;

    // Without a readable file there is no reader, and the buffer keeps its zero size.
    if (reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }

    file.deleteFile();
    return audio;
}

TEST (PitchMeasurementTest, ASoxSineMeasuresItsFrequencyAndShortOrOddInputGivesZero)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto sine = makeSoxSine (220.0, 1.0, rate);
        // Stops the test when the helper returned nothing, before a pointer into the empty buffer
        // is requested.
        ASSERT_GT (sine.getNumSamples(), 0) << "sox is needed (scripts/setup.sh)";

        const auto pitch = file_analysers::measurePitch (sine.getReadPointer (0), sine.getNumSamples(), rate);
        // The allowance of 2.2 Hz is one percent of the tone.
        EXPECT_NEAR (pitch, 220.0, 2.2);

        EXPECT_NEAR (quor::pitch_detection::detectPitchOverWindows (sine.getReadPointer (0), sine.getNumSamples(), rate), 220.0, 2.2);
    }

    const auto sine = makeSoxSine (220.0, 1.0, 44100.0);
    // Guarantees that the lengths passed below lie within the buffer, so a result of 0 comes from
    // the length and not from missing audio.
    ASSERT_GT (sine.getNumSamples(), 4096);

    // Shorter than one window (4096 at 44.1 kHz): 0.
    EXPECT_EQ (file_analysers::measurePitch (sine.getReadPointer (0), 4096, 44100.0), 0.0);
    EXPECT_EQ (quor::pitch_detection::detectPitchOverWindows (sine.getReadPointer (0), 4000, 44100.0), 0.0);

    // Rates at which the window cannot be sized: 0 instead of a division by zero.
    for (const double rate : { 0.0, -44100.0, 2.3e6, 1e300, std::nan ("") })
    {
        // Each rate fails in its own way: NaN makes every ordered comparison false, so a test for
        // rate <= 0 alone lets it through, and 1e300 does not fit into an integer window size.
        EXPECT_EQ (file_analysers::measurePitch (sine.getReadPointer (0), sine.getNumSamples(), rate), 0.0) << rate;
        EXPECT_EQ (quor::pitch_detection::detectPitchOverWindows (sine.getReadPointer (0), sine.getNumSamples(), rate), 0.0) << rate;
    }

    // The length is large enough for a window, so the null pointer itself has to be noticed before
    // a sample is read.
    EXPECT_EQ (file_analysers::measurePitch (nullptr, 100000, 44100.0), 0.0);

    // Silence has no pitch.
    std::vector<float> silence (20000, 0.0f);
    EXPECT_EQ (file_analysers::measurePitch (silence.data(), (int) silence.size(), 44100.0), 0.0);
}

TEST (PitchMeasurementTest, TheTrackerAndTheSingleEstimate)
{
    // The two results are powers of two, and the higher argument needs fewer samples.
    EXPECT_EQ (quor::pitch_detection::getNumSamplesNeeded (50), 4096);
    EXPECT_EQ (quor::pitch_detection::getNumSamplesNeeded (1000), 256);

    juce::AudioBuffer<float> sine (1, 4096);

    // 441 Hz at 44100 Hz repeats after exactly 100 samples, so the buffer holds about 41 periods.
    for (int i = 0; i < 4096; ++i)
        sine.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 441.0f * (float) i / 44100.0f));

    EXPECT_NEAR (quor::detectPitch (sine, 0, 4096, 44100.0), 441.0, 0.5);
    // The requested 5000 samples exceed the 4096 present; the answer is 0 instead of a read past
    // the end.
    EXPECT_EQ (quor::detectPitch (sine, 0, 5000, 44100.0), 0.0); // outside the buffer

    // A doubled reading is taken only after three consistent readings.
    quor::pitch_detection::TrackerState t;
    // The state carries the last pitch and its confidence from call to call, so the readings below
    // depend on their order.
    EXPECT_EQ (quor::pitch_detection::trackPitch (t, 200.0), 200.0);
    EXPECT_EQ (quor::pitch_detection::trackPitch (t, 100.0), 0.0); // an octave below at confidence 1: doubt
    // The doubted 100 has not become the new reference: 201 is taken straight away, and 202 and
    // 203 then build the confidence up.
    EXPECT_EQ (quor::pitch_detection::trackPitch (t, 201.0), 201.0);
    EXPECT_EQ (quor::pitch_detection::trackPitch (t, 202.0), 202.0);
    EXPECT_EQ (quor::pitch_detection::trackPitch (t, 203.0), 203.0);
    // 101 is about half of the tracked 203. The tracker now trusts its history and returns 2 x 101
    // = 202, where the same kind of drop gave 0 earlier.
    EXPECT_EQ (quor::pitch_detection::trackPitch (t, 101.0), 202.0); // confidence 3: the doubled reading
}

} // namespace
} // namespace nodeflow
