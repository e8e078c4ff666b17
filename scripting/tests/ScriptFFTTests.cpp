// The script FFT object against numpy and scipy: frames and their offsets, windows on every
// frame, magnitudes and decibels, resynthesis, the spectrogram PNG and the preparation's
// refusals.

#include "ApiTestTree.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/PythonModel.h"
#include "scripting/api_objects/ScriptFFT.h"
#include "scripting/api_objects/ScriptFile.h"

#include <cmath>

namespace quor::api_test
{
namespace
{
// One Python script holds both models; the second argument of runPythonModel picks "magnitudes" or
// "resynth".
constexpr const char* modelScript = "scripting/tests/fft_models.py";

/** What the script's functions hand to "Rec.frame(buffer, offset)": the samples and the
    offset of every call. */
struct FrameRecorder
{
    // The registered method captures this, so the recorder must stay at its address for as long as
    // the script may call Rec.frame.
    explicit FrameRecorder (QuorJavascriptEngine& engine)
    {
        auto* o = new juce::DynamicObject();

        o->setMethod ("frame", [this] (const juce::var::NativeFunctionArgs& a)
        {
            std::vector<float> samples;

            // The samples are copied, so later use of the script's buffer cannot change a recorded
            // frame. A missing argument or one that is no buffer is recorded as an empty frame,
            // which keeps frames and offsets the same length.
            if (auto* b = a.numArguments > 0 ? VariantBuffer::fromVar (a.arguments[0]) : nullptr)
                samples.assign (b->getReadPointer(), b->getReadPointer() + b->size);

            frames.push_back (std::move (samples));
            // -1 marks a call that came without an offset.
            offsets.push_back (a.numArguments > 1 ? (int) a.arguments[1] : -1);
            return juce::var();
        });

        engine.registerNativeObject ("Rec", juce::var (o));
    }

    std::vector<std::vector<float>> frames;
    std::vector<int> offsets;
};

// Sample i is gain times the sine of 2 * pi * frequency * i / sampleRate, so the signal starts at
// 0. The phase is computed in double and rounded to float only at the end.
std::vector<float> sine (int numSamples, double frequency, double sampleRate = 44100.0, float gain = 0.5f)
{
    std::vector<float> v ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = gain * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);

    return v;
}

/** The fixture with an "fft" object, the recorder and the input registered as "input". */
struct FFTFixture
{
    // The body runs after all members are built, so Rec is already registered. The const fft made
    // here is the object that later run and eval calls use.
    FFTFixture() { EXPECT_EQ (f.run ("const var fft = Engine.createFFT();"), ""); }

    // Both the member input and the engine hold the new buffer. A second call registers another
    // buffer under the same name, so a test can change its signal midway.
    void setInput (const std::vector<float>& samples)
    {
        input = new VariantBuffer ((int) samples.size());

        for (size_t i = 0; i < samples.size(); ++i)
            (*input)[(int) i] = samples[i];

        f.fixture.engine.registerNativeObject ("input", juce::var (input.get()));
    }

    // Dereferences the cast directly, so the script's fft must still be a ScriptFFT. The script's
    // constant keeps the object alive, which lets tests hold on to the reference.
    ScriptingObjects::ScriptFFT& object() { return *dynamic_cast<ScriptingObjects::ScriptFFT*> (f.eval ("fft").getObject()); }

    ApiTreeFixture f;
    // Declared after f because its initializer needs f's engine; members are built in the order of
    // their declaration.
    FrameRecorder recorder { f.fixture.engine };
    VariantBuffer::Ptr input;
};

// All values travel to the Python model as text. They have to repeat the size, overlap, window and
// decibel setting the script used, or the two sides compute different things.
juce::StringPairArray modelParams (int size, double overlap, const char* window, bool db = false)
{
    juce::StringPairArray p;
    p.set ("size", juce::String (size));
    p.set ("overlap", juce::String (overlap));
    p.set ("window", window);
    p.set ("db", db ? "1" : "0");
    return p;
}
} // namespace

TEST (ScriptFFT, MagnitudesOfEveryFrameMatchNumpyForEachWindow)
{
    struct Case { const char* constant; const char* scipyName; };
    const Case cases[] = {
        { "Rectangle", "boxcar" }, { "Hann", "hann" }, { "Hamming", "hamming" }, { "BlackmanHarris", "blackmanharris" },
        { "Triangle", "bartlett" }, { "Kaiser", "kaiser15" },
    };

    // With frames of 1024 and an overlap of 0.5 the hop is 512, so 4096 samples give 4096 / 512 =
    // 8 frames.
    const auto signal = sine (4096, 1000.0);

    for (const auto& c : cases)
    {
        FFTFixture t;
        t.setInput (signal);
        ASSERT_EQ (t.f.run (juce::String ("fft.setWindowType(fft.") + c.constant + ");\n"
                            "fft.setOverlap(0.5);\n"
                            "fft.prepare(1024, 1);\n"
                            "fft.setMagnitudeFunction(function(m, o) { Rec.frame(m, o); }, false);\n"
                            "fft.process(input);"),
                   "");

        const auto expected = test::runPythonModel (modelScript, "magnitudes", signal, modelParams (1024, 0.5, c.scipyName));
        // Fatal checks, because the loops below index both vectors with these sizes.
        ASSERT_EQ (t.recorder.frames.size(), 8u) << c.constant;
        ASSERT_EQ (expected.size(), (size_t) (8 * 1024)) << c.constant;

        // Every frame carries the window, the first one only on its second half.
        for (size_t frame = 0; frame < 8; ++frame)
        {
            EXPECT_EQ (t.recorder.offsets[frame], (int) frame * 512) << c.constant;
            ASSERT_EQ (t.recorder.frames[frame].size(), 1024u);
            // Keeps just the largest deviation, so a wrong window gives one failure per frame and
            // not up to 1024.
            double worst = 0.0;

            for (size_t k = 0; k < 1024; ++k)
                worst = juce::jmax (worst, std::abs (t.recorder.frames[frame][k] - expected[frame * 1024 + k]));

            EXPECT_LT (worst, 1e-4) << c.constant << " frame " << frame;
        }
    }
}

TEST (ScriptFFT, FramesStartEveryHopAndTheLastOneIsPadded)
{
    FFTFixture t;
    // 1500 samples fill one frame of 1024 and leave 476 for a second. The script sets neither
    // overlap nor window, so the comparison with overlap 0.0 and boxcar also checks the defaults.
    const auto signal = sine (1500, 440.0);
    t.setInput (signal);
    ASSERT_EQ (t.f.run ("fft.prepare(1024, 1);\n"
                        "fft.setMagnitudeFunction(function(m, o) { Rec.frame(m, o); }, false);\n"
                        "fft.process(input);"),
               "");

    ASSERT_EQ (t.recorder.offsets, (std::vector<int> { 0, 1024 }));
    const auto expected = test::runPythonModel (modelScript, "magnitudes", signal, modelParams (1024, 0.0, "boxcar"));
    ASSERT_EQ (expected.size(), 2048u);

    for (size_t k = 0; k < 1024; ++k)
        ASSERT_NEAR (t.recorder.frames[1][k], expected[1024 + k], 1e-4) << "the second frame: 476 samples, then zeros; bin " << k;

    // Overlap is held to 0 ... 0.99; the spectrogram's frames per FFT length follow it.
    struct Row { double set, stored; int oversampling; };
    // The expected oversampling is 1 / (1 - overlap), raised to the next power of two. An overlap
    // of 0.9 gives 10 and so 16; 0.99 gives 100 and so 128.
    const Row rows[] = { { 2.0, 0.99, 128 }, { -1.0, 0.0, 1 }, { 0.5, 0.5, 2 }, { 0.75, 0.75, 4 }, { 0.9, 0.9, 16 } };

    for (const auto& r : rows)
    {
        ASSERT_EQ (t.f.run ("fft.setOverlap(" + juce::String (r.set) + ");"), "");
        EXPECT_DOUBLE_EQ (t.object().getOverlap(), r.stored) << r.set;
        EXPECT_EQ ((int) t.f.eval ("fft.getSpectrum2DParameters().Oversampling"), r.oversampling) << r.set;
    }

    // At the largest overlap a small frame still moves on (a hop of at least one sample).
    t.recorder.offsets.clear();
    // The computed hop would be 32 * 0.01 = 0.32 samples. Held at one sample, it gives a frame for
    // each of the 1500 input samples; a hop of 0 would never reach the end.
    ASSERT_EQ (t.f.run ("fft.prepare(32, 1); fft.setOverlap(0.99); fft.process(input);"), "");
    EXPECT_EQ (t.recorder.offsets.size(), 1500u);
}

TEST (ScriptFFT, DecibelsOfSilenceAreTheFloor)
{
    FFTFixture t;
    t.setInput (std::vector<float> (2048, 0.0f));
    // The last argument, true, asks for decibels. The logarithm of a zero magnitude has no finite
    // value, so silence shows whether the result is held at -100.
    ASSERT_EQ (t.f.run ("fft.prepare(512, 1);\n"
                        "fft.setMagnitudeFunction(function(m, o) { Rec.frame(m, o); }, true);\n"
                        "fft.process(input);"),
               "");

    ASSERT_EQ (t.recorder.frames.size(), 4u);

    for (const auto& frame : t.recorder.frames)
        for (auto v : frame)
            ASSERT_EQ (v, -100.0f);

    // A sine's decibels as numpy computes them.
    const auto signal = sine (2048, 3000.0);
    t.setInput (signal);
    // The four silent frames must go, so that index 2 below is the third frame of the sine.
    t.recorder.frames.clear();
    // The window is changed after prepare and takes effect in the next process call without
    // another prepare.
    ASSERT_EQ (t.f.run ("fft.setWindowType(fft.Hann); fft.process(input);"), "");
    const auto expected = test::runPythonModel (modelScript, "magnitudes", signal, modelParams (512, 0.0, "hann", true));
    ASSERT_EQ (expected.size(), 4u * 512u);

    // Far from the tone single precision rounds the leakage: compared where it stands out.
    for (size_t k = 0; k < 512; ++k)
        if (expected[2 * 512 + k] > -60.0)
        {
            ASSERT_NEAR (t.recorder.frames[2][k], expected[2 * 512 + k], 0.01) << "bin " << k;
        }
}

TEST (ScriptFFT, TheInverseRebuildsTheSignalNumpyRebuilds)
{
    FFTFixture t;
    auto signal = sine (4096, 1234.0);

    // A second, quieter tone means the inverse has to restore more than one pure sine.
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] += 0.2f * (float) std::sin (0.37 * (double) i);

    t.setInput (signal);
    // The phase function does nothing, so the phases go back into the inverse as they were. The
    // object is prepared for two channels, but the shape of the input decides the shape of the
    // result: a buffer gives a buffer, an array gives an array.
    ASSERT_EQ (t.f.run ("fft.setWindowType(fft.Hann);\n"
                        "fft.setOverlap(0.5);\n"
                        "fft.prepare(1024, 2);\n"
                        "fft.setEnableInverseFFT(true);\n"
                        "fft.setPhaseFunction(function(p, o) {});\n"
                        "const var out = fft.process(input);\n"
                        "const var pair = fft.process([input, input]);"),
               "");

    const auto expected = test::runPythonModel (modelScript, "resynth", signal, modelParams (1024, 0.5, "hann"));
    ASSERT_EQ (expected.size(), signal.size());

    auto* out = VariantBuffer::fromVar (t.f.eval ("out"));
    ASSERT_NE (out, nullptr) << "one channel: one buffer";
    ASSERT_EQ (out->size, 4096);

    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR ((*out)[i], expected[(size_t) i], 1e-5) << i;

    EXPECT_EQ ((int) t.f.eval ("pair.length"), 2) << "two channels: an array of two";
    // Both channels received the same input, so the second one is checked against the same model
    // data.
    EXPECT_NEAR ((double) t.f.eval ("pair[1][1000]"), expected[1000], 1e-5);

    // Without the inverse the result is void.
    ASSERT_EQ (t.f.run ("fft.setEnableInverseFFT(false);"), "");
    // The phase function is still set, so the frames are still processed; the missing inverse
    // alone makes the result void.
    EXPECT_TRUE (t.f.eval ("fft.process(input)").isVoid());
}

TEST (ScriptFFT, PreparingRefusesWhatItCannotHoldAndKeepsThePreviousPreparation)
{
    FFTFixture t;
    t.setInput (sine (2048, 500.0));

    {
        // The refusal is a log line and not a script error: run returns an empty text while the
        // capture holds the message.
        script_test::LogCapture log;
        ASSERT_EQ (t.f.run ("fft.process(input);"), "");
        EXPECT_TRUE (log.lines.joinIntoString ("\n").contains ("You must call prepare before process"));
    }

    ASSERT_EQ (t.f.run ("fft.prepare(1024, 0);"), "");
    // The channel count is held to 1 ... 16: 0 becomes 1, and 40 further down becomes 16.
    EXPECT_EQ (t.object().getNumChannelRecords(), 1);
    ASSERT_EQ (t.f.run ("fft.prepare(1024, 40);"), "");
    EXPECT_EQ (t.object().getNumChannelRecords(), 16);

    struct Case { const char* call; const char* text; };
    // 1073741824 is a power of two, so it passes that check and fails the size limit instead. A
    // null text marks a call that needs no message: the negative channel count is accepted and
    // clamped. process is refused because no function is set and neither the inverse nor the
    // spectrogram is on.
    const Case cases[] = {
        { "fft.prepare(1000, 2);", "powerOfTwoSize must be ... a power of two!" },
        { "fft.prepare(0, 2);", "powerOfTwoSize must be ... a power of two!" },
        { "fft.prepare(-4, 2);", "powerOfTwoSize must be ... a power of two!" },
        { "fft.prepare(1073741824, 2);", "powerOfTwoSize must be 65536 or less" },
        { "fft.prepare(1024, -1000000);", nullptr },
        { "fft.process(input);", "the process function is not defined" },
    };

    for (const auto& c : cases)
    {
        script_test::LogCapture log;
        ASSERT_EQ (t.f.run (c.call), "") << c.call;

        if (c.text != nullptr)
        {
            EXPECT_TRUE (log.lines.joinIntoString ("\n").contains (c.text)) << c.call << ": " << log.lines.joinIntoString ("\n");
        }

        // The earlier size has to survive each call, so a refused prepare must not have changed
        // it.
        EXPECT_EQ (t.object().getPreparedSize(), 1024) << c.call;
    }

    EXPECT_EQ (t.object().getNumChannelRecords(), 1) << "-10^6 channels: one";

    // A window type outside the table is a located error and keeps the window.
    ASSERT_EQ (t.f.run ("fft.setWindowType(fft.Hann); fft.setMagnitudeFunction(function(m, o) { Rec.frame(m, o); }, false); fft.process(input);"), "");
    // This is a copy of the frame, so the push_back during the next process call cannot affect it.
    const auto before = t.recorder.frames.back();
    // Unlike the refusals of prepare, this one comes back from run as an error text with its
    // position.
    const auto error = t.f.run ("fft.setWindowType(9);");
    EXPECT_TRUE (error.startsWith ("Line 1, column ")) << error;
    ASSERT_EQ (t.f.run ("fft.process(input);"), "");
    EXPECT_EQ (t.recorder.frames.back(), before);
    EXPECT_EQ ((int) t.f.eval ("fft.getSpectrum2DParameters().WindowType"), 3);

    // Channels of different lengths, an array of arrays and values without samples.
    ASSERT_EQ (t.f.run ("fft.process([input, 5, [input]]);"), "");
}

TEST (ScriptFFT, TheSpectrogramIsAPngAFailedDumpKeepsTheOldFile)
{
    FFTFixture t;
    t.setInput (sine (4096, 2000.0));
    juce::TemporaryFile target (".png");
    // The known content shows later whether a failed dump touched the file.
    ASSERT_TRUE (target.getFile().replaceWithText ("old"));
    t.f.fixture.engine.registerNativeObject ("target", juce::var (new ScriptingObjects::ScriptFile (t.f.script, target.getFile())));

    ASSERT_EQ (t.f.run ("fft.prepare(1024, 1); fft.setOverlap(0.5);"), "");
    // An argument that is no file gives false and raises no error.
    EXPECT_FALSE ((bool) t.f.eval ("fft.dumpSpectrum(5, false)"));
    EXPECT_FALSE ((bool) t.f.eval ("fft.dumpSpectrum(target, false)")) << "no spectrogram yet";
    EXPECT_EQ (target.getFile().loadFileAsString(), "old") << "a dump that fails leaves the file as it was";

    ASSERT_EQ (t.f.run ("fft.setEnableSpectrum2D(true);"), "");
    EXPECT_TRUE (t.f.eval ("fft.process(input)").isVoid()) << "the spectrogram alone: no function needed";
    ASSERT_TRUE (t.object().getSpectrumImage (false).isValid());
    ASSERT_TRUE ((bool) t.f.eval ("fft.dumpSpectrum(target, false)"));

    // 4096 samples of frames of 1024 with two frames per length: 4 x 2 - 1 frames of 512 bins.
    juce::String output;
    // The format string makes identify print the file type, width and height, so an outside
    // program judges the PNG. The bins run along the width and the frames along the height.
    ASSERT_EQ (test::runProgram ({ "identify", "-format", "%m %w %h", target.getFile().getFullPathName() }, &output), 0) << output;
    EXPECT_EQ (output.trim(), "PNG 512 7");

    // The pattern also matches names with something added before or after the target's own, so a
    // leftover temporary file beside it would raise the count above 1.
    const auto siblings = target.getFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*" + target.getFile().getFileNameWithoutExtension() + "*");
    EXPECT_EQ (siblings.size(), 1) << "no temporary file is left behind";
}

TEST (ScriptFFT, ResynthesisAfterPrepareDoesNotAllocate)
{
    FFTFixture t;
    t.setInput (sine (4096, 700.0));
    ASSERT_EQ (t.f.run ("fft.prepare(1024, 1); fft.setOverlap(0.5); fft.setEnableInverseFFT(true);"), "");

    // process is called natively, which keeps the script engine's own allocations out of the
    // count.
    auto& fft = t.object();
    const juce::var in (t.input.get());
    fft.process (in); // the output buffer is made once

    // Counting starts after the warm-up call, so the four passes below must get by with the
    // buffers that already exist.
    test::ScopedAllocationCounter counter;

    for (int i = 0; i < 4; ++i)
    {
        const auto out = fft.process (in);
        ASSERT_TRUE (VariantBuffer::isBuffer (out));
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

} // namespace quor::api_test
