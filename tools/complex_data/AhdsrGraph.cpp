/*
 * Draws an envelope curve from values in a ring buffer, with the running section highlighted and a
 * ball on the curve. refresh copies the values under the buffer's read lock and rebuilds the paths
 * when they changed; a resize rebuilds them too. Display index events move the ball position,
 * whose whole part picks the section and whose fraction is the way through it. paint combines the
 * stored paths with that position, so moving the ball needs no path rebuild.
 */
#include "tools/complex_data/AhdsrGraph.h"

#include "tools/helpers/SafeRepaint.h"
#include "tools/helpers/StandardPath.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

namespace
{
// A NaN would spoil the path coordinates, and as it never equals itself, it would also make
// refresh see a changed envelope each time.
float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

/** The y fraction of a level in dB: 0 dB at the top, -100 dB at the bottom. */
float levelToY (float db) noexcept
{
    // The clamp keeps the base of pow from going negative, which would give NaN. The power spreads
    // out the loud end: -50 dB lands at 0.5^0.4, about 0.76 of the way down.
    return std::pow (juce::jlimit (0.0f, 1.0f, 1.0f - (finiteOrZero (db) + 100.0f) / 100.0f), 0.4f);
}
} // namespace

//==============================================================================
void AhdsrGraph::LookAndFeelMethods::drawAhdsrBackground (juce::Graphics& g, AhdsrGraph& graph)
{
    g.setColour (graph.getColourForAnalyserBase (RingBufferComponentBase::bgColour));
    g.fillRect (graph.getLocalBounds());
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrPath (juce::Graphics& g, AhdsrGraph& graph, const juce::Path& p, bool isActive)
{
    // paint calls this twice: first with the whole curve, then with the active section's closed
    // shape, which gets a faint fill on top and no outline.
    if (isActive)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.fillPath (p);
        return;
    }

    if (graph.isUsingComponentColours())
    {
        g.setColour (graph.findColour (ahdsrBackgroundColour));
        g.fillRect (graph.getLocalBounds());
        g.setColour (graph.findColour (ahdsrFillColour));
        g.fillPath (p);
        g.setColour (graph.findColour (ahdsrLineColour));
        g.strokePath (p, juce::PathStrokeType (1.0f));
        g.setColour (graph.findColour (ahdsrOutlineColour));
        g.drawRect (graph.getLocalBounds(), 1);
        return;
    }

    drawStandardPath (g, p);
    g.setColour (graph.findColour (ahdsrLineColour));
    g.strokePath (p, juce::PathStrokeType (1.0f));
    g.setColour (juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 0x1a));
    g.drawRect (graph.getLocalBounds(), 1);
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrBall (juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> p)
{
    // The line colour may be translucent, as the default is, so the ball takes it at full opacity.
    g.setColour (graph.findColour (ahdsrLineColour).withAlpha (1.0f));
    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (p));
}

//==============================================================================
bool AhdsrGraph::Envelope::operator== (const Envelope& o) const noexcept
{
    return attack == o.attack && attackLevel == o.attackLevel && hold == o.hold && decay == o.decay
        && sustainLevel == o.sustainLevel && release == o.release && attackCurve == o.attackCurve;
}

AhdsrGraph::AhdsrGraph()
{
    setColour (ahdsrBackgroundColour, juce::Colours::transparentBlack);
    setColour (ahdsrFillColour, juce::Colours::white.withAlpha ((juce::uint8) 0x22));
    setColour (ahdsrLineColour, juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 0x4c));
    setColour (ahdsrOutlineColour, juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    setSpecialLookAndFeel (new DefaultLookAndFeel(), true);
    setBufferedToImage (true);
}

AhdsrGraph::~AhdsrGraph()
{
    // Weak references to the graph turn null first. The look and feel is then detached, as JUCE
    // asserts when one is destroyed while a component still refers to it.
    masterReference.clear();
    setLookAndFeel (nullptr);
}

AhdsrGraph::LookAndFeelMethods& AhdsrGraph::getAhdsrLookAndFeel()
{
    // Any look and feel may be set on a component, including one without these drawing methods;
    // the built-in one then steps in.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *methods;

    return defaultLookAndFeel;
}

void AhdsrGraph::setUseComponentColours (bool shouldUse)
{
    useComponentColours = shouldUse;
    repaint();
}

void AhdsrGraph::setBallPosition (float position)
{
    ballPosition.store (position);
    safeRepaint (this);
}

int AhdsrGraph::getActiveSection() const noexcept
{
    const float p = ballPosition.load();

    // The range is tested before the cast, since converting NaN or a huge float to int is
    // undefined. Values between -1 and 0 truncate to 0 and count as attack; 4 up to 5 has no
    // section, so neither highlight nor ball is drawn.
    if (! std::isfinite (p) || p <= -1.0f || p >= 6.0f)
        return -1;

    switch ((int) p)
    {
        case 0: return AttackSection;
        case 1: return HoldSection;
        case 2: return DecaySection;
        case 3:
        case 5: return ReleaseSection;
        default: return -1;
    }
}

void AhdsrGraph::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue)
{
    if (type == ComplexDataUIUpdaterBase::EventType::DisplayIndex)
    {
        setBallPosition ((float) quor::parser_text::toDouble (newValue));
        return;
    }

    RingBufferComponentBase::onComplexDataEvent (type, newValue);
}

void AhdsrGraph::refresh()
{
    if (rb == nullptr)
        return;

    Envelope next;

    {
        const juce::ScopedLock sl (rb->getReadLock());
        const auto& b = rb->getReadBuffer();

        // The size is checked before the samples are read; a buffer of another shape leaves the
        // previous envelope on display.
        if (b.getNumChannels() < 1 || b.getNumSamples() != numEnvelopeValues)
            return;

        const float* d = b.getReadPointer (0);
        next = { finiteOrZero (d[0]), finiteOrZero (d[1]), finiteOrZero (d[2]), finiteOrZero (d[3]),
                 finiteOrZero (d[4]), finiteOrZero (d[5]), finiteOrZero (d[6]) };
    }

    if (! (next == envelope))
    {
        envelope = next;
        rebuildPaths();
    }

    repaint();
}

void AhdsrGraph::resized()
{
    rebuildPaths();
}

void AhdsrGraph::rebuildPaths()
{
    // The code below appends to these paths, so without clearing them old shapes would pile up at
    // each rebuild.
    envelopePath.clear();

    for (auto& p : sectionPaths)
        p.clear();

    const float w = (float) getWidth(), h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    const float W = w - 6.0f, H = h - 6.0f;
    // A time fills at most a fifth of W up to 20000 ms, and the fifth root keeps short times
    // visible: with W = 100, 20 ms takes 20 * 0.001^0.2, about 5 pixels.
    const float unit = 0.2f * W;
    auto time = [unit] (float ms) { return unit * std::pow (juce::jmax (0.0f, ms) / 20000.0f, 0.2f); };

    const float bottom = H + 3.0f;
    // A smaller y is louder, so the peak sits at the louder of attack and sustain level and the
    // decay cannot climb above it.
    const float minLevel = juce::jmin (levelToY (envelope.sustainLevel), levelToY (envelope.attackLevel));
    const float peakY = H * minLevel + 3.0f;
    const float attackX = time (envelope.attack) + 3.0f;
    // attackCurve 0 puts the control point at peak height, 1 at the baseline, and 0.5 on the
    // middle of the chord, which gives a straight line.
    const juce::Point<float> attackControl ((attackX + 3.0f) / 2.0f, (H - H * minLevel) * envelope.attackCurve + peakY);

    auto& attack = sectionPaths[AttackSection];
    envelopePath.startNewSubPath (3.0f, bottom);
    envelopePath.quadraticTo (attackControl, { attackX, peakY });
    attack.startNewSubPath (3.0f, bottom);
    attack.quadraticTo (attackControl, { attackX, peakY });
    attack.lineTo (attackX, bottom);
    attack.closeSubPath();

    const float holdX = attackX + time (envelope.hold);
    envelopePath.lineTo (holdX, peakY);
    sectionPaths[HoldSection].addRectangle (juce::Rectangle<float>::leftTopRightBottom (attackX, peakY, holdX, bottom));

    const float sustainY = H * levelToY (envelope.sustainLevel) + 3.0f;
    const float sustainX = 0.8f * W;
    // Decay gets four times the width of the other stages but is cut at 80% of W, where release
    // starts whatever the earlier times are. With W = 100 and holdX = 20, a decay of 20 ms ends
    // near 40.
    const float decayX = juce::jmin (sustainX, 4.0f * time (envelope.decay) + holdX);
    auto& decay = sectionPaths[DecaySection];
    envelopePath.quadraticTo ({ holdX, sustainY }, { decayX, sustainY });
    envelopePath.lineTo (sustainX, sustainY);
    decay.startNewSubPath (holdX, bottom);
    decay.lineTo (holdX, peakY);
    decay.quadraticTo ({ holdX, sustainY }, { decayX, sustainY });
    // The flat sustain part belongs to the decay shape, so the ball crosses both while the
    // position runs from 2 to 3.
    decay.lineTo (sustainX, sustainY);
    decay.lineTo (sustainX, bottom);
    decay.closeSubPath();

    const juce::Point<float> releaseEnd (sustainX + time (envelope.release), bottom);
    auto& release = sectionPaths[ReleaseSection];
    // The control point straight below the start makes the curve drop steeply and then flatten out
    // towards the baseline.
    envelopePath.quadraticTo ({ sustainX, bottom }, releaseEnd);
    release.startNewSubPath (sustainX, bottom);
    release.lineTo (sustainX, sustainY);
    release.quadraticTo ({ sustainX, bottom }, releaseEnd);
    release.closeSubPath();
}

std::optional<juce::Point<float>> AhdsrGraph::getBallPoint() const
{
    const int section = getActiveSection();

    if (section < 0)
        return std::nullopt;

    const auto bounds = sectionPaths[(size_t) section].getBounds();
    const float p = ballPosition.load();
    // Position 2.25 with decay bounds starting at x = 20 and 60 wide gives x = 35.
    const float x = bounds.getX() + (p - std::floor (p)) * bounds.getWidth();
    // The baseline lies 3 pixels above the component's lower edge and the probe ends 4 above it,
    // so a curve point resting on the baseline gives no crossing.
    const juce::Line<float> probe (x, 0.0f, x, (float) getHeight() - 4.0f);

    // The search runs on the open envelope line, as the closed section shapes also have vertical
    // sides and a bottom edge that are not part of the curve.
    for (juce::PathFlatteningIterator it (envelopePath); it.next();)
    {
        juce::Point<float> crossing;

        if (juce::Line<float> (it.x1, it.y1, it.x2, it.y2).intersects (probe, crossing))
            return crossing;
    }

    return std::nullopt;
}

void AhdsrGraph::paint (juce::Graphics& g)
{
    auto& laf = getAhdsrLookAndFeel();
    laf.drawAhdsrBackground (g, *this);
    laf.drawAhdsrPath (g, *this, envelopePath, false);

    const int section = getActiveSection();

    if (section < 0)
        return;

    laf.drawAhdsrPath (g, *this, sectionPaths[(size_t) section], true);

    // Without a crossing, for example when the paths are empty, the section highlight stands
    // without a ball.
    if (const auto ball = getBallPoint())
        laf.drawAhdsrBall (g, *this, *ball);
}

} // namespace quor
