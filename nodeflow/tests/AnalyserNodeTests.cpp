// The analyser nodes and their property objects: buffer sizes, the spectrum against numpy's
// rfft of the scipy window, peak decay, the oscilloscope's note period, the channel counts
// the displays allow, and the displays painted into images.

#include "nodeflow/nodes/analyse/Analysers.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/ModelOutput.h"
#include "tools/complex_data/RingBufferComponentBase.h"

#include <gtest/gtest.h>

namespace nodeflow::analyse
{
namespace
{
using EventType = quor::ComplexDataUIUpdaterBase::EventType;

/** An analyser node with its own connected ring buffer, prepared at 44.1 kHz. */
template <typename Node>
struct Connected
{
    // The ring buffer is connected before prepare() runs, so the node can pass the prepared
    // channel count on to it; a goniometer prepared with 1 channel therefore ends up with a
    // 2-channel buffer.
    explicit Connected (int numChannels = 2, int blockSize = 512)
    {
        node.setExternalData (sigex::ExternalData (rb.get()), 0);
        PlaybackSpecs s;
        s.sampleRate = 44100.0;
        s.blockSize = blockSize;
        s.numChannels = numChannels;
        node.prepare (s);
        node.reset();
    }

    // Takes the channels by value, because process() wants writable pointers. At least one channel
    // is needed and all must have equal length, since the sample count is read from the first. The
    // block may be longer than the prepared block size: some tests write 8192 samples in one call.
    void write (std::vector<std::vector<float>> channels)
    {
        std::vector<float*> p;

        for (auto& c : channels)
            p.push_back (c.data());

        ProcessBlockData d;
        d.data = p.data();
        d.numChannels = (int) p.size();
        d.numSamples = (int) channels[0].size();
        node.process (d);
    }

    /** What a display reads next (the ring buffer's own event handling). */
    const juce::AudioBuffer<float>& read()
    {
        // The tests send the display event by hand. A write alone is not enough: pending work such
        // as the transform or a new note period shows up only after this call.
        rb->onComplexDataEvent (EventType::DisplayIndex, {});
        return rb->getReadBuffer();
    }

    quor::SimpleRingBuffer::PropertyObject& properties() { return *rb->getPropertyObject(); }

    // Declared before the node, so it exists when the constructor connects it and is destroyed
    // after the node that points to it.
    juce::ReferenceCountedObjectPtr<quor::SimpleRingBuffer> rb { new quor::SimpleRingBuffer() };
    Node node;
};

// Gets reference magnitudes from an external Python model: the samples go out as raw 32-bit floats
// and n / 2 doubles come back, so 1024 samples give entries 0 to 511. Both temporary files are
// deleted when the function returns.
std::vector<double> numpySpectrum (const std::vector<float>& x, int n, const char* window)
{
    // Without the environment variable the script is looked up below the working directory, so the
    // test must then be started from the source root.
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    const juce::TemporaryFile in (".f32"), out (".f64");
    in.getFile().replaceWithData (x.data(), x.size() * sizeof (float));

    juce::String output;
    const int code = quor::test::runProgram ({ "/usr/bin/python3", juce::File (root).getChildFile ("nodeflow/tests/analyser_models.py").getFullPathName(),
                                               "rfft", in.getFile().getFullPathName(), out.getFile().getFullPathName(),
                                               juce::String ("window=") + window, "n=" + juce::String (n) }, &output, 60000);
    return quor::test::readModelOutput (code, output, out.getFile(), (size_t) n / 2, "the spectrum model");
}

//==============================================================================
TEST (FFTAnalyser, SizesArePowersOfTwoTimesTheOverlap)
{
    Connected<fft> a (1);
    EXPECT_EQ (a.rb->getLength(), 8192);
    EXPECT_EQ (a.rb->getNumChannels(), 1);

    // The ring is the transform size times (1 + overlap): 2048 x 1.5 = 3072 and 32768 x 1.5 =
    // 49152. The last row asks for 0.9 but gets 0.875, hence 1024 x 1.875 = 1920. Sizes stay
    // between 1024 and 32768, whatever is requested.
    const struct { double overlap; int request; int ring; int size; } rows[] = {
        { 0.0, 100, 1024, 1024 }, { 0.0, 5000, 4096, 4096 }, { 0.0, 40000, 32768, 32768 },
        { 0.5, 3000, 3072, 2048 }, { 0.5, 60000, 49152, 32768 }, { 0.9, 1024, 1920, 1024 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.request) + " at " + juce::String (r.overlap));
        // One node serves all rows, so the overlap of the row before is still set here. It is
        // replaced first, so that the length request is corrected with this row's overlap.
        a.properties().setProperty ("Overlap", r.overlap);
        a.properties().setProperty ("BufferLength", r.request);
        EXPECT_EQ (a.rb->getLength(), r.ring);
        // The property reads back the transform size, not the ring length: 2048 where the ring
        // holds 3072.
        EXPECT_EQ ((int) a.properties().getProperty ("BufferLength"), r.size);
    }

    // The last row set 0.9, which is limited to 7/8.
    EXPECT_EQ ((double) a.properties().getProperty ("Overlap"), 0.875);

    // A ring size asked for directly gets the same correction; a prepared channel count too.
    a.properties().setProperty ("Overlap", 0.5);
    // Asks for 2 channels and 3000 samples; the buffer must settle on 1 channel and 2048 x 1.5 =
    // 3072 samples.
    a.rb->setRingBufferSize (2, 3000);
    EXPECT_EQ (a.rb->getLength(), 3072);
    EXPECT_EQ (a.rb->getNumChannels(), 1);

    // Properties: all nine listed; ranges clamped; unknown window names ignored.
    EXPECT_EQ (a.properties().getPropertyList().size(), 9);
    // The pair is given with its upper end first; its second entry must still read back as 0.
    a.properties().setProperty ("DecibelRange", juce::Array<juce::var> { 0.0, -50.0 });
    EXPECT_EQ (a.properties().getProperty ("DecibelRange")[1], juce::var (0.0));
    // No window has been chosen on this node yet, so the rejected name leaves the default in
    // place.
    a.properties().setProperty ("WindowType", "Blackman");
    EXPECT_EQ (a.properties().getProperty ("WindowType").toString(), "Blackman Harris");
    a.properties().setProperty ("YGamma", 100.0);
    EXPECT_EQ ((double) a.properties().getProperty ("YGamma"), 32.0);
}

// Analyser properties come from a node's saved properties and from scripts, where a number may
// be text: one whose exponent an int cannot hold reads as "0" reads (parser_text), where JUCE's
// reader wrapped the exponent.
TEST (FFTAnalyser, APropertyNumberTextWithAnExponentBeyondAnIntReadsAsZero)
{
    // Pairs a property with the shape its value takes, since some take a plain number and the
    // decibel range takes an array of two.
    struct Row
    {
        const char* property;
        std::function<juce::var (const juce::var& number)> given; // the value set from the number
    };

    // The decibel range appears twice so that the text is tried in either position of the pair.
    const Row rows[] = {
        { "Overlap", [] (const juce::var& n) { return n; } },
        { "YGamma", [] (const juce::var& n) { return n; } },
        { "Decay", [] (const juce::var& n) { return n; } },
        { "DecibelRange", [] (const juce::var& n) { return juce::var (juce::Array<juce::var> { n, 0.0 }); } },
        { "DecibelRange", [] (const juce::var& n) { return juce::var (juce::Array<juce::var> { -50.0, n }); } },
    };

    for (const auto& row : rows)
    {
        // Every text gets a new node, so no value from an earlier call can show through. Comparing
        // JSON text lets single numbers and arrays go through the same check.
        auto readBack = [&row] (const char* text) {
            Connected<fft> a (1);
            a.properties().setProperty (row.property, row.given (text));
            return juce::JSON::toString (a.properties().getProperty (row.property), true);
        };

        // 4294967306 is 2^32 + 10, so an exponent wrapped to 32 bits would turn the text into
        // 1e10. Comparing with what "0" gives, instead of with a fixed number, leaves room for the
        // limits each property applies.
        EXPECT_EQ (readBack ("1e4294967306"), readBack ("0")) << row.property << " " << juce::JSON::toString (row.given ("0"), true);
    }
}

TEST (FFTAnalyser, ABinCentredSinePeaksAtItsBinWithNumpysMagnitude)
{
    // 64 whole cycles fit into 1024 samples, which is 64 x 44100 / 1024 = 2756.25 Hz. With whole
    // cycles the rectangular window leaves no energy in the neighbouring bins.
    const int n = 1024, bin = 64;

    // The node and scipy name the same windows differently, so each pair holds the property value
    // first and the model's argument second.
    for (auto [windowName, scipyName] : { std::pair { "Blackman Harris", "blackmanharris" }, std::pair { "Hann", "hann" },
                                          std::pair { "Rectangle", "boxcar" } })
    {
        SCOPED_TRACE (windowName);
        Connected<fft> a (1);
        a.properties().setProperty ("BufferLength", n);
        // No decay, so that the spectrum compared is that of the written block and not a blend
        // with an earlier one.
        a.properties().setProperty ("Decay", 0.0);
        a.properties().setProperty ("WindowType", windowName);

        std::vector<float> x ((size_t) n);

        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * bin * i / n + 0.3);

        // The block is exactly as long as the transform, so no initial silence is left in the
        // analysed samples.
        a.write ({ x });
        const auto& spectrum = a.read();
        const auto expected = numpySpectrum (x, n, scipyName);

        const float* s = spectrum.getReadPointer (0);
        // Entry k of the read buffer is bin k, so the position of the maximum can be compared with
        // the bin directly.
        EXPECT_EQ (std::max_element (s, s + n / 2) - s, bin);
        EXPECT_NEAR (s[bin], expected[(size_t) bin], 0.01 * expected[(size_t) bin]);

        // The tolerance is 1 % of the peak for every bin, not of the bin's own value: far from the
        // peak the values are close to zero, where a relative tolerance would fail on rounding
        // alone.
        for (int k = 0; k < n / 2; ++k)
            ASSERT_NEAR (s[k], expected[(size_t) k], 0.01 * expected[(size_t) bin]) << k;
    }
}

TEST (FFTAnalyser, PeakDecayHalvesTheHeldPeakPerRead)
{
    Connected<fft> a (1);
    a.properties().setProperty ("BufferLength", 1024);
    // The rectangular window keeps a constant signal in bin 0; a tapered one would spread it into
    // the next bins and change its level.
    a.properties().setProperty ("WindowType", "Rectangle");
    a.properties().setProperty ("UsePeakDecay", true);
    a.properties().setProperty ("Decay", 0.5);

    // A constant 1 is all in bin 0, entry 0 (scaled by 1 / size).
    a.write ({ std::vector<float> (1024, 1.0f) });
    // The bin sums 1024 ones, and 1024 / 1024 gives 1. This read also sets the peak that the loop
    // below lets fall.
    EXPECT_NEAR (a.read().getSample (0, 0), 1.0f, 1.0e-5f);

    for (float expected : { 0.5f, 0.25f, 0.125f })
    {
        // A full buffer of silence replaces the ones, so what is read next can only be the held
        // peak. Each read is one decay step of x 0.5, so a second read() per round would give 0.25
        // where 0.5 is expected.
        a.write ({ std::vector<float> (1024, 0.0f) });
        EXPECT_NEAR (a.read().getSample (0, 0), expected, 1.0e-5f);
    }
}

TEST (FFTAnalyser, TheSpectrumPathSpansTheBoundsAndSurvivesSilenceAndNaN)
{
    Connected<fft> a (1);
    a.properties().setProperty ("BufferLength", 4096);
    std::vector<float> x (4096);
    // A fixed seed, so every run analyses the same noise.
    juce::Random r (3);

    for (auto& v : x)
        v = r.nextFloat() - 0.5f;

    // A single NaN among the input samples spreads to all bins of a Fourier transform, so one is
    // enough to put the whole path at risk.
    x[7] = std::numeric_limits<float>::quiet_NaN();
    a.write ({ x });
    a.read();

    const juce::Rectangle<float> bounds (0, 0, 512, 256);
    const auto p = a.properties().createPath ({}, {}, bounds, 0.0);
    EXPECT_FALSE (p.isEmpty());
    // One pixel of slack on each side allows for rounding at the edges.
    EXPECT_TRUE (bounds.expanded (1.0f).contains (p.getBounds()));
}

//==============================================================================
TEST (Oscilloscope, ANoteSetsThePeriodToOneCycle)
{
    Connected<oscilloscope> o (1);
    EXPECT_EQ (o.rb->getLength(), 8192);

    // Note 69 is A4 at 440 Hz, so one cycle at 44.1 kHz is 44100 / 440 = 100.227 samples.
    auto a4 = quor::QuorEvent (quor::QuorEvent::Type::NoteOn, 69, 100, 1);
    o.node.handleEvent (a4);
    o.read(); // applied on the reading side
    EXPECT_NEAR (o.rb->getSamplesPerPeriod(), 100.227, 1.0e-3);

    std::vector<float> x (4096);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) i / 44100.0);

    // The read above only applied the note; the sine needs a write and a read of its own before
    // the path can show it.
    o.write ({ x });
    o.read();

    // The path shows at most 100 samples: one point per sample at this width.
    const auto p = o.properties().createPath ({}, {}, { 0.0f, 0.0f, 512.0f, 200.0f }, 0.0);
    int numLines = 0;

    // Only line segments are counted; the move that starts the path and a possible close do not
    // add to the number.
    for (juce::Path::Iterator it (p); it.next();)
        numLines += it.elementType == juce::Path::Iterator::lineTo ? 1 : 0;

    // The period of 100.227 samples is cut to 100 whole ones. Each gives a line, and the path has
    // one line more.
    EXPECT_EQ (numLines, 100 + 1);
}

// Each node is prepared with a count its display does not allow: the goniometer's 1 is raised to
// 2, the oscilloscope's 6 and the spectrum's 2 are cut to 2 and 1.
TEST (Analysers, DisplaysKeepTheChannelCountsTheyAllow)
{
    Connected<goniometer> g (1);
    EXPECT_EQ (g.rb->getNumChannels(), 2);

    Connected<oscilloscope> o (6);
    EXPECT_EQ (o.rb->getNumChannels(), 2);

    Connected<fft> f (2);
    EXPECT_EQ (f.rb->getNumChannels(), 1);

    // Without a ring buffer the audio passes and nothing else happens.
    oscilloscope alone;
    // This node has had neither external data nor a prepare() call, so reset() and process() must
    // cope with both missing.
    alone.reset();
    std::vector<float> x (64, 0.25f);
    float* p[1] = { x.data() };
    ProcessBlockData d;
    d.data = p;
    d.numChannels = 1;
    d.numSamples = 64;
    alone.process (d);
    EXPECT_EQ (x[63], 0.25f);

    // Writing is one lock-free copy per block.
    float* stereo[2] = { x.data(), x.data() };
    // Both channels point to the same samples, which is fine as long as the node only reads them.
    d.data = stereo;
    d.numChannels = 2;
    // Created after all buffers and nodes, so that only allocations made by the process() calls
    // are counted.
    const quor::test::ScopedAllocationCounter allocations;

    for (int i = 0; i < 100; ++i)
        o.node.process (d);

    EXPECT_EQ (allocations.getNumAllocations(), 0);
}

//==============================================================================
/** A display of one of the ring-buffer display bases with the node displays' colours
    (background 0xFF333333, fill 0xB2FFFFFF, a faint grid), painted into an image of its size. */
template <typename Base>
struct TestDisplay : public juce::Component,
                     public Base
{
    // The ring buffer may be null, which leaves the display without data; otherwise it must
    // outlive the display, as the callers ensure by declaring the node first.
    TestDisplay (quor::SimpleRingBuffer* rb, int w, int h)
    {
        setSize (w, h);
        this->setComplexDataUIBase (rb);
    }

    juce::Colour getColourForAnalyserBase (int id) override
    {
        // The tests tell drawing from background by a brightness above 0.6. The fill, alpha 0xB2
        // over grey 0x33, gives 51 + 204 x 178 / 255 = 193, or 0.76. The grid, alpha 0x1A, gives
        // about 72, or 0.28, and is not counted.
        return id == 12 ? juce::Colour (0xFF333333) : (id == 13 ? juce::Colour (0xB2FFFFFF) : juce::Colour (0x1AFFFFFF));
    }

    void paint (juce::Graphics& g) override
    {
        // The choice must be made at compile time, because each base has its own drawing method
        // and the other calls would not compile.
        if constexpr (std::is_same_v<Base, quor::GoniometerBase>)
            this->paintGoniometer (g);
        else if constexpr (std::is_same_v<Base, quor::FFTDisplayBase>)
            this->drawSpectrum (g);
        else
            this->drawOscilloscope (g);
    }

    // Calls paint() directly, so no window or message loop is needed and each call is exactly one
    // paint. The image starts cleared.
    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }
};

/** Paints a goniometer of the two channels into an image; the lit pixels (dots). */
std::vector<juce::Point<int>> paintedDots (const std::vector<float>& left, const std::vector<float>& right)
{
    Connected<goniometer> g (2);
    g.write ({ left, right });
    g.read();

    TestDisplay<quor::GoniometerBase> display (g.rb.get(), 256, 256);
    const auto image = display.render();

    std::vector<juce::Point<int>> lit;

    // Scans row by row. The threshold is above the background and the faint grid, so just the dots
    // are collected.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                lit.push_back ({ x, y });

    return lit;
}

TEST (AnalyserDisplays, GoniometerShapesAreDrawnOldestFirstEachWithItsAge)
{
    // Records each dots call: the age it is given and the row of its dots.
    struct RecordingLookAndFeel : public juce::LookAndFeel_V3,
                                  public quor::RingBufferComponentBase::LookAndFeelMethods
    {
        void drawGoniometerDots (juce::Graphics&, quor::RingBufferComponentBase&, const juce::RectangleList<float>& dots,
                                 int index) override
        {
            // An empty shape is recorded with row -1, which no frame has, so it would fail the row
            // check instead of passing unnoticed.
            calls.push_back ({ index, dots.isEmpty() ? -1.0f : dots.getBounds().getY() });
        }

        std::vector<std::pair<int, float>> calls;
    };

    Connected<goniometer> g (2);
    TestDisplay<quor::GoniometerBase> display (g.rb.get(), 256, 256);
    auto* laf = new RecordingLookAndFeel();
    display.setSpecialLookAndFeel (laf, true);

    // Frame f holds the constant f / 10 on both channels: its 128 dots share one point on the
    // vertical centre line, at y = (1 - sqrt (f / 10)) / 2 x 256 (the 2 x 2 dot's top).
    const auto rowOfFrame = [] (int f) { return (1.0f - std::sqrt ((float) f / 10.0f)) * 0.5f * 256.0f; };
    // Two more frames than the six shapes expected at the end, so the test also shows that the
    // oldest ones drop out.
    constexpr int numFrames = 8;

    for (int f = 1; f <= numFrames; ++f)
    {
        const std::vector<float> level (512, (float) f / 10.0f);

        // Writes 512 samples at a time until the whole ring holds this level, so no sample of the
        // previous frame shares its shape.
        for (int written = 0; written < g.rb->getLength(); written += 512)
            g.write ({ level, level });

        g.read();
        // Cleared before every paint, so after the loop only the calls of the last one remain. One
        // read and one paint per frame make the age a count of frames.
        laf->calls.clear();
        display.render();
    }

    // The last paint: frames 3 to 8, the oldest (age 5) first, the newest (age 0) last.
    ASSERT_EQ (laf->calls.size(), 6u);

    for (int i = 0; i < 6; ++i)
    {
        // Call 0 has age 5 and shows frame 3, at row (1 - 0.548) x 128 = 57.9; call 5 has age 0
        // and shows frame 8, at row 13.5. The rows differ enough to tell every frame apart.
        const int age = 5 - i;
        EXPECT_EQ (laf->calls[(size_t) i].first, age) << "call " << i;
        EXPECT_NEAR (laf->calls[(size_t) i].second, rowOfFrame (numFrames - age), 0.01f) << "call " << i;
    }
}

TEST (AnalyserDisplays, GoniometerDotsOfLeftAloneLieOnTheDiagonalAndOfEqualChannelsOnTheCentre)
{
    std::vector<float> signal (512), silence (512, 0.0f);
    juce::Random r (5);

    // Maps the random range 0 to 1 onto -0.8 to 0.8, so dots appear on both sides of the centre.
    for (auto& v : signal)
        v = r.nextFloat() * 1.6f - 0.8f;

    const auto leftOnly = paintedDots (signal, silence);
    // Without this check an image with no dots would pass the loop below.
    ASSERT_GT (leftOnly.size(), 50u);

    // Left alone moves a dot equally far in x and y. Two pixels are allowed because a dot covers
    // more than one pixel.
    for (auto p : leftOnly)
        ASSERT_LE (std::abs (p.x - p.y), 2) << p.toString();

    const auto mono = paintedDots (signal, signal);
    ASSERT_GT (mono.size(), 50u);

    // With equal channels the sideways parts cancel, leaving x at 128, half the width of 256.
    for (auto p : mono)
        ASSERT_LE (std::abs (p.x - 128), 2) << p.toString();
}

TEST (AnalyserDisplays, SpectrumAndWaveformArePaintedInsideTheirBounds)
{
    Connected<fft> f (1);
    Connected<oscilloscope> o (1);
    // 8192 samples fill the default length of both ring buffers.
    std::vector<float> x (8192);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / 44100.0);

    f.write ({ x });
    f.read();
    o.write ({ x });
    o.read();

    // Leaves out the outermost pixel on each side, so a line along the border is not taken for a
    // curve.
    auto countLit = [] (const juce::Image& image) {
        int n = 0;

        for (int y = 1; y < image.getHeight() - 1; ++y)
            for (int x = 1; x < image.getWidth() - 1; ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

        return n;
    };

    TestDisplay<quor::FFTDisplayBase> spectrum (f.rb.get(), 512, 256);
    TestDisplay<quor::OscilloscopeBase> wave (o.rb.get(), 512, 200);
    EXPECT_GT (countLit (spectrum.render()), 100);
    EXPECT_GT (countLit (wave.render()), 100);

    // Without a ring buffer: the background and the grid only.
    TestDisplay<quor::GoniometerBase> emptyDisplay (nullptr, 256, 256);
    const auto empty = emptyDisplay.render();
    // The colour must match exactly, so a grid line or a dot through either of these two points
    // would fail the check.
    EXPECT_EQ (empty.getPixelAt (10, 100), juce::Colour (0xFF333333));
    EXPECT_EQ (empty.getPixelAt (100, 10), juce::Colour (0xFF333333));
}

TEST (AnalyserNodes, EachAnalyserTypeMakesTheDisplayEnteredForItsTypeCode)
{
    /** A display that records which type it was made for. */
    struct MadeDisplay : public juce::Component,
                         public quor::ComplexDataUIBase::EditorBase
    {
        explicit MadeDisplay (int c) : code (c) {}
        void setComplexDataUIBase (quor::ComplexDataUIBase*) override {}
        const int code;
    };

    // Static, so that the creators can set it without capturing anything.
    static int lastCode = 0;
    Helpers::FFT fft;
    Helpers::Oscilloscope osc;
    Helpers::GonioMeter gon;
    quor::SimpleRingBuffer::PropertyObject* objects[] = { &fft, &osc, &gon };

    // Nothing entered: the ring buffer's default display, of no analyser's kind.
    for (auto* p : objects)
    {
        // The caller owns the display that createEditor() returns.
        std::unique_ptr<quor::ComplexDataUIBase::EditorBase> made (p->createEditor());
        EXPECT_NE (made, nullptr) << p->getTypeCode();
        EXPECT_EQ (dynamic_cast<MadeDisplay*> (made.get()), nullptr);
    }

    // One creator per type code; a code outside the three is not taken.
    Helpers::DisplayComponents::setCreator (Helpers::FFT::PropertyIndex, [] () -> quor::ComplexDataUIBase::EditorBase* { return new MadeDisplay (lastCode = 3001); });
    Helpers::DisplayComponents::setCreator (Helpers::Oscilloscope::PropertyIndex, [] () -> quor::ComplexDataUIBase::EditorBase* { return new MadeDisplay (lastCode = 3002); });
    Helpers::DisplayComponents::setCreator (Helpers::GonioMeter::PropertyIndex, [] () -> quor::ComplexDataUIBase::EditorBase* { return new MadeDisplay (lastCode = 3003); });
    // This entry has to be ignored: create() gives null for its code, and lastCode must never
    // become 3004.
    Helpers::DisplayComponents::setCreator (3004, [] () -> quor::ComplexDataUIBase::EditorBase* { return new MadeDisplay (lastCode = 3004); });
    EXPECT_EQ (Helpers::DisplayComponents::create (3004), nullptr);
    EXPECT_EQ (Helpers::DisplayComponents::create (0), nullptr);

    for (auto* p : objects)
    {
        std::unique_ptr<quor::ComplexDataUIBase::EditorBase> made (p->createEditor());
        auto* display = dynamic_cast<MadeDisplay*> (made.get());
        ASSERT_NE (display, nullptr) << p->getTypeCode();
        // Ties the code used for registering to the one the property object reports: the creator
        // entered under the FFT's index must be the one its object finds.
        EXPECT_EQ (display->code, p->getTypeCode());
    }

    EXPECT_NE (lastCode, 3004);

    // The creators are shared by the whole process, so they are removed again; otherwise later
    // tests would get these displays instead of the default one.
    for (int code : { 3001, 3002, 3003 })
        Helpers::DisplayComponents::setCreator (code, nullptr);
}

} // namespace
} // namespace nodeflow::analyse
