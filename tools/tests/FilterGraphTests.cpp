// The filter graph: band responses against their closed forms, the flat and empty response
// shapes, the grid and its labels, the tooltip, and the connection to filter data.

#include "EditorTestSupport.h"

#include "tools/complex_data/FilterGraph.h"

#include "quor_test/ExternalProgram.h"

#include <cmath>

namespace quor
{
namespace
{
using namespace test::editors;
using CoefficientSet = FilterDataObject::CoefficientSet;

// Builds a set from values in the order b0, b1, b2, a1, a2, with a0 taken as 1. Pass at most five,
// because the copy into the fixed array does not check the length; values left out stay zero.
CoefficientSet makeSet (std::initializer_list<float> c, int stages = 1)
{
    CoefficientSet s;
    std::copy (c.begin(), c.end(), s.coefficients.coefficients);
    s.numStages = stages;
    return s;
}

// Wraps one JUCE biquad as a single-stage set, the form that both the bands and the graph take.
CoefficientSet setOf (const juce::IIRCoefficients& c)
{
    CoefficientSet s;
    s.coefficients = c;
    s.numStages = 1;
    return s;
}

/** The flat shapes of the three styles, written from their description. */
juce::Path expectedFlat (FilterGraph::PathStyle style, float w, float h)
{
    // The tests compare paths as strings, so the points must match in number, order and value, not
    // just in outline.
    const float mid = h / 2.0f;
    juce::Path p;

    if (style == FilterGraph::Line)
    {
        // The line starts and ends 3 pixels outside the graph. At 400 x 200 it runs from (-3, 100)
        // to (403, 100).
        p.startNewSubPath (-3.0f, mid);
        p.lineTo (w + 3.0f, mid);
        return p;
    }

    // Area reaches one pixel past the left, right and bottom edges, Plain ends exactly on them. At
    // 400 x 200 the bottom corners are (-1, 201) and (401, 201) for Area, and (0, 200) and (400,
    // 200) for Plain.
    const float left = style == FilterGraph::Area ? -1.0f : 0.0f;
    const float right = style == FilterGraph::Area ? w + 1.0f : w;
    const float bottom = style == FilterGraph::Area ? h + 1.0f : h;
    p.startNewSubPath (left, bottom);
    p.lineTo (left, mid);
    p.lineTo (right, mid);
    p.lineTo (right, bottom);
    p.closeSubPath();
    return p;
}

TEST (FilterGraph, ButterworthAndEqBandsMatchTheirClosedForms)
{
    FilterGraph::FilterBand band;
    band.setSampleRate (48000.0);
    band.setFilter (1000.0, 0);
    // setFilter only designs the coefficients. The response follows the set handed over here, so
    // each new design in this test is passed back to the band before it is measured.
    band.setCoefficientSet (setOf (band.getCoefficients()));

    EXPECT_NEAR (band.getResponse (1000.0).magnitude, std::sqrt (0.5), 1.0e-4) << "-3 dB at the cut-off";
    EXPECT_NEAR (band.getResponse (1.0).magnitude, 1.0, 1.0e-4);

    // A second-order Butterworth through the prewarped bilinear transform:
    // |H (f)|^2 = 1 / (1 + (tan (pi f / fs) / tan (pi fc / fs))^4).
    const auto butterworth = [] (double f, double fc, bool high) {
        // At the cut-off the two tangents are equal, so r = 1 and both forms give sqrt (1 / 2),
        // about 0.7071. Above it r grows, which sends the low pass towards 0 and the high pass
        // towards 1.
        const double r = std::pow (std::tan (juce::MathConstants<double>::pi * f / 48000.0)
                                       / std::tan (juce::MathConstants<double>::pi * fc / 48000.0), 4.0);
        return std::sqrt ((high ? r : 1.0) / (1.0 + r));
    };

    for (double f : { 100.0, 500.0, 2000.0, 4000.0, 8000.0, 16000.0 })
        EXPECT_NEAR (band.getResponse (f).magnitude, butterworth (f, 1000.0, false), 1.0e-4) << f;

    // Type 1 is compared with the high-pass form, type 0 above with the low-pass form.
    band.setFilter (1000.0, 1);
    band.setCoefficientSet (setOf (band.getCoefficients()));
    EXPECT_NEAR (band.getResponse (1000.0).magnitude, std::sqrt (0.5), 1.0e-4);
    EXPECT_NEAR (band.getResponse (20000.0).magnitude, 1.0, 2.0e-3);

    for (double f : { 100.0, 500.0, 2000.0, 8000.0 })
        EXPECT_NEAR (band.getResponse (f).magnitude, butterworth (f, 1000.0, true), 1.0e-4) << f;

    // The arguments are frequency, Q, gain and type. The gain is a linear factor, so 4 stands for
    // about 12 dB.
    band.setEqBand (2000.0, 2.0, 4.0f, 2);
    band.setCoefficientSet (setOf (band.getCoefficients()));
    EXPECT_NEAR (band.getResponse (2000.0).magnitude, 4.0, 1.0e-3) << "a peak band reaches its gain factor";

    // setEqBand and setFilter leave the drawn response alone; unknown types change nothing.
    const auto before = band.getResponse (2000.0).magnitude;
    // Types 7 and 9 are unknown and 0 is valid, but none of the three calls is followed by
    // setCoefficientSet. The magnitude must therefore be exactly the same as before, without a
    // tolerance.
    band.setFilter (500.0, 7);
    band.setEqBand (500.0, 1.0, 2.0f, 9);
    band.setFilter (500.0, 0);
    EXPECT_EQ (band.getResponse (2000.0).magnitude, before);
}

TEST (FilterGraph, StagesSquareTheMagnitudeAndACustomResponseReplacesTheBiquad)
{
    FilterGraph::FilterBand band;
    band.setSampleRate (48000.0);
    band.setFilter (1000.0, 0);
    auto set = setOf (band.getCoefficients());
    band.setCoefficientSet (set);
    const auto single = band.getResponse (3000.0);

    // A second stage multiplies the magnitude by itself, while the reported phase is expected to
    // stay that of a single stage.
    set.numStages = 2;
    band.setCoefficientSet (set);
    const auto twice = band.getResponse (3000.0);
    EXPECT_NEAR (twice.magnitude, single.magnitude * single.magnitude, 1.0e-9);
    EXPECT_DOUBLE_EQ (twice.phase, single.phase);

    CoefficientSet custom;
    // x is the frequency divided by the sample rate: 4800 / 48000 = 0.1, so the magnitude is 0.5 +
    // 0.1 = 0.6. A null context would add 100, which makes a missing context impossible to
    // overlook.
    custom.customResponse = [] (void* context, bool wantMagnitude, double x) {
        return wantMagnitude ? 0.5 + x + (context != nullptr ? 0.0 : 100.0) : 0.25;
    };
    band.setCoefficientSet (custom);
    const auto r = band.getResponse (4800.0);
    EXPECT_NEAR (r.magnitude, 0.6, 1.0e-12) << "called with the band's own set as context";
    EXPECT_DOUBLE_EQ (r.phase, 0.25);
}

TEST (FilterGraph, NoFiltersBypassedOrAllBandsDisabledDrawTheFlatShape)
{
    for (auto style : { FilterGraph::Line, FilterGraph::Area, FilterGraph::Plain })
    {
        // A graph without any band draws the flat shape, unlike one whose band has no coefficients
        // yet.
        FilterGraph none (0);
        none.setSize (400, 200);
        none.setPathStyle (style);
        EXPECT_EQ (none.createResponsePath().toString(), expectedFlat (style, 400.0f, 200.0f).toString()) << style;

        FilterGraph bypassed (1);
        bypassed.setSize (400, 200);
        bypassed.setPathStyle (style);
        bypassed.addFilter (0);
        bypassed.setCoefficients (0, 44100.0, setOf (juce::IIRCoefficients::makeLowPass (44100.0, 500.0)));
        // Shows first that this band bends the path; otherwise the flat results below would prove
        // nothing about bypassing or disabling.
        EXPECT_NE (bypassed.createResponsePath().toString(), expectedFlat (style, 400.0f, 200.0f).toString());
        bypassed.setBypassed (true);
        EXPECT_EQ (bypassed.createResponsePath().toString(), expectedFlat (style, 400.0f, 200.0f).toString()) << style;

        // Bypass is switched off again so that the flat shape can only come from the disabled
        // band.
        bypassed.setBypassed (false);
        bypassed.getBand (0)->setEnabled (false);
        EXPECT_EQ (bypassed.createResponsePath().toString(), expectedFlat (style, 400.0f, 200.0f).toString()) << style;
    }
}

TEST (FilterGraph, AFreshBandHasNoResponseAndLeavesThePathEmpty)
{
    FilterGraph g (0);
    g.setSize (300, 150);
    // The band counts as a filter at once, but without coefficients it contributes no response,
    // and the path is empty rather than flat.
    g.addEqBand (2);
    EXPECT_EQ (g.getNumFilters(), 1);
    EXPECT_TRUE (g.createResponsePath().isEmpty());

    // Clearing first puts the new filter at index 0, the index that setCoefficients addresses
    // below.
    g.clearBands();
    g.addFilter (1);
    EXPECT_TRUE (g.createResponsePath().isEmpty());

    // Once the band has coefficients the path spans the graph, its bounds fixed by two
    // points just outside it.
    g.setCoefficients (0, 44100.0, setOf (juce::IIRCoefficients::makeHighPass (44100.0, 200.0)));
    const auto bounds = g.createResponsePath().getBounds();
    EXPECT_FLOAT_EQ (bounds.getX(), -3.0f);
    // The lower bound lies 6 pixels below the graph: 150 + 6 = 156.
    EXPECT_FLOAT_EQ (bounds.getBottom(), 156.0f);
}

TEST (FilterGraph, TheGainRangeSetsTheLabelsAndTheHorizontalLines)
{
    FilterGraph g;
    g.setSize (500, 300);
    g.setGainRange (24.0f);
    // The outermost label lies 6 dB inside the range: 24 gives 18, and 30 gives 24. With one line
    // per 6 dB, that makes 7 lines from +18 to -18 and 9 from +24 to -24.
    EXPECT_FLOAT_EQ (g.getMaxGainDb(), 18.0f);
    EXPECT_EQ (g.getNumHorizontalLines(), 7);
    EXPECT_EQ (g.getGainLabels().joinIntoString ("|"), "18.0dB|-18.0dB");

    g.setGainRange (30.0f);
    EXPECT_EQ (g.getGainLabels()[0], "24.0dB");
    EXPECT_EQ (g.getNumHorizontalLines(), 9);

    // +maxGainDb on the first grid line, -maxGainDb on the last.
    g.setGainRange (24.0f);
    // The drawing area is inset by 2.5 pixels at the top and bottom, leaving 295 of the 300. Seven
    // lines divide it into eight equal parts, so the first lies at 39.375 and the last at 260.625.
    const float firstLine = 2.5f + 295.0f / 8.0f, lastLine = 2.5f + 7.0f * 295.0f / 8.0f;
    EXPECT_NEAR (g.yForResponseGain (18.0), firstLine, 1.0e-3);
    EXPECT_NEAR (g.yForResponseGain (-18.0), lastLine, 1.0e-3);
    // Checks the inverse mapping too, which the comparison with the screenshot further down uses
    // to turn a row into decibels.
    EXPECT_NEAR (g.responseGainForY (lastLine), -18.0, 1.0e-4);

    int horizontal = 0;

    const auto grid = g.createGridPath(); // the iterator keeps a reference to the path

    // A horizontal line is recognised by a segment that ends exactly at the graph's width of 500.
    // Vertical lines end at other x positions and are not counted.
    for (juce::Path::Iterator it (grid); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo && it.x1 == 500.0f)
            ++horizontal;

    EXPECT_EQ (horizontal, 7);
}

TEST (FilterGraph, TheVerticalGridRunsFrom30HzTo10kHz)
{
    FilterGraph g;
    g.setSize (600, 300);
    std::vector<double> frequencies;

    const auto grid = g.createGridPath();

    // A vertical line is recognised by its start at y = 2.5, the top of the inset area. Its x
    // position is turned back into a frequency.
    for (juce::Path::Iterator it (grid); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath && it.y1 == 2.5f)
            frequencies.push_back (g.frequencyForX (it.x1));

    // 30 to 90 gives 7 lines, 100 to 900 and 1000 to 9000 give 9 each, and 10000 adds one: 26. The
    // later checks index into the list, so a wrong count has to end the test here.
    ASSERT_EQ (frequencies.size(), 26u) << "30..90, 100..900, 1000..9000, 10000";
    // Read back through the float pixel positions: a relative error of 1e-6.
    EXPECT_NEAR (frequencies.front(), 30.0, 3.0e-5);
    // Indices 0 to 6 hold 30 to 90 Hz, so index 7 is the first line of the next decade.
    EXPECT_NEAR (frequencies[7], 100.0, 1.0e-4);
    EXPECT_NEAR (frequencies.back(), 10000.0, 1.0e-2);
}

TEST (FilterGraph, EqualCoefficientsChangeNeitherTheBandNorTheSampleRate)
{
    FilterGraph g;
    g.addFilter (0);
    const auto set = setOf (juce::IIRCoefficients::makeLowPass (48000.0, 1000.0));
    g.setCoefficients (0, 48000.0, set);
    EXPECT_DOUBLE_EQ (g.getSampleRate(), 48000.0);

    // The set equals the stored one, so the whole call is ignored, including its new sample rate.
    // A rate change alone therefore does not reach the band this way.
    g.setCoefficients (0, 96000.0, set);
    EXPECT_DOUBLE_EQ (g.getSampleRate(), 48000.0);
    EXPECT_DOUBLE_EQ (g.getBand (0)->getSampleRate(), 48000.0);

    // The coefficients differ from the stored ones here, so the index is the only reason left for
    // the call to have no effect.
    g.setCoefficients (5, 96000.0, setOf (juce::IIRCoefficients::makeHighPass (48000.0, 1000.0)));
    EXPECT_DOUBLE_EQ (g.getSampleRate(), 48000.0) << "an index outside the bands is ignored";
}

TEST (FilterGraph, TheTooltipShowsGainOrPhaseAtTheMouse)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FilterGraph g;
    g.setSize (600, 300);
    g.addFilter (0);
    // With b0 = 1 and the rest zero the output equals the input, so the gain is 0 dB at any
    // frequency.
    g.setCoefficients (0, 8000.0, makeSet ({ 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }));
    const float x = g.xForFrequency (1000.0);

    g.mouseMove (mouseAt (g, { x, 100.0f }, {}));
    EXPECT_EQ (g.getTooltip(), "1000.0Hz, 0.0dB");

    // A one-sample delay: the phase at an eighth of the rate is -pi/4.
    g.setCoefficients (0, 8000.0, makeSet ({ 0.0f, 1.0f, 0.0f, 0.0f, 0.0f }));
    g.setDrawType (FilterGraph::Phase);
    // The phase is shown in multiples of pi: -2 pi * 1000 / 8000 = -0.25 pi.
    EXPECT_EQ (g.getTooltipTextAt (x), "1000.0Hz, -0.25" + juce::String (juce::CharPointer_UTF8 ("\xcf\x80")) + "rad");

    // The same position gives no text in the Plain style, although the coefficients and the draw
    // type are unchanged.
    g.setPathStyle (FilterGraph::Plain);
    EXPECT_TRUE (g.getTooltipTextAt (x).isEmpty());
}

TEST (FilterGraph, ConnectedFilterDataGivesOneBandPerFilterAndDisablesSilentOnes)
{
    // Reports whatever set the test has stored in it. One that is never given a set reports zeros,
    // which the graph treats as a silent filter.
    struct Filter : public FilterDataObject::Broadcaster
    {
        bool providesCoefficients() const override { return true; }
        CoefficientSet getApproximateCoefficients() const override { return set; }
        CoefficientSet set;
    };

    FilterDataObject::Ptr data = new FilterDataObject();
    data->setSampleRate (48000.0);
    Filter low, silent;
    low.set = setOf (juce::IIRCoefficients::makeLowPass (44100.0, 1000.0));
    ASSERT_TRUE (FilterDataObject::addBroadcaster (&low, data.get()));
    ASSERT_TRUE (FilterDataObject::addBroadcaster (&silent, data.get()));

    FilterGraph g;
    g.setSize (400, 200);
    // Connecting already gives one filter per entry. Their coefficients are checked only after the
    // event below, which fills the entries.
    g.setComplexDataUIBase (data.get());
    EXPECT_EQ (g.getFilterData(), data.get());
    EXPECT_EQ (g.getNumFilters(), 2);

    // A display-index event refreshes the entries (the data listens first), then the bands.
    data->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);
    // Ends the test on a wrong count, because the next lines use both bands through their
    // pointers.
    ASSERT_EQ (g.getNumBands(), 2);
    EXPECT_TRUE (g.getBand (0)->isEnabled());
    EXPECT_FALSE (g.getBand (1)->isEnabled()) << "zero coefficients";
    EXPECT_DOUBLE_EQ (g.getSampleRate(), 48000.0);
    EXPECT_NEAR (g.getBand (0)->getResponse (1000.0).magnitude, std::sqrt (0.5), 1.0e-3);

    // Now both filters report zeros, so all bands are disabled and the graph falls back to the
    // flat line.
    low.set = {};
    data->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);
    EXPECT_EQ (g.createResponsePath().toString(), expectedFlat (FilterGraph::Line, 400.0f, 200.0f).toString());

    // Another kind of data leaves the graph without bands.
    struct NotFilterData : public ComplexDataUIBase
    {
        bool fromBase64String (const juce::String&) override { return true; }
        juce::String toBase64String() const override { return {}; }
    };

    ComplexDataUIBase::Ptr other = new NotFilterData();
    // Connecting an unsuitable kind of data is not refused: it drops the filter data and removes
    // the bands made from it.
    g.setComplexDataUIBase (other.get());
    EXPECT_EQ (g.getFilterData(), nullptr);
    EXPECT_EQ (g.getNumBands(), 0);
    // The data holds raw pointers to these two local objects, so they are taken out while they
    // still exist.
    FilterDataObject::removeBroadcaster (&low, data.get());
    FilterDataObject::removeBroadcaster (&silent, data.get());
}

TEST (FilterGraph, EveryStylePaintsAndAnUnstableBandStaysInsideTheGraph)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FilterGraph g;
    g.setSize (300, 120);
    g.addFilter (0);
    // Poles on the unit circle: the response is infinite at the pole, NaN nowhere drawn.
    g.setCoefficients (0, 44100.0, makeSet ({ 1.0f, 0.0f, 0.0f, -2.0f, 1.0f }));

    const auto bounds = g.createResponsePath().getBounds();
    EXPECT_TRUE (std::isfinite (bounds.getY()) && std::isfinite (bounds.getHeight()));
    // The path may leave the graph by 3 pixels at the top and 6 at the bottom: 120 + 6 = 126.
    EXPECT_GE (bounds.getY(), -3.0f);
    EXPECT_LE (bounds.getBottom(), 126.0f);

    // A second graph without bands keeps its line at half height, y = 60, so the pixels sampled
    // below in rows 1 and 10 are clear of it.
    FilterGraph flat;
    flat.setSize (300, 120);

    for (auto style : { FilterGraph::Line, FilterGraph::Area, FilterGraph::Plain })
    {
        g.setPathStyle (style);
        snapshot (g);
        flat.setPathStyle (style);
        const auto shot = snapshot (flat);
        EXPECT_EQ (shot.getPixelAt (150, 1).getAlpha(), 255) << "opaque, style " << style;

        if (style == FilterGraph::Plain)
        {
            EXPECT_EQ (shot.getPixelAt (150, 10).getARGB(), 0xff111111u) << "its own dark background above the flat line";
        }
    }
}

/** scipy.signal.freqz of the five coefficients b0 b1 b2 a1 a2 at 48 kHz: the magnitudes in dB
    at the frequencies, one a line; empty when python or scipy is missing. */
std::vector<double> scipyMagnitudesDb (const float* c, const std::vector<double>& frequencies)
{
    // The first five arguments are the coefficients, the rest are frequencies. freqz wants the
    // denominator with its leading 1, which the five stored values leave out, and repr prints each
    // result in full precision.
    static const char* script = "import sys\n"
                                "from scipy.signal import freqz\n"
                                "import numpy as np\n"
                                "c = [float (v) for v in sys.argv[1:6]]\n"
                                "f = [float (v) for v in sys.argv[6:]]\n"
                                "w, h = freqz ([c[0], c[1], c[2]], [1.0, c[3], c[4]], worN=f, fs=48000.0)\n"
                                "for v in 20.0 * np.log10 (np.abs (h)): print (repr (float (v)))\n";

    juce::StringArray args { "/usr/bin/python3", "-c", script };

    // The script reads its arguments by position, so the coefficients must come before the
    // frequencies.
    for (int i = 0; i < 5; ++i)
        args.add (juce::String (c[i], 12));

    for (auto f : frequencies)
        args.add (juce::String (f, 9));

    juce::String output;

    // A failed run is recorded as a test failure and gives an empty list, which the caller then
    // catches by comparing sizes.
    if (test::runProgram (args, &output, 60000) != 0)
    {
        ADD_FAILURE() << "scipy.signal.freqz failed: " << output;
        return {};
    }

    std::vector<double> values;

    // Trimming first keeps blank lines at either end from being read as extra zero values.
    for (const auto& line : juce::StringArray::fromLines (output.trim()))
        values.push_back (line.getDoubleValue());

    return values;
}

/** The y of the response line in one pixel column of the screenshot: the brightness-weighted
    centre of the pixels clearly brighter than the grid, in path coordinates (row centre at
    row + 0.5); NaN when the column holds no line. */
double lineCentreInColumn (const juce::Image& shot, int column)
{
    // Weighting by brightness finds the line more finely than whole pixels. If row 10 has
    // brightness 1.0 and row 11 has 0.5, the centre is (10.5 + 0.5 * 11.5) / 1.5, about 10.83.
    double weightSum = 0.0, ySum = 0.0;

    for (int row = 0; row < shot.getHeight(); ++row)
    {
        const float brightness = shot.getPixelAt (column, row).getBrightness();

        if (brightness < 0.3f)
            continue;

        weightSum += brightness;
        ySum += brightness * (row + 0.5);
    }

    // An empty column has a weight of zero; NaN lets the caller tell this apart from a line at the
    // top edge.
    return weightSum > 0.0 ? ySum / weightSum : std::numeric_limits<double>::quiet_NaN();
}

TEST (FilterGraph, TheDrawnResponseMatchesScipyForALowPassAndAPeakBand)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Checked up front so that a machine without scipy skips the test, while an error in the later
    // run counts as a failure.
    if (! test::isProgramAvailable ({ "/usr/bin/python3", "-c", "import scipy.signal" }))
        GTEST_SKIP() << "needs python3-scipy (scripts/setup.sh)";

    struct Case
    {
        const char* name;
        juce::IIRCoefficients coefficients;
        std::vector<double> frequencies;
    };

    // The frequencies are chosen so that the curve stays in the drawn range. The low pass is down
    // by about 14 dB at 2200 Hz, and the peak band reaches about 12 dB at 1000 Hz.
    const Case cases[] = {
        { "low pass", juce::IIRCoefficients::makeLowPass (48000.0, 1000.0),
          { 40.0, 100.0, 200.0, 400.0, 600.0, 800.0, 1000.0, 1300.0, 1700.0, 2200.0 } },
        { "peak +12 dB", juce::IIRCoefficients::makePeakFilter (48000.0, 1000.0, 1.0, 4.0f),
          { 60.0, 200.0, 400.0, 600.0, 800.0, 1000.0, 1250.0, 1600.0, 2500.0, 6000.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Declared before the graph, so the graph is destroyed before its parent window.
        juce::Component window;
        window.setBounds (40, 40, 600, 300);
        FilterGraph g;
        g.setBounds (0, 0, 600, 300);
        // With a white line on black, a pixel's brightness tells how much of it the line covers,
        // which the weighted centre depends on. The second item colour is made transparent so that
        // it adds no brightness.
        g.useComponentColours = true;
        g.setColour (FilterGraph::bgColour, juce::Colours::black);
        g.setColour (FilterGraph::itemColour1, juce::Colours::white);
        g.setColour (FilterGraph::itemColour2, juce::Colours::transparentBlack);
        window.addAndMakeVisible (g);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);

        g.addFilter (0);
        g.setCoefficients (0, 48000.0, setOf (c.coefficients));
        // Showing a window may take several messages, so the screenshot waits until it is on
        // screen.
        ASSERT_TRUE (test::pumpUntil ([&] { return window.isShowing(); }, 10000));

        const auto shot = snapshot (g);
        EXPECT_GT (countColours (shot), 10) << "an antialiased line on the background and grid";

        // The column whose centre lies nearest each frequency, and the frequency of that centre.
        std::vector<int> columns;
        std::vector<double> centreFrequencies;

        for (auto f : c.frequencies)
        {
            // Column n has its centre at n + 0.5. An x of 123.7 gives round (123.2) = 123, whose
            // centre 123.5 is the nearest.
            const int column = juce::roundToInt (g.xForFrequency (f) - 0.5f);
            columns.push_back (column);
            // The reference is calculated for the frequency at the column's centre, not for the
            // one in the table, so rounding to a column adds no error to the comparison.
            centreFrequencies.push_back (g.frequencyForX ((float) column + 0.5f));
        }

        const auto expected = scipyMagnitudesDb (c.coefficients.coefficients, centreFrequencies);
        ASSERT_EQ (expected.size(), columns.size());

        for (size_t i = 0; i < columns.size(); ++i)
        {
            // Outside this range the drawn line need not follow the true gain, so a comparison
            // would say nothing.
            ASSERT_LT (std::abs (expected[i]), g.getMaxGainDb()) << "inside the drawn gain range";
            const double y = lineCentreInColumn (shot, columns[i]);
            ASSERT_FALSE (std::isnan (y)) << "no line in column " << columns[i];
            // The row is converted back to decibels, so the tolerance of 0.5 is in dB and not in
            // pixels.
            EXPECT_NEAR (g.responseGainForY ((float) y), expected[i], 0.5)
                << centreFrequencies[i] << " Hz, column " << columns[i] << ", y " << y;
        }

        // Takes this window off the desktop before the next case opens its own at the same place.
        window.removeFromDesktop();
    }
}

} // namespace
} // namespace quor
