/*
 * Draws the small curve displays of signal nodes and runs the editor of the up/down compressor. In
 * the displays, rebuildPath() reads the current parameter values and turns them into path points,
 * mostly through a static builder. Values are plotted as 1 - y, because y grows downwards on
 * screen. The compressor editor has a second flow: timerCallback() takes a peak from the display
 * buffer into meterValue, and paint() draws it beside the bounds that resized() gave the curve.
 */
#include "CurveVisualisers.h"

#include "nodeflow/nodes/dynamics/UpDownComp.h"
#include "tools/complex_data/SimpleRingBuffer.h"

#include <cmath>

namespace nodeflow
{
namespace
{
/** Not finite or denormal: 0. */
double sanitise (double v) noexcept
{
    return std::isfinite (v) && (v == 0.0 || std::abs (v) >= std::numeric_limits<double>::min()) ? v : 0.0;
}

/** A line through (i, 1 - y_i). */
template <typename F>
void addCurve (juce::Path& p, int numPoints, F&& y)
{
    for (int i = 0; i < numPoints; ++i)
    {
        const auto point = juce::Point<float> ((float) i, (float) (1.0 - sanitise (y (i))));

        if (i == 0)
            p.startNewSubPath (point);
        else
            p.lineTo (point);
    }
}

// Two empty sub-paths that draw nothing but stretch the path's bounds to the unit square, so
// smaller content keeps its proportion when the path is scaled by its bounds.
void addUnitFrame (juce::Path& p)
{
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (1.0f, 1.0f);
}

double sine (int i) noexcept { return std::sin (juce::MathConstants<double>::twoPi * (double) i / 100.0); }
} // namespace

namespace fx
{
void bitcrush_editor::buildPath (double bitDepth, bool bipolar, juce::Path& p)
{
    // Steps per unit, and below it the step height: a bit depth of 5 gives s = 4 and q = 0.25. An
    // overflowing s turns the products into NaN, which addCurve() plots as 0.
    const auto s = std::pow (2.0, bitDepth / 2.5);
    const auto q = 1.0 / s;

    addCurve (p, 100, [&] (int i) {
        const auto x = (double) i / 100.0 - 50.0;

        if (bipolar)
            return (x > 0.0 ? std::floor (s * x) : std::ceil (s * x)) * q;

        return std::ceil (s * x) * q - q / 2.0;
    });
}

void bitcrush_editor::rebuildPath (juce::Path& p)
{
    buildPath (getParameterValue (0), getParameterValue (1) != 0.0, p);
}

void sampleandhold_editor::buildPath (double counter, juce::Path& p)
{
    // The clamp precedes the cast, since converting an out-of-range double to int is undefined. A
    // counter of 35 gives n = 3; a value that is not finite gives 0, and then every point takes a
    // fresh sine value.
    const auto n = std::isfinite (counter) ? (int) juce::jlimit (0.0, 1.0e6, std::trunc (counter / 10.0)) : 0;
    int k = 0;
    double h = 0.0;
    std::array<double, 100> held {};

    for (int i = 0; i < 100; ++i)
    {
        // With n = 3, points 0 to 2 keep the initial 0, and new values are taken at points 3, 7,
        // 11 and so on.
        if (k < n)
            ++k;
        else
        {
            k = 0;
            h = sine (i);
        }

        held[(size_t) i] = h;
    }

    addCurve (p, 100, [&] (int i) { return held[(size_t) i]; });
}

void sampleandhold_editor::rebuildPath (juce::Path& p)
{
    if (findParentNode() != nullptr)
        buildPath (getParameterValue (0), p);
}

int phase_delay_editor::getOffset (double frequency)
{
    auto position = std::isfinite (frequency) ? juce::jlimit (0.0, 1.0, (frequency - 20.0) / 19980.0) : 0.0;
    // The exponent maps 480 / 19980, the position of 500 Hz, to 0.5, so low frequencies get more
    // of the 49 steps. It is positive, so 0 and 1 stay fixed.
    position = std::pow (position, std::log (0.5) / std::log (480.0 / 19980.0));
    return (int) std::nearbyint (position * 49.0);
}

void phase_delay_editor::buildPaths (double frequency, juce::Path& main, juce::Path& reference)
{
    const auto o = getOffset (frequency);
    // The modulo keeps the index inside the one period of 100 points. At 20 Hz the offset is 0 and
    // the curve starts at sine (50), which is the reference inverted.
    addCurve (main, 100, [o] (int k) { return sine ((o + k + 50) % 100); });
    addCurve (reference, 100, [] (int i) { return sine (i); });
}

void phase_delay_editor::rebuildPath (juce::Path& p)
{
    buildPaths (getParameterValue (0), p, dashPath);
}

void reverb_editor::buildPath (double damping, double width, double size, juce::Path& p)
{
    addUnitFrame (p);

    for (int i = 0; i < 8; ++i)
    {
        // Higher damping shrinks the inner rectangles: for i = 4, damping 0 gives f = 0.5 and
        // damping 1 gives 0.25.
        const auto f = sanitise (std::pow ((double) i * 0.125, sanitise (damping) + 1.0));
        const auto w = (float) sanitise (2.0 * f * width), h = (float) sanitise (f * size);
        p.addRectangle (juce::Rectangle<float> (w, h).withCentre ({ 0.5f, 0.5f }));
    }
}

void reverb_editor::rebuildPath (juce::Path& p)
{
    buildPath (getParameterValue (0), getParameterValue (1), getParameterValue (2), p);
}
} // namespace fx

namespace math
{
map_editor::map_editor (quor::PooledUIUpdater* updater) : simple_visualiser (updater)
{
    setSize (256, 100);
}

void map_editor::rebuildPath (juce::Path& p)
{
    // Parameters 0 and 1 mark the left edge, 2 and 3 the right. With v = 0, 1, 0.25, 0.75 the
    // solid lines run from y = 1 to 0.75 and from 0 to 0.25, and the dashed centre stays at 0.5.
    double v[4];

    for (int k = 0; k < 4; ++k)
    {
        auto r = getParameterRange (k);
        r.updateIdentity();
        v[k] = (float) sanitise (r.convertTo0to1 (getParameterValue (k), false));
    }

    addUnitFrame (p);
    p.startNewSubPath (0.0f, (float) (1.0 - v[0]));
    p.lineTo (1.0f, (float) (1.0 - v[2]));
    p.startNewSubPath (0.0f, (float) (1.0 - v[1]));
    p.lineTo (1.0f, (float) (1.0 - v[3]));

    addUnitFrame (dashPath);
    dashPath.startNewSubPath (0.0f, (float) (1.0 - (v[0] + v[1]) / 2.0));
    dashPath.lineTo (1.0f, (float) (1.0 - (v[2] + v[3]) / 2.0));
}
} // namespace math

namespace dynamics
{
void updown_editor::viz::buildPaths (const double (&parameters)[5], juce::Path& main, juce::Path& reference, juce::Path& grid)
{
    // A fresh processor, never prepared: every setting takes effect at once.
    auto c = std::make_unique<updown_comp>();
    c->setLowThreshold (parameters[0]);
    c->setLowRatio (juce::jlimit (0.2, 100.0, std::isfinite (parameters[1]) ? parameters[1] : 1.0));
    c->setHighThreshold (parameters[2]);
    c->setHighRatio (juce::jlimit (0.2, 100.0, std::isfinite (parameters[3]) ? parameters[3] : 1.0));
    c->setKnee (std::isfinite (parameters[4]) ? parameters[4] : 0.0);
    c->reset();

    addUnitFrame (main);
    std::array<double, 100> o {};

    for (int i = 0; i < 100; ++i)
        o[(size_t) i] = juce::jlimit (0.0, 1.0, sanitise ((double) c->getCurveValue ((float) i / 100.0f)));

    main.startNewSubPath (0.0f, (float) (1.0 - o[0]));

    // x runs to 99 here but to 1 in the reference and grid, so the paths line up once each is
    // scaled by its own bounds.
    for (int i = 1; i < 100; ++i)
        main.lineTo ((float) i, (float) (1.0 - o[(size_t) i]));

    for (auto g : { 0.25f, 0.5f, 0.75f })
    {
        grid.startNewSubPath (g, 0.0f);
        grid.lineTo (g, 1.0f);
        grid.startNewSubPath (0.0f, g);
        grid.lineTo (1.0f, g);
    }

    reference.startNewSubPath (0.0f, 1.0f);
    reference.lineTo (1.0f, 0.0f);
}

void updown_editor::viz::rebuildPath (juce::Path& p)
{
    thickness = 2.0f;
    const double parameters[5] = { getParameterValue (0), getParameterValue (1), getParameterValue (2), getParameterValue (3), getParameterValue (4) };
    buildPaths (parameters, p, dashPath, gridPath);
}

updown_editor::updown_editor (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<data::pimpl::dynamic_base> (slot, updater),
      visualiser (updater),
      dragger (updater)
{
    addAndMakeVisible (visualiser);
    addAndMakeVisible (dragger);
    // Comes last so that resized() runs with both children added. The dynamics.updown_comp row of
    // the size table repeats these numbers; change them together.
    setSize (358, 330);
}

juce::Component* updown_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new updown_editor (static_cast<data::pimpl::dynamic_base*> (object), updater);
}

float updown_editor::readPeak (const juce::AudioBuffer<float>& buffer)
{
    // The buffer may be shorter than 30 ms at 44.1 kHz: only the samples it holds are read.
    const auto n = juce::jmin (meterLength, buffer.getNumSamples());

    if (buffer.getNumChannels() == 0 || n <= 0)
        return 0.0f;

    float peak = 0.0f;
    const auto* d = buffer.getReadPointer (0);

    for (int i = 0; i < n; ++i)
        if (std::isfinite (d[i]))
            peak = juce::jmax (peak, std::abs (d[i]));

    return juce::jlimit (0.0f, 1.0f, peak);
}

void updown_editor::timerCallback()
{
    float m = 0.0f;

    if (auto* slot = getObject())
        if (auto* rb = slot->getDisplayBuffer (0))
        {
            const juce::ScopedLock sl (rb->getReadLock());
            m = readPeak (rb->getReadBuffer());
        }

    // Rises at once and decays by 3 % per tick: from 1.0 it takes 23 ticks to fall below 0.5.
    // Without a buffer m is 0 and the meter fades.
    meterValue = m > meterValue ? m : meterValue * 0.97f;
    repaint();
}

void updown_editor::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto k = juce::jmin (h, 28);
    dragger.setBounds (0, h - k, w, k);
    // At 358 x 330 the handle takes the bottom 28 pixels, c is 282 and the curve sits at x = 38,
    // which centres it.
    const auto c = juce::jmax (h - k - 20, 0);
    visualiser.setBounds ((w + k - h) / 2 + 10, 10, c, c);
}

void updown_editor::paint (juce::Graphics& g)
{
    const auto v = visualiser.getBounds().toFloat();
    const auto mw = juce::jmin (v.getWidth(), 18.0f);
    // A full 18 pixel bar starts 2 pixels right of the curve, where the child cannot cover it. The
    // white level grows from the top down.
    const auto bx = v.getX() + v.getWidth() - mw + 20.0f;
    g.setColour (juce::Colours::black);
    g.fillRect (juce::Rectangle<float> (bx, v.getY(), mw, v.getHeight()));
    g.setColour (juce::Colours::white);
    g.fillRect (juce::Rectangle<float> (bx, v.getY(), mw, juce::jmin (v.getHeight(), v.getHeight() * meterValue)));
}
} // namespace dynamics

} // namespace nodeflow
