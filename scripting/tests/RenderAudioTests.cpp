// Engine.renderAudio on a controller with a test sine synth: what reaches the script function,
// the rendered length, the export state while rendering, a second call stopping the first,
// refused lengths, and a host that stopped calling the audio callback. Engine.playBuffer:
// what the host's audio callback outputs, the reports, empty buffers and replaced previews.

#include "MidiScriptTestSupport.h"
#include "core/tests/BareMasterEffect.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PythonModel.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/processors/ScriptingTypes.h"
#include "tools/complex_data/VariantBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace quor
{
namespace
{
/** The test's sine synth: a master effect of the root chain (whose child synths the engine
    does not render) that adds, for each note of the block's events from its own sample on,
    0.25 x sin(k x 2 pi f / rate) at the note's frequency, until the note's note-off. */
class SineNotesFx : public test::BareMasterEffect
{
public:
    static constexpr float level = 0.25f;

    explicit SineNotesFx (MainController* mc) : BareMasterEffect (mc, "SineNotes", "SineNotes", "test sine notes") {}

    void processWholeBuffer (juce::AudioBuffer<float>& b) override
    {
        if (slowBlocks.load (std::memory_order_relaxed))
            std::this_thread::sleep_for (std::chrono::microseconds (500));

        const int n = b.getNumSamples();
        int pos = 0;

        auto renderUpTo = [&] (int end)
        {
            for (; pos < end; ++pos)
            {
                double v = 0.0;

                for (auto& note : notes)
                {
                    if (note.number < 0)
                        continue;

                    v += std::sin (note.phase);
                    note.phase += note.delta;
                }

                for (int c = 0; c < b.getNumChannels(); ++c)
                    b.addSample (c, pos, level * (float) v);
            }
        };

        for (int i = 0; eventBuffer != nullptr && i < eventBuffer->getNumUsed(); ++i)
        {
            const auto e = eventBuffer->getEvent (i);

            if (e.isIgnored() || ! (e.isNoteOn() || e.isNoteOff()))
                continue;

            renderUpTo (juce::jlimit (pos, n, e.getTimestamp()));
            ++(e.isNoteOn() ? numNoteOns : numNoteOffs);

            for (auto& note : notes)
            {
                if (e.isNoteOff() && note.number == e.getNoteNumber())
                    note.number = -1;

                if (e.isNoteOn() && note.number < 0)
                {
                    note = { e.getNoteNumber(), 0.0, juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (e.getNoteNumber()) / getSampleRate() };
                    break;
                }
            }
        }

        renderUpTo (n);
    }

    /** Set by a test that needs a long render still running when it looks: each block then
        takes at least half a millisecond, so a render of thousands of blocks outlasts the
        renderer's 90 ms between progress reports however fast the machine renders a sine. */
    std::atomic<bool> slowBlocks { false };

    /** The note events the effect has handled (audio thread: read once it is quiet). */
    int numNoteOns = 0, numNoteOffs = 0;

    /** The notes sounding now. */
    int numSounding() const
    {
        return (int) std::count_if (notes.begin(), notes.end(), [] (const Note& n) { return n.number >= 0; });
    }

private:
    struct Note { int number = -1; double phase = 0.0, delta = 0.0; };
    std::array<Note, 8> notes;
};

/** The "Refs" script with a report collector per name: reports.<name> holds
    "finished:progress" lines, lengths.<name> the channel lengths of the final report and
    last.<name> the final report itself. */
struct ScriptThreadTypes
{
    // The controller takes its scripting thread, which runs the queued reports, from them.
    ScriptThreadTypes() { registerScriptingTypes(); }
};

struct RenderFixture : private ScriptThreadTypes
{
    RenderFixture()
    {
        sine = new SineNotesFx (&base.mc);
        base.mc.getMainSynthChain()->getEffectChain()->getHandler()->add (sine, nullptr);

        refs = base.addScript ("Refs", midi_script_test::makeActionScript ("var reports = {}; var lengths = {}; var last = {}; var sizes = {}; var partial = {};\n"
                 "function collector(name) {\n"
                 "  reports[name] = []; sizes[name] = [];\n"
                 "  return function [name](obj) {\n"
                 "    reports[name].push(obj.finished + \":\" + obj.progress);\n"
                 "    sizes[name].push(obj.channels.length + \"x\" + (obj.channels.length > 0 ? obj.channels[0].length : 0));\n"
                 "    if (!obj.finished && obj.channels.length > 0 && obj.channels[0].length > 0) partial[name] = obj;\n"
                 "    if (obj.finished) { last[name] = obj; lengths[name] = []; for (c in obj.channels) lengths[name].push(c.length); }\n"
                 "  };\n"
                 "}\n"
                 "function previewCollector(name) {\n"
                 "  reports[name] = [];\n"
                 "  return function [name](playing, progress) { reports[name].push(playing + \":\" + progress); };\n"
                 "}\n"
                 "function note(type, number, timestamp) {\n"
                 "  var h = Engine.createMessageHolder(); h.setType(type); h.setChannel(1); h.setNoteNumber(number);\n"
                 "  h.setVelocity(100); h.setTimestamp(timestamp); return h;\n"
                 "}\n"));
    }

    juce::String run (const juce::String& code)
    {
        const auto r = midi_script_test::MidiScriptFixture::execute (*refs, code);
        return r.wasOk() ? juce::String() : r.getErrorMessage();
    }

    juce::var out (const juce::String& name) const { return base.outValue (name); }

    ~RenderFixture() { stopHost(); }

    /** A host that calls the audio callback every few milliseconds, as a live host does:
        the live audio fades out when a render asks for silence. */
    void startHost (int samplesToRecord = 0)
    {
        for (auto& c : recorded)
            c.assign ((size_t) samplesToRecord, 0.0f);

        numRecorded.store (0);
        hostRunning.store (true);
        host = std::thread ([this, samplesToRecord]
        {
            constexpr int n = midi_script_test::MidiScriptFixture::blockSize;
            juce::AudioBuffer<float> b (2, n);
            juce::MidiBuffer m;

            while (hostRunning.load())
            {
                b.clear();
                m.clear();
                base.mc.processBlockChunked (b, m);

                // What the host hears, block after block (into storage made beforehand).
                if (const auto done = numRecorded.load(); done + n <= samplesToRecord)
                {
                    for (int c = 0; c < 2; ++c)
                        std::copy (b.getReadPointer (c), b.getReadPointer (c) + n, recorded[(size_t) c].begin() + done);

                    numRecorded.store (done + n);
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
    }

    void stopHost()
    {
        hostRunning.store (false);

        if (host.joinable())
            host.join();
    }

    juce::var eval (const juce::String& expression)
    {
        EXPECT_EQ (run ("Out.v = " + expression + ";"), "") << expression;
        return out ("v");
    }

    bool waitForFinish (const juce::String& name, int timeoutMs = 30000)
    {
        return test::pumpUntil ([&] { return (bool) eval ("last." + name + " != undefined"); }, timeoutMs);
    }

    juce::StringArray reports (const juce::String& name)
    {
        return juce::StringArray::fromTokens (eval ("reports." + name + ".join(\",\")").toString(), ",", "");
    }

    midi_script_test::MidiScriptFixture base { midi_script_test::makeActionScript(), midi_script_test::Host::rootChain };
    SineNotesFx* sine = nullptr;
    JavascriptMidiProcessor* refs = nullptr;
    std::atomic<bool> hostRunning { false };
    std::thread host;
    std::vector<float> recorded[2];   // written by the host thread up to numRecorded
    std::atomic<int> numRecorded { 0 };
};

/** "playing:progress" report lines as (playing, progress) pairs. */
std::vector<std::pair<bool, double>> parseReports (const juce::StringArray& lines)
{
    std::vector<std::pair<bool, double>> result;

    for (const auto& l : lines)
        if (l.isNotEmpty())
            result.emplace_back (l.upToFirstOccurrenceOf (":", false, false) == "1", l.fromFirstOccurrenceOf (":", false, false).getDoubleValue());

    return result;
}
} // namespace

TEST (RenderAudio, OneNoteRendersItsLengthAndReportsProgressThenTheFinish)
{
    RenderFixture f;
    f.startHost();

    // Nothing to render: the functions never hear of it (the later render's reports come first).
    ASSERT_EQ (f.run ("Engine.renderAudio([], collector(\"none\")); Engine.renderAudio(5, collector(\"none2\"));"
                      "Engine.renderAudio([1, \"x\"], collector(\"none3\"));"), "");
    ASSERT_EQ (f.run ("Engine.renderAudio([note(1, 69, 0), note(2, 69, 44100)], collector(\"one\"));"), "");

    ASSERT_TRUE (f.waitForFinish ("one"));

    EXPECT_EQ (f.eval ("lengths.one.join(\",\")").toString(), "44100,44100");
    const auto lines = f.reports ("one");
    ASSERT_GE (lines.size(), 2);
    EXPECT_EQ (lines[lines.size() - 1], "1:1.0");
    EXPECT_TRUE (lines[0].startsWith ("0:")) << lines.joinIntoString (" ");

    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE (lines[i].startsWith ("0:")) << lines[i];

    for (const char* name : { "none", "none2", "none3" })
        EXPECT_EQ ((int) f.eval (juce::String ("reports.") + name + ".length"), 0) << name;
}

TEST (RenderAudio, TheRenderedNotesSoundAtTheirFrequenciesFromTheirOwnSamples)
{
    RenderFixture f;
    f.startHost();

    // A4 (440 Hz) over the whole second, E6 (1318.5 Hz) joining at its half.
    ASSERT_EQ (f.run ("Engine.renderAudio([note(1, 69, 0), note(1, 88, 22050), note(2, 88, 44100), note(2, 69, 44100)],"
                      " collector(\"notes\"));"), "");
    ASSERT_TRUE (f.waitForFinish ("notes"));

    const auto channel = f.eval ("last.notes.channels[1]");
    const auto* rendered = VariantBuffer::fromVar (channel);
    ASSERT_NE (rendered, nullptr);
    ASSERT_EQ (rendered->size, 44100);
    const std::vector<float> x (rendered->getReadPointer(), rendered->getReadPointer() + rendered->size);

    // Sample-accurate: the first note starts at the render's first sample, the second at its own.
    const auto delta = [] (int note) { return juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / 44100.0; };

    for (int k = 0; k < 200; ++k)
        ASSERT_NEAR (x[(size_t) k], SineNotesFx::level * std::sin (k * delta (69)), 1e-4) << k;

    for (int k = 22050; k < 22250; ++k)
        ASSERT_NEAR (x[(size_t) k], SineNotesFx::level * (std::sin (k * delta (69)) + std::sin ((k - 22050) * delta (88))), 1e-3) << k;

    // numpy's spectrum of each half: its peaks lie at the notes' frequencies within 1 %.
    struct Case { int start, end, count; std::vector<double> expected; };
    const Case cases[] = { { 0, 22050, 1, { 440.0 } }, { 22050, 44100, 2, { 440.0, 1318.51 } } };

    for (const auto& c : cases)
    {
        juce::StringPairArray params;
        params.set ("start", juce::String (c.start));
        params.set ("end", juce::String (c.end));
        params.set ("count", juce::String (c.count));
        params.set ("rate", "44100");
        const auto found = test::runPythonModel ("scripting/tests/render_models.py", "peaks", x, params);
        ASSERT_EQ (found.size(), c.expected.size()) << c.start;

        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR (found[i], c.expected[i], c.expected[i] * 0.01) << c.start << " peak " << i;
    }
}

// An oversampled engine renders in blocks of the host's length, which its oversampler was
// prepared for: the note sounds at its pitch for the render's length in the host's samples, at
// each factor (a render in the engine's oversampled blocks ran past the oversampler's buffers).
TEST (RenderAudio, AnOversampledEngineRendersTheNoteAtItsPitchAndLength)
{
    for (const auto factor : { 1, 2, 4 })
    {
        SCOPED_TRACE (std::to_string (factor) + "x");
        RenderFixture f;
        auto& mc = f.base.mc;

        if (factor > 1)
        {
            mc.setMinimumSampleRate (midi_script_test::MidiScriptFixture::rate * factor);
            ASSERT_TRUE (test::pumpUntil ([&] { return mc.getOversamplingFactor() == factor; })) << "oversampled";
            mc.prepareToPlay (midi_script_test::MidiScriptFixture::rate, midi_script_test::MidiScriptFixture::blockSize);
        }

        f.startHost();
        ASSERT_EQ (f.run ("Engine.renderAudio([note(1, 69, 0), note(2, 69, 8820)], collector(\"over\"));"), "");
        ASSERT_TRUE (f.waitForFinish ("over"));

        const auto* rendered = VariantBuffer::fromVar (f.eval ("last.over.channels[0]"));
        ASSERT_NE (rendered, nullptr);
        ASSERT_EQ (rendered->size, 8820);

        // A4's rising zero crossings after the oversampler's filters settled: 440 Hz within 1 %.
        const auto* x = rendered->getReadPointer();
        int crossings = 0;
        double first = -1.0, last = -1.0;

        for (int i = 1001; i < 8820; ++i)
        {
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                const auto at = (i - 1) + (double) (-x[i - 1] / (x[i] - x[i - 1]));
                first = first < 0.0 ? at : first;
                last = at;
                ++crossings;
            }
        }

        ASSERT_GT (crossings, 1);
        EXPECT_NEAR ((crossings - 1) * midi_script_test::MidiScriptFixture::rate / (last - first), 440.0, 4.4);
    }
}

TEST (RenderAudio, TenThousandEventsInOneBlockLeaveNoNoteSoundingAfterTheRender)
{
    // 5,000 notes of 100 keys within 502 samples, each note-off a sample after its note-on,
    // listed note-ons first: one engine block holds them all. The render hands every event to the engine block,
    // which keeps the note-offs past its room for the blocks after it: every note that sounded
    // ends (the sine effect ends a note only at a note-off of its key).
    RenderFixture f;
    f.startHost();

    ASSERT_EQ (f.run ("var flood = [];\n"
                      "for (i = 0; i < 5000; i++) flood.push(note(1, 20 + i % 100, Math.floor(i / 10)));\n"
                      "for (i = 0; i < 5000; i++) flood.push(note(2, 20 + i % 100, Math.floor(i / 10) + 1));\n"
                      "Engine.renderAudio(flood, collector(\"flood\"));"),
               "");
    ASSERT_TRUE (f.waitForFinish ("flood", 120000));
    f.stopHost();

    EXPECT_GT (f.sine->numNoteOns, 0);
    EXPECT_GE (f.sine->numNoteOffs, f.sine->numNoteOns);
    EXPECT_EQ (f.sine->numSounding(), 0) << "notes left sounding after the render";
}

TEST (RenderAudio, ManyHoldersASecondCallAndRefusedLengths)
{
    RenderFixture f;
    f.startHost();

    // 300 holders: the last ones lie in the second event buffer and still render.
    ASSERT_EQ (f.run ("var many = [];\n"
                      "for (i = 0; i < 300; i++) many.push(note(i % 2 == 0 ? 1 : 2, 64, i * 100));\n"
                      "Engine.renderAudio(many, collector(\"many\"));"), "");
    ASSERT_TRUE (f.waitForFinish ("many"));
    EXPECT_EQ (f.eval ("lengths.many[0]").toString(), "29900");

    // A long render: the export state is on while it runs.
    EXPECT_FALSE ((bool) f.eval ("Threads.isCurrentlyExporting()"));
    f.sine->slowBlocks.store (true);
    ASSERT_EQ (f.run ("Engine.renderAudio([note(1, 60, 0), note(2, 60, 8820000)], collector(\"first\"));"), "");
    EXPECT_TRUE (test::pumpUntil ([&] { return (bool) f.eval ("Threads.isCurrentlyExporting()") && ! (bool) f.eval ("last.first != undefined"); }, 20000));

    // ... and goes on long enough for a progress report with rendered samples.
    ASSERT_TRUE (test::pumpUntil ([&] { return (bool) f.eval ("partial.first != undefined"); }, 20000))
        << f.eval ("sizes.first.join(\",\")").toString() << " " << f.eval ("reports.first.join(\",\")").toString();

    // A second call stops the first: only the second reports its finish, and the export
    // state is off after it.
    ASSERT_EQ (f.run ("Engine.renderAudio([note(1, 60, 0), note(2, 60, 4410)], collector(\"second\"));"), "");
    ASSERT_TRUE (f.waitForFinish ("second")) << f.base.takeConsole().joinIntoString ("\n");
    EXPECT_FALSE ((bool) f.eval ("last.first != undefined"));
    EXPECT_TRUE (test::pumpUntil ([&] { return ! (bool) f.eval ("Threads.isCurrentlyExporting()"); }, 5000));

    for (const auto& line : f.reports ("first"))
        EXPECT_TRUE (line.startsWith ("0:")) << line;

    // Its progress reports carried copies of what was rendered by then: both channels,
    // growing, the first one empty, the notes' sine from the first sample on.
    const auto sizes = juce::StringArray::fromTokens (f.eval ("sizes.first.join(\",\")").toString(), ",", "");
    ASSERT_GE (sizes.size(), 2) << sizes.joinIntoString (" ");
    EXPECT_EQ (sizes[0], "2x0");
    int lastSize = 0;

    for (const auto& size : sizes)
    {
        EXPECT_TRUE (size.startsWith ("2x")) << size;
        const auto n = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
        EXPECT_GE (n, lastSize) << sizes.joinIntoString (" ");
        EXPECT_LE (n, 8820000);
        lastSize = n;
    }

    EXPECT_GT (lastSize, 0);
    const auto partialChannel = f.eval ("partial.first.channels[0]");
    const auto* part = VariantBuffer::fromVar (partialChannel);
    ASSERT_NE (part, nullptr);
    ASSERT_GE (part->size, 200);
    const auto delta60 = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (60) / 44100.0;

    for (int k = 0; k < 200; ++k)
        ASSERT_NEAR (part->getReadPointer()[k], SineNotesFx::level * std::sin (k * delta60), 1e-4) << k;

    // Ten minutes at most, refused before anything is allocated.
    const auto error = f.run ("Engine.renderAudio([note(1, 60, 0), note(2, 60, 2147483000)], collector(\"huge\"));");
    EXPECT_TRUE (error.contains ("at most 10 minutes")) << error;
}

TEST (RenderAudio, AHostThatStoppedProcessingDoesNotKeepTheRenderWaiting)
{
    RenderFixture f;

    // One host block makes the engine live, then no audio callback comes any more: the live
    // audio cannot fade.
    f.startHost();
    ASSERT_TRUE (test::pumpUntil ([&] { return f.base.mc.getKillStateHandler().isAudioRunning(); }, 5000));
    f.stopHost();
    ASSERT_EQ (f.run ("Engine.renderAudio([note(1, 60, 0), note(2, 60, 4410)], collector(\"stuck\"));"), "");
    ASSERT_TRUE (f.waitForFinish ("stuck", 20000));
    EXPECT_EQ (f.eval ("lengths.stuck[0]").toString(), "4410");
    EXPECT_TRUE (f.base.takeConsole().joinIntoString ("\n").contains ("did not fade out within 2 seconds"));
}

TEST (RenderAudio, ScriptTextATestRunsHoldsTheScriptLockLikeTheReportsItReads)
{
    // The reports are written by functions the script thread runs under the script lock; the
    // text a test runs on its own thread reads them, so it must hold that lock too or the two
    // threads share the script's arrays unguarded. A probe called from that text asks another
    // thread whether the lock is free.
    RenderFixture f;
    auto& scriptLock = f.base.mc.getScriptLock();

    f.base.out->setProperty ("probe", juce::var::NativeFunction ([&scriptLock] (const juce::var::NativeFunctionArgs&) -> juce::var
    {
        bool wasFree = false;
        std::thread other ([&]
        {
            wasFree = scriptLock.tryEnter();

            if (wasFree)
                scriptLock.exit();
        });
        other.join();
        return wasFree;
    }));

    struct Case
    {
        const char* what;
        std::function<juce::String (const juce::String&)> run;
    };

    const Case cases[] = {
        { "the fixture's own script", [&] (const juce::String& code) { return f.base.execute (code).getErrorMessage(); } },
        { "another script of the fixture", [&] (const juce::String& code) { return f.run (code); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        f.base.out->setProperty ("lockWasFree", juce::var());
        ASSERT_EQ (c.run ("Out.lockWasFree = Out.probe();"), "");
        EXPECT_EQ (f.out ("lockWasFree"), juce::var (false));
    }
}

//==============================================================================
TEST (PlayBuffer, AMonoBufferPlaysOnBothChannelsReportsItsPositionsAndItsEnd)
{
    RenderFixture f;
    constexpr int blockSize = midi_script_test::MidiScriptFixture::blockSize;
    f.startHost (400 * blockSize);

    // A buffer whose every sample differs from silence.
    constexpr int length = 22050;
    auto* b = new VariantBuffer (length);

    for (int i = 0; i < length; ++i)
        b->getWritePointer()[i] = 0.1f + 0.8f * (float) (i % 1000) / 1000.0f;

    f.base.out->setProperty ("buf", juce::var (b));

    // Length 0 plays nothing and never reports; the real preview's end orders the checks.
    ASSERT_EQ (f.run ("Engine.playBuffer(Buffer.create(0), previewCollector(\"empty\"), 0);"
                      "Engine.playBuffer([Buffer.create(0)], previewCollector(\"emptyList\"), 0);"
                      "Engine.playBuffer(Out.buf, previewCollector(\"mono\"), 44100);"), "");

    ASSERT_TRUE (test::pumpUntil ([&] { return f.reports ("mono").contains ("0:1.0"); }, 30000))
        << f.reports ("mono").joinIntoString (" ");
    f.stopHost();

    const auto reports = parseReports (f.reports ("mono"));
    ASSERT_GE (reports.size(), 3u);
    EXPECT_EQ (reports.back(), std::make_pair (false, 1.0));

    double last = 0.0;

    for (size_t i = 0; i + 1 < reports.size(); ++i)
    {
        EXPECT_TRUE (reports[i].first) << i;
        EXPECT_GE (reports[i].second, last) << i;
        EXPECT_LE (reports[i].second, 1.0) << i;
        last = reports[i].second;
    }

    EXPECT_GT (last, reports.front().second) << "the position grows between reports";

    for (const char* name : { "empty", "emptyList" })
        EXPECT_EQ ((int) f.eval (juce::String ("reports.") + name + ".length"), 0) << name;

    // The host heard the buffer on both channels, from the start of one of its blocks,
    // sample for sample, and silence around it.
    const auto heard = f.numRecorded.load();
    const auto& left = f.recorded[0];
    const auto first = (int) (std::find_if (left.begin(), left.begin() + heard, [] (float x) { return x != 0.0f; }) - left.begin());
    ASSERT_LT (first + length, heard);
    EXPECT_EQ (first % blockSize, 0);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (f.recorded[c][(size_t) (first + i)], b->getReadPointer()[i]) << "channel " << c << " sample " << i;

        for (int i = first + length; i < heard; ++i)
            ASSERT_EQ (f.recorded[c][(size_t) i], 0.0f) << "channel " << c << " sample " << i;
    }
}

TEST (PlayBuffer, ANewPreviewStopsTheOldOneWhichReportsNothingMore)
{
    RenderFixture f;
    f.startHost();

    ASSERT_EQ (f.run ("var long = Buffer.create(441000); for (i = 0; i < 441000; i += 100) long[i] = 0.5;"
                      "Engine.playBuffer([long, long], previewCollector(\"old\"), 44100);"), "");
    ASSERT_TRUE (test::pumpUntil ([&] { return f.reports ("old").size() >= 2; }, 20000));

    ASSERT_EQ (f.run ("var short = Buffer.create(4410); short[0] = 1.0;"
                      "Engine.playBuffer(short, previewCollector(\"next\"), 44100);"), "");
    ASSERT_TRUE (test::pumpUntil ([&] { return f.reports ("next").contains ("0:1.0"); }, 20000))
        << f.reports ("next").joinIntoString (" ");

    // Reports the old job had queued before the swap may still arrive; then nothing more.
    const auto oldCount = f.reports ("old").size();
    test::pumpMessages (300);
    EXPECT_EQ (f.reports ("old").size(), oldCount);

    for (const auto& r : parseReports (f.reports ("old")))
        EXPECT_TRUE (r.first) << "the stopped preview never hears an end";

    EXPECT_EQ (f.reports ("next").indexOf ("0:1.0"), f.reports ("next").size() - 1);
}

} // namespace quor
