/*
 * Turns the stored responses of a list of filter bands into one drawn curve. A band receives a
 * design from addEqBand or addFilter and a drawable set from setCoefficients or the bound filter
 * data, and getResponse evaluates that set at one frequency. When painting, createResponsePath
 * walks the pixel columns, turns each into a frequency, multiplies the enabled bands' magnitudes
 * and turns the decibels into a height, while createGridPath lays its lines on the same axes. The
 * band list, the filter count, the gain range and the line count are shared state for these steps.
 */
#include "tools/complex_data/FilterGraph.h"

#include "tools/helpers/StandardPath.h"

#include <cmath>
#include <cstring>

namespace quor
{

namespace
{
// Compares bytes, not float values: 0.0f and -0.0f count as different, while a NaN with the same
// bits counts as equal, so handing over the same set again is still recognised.
bool sameBits (const juce::IIRCoefficients& a, const juce::IIRCoefficients& b) noexcept
{
    return std::memcmp (a.coefficients, b.coefficients, sizeof (a.coefficients)) == 0;
}

// A coefficient of -0.0f has its sign bit set and makes this false. setBandsFromData uses the
// result to switch bands off.
bool allZeroBits (const juce::IIRCoefficients& c) noexcept
{
    for (auto v : c.coefficients)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof (bits));

        if (bits != 0)
            return false;
    }

    return true;
}

/** The decade of f: 10^floor (log10 f), robust against log10 answering 2.9999 for 1000. */
double decadeOf (double f)
{
    // The small offset is added before floor, so a log10 of 2.9999999999 still gives 1000 and not
    // 100. For 20 the result is 10.
    return std::pow (10.0, std::floor (std::log10 (f) + 1.0e-9));
}

// A magnitude of 1 gives 0 dB and 0.5 about -6.02 dB. A magnitude of 0 gives minus infinity, which
// createResponsePath has to handle.
double toDecibels (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}
} // namespace

//==============================================================================
juce::IIRCoefficients FilterGraph::FilterBand::zeroCoefficients()
{
    juce::IIRCoefficients c;
    std::fill (std::begin (c.coefficients), std::end (c.coefficients), 0.0f);
    return c;
}

// Writes only the design coefficients. getResponse reads the separate response member, so the
// curve does not follow this call.
void FilterGraph::FilterBand::setEqBand (double frequency, double q, float gainFactor, int type)
{
    switch (type)
    {
        case 0: coefficients = juce::IIRCoefficients::makeLowShelf (sampleRate, frequency, q, gainFactor); break;
        case 1: coefficients = juce::IIRCoefficients::makeHighShelf (sampleRate, frequency, q, gainFactor); break;
        case 2: coefficients = juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, q, gainFactor); break;
        default: break;
    }

    gain = 1.0;
}

// Computes a bilinear-transform design with the cutoff prewarped through tan. At a quarter of the
// sample rate, k is pi / 4 and c is 1, so d is about 0.293, a1 is 0 and a2 about 0.172. The
// frequency must lie between 0 and half the sample rate, where tan (k) is positive and finite.
void FilterGraph::FilterBand::setFilter (double frequency, int type)
{
    if (type != 0 && type != 1)
        return;

    const double k = juce::MathConstants<double>::pi * frequency / sampleRate;
    const double c = type == 0 ? 1.0 / std::tan (k) : std::tan (k);
    const double sqrt2 = juce::MathConstants<double>::sqrt2;
    const double d = 1.0 / (1.0 + sqrt2 * c + c * c);
    const double b1 = type == 0 ? 2.0 * d : -2.0 * d;
    // The two types differ in c and in the signs of b1 and a1. This gives the low pass a gain of 1
    // at 0 Hz and the high pass a gain of 1 at half the sample rate.
    const double a1 = type == 0 ? 2.0 * d * (1.0 - c * c) : 2.0 * d * (c * c - 1.0);
    const double a2 = d * (1.0 - sqrt2 * c + c * c);

    // The order is b0, b1, b2, a1, a2 with a0 normalised to 1, the same layout getResponse reads.
    auto* out = coefficients.coefficients;
    out[0] = (float) d;
    out[1] = (float) b1;
    out[2] = (float) d;
    out[3] = (float) a1;
    out[4] = (float) a2;
    gain = 1.0;
}

void FilterGraph::FilterBand::setCoefficientSet (const FilterDataObject::CoefficientSet& set)
{
    response = set;
    coefficients = set.coefficients;
    gain = 1.0;
}

FilterGraph::FilterBand::Response FilterGraph::FilterBand::getResponse (double frequency) const
{
    // Frequency as a fraction of the sample rate: 0.5 is the Nyquist frequency, and 11025 Hz at
    // 44100 Hz gives 0.25.
    const double x = frequency / sampleRate;

    // A custom function replaces the coefficient formula. It is called once with true for the
    // magnitude and once with false for the phase, and the gain scales only the magnitude. Without
    // a context of its own it receives the band's stored set.
    if (response.customResponse != nullptr)
    {
        auto* context = response.customContext != nullptr ? response.customContext : (void*) &response;
        return { response.customResponse (context, true, x) * gain, response.customResponse (context, false, x) };
    }

    using C = std::complex<double>;
    const double omega = juce::MathConstants<double>::twoPi * x;
    const C z = omega == 0.0 ? C (1.0) : std::polar (1.0, omega);
    const auto* c = response.coefficients.coefficients;

    // Evaluates the transfer function on the unit circle, dividing by z for each sample of delay.
    // A zero denominator can make h non-finite, and createResponsePath catches that when it
    // computes the height.
    const C numerator = C (c[0]) + C (c[1]) / z + C (c[2]) / (z * z);
    const C denominator = C (1.0) + C (c[3]) / z + C (c[4]) / (z * z);
    const C h = numerator / denominator;

    // A set that names no stage count is one stage (a zero set then reads as no response).
    const int stages = juce::jmax (1, response.numStages);
    // Identical stages in series multiply, so a stage magnitude of 0.5 with two stages gives 0.25
    // before the gain.
    return { std::pow (std::abs (h), (double) stages) * gain, std::atan2 (h.imag(), h.real()) };
}

//==============================================================================
void FilterGraph::LookAndFeelMethods::drawFilterBackground (juce::Graphics& g, FilterGraph& fg)
{
    if (fg.useComponentColours)
    {
        g.fillAll (fg.findColour (bgColour));
        return;
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff444444), 0.0f, 0.0f, juce::Colour (0xff222222), 0.0f, (float) fg.getHeight(), false));
    g.fillAll();
    g.setColour (juce::Colour (0x66d3d3d3));
    g.drawRect (fg.getLocalBounds(), 1);
}

void FilterGraph::LookAndFeelMethods::drawFilterPath (juce::Graphics& g, FilterGraph& fg, const juce::Path& p)
{
    if (! fg.useComponentColours)
    {
        drawStandardPath (g, p);
        return;
    }

    g.setColour (fg.findColour (itemColour2));
    g.fillPath (p);
    g.setColour (fg.findColour (itemColour1));
    g.strokePath (p, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void FilterGraph::LookAndFeelMethods::drawFilterGridLines (juce::Graphics& g, FilterGraph& fg, const juce::Path& grid)
{
    const auto colour = juce::Colour (0x22ffffff);
    // Both labels keep 4 pixels of margin and at most 300 pixels of width. The top label takes its
    // height first and the bottom one gets what is left, so they cannot overlap: a graph 30 pixels
    // high leaves 22, split into 18 and 4.
    const int w = juce::jmax (juce::jmin (fg.getWidth(), 300) - 8, 0);
    const int h = juce::jmax (fg.getHeight() - 8, 0);
    const int top = juce::jmin (h, 18);
    const int bottom = juce::jmin (h - top, 18);
    const auto labels = fg.getGainLabels();

    g.setColour (colour);
    g.setFont (juce::Font (13.0f));
    g.drawText (labels[0], juce::Rectangle<int> (4, 4, w, top), juce::Justification::left, false);
    g.drawText (labels[1], juce::Rectangle<int> (4, h + 4 - bottom, w, bottom), juce::Justification::left, false);
    g.strokePath (grid, juce::PathStrokeType (0.5f));
}

//==============================================================================
FilterGraph::FilterGraph (int initialNumFilters) : numFilters (juce::jmax (0, initialNumFilters))
{
    setSpecialLookAndFeel (new DefaultLookAndFeel(), true);
    // JUCE does not paint what lies behind an opaque component, so the background step must cover
    // the whole area, also in a look-and-feel that overrides drawFilterBackground.
    setOpaque (true);

    setColour (bgColour, juce::Colour (0xff333333));
    setColour (itemColour1, juce::Colours::white);
    setColour (itemColour2, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    setColour (itemColour3, juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    setColour (textColour, juce::Colours::white);

    setSize (500, 300);
}

FilterGraph::~FilterGraph()
{
    // Weak references are cleared first, so their holders read null while the rest is taken apart.
    masterReference.clear();

    if (filterData != nullptr)
        filterData->removeEventListener (this);

    filterData = nullptr;
    bands.clear();
    // JUCE expects a look-and-feel to be out of use before it is deleted, so the component lets go
    // of it here.
    setLookAndFeel (nullptr);
}

//==============================================================================
void FilterGraph::clearBands()
{
    // Passing true deletes the band objects, so pointers obtained from getBand or getActiveBands
    // must not be used afterwards.
    bands.clear (true);
    bands.minimiseStorageOverheads();
    numFilters = 0;
    repaint();
}

void FilterGraph::addEqBand (int type)
{
    auto* band = bands.add (new FilterBand());
    band->setEqBand (100.0, 1.0, 0.0f, type);
    // The count follows the list, so the first added band replaces the count given to the
    // constructor: 4 becomes 1.
    numFilters = bands.size();
}

void FilterGraph::addFilter (int type)
{
    auto* band = bands.add (new FilterBand());
    band->setFilter (100.0, type);
    numFilters = bands.size();
}

void FilterGraph::setCoefficients (int index, double newSampleRate, const FilterDataObject::CoefficientSet& set)
{
    // OwnedArray returns null for an index out of range, which the check below turns into a silent
    // return.
    auto* band = bands[index];

    if (band == nullptr || sameBits (band->getCoefficients(), set.coefficients))
        return;

    band->setSampleRate (newSampleRate);
    band->setCoefficientSet (set);
    // The graph keeps just the latest rate for getSampleRate. The curve uses the rate stored in
    // each band.
    sampleRate = newSampleRate;
    repaint();
}

//==============================================================================
void FilterGraph::setGainRange (float range)
{
    // A range of 12 gives 6 dB and 3 lines. For multiples of 3 the lines lie 6 dB apart, because
    // maxGainDb / 3 gaps share a span of twice maxGainDb. The range has to be above 6, since
    // getGainScale divides by maxGainDb.
    maxGainDb = (double) range - 6.0;
    numHorizontalLines = juce::roundToInt (((double) range - 6.0) / 3.0) + 1;
    repaint();
}

juce::StringArray FilterGraph::getGainLabels() const
{
    const auto text = juce::String (maxGainDb, 1) + "dB";
    return { text, "-" + text };
}

// The line count also sets the vertical scale of the curve through getGainScale. Call this after
// setGainRange, which overwrites the count.
void FilterGraph::setNumHorizontalLines (int numLines)
{
    numHorizontalLines = numLines;
    repaint();
}

void FilterGraph::setBypassed (bool shouldBeBypassed)
{
    if (bypassed == shouldBeBypassed)
        return;

    bypassed = shouldBeBypassed;
    repaint();
}

//==============================================================================
float FilterGraph::xForFrequency (double frequency) const
{
    const double w = (double) getWidth();
    // At a width of 505 the axis has 500 pixels for three decades: 20 Hz lies at 2.5, 200 Hz at
    // about 169.2 and 20 kHz at 502.5. The frequency must be above 0.
    return (float) (2.5 + (w - 5.0) * std::log (frequency / lowFrequency) / std::log (highFrequency / lowFrequency));
}

double FilterGraph::frequencyForX (float x) const
{
    const double w = (double) getWidth();
    // Exact inverse of xForFrequency, without clamping: at a width of 505, x = 0 reads about 19.3
    // Hz, slightly below the axis start. A width of 5 would divide by zero.
    return lowFrequency * std::pow (highFrequency / lowFrequency, ((double) x - 2.5) / (w - 5.0));
}

double FilterGraph::getGainScale() const
{
    const double h = (double) getHeight();
    const double mid = h / 2.0;
    return (mid - (h - 5.0) / (double) (numHorizontalLines + 1) - 2.5) / maxGainDb;
}

float FilterGraph::yForResponseGain (double gainDb) const
{
    return (float) ((double) getHeight() / 2.0 - gainDb * getGainScale());
}

double FilterGraph::responseGainForY (float y) const
{
    return ((double) getHeight() / 2.0 - (double) y) / getGainScale();
}

float FilterGraph::yForGain (double gainDb, double range) const
{
    // With a range of 18 and a height of 300, +9 dB lies at 75, 0 dB at 150, and +24 dB is held at
    // 0.
    return (float) ((double) getHeight() * juce::jlimit (0.0, 1.0, 0.5 - gainDb / (2.0 * range)));
}

double FilterGraph::gainForY (float y, double range) const
{
    const double h = (double) getHeight();

    // A component without height would divide by zero below, so it reads as 0 dB.
    if (h == 0.0)
        return 0.0;

    return range * (1.0 - 2.0 * juce::jlimit (0.0, 1.0, (double) y / h));
}

juce::Array<const FilterGraph::FilterBand*> FilterGraph::getActiveBands() const
{
    juce::Array<const FilterBand*> active;
    // The filter count may exceed the number of bands, as when the constructor was given a count
    // and no band has been added yet.
    const int n = juce::jmin (numFilters, bands.size());

    for (int i = 0; i < n; ++i)
        if (bands.getUnchecked (i)->isEnabled())
            active.add (bands.getUnchecked (i));

    return active;
}

juce::Path FilterGraph::createFlatPath() const
{
    const float w = (float) getWidth(), h = (float) getHeight(), mid = h / 2.0f;
    juce::Path p;

    switch (pathStyle)
    {
        case Line:
            // Ends lie outside the component, so the ends of a stroked line stay out of view. The
            // Area outline below does the same with its sides and bottom.
            p.startNewSubPath (-3.0f, mid);
            p.lineTo (w + 3.0f, mid);
            break;
        case Area:
            p.startNewSubPath (-1.0f, h + 1.0f);
            p.lineTo (-1.0f, mid);
            p.lineTo (w + 1.0f, mid);
            p.lineTo (w + 1.0f, h + 1.0f);
            p.closeSubPath();
            break;
        case Plain:
            p.startNewSubPath (0.0f, h);
            p.lineTo (0.0f, mid);
            p.lineTo (w, mid);
            p.lineTo (w, h);
            p.closeSubPath();
            break;
    }

    return p;
}

juce::Path FilterGraph::createResponsePath() const
{
    if (numFilters == 0 || bypassed)
        return createFlatPath();

    const auto active = getActiveBands();

    if (active.isEmpty())
        return createFlatPath();

    juce::Path p;
    // The first band is tested alone: an exact 0 at the low end of the axis returns an empty path.
    // A zero from a later band does not, and is drawn through the clamping below.
    double m = active.getFirst()->getResponse (lowFrequency).magnitude;

    if (m == 0.0)
        return p;

    for (int i = 1; i < active.size(); ++i)
        m *= active.getUnchecked (i)->getResponse (lowFrequency).magnitude;

    const float w = (float) getWidth(), h = (float) getHeight(), mid = h / 2.0f;
    const double s = getGainScale();
    const double db0 = toDecibels (m);

    // A magnitude that is not a number (a zero or broken denominator) sits at the bottom.
    auto clampedY = [&] (double db) {
        // A product of 0 arrives as minus infinity decibels and, with a positive scale, becomes an
        // infinite y that is limited to the bottom edge. NaN needs its own test because jlimit
        // would pass it through.
        const double y = (double) mid - db * s;
        return std::isnan (y) ? h : (float) juce::jlimit (0.0, (double) h, y);
    };

    // These two sub-paths have no segments, but they stretch the path's bounds past both corners,
    // so the bounds do not shrink and grow with the curve.
    p.startNewSubPath (-3.0f, -3.0f);
    p.startNewSubPath (w + 6.0f, h + 6.0f);

    switch (pathStyle)
    {
        // Line starts and ends at mid-height, so filling it covers the area between the curve and
        // 0 dB.
        case Line: p.startNewSubPath (-3.0f, mid); break;
        case Plain: p.startNewSubPath (0.0f, h); break;
        case Area:
            p.startNewSubPath (-1.0f, h + 1.0f);
            // This point lies outside the visible area and is left unclamped when finite, so the
            // edge keeps the curve's own level.
            p.lineTo (-1.0f, std::isfinite (db0) ? (float) ((double) mid - db0 * s) : clampedY (db0));
            break;
    }

    double lastDb = db0;

    for (int x = 0; (float) x < w; ++x)
    {
        const double f = frequencyForX ((float) x);
        double product = 1.0;

        // Multiplying magnitudes adds decibels: bands of 2 and 0.5 give 1, which is 0 dB. The cost
        // is width times active bands, so 500 pixels and 4 bands take 2000 evaluations per paint.
        for (auto* band : active)
            product *= band->getResponse (f).magnitude;

        lastDb = toDecibels (product);
        p.lineTo ((float) x, clampedY (lastDb));
    }

    switch (pathStyle)
    {
        case Line:
            p.lineTo (w + 3.0f, mid);
            break;
        case Plain:
            p.lineTo (w, h);
            p.closeSubPath();
            break;
        case Area:
            p.lineTo (w + 1.0f, std::isfinite (lastDb) ? (float) ((double) mid - lastDb * s) : clampedY (lastDb));
            p.lineTo (w + 1.0f, h + 1.0f);
            p.closeSubPath();
            break;
    }

    return p;
}

juce::Path FilterGraph::createGridPath() const
{
    juce::Path grid;
    const float w = (float) getWidth(), h = (float) getHeight();

    for (int i = 1; i <= numHorizontalLines; ++i)
    {
        // This spacing must stay in step with getGainScale, or the curve would no longer meet the
        // lines at the labelled gains.
        const float y = 2.5f + (float) i * (h - 5.0f) / (float) (numHorizontalLines + 1);
        grid.startNewSubPath (0.0f, y);
        grid.lineTo (w, y);
    }

    const double step = decadeOf (lowFrequency);

    // Starts one step above the low end: 20 Hz has the decade 10, so the first line is 30. The
    // step is taken anew each time, so 90 is followed by 100 and then 200. The last line is 10000,
    // as 20000 is not below the high end.
    for (double f = (std::floor (lowFrequency / step) + 1.0) * step; f < highFrequency; f += decadeOf (f))
    {
        const float x = xForFrequency (f);
        grid.startNewSubPath (x, 2.5f);
        grid.lineTo (x, h - 2.5f);
    }

    return grid;
}

juce::String FilterGraph::getTooltipTextAt (float x) const
{
    if (pathStyle == Plain || bands.isEmpty())
        return {};

    const double f = frequencyForX (x);
    const int n = juce::jmin (numFilters, bands.size());
    const auto first = bands.getFirst()->getResponse (f);
    double magnitude = first.magnitude;
    double phase = first.phase;

    for (int i = 1; i < n; ++i)
    {
        const auto r = bands.getUnchecked (i)->getResponse (f);
        magnitude *= r.magnitude;
        phase += r.phase;
    }

    const auto frequencyText = juce::String (f, 1) + "Hz, ";

    if (drawType == Gain)
        return frequencyText + juce::String (toDecibels (magnitude), 1) + "dB";

    // The phase is a plain sum and is not wrapped, so two bands at 0.75 pi read 1.50. The sign
    // goes through CharPointer_UTF8 because juce::String expects ASCII in a plain char literal.
    return frequencyText + juce::String (phase / juce::MathConstants<double>::pi, 2) + juce::String (juce::CharPointer_UTF8 ("\xcf\x80")) + "rad";
}

FilterGraph::LookAndFeelMethods& FilterGraph::getFilterLookAndFeel()
{
    // A cast of a pointer gives null, not an exception, when the look-and-feel in use does not
    // implement these methods.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *methods;

    return fallbackLookAndFeel;
}

//==============================================================================
void FilterGraph::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Must run before filterData is replaced, or the old data would keep this graph as a listener.
    if (filterData != nullptr)
        filterData->removeEventListener (this);

    clearBands();
    // Data of another type, or null, casts to null and leaves the graph unbound with no bands.
    filterData = dynamic_cast<FilterDataObject*> (newData);

    if (filterData != nullptr)
    {
        const int count = filterData->getNumCoefficients();

        for (int i = 0; i < count; ++i)
            bands.add (new FilterBand())->setCoefficientSet (filterData->getCoefficients (i));

        numFilters = count;
        filterData->addEventListener (this);
    }

    repaint();
}

// Needs filterData to be set, which onComplexDataEvent checks before calling.
void FilterGraph::setBandsFromData()
{
    const int count = filterData->getNumCoefficients();

    // Bands are rebuilt only when the count changes. Otherwise the objects are reused and pointers
    // from getBand stay valid.
    if (count != numFilters)
    {
        clearBands();

        for (int i = 0; i < count; ++i)
            bands.add (new FilterBand());

        numFilters = bands.size();
    }

    for (int i = 0; i < juce::jmin (count, bands.size()); ++i)
    {
        const auto set = filterData->getCoefficients (i);
        auto* band = bands.getUnchecked (i);
        // An all-zero set would pull the whole product down to 0, so its band is left out of the
        // curve until it gets real coefficients.
        band->setEnabled (! allZeroBits (set.coefficients));
        band->setCoefficientSet (set);
    }

    sampleRate = filterData->getSampleRate();
}

void FilterGraph::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    // Other event types leave the bands and the picture as they are.
    if (type != ComplexDataUIUpdaterBase::EventType::DisplayIndex || filterData == nullptr)
        return;

    setBandsFromData();
    repaint();
}

void FilterGraph::mouseMove (const juce::MouseEvent& e)
{
    setTooltip (getTooltipTextAt (e.position.x));
}

void FilterGraph::paint (juce::Graphics& g)
{
    if (pathStyle == Plain)
    {
        g.fillAll (juce::Colour (0xff111111));
        responsePath = createResponsePath();
        const juce::ColourGradient fill (juce::Colour (0xaaffffff), 0.0f, 0.0f, juce::Colour (0x55ffffff), 0.0f, (float) getHeight(), false);
        g.setGradientFill (fill);
        g.fillPath (responsePath);
        // Uses the gradient still set as the fill from the path above.
        g.drawRect (getLocalBounds(), 1);
        return;
    }

    auto& laf = getFilterLookAndFeel();
    laf.drawFilterBackground (g, *this);

    if (showGrid)
    {
        gridPath = createGridPath();
        laf.drawFilterGridLines (g, *this, gridPath);
    }

    // Drawn last, so the curve lies over the background and the grid.
    responsePath = createResponsePath();
    laf.drawFilterPath (g, *this, responsePath);
}

} // namespace quor
