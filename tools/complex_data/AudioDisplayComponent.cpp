/*
 * Lays draggable sample ranges over an audio thumbnail and converts between their samples and
 * their pixels. Pixels follow samples in refreshSampleAreaBounds; a drag goes the other way, and
 * its samples are written only in SampleArea::mouseUp, which then calls notifyListeners. While the
 * mouse moves, the edge component resizes the area first, and the area, listening to its own
 * edges, corrects the result in checkBounds. Both conversions depend on the display's width and
 * total sample count, so they give useful results only once the display has a size and the
 * thumbnail a length.
 */
#include "tools/complex_data/AudioDisplayComponent.h"

#include "tools/events/CallOnMessageThreadSafe.h"

#include <cmath>

namespace quor
{

namespace
{
constexpr int minimumAreaWidth = 16;
constexpr int edgeWidth = 8;
} // namespace

//==============================================================================
AudioDisplayComponent::SampleArea::AreaEdge::AreaEdge (SampleArea& a, Edge e)
    : juce::ResizableEdgeComponent (&a, nullptr, e), area (a), isLeft (e == leftEdge)
{
}

void AudioDisplayComponent::SampleArea::AreaEdge::paint (juce::Graphics& g)
{
    const auto over = isMouseOver(), dragging = isMouseButtonDown();

    // A look-and-feel set on the edge that draws edges itself (a style sheet's) goes first.
    if (auto* m = dynamic_cast<ResizableEdgeLookAndFeelMethods*> (&getLookAndFeel()))
        if (m->drawResizableEdge (g, *this, isLeft ? leftEdge : rightEdge, over, dragging))
            return;

    // Else the area's own edge look, also when another look-and-feel was set on the edge. It
    // is shared by both edges: it draws the outer line on the painting one's side.
    area.edgeLaf->paintingLeftEdge = isLeft;
    // This JUCE method has no parameter for the side, so paintingLeftEdge must be set just before
    // the call; a value left from the other edge would put the line on the inner side.
    area.edgeLaf->drawStretchableLayoutResizerBar (g, getWidth(), getHeight(), true, over, dragging);
}

void AudioDisplayComponent::SampleArea::EdgeLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool,
                                                                                           bool isMouseOver, bool isMouseDragging)
{
    if (isMouseDragging)
    {
        // The uint8 casts select the byte overload of withAlpha: 0x4c is 76 of 255, about 0.3. The
        // float overload expects 0 to 1.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (g.getClipBounds());
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
        g.fillRect (paintingLeftEdge ? 0 : w - 1, 0, 1, h); // the outer side of the edge
        return;
    }

    // Outside a drag the edge shows only under the mouse, at 0x33 of 255 (0.2); with alpha 0 the
    // fill leaves nothing visible.
    g.setColour (SampleArea::getAreaColour (area.areaType).withAlpha (isMouseOver ? (juce::uint8) 0x33 : (juce::uint8) 0));
    g.fillRect (g.getClipBounds());
}

AudioDisplayComponent::SampleArea::SampleArea (int type, AudioDisplayComponent* parent)
    : parentDisplay (parent), areaType (type)
{
    // Both edges must exist before setAreaEnabled or resized runs, since those dereference them
    // without a test.
    edgeLaf = std::make_unique<EdgeLookAndFeel> (*this);
    leftEdge = std::make_unique<AreaEdge> (*this, juce::ResizableEdgeComponent::leftEdge);
    rightEdge = std::make_unique<AreaEdge> (*this, juce::ResizableEdgeComponent::rightEdge);

    for (auto* e : { leftEdge.get(), rightEdge.get() })
    {
        e->setLookAndFeel (edgeLaf.get());
        // As a listener the area receives the edges' events in its own mouse methods, after the
        // edge has handled them; eventComponent then tells which edge it was.
        e->addMouseListener (this, true);
        addAndMakeVisible (e);
    }

    // Only the edges take the mouse: clicks inside the range reach the display below.
    setInterceptsMouseClicks (false, true);
    setAreaEnabled (false);
}

AudioDisplayComponent::SampleArea::~SampleArea()
{
    // edgeLaf is declared after the edges and so is destroyed before them; without this step they
    // would still point to it during their own destruction.
    for (auto* e : { leftEdge.get(), rightEdge.get() })
    {
        e->removeMouseListener (this);
        e->setLookAndFeel (nullptr);
    }
}

juce::Colour AudioDisplayComponent::SampleArea::getAreaColour (int type)
{
    switch (type)
    {
        case 0: return juce::Colour (0xffffffff);
        case 1: return juce::Colour (0xff5e892f);
        case 2: return juce::Colour (0xff59a2b1);
        case 3: return juce::Colour (0xffcfc75c);
        default: return juce::Colour (0x00000000);
    }
}

// Sets the samples only: the bounds stay as they are until refreshSampleAreaBounds runs, and no
// listener is told.
void AudioDisplayComponent::SampleArea::setSampleRange (juce::Range<int> r)
{
    sampleRange = r;
    repaint();
}

void AudioDisplayComponent::SampleArea::setAreaEnabled (bool shouldBeEnabled)
{
    areaEnabled = shouldBeEnabled;
    leftEdge->setInterceptsMouseClicks (shouldBeEnabled, false);
    rightEdge->setInterceptsMouseClicks (shouldBeEnabled, false);
    repaint();
}

void AudioDisplayComponent::SampleArea::setGamma (float newGamma)
{
    gamma = juce::jlimit (0.125f, 16.0f, newGamma);
    repaint();
}

void AudioDisplayComponent::SampleArea::setReversed (bool shouldBeReversed)
{
    reversed = shouldBeReversed;
    repaint();
}

// The limits are stored as pixels, so they fit only the display width and sample count at the time
// of the call. If just one of the ranges is empty, the limits stay on and that edge is pinned to a
// single position.
void AudioDisplayComponent::SampleArea::setAllowedSampleRanges (juce::Range<int> leftSamples, juce::Range<int> rightSamples)
{
    if (leftSamples.isEmpty() && rightSamples.isEmpty())
    {
        useConstrainer = false;
        return;
    }

    useConstrainer = true;
    leftEdgeRange = { getXForSample (leftSamples.getStart()), getXForSample (leftSamples.getEnd()) };
    rightEdgeRange = { getXForSample (rightSamples.getStart()), getXForSample (rightSamples.getEnd()) };
}

// Takes x in the coordinates of the area's parent. With 1000 samples on a 500-pixel display, x =
// 250 gives 500 and the right border, x = 500, gives 1000, one past the last sample, which suits
// an exclusive range end.
int AudioDisplayComponent::SampleArea::getSampleForX (int x) const
{
    if (parentDisplay == nullptr || parentDisplay->getWidth() <= 0)
        return 0;

    auto* parent = getParentComponent();
    const auto displayX = parent != nullptr ? parentDisplay->getLocalPoint (parent, juce::Point<int> (x, 0)).x : x;
    const auto total = (double) parentDisplay->getTotalSampleAmount();
    return (int) (total * (double) displayX / (double) parentDisplay->getWidth());
}

int AudioDisplayComponent::SampleArea::getXForSample (int sample) const
{
    if (parentDisplay == nullptr)
        return 0;

    const auto total = parentDisplay->getTotalSampleAmount();
    // With 1000 samples on 500 pixels, sample 999 lands on x = 500. A range end of 1000 would
    // exceed 1.0, and jmin holds it at the same place. One sample or none maps to 0, which avoids
    // dividing by zero.
    const double proportion = total > 1 ? juce::jmin (1.0, (double) sample / (double) (total - 1)) : 0.0;
    const int x = juce::roundToInt ((double) parentDisplay->getWidth() * proportion);

    auto* parent = getParentComponent();
    return parent != nullptr ? parent->getLocalPoint (parentDisplay, juce::Point<int> (x, 0)).x : x;
}

void AudioDisplayComponent::SampleArea::mouseDown (const juce::MouseEvent& e)
{
    // mouseUp compares against this width to tell a real drag from a plain click.
    prevWidth = getWidth();
    leftEdgeClicked = e.eventComponent == leftEdge.get();

    if (parentDisplay != nullptr)
        parentDisplay->setCurrentArea (this);
}

void AudioDisplayComponent::SampleArea::mouseDrag (const juce::MouseEvent&)
{
    checkBounds();

    // This area is skipped because its bounds are now ahead of its sampleRange, which changes only
    // in mouseUp; laying it out again would snap the edge back under the mouse.
    if (parentDisplay != nullptr)
        parentDisplay->refreshSampleAreaBounds (this);
}

void AudioDisplayComponent::SampleArea::mouseUp (const juce::MouseEvent& e)
{
    checkBounds();
    leftEdgeClicked = e.eventComponent == leftEdge.get();

    // An unchanged width leaves the samples untouched, so a click on an edge neither rounds the
    // range to pixels nor calls the listeners.
    if (getWidth() == prevWidth || parentDisplay == nullptr)
        return;

    // Only the dragged side is converted from pixels; the other keeps its exact sample unless it
    // is crossed. Moving the start of 100..400 to 450 gives 450..450, and moving its end to 50
    // gives 50..50.
    if (leftEdgeClicked)
    {
        const int start = getSampleForX (getX());
        sampleRange.setStart (start);

        if (sampleRange.getEnd() < start)
            sampleRange.setEnd (start);
    }
    else
    {
        const int end = getSampleForX (getRight());

        if (sampleRange.getStart() > end)
            sampleRange = { end, end };
        else
            sampleRange.setEnd (end);
    }

    parentDisplay->notifyListeners();
}

// Corrects the bounds in a fixed order: minimum width, left border, right border, then the allowed
// ranges. The last step wins, so an allowed range may leave the area narrower than the minimum.
void AudioDisplayComponent::SampleArea::checkBounds()
{
    const int displayWidth = parentDisplay != nullptr ? parentDisplay->getWidth() : getParentWidth();
    const int h = getHeight();

    if (getWidth() < minimumAreaWidth)
    {
        // The side that is not being dragged stays in place, so the area does not slide along with
        // the mouse.
        if (leftEdgeClicked)
            setBounds (getRight() - minimumAreaWidth, 0, minimumAreaWidth, h);
        else
            setBounds (getX(), 0, minimumAreaWidth, h);
    }

    if (getX() < 0)
        setBounds (0, 0, getRight(), h);

    // A left edge pushed beyond the display keeps the minimum width inside it.
    if (getRight() > displayWidth)
    {
        // On a 500-pixel display an area from 495 to 511 becomes 484 to 500. The outer jmax covers
        // displays narrower than the minimum width.
        const int x = juce::jmax (0, juce::jmin (getX(), displayWidth - minimumAreaWidth));
        setBounds (x, 0, juce::jmax (0, displayWidth - x), h);
    }

    if (! useConstrainer)
        return;

    // At most one limit is applied per call, the left edge's being tested first; each correction
    // moves one side and keeps the other.
    const int right = getRight();

    if (getX() < leftEdgeRange.getStart())
        setBounds (leftEdgeRange.getStart(), 0, right - leftEdgeRange.getStart(), h);
    else if (getX() > leftEdgeRange.getEnd())
        setBounds (leftEdgeRange.getEnd(), 0, right - leftEdgeRange.getEnd(), h);
    else if (right < rightEdgeRange.getStart())
        setBounds (getX(), 0, rightEdgeRange.getStart() - getX(), h);
    else if (right > rightEdgeRange.getEnd())
        setBounds (getX(), 0, rightEdgeRange.getEnd() - getX(), h);
}

void AudioDisplayComponent::SampleArea::resized()
{
    leftEdge->setBounds (0, 0, edgeWidth, getHeight());
    rightEdge->setBounds (getWidth() - edgeWidth, 0, edgeWidth, getHeight());
}

void AudioDisplayComponent::SampleArea::paint (juce::Graphics& g)
{
    const auto colour = getAreaColour (areaType);

    if (areaType != 3)
    {
        // getThumbnailLookAndFeel returns null when there is no thumbnail, so a non-null result is
        // what permits dereferencing getThumbnail here.
        if (parentDisplay != nullptr)
            if (auto* laf = parentDisplay->getThumbnailLookAndFeel())
                laf->drawThumbnailRange (g, *parentDisplay->getThumbnail(), getLocalBounds().toFloat(), areaType, colour,
                                         areaEnabled);
        return;
    }

    // The fade: a curve of exponent gamma rising over the area (falling when reversed).
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The path starts and ends on the bottom line, so closing it gives a fillable shape. Exponent
    // 1 needs a single straight line; other exponents are sampled every 3 pixels. In a 100 by 100
    // area with gamma 2, x = 51 gives 0.51 squared, 0.26, and so y = 74. At zero width the loop
    // does not run, so x / w is never evaluated.
    juce::Path p;

    if (! reversed)
    {
        p.startNewSubPath (0.0f, h);

        if (gamma == 1.0f)
            p.lineTo (w, 0.0f);
        else
            for (float x = 0.0f; x < w; x += 3.0f)
                p.lineTo (x, h - std::pow (x / w, gamma) * h);

        p.lineTo (w, h);
    }
    else
    {
        p.startNewSubPath (w, h);

        if (gamma == 1.0f)
        {
            p.lineTo (0.0f, 0.0f);
        }
        else
        {
            // The same curve mirrored: the height computed for x is placed at w - x, so the points
            // run from the bottom right up to the left.
            for (float x = 0.0f; x < w; x += 3.0f)
                p.lineTo (w - x, h - std::pow (x / w, gamma) * h);
        }

        p.lineTo (0.0f, h);
    }

    p.closeSubPath();
    g.setColour (colour.withAlpha (areaEnabled ? 0.1f : 0.05f));
    g.fillPath (p);
    g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

//==============================================================================
AudioDisplayComponent::AudioDisplayComponent()
{
    // No area is created here. With an empty list the refresh loop does nothing and
    // paintOverChildren returns early.
    formatManager.registerBasicFormats();
    preview = std::make_unique<QuorAudioThumbnail>();
    preview->setLookAndFeel (&defaultLaf);
    addAndMakeVisible (*preview);
}

AudioDisplayComponent::~AudioDisplayComponent()
{
    // The areas hold a plain pointer to this display, so they are deleted first, while the
    // thumbnail still exists.
    areas.clear();
    preview->setLookAndFeel (nullptr);
    preview.reset();
}

// The cast gives null when the thumbnail uses a look-and-feel without these methods; the ranges
// and the ruler are then not drawn.
QuorAudioThumbnail::LookAndFeelMethods* AudioDisplayComponent::getThumbnailLookAndFeel() const
{
    return preview != nullptr ? dynamic_cast<QuorAudioThumbnail::LookAndFeelMethods*> (&preview->getLookAndFeel()) : nullptr;
}

void AudioDisplayComponent::addAreaListener (Listener* l)
{
    if (l != nullptr)
        listeners.addIfNotAlreadyThere (l);
}

void AudioDisplayComponent::removeAreaListener (Listener* l)
{
    listeners.removeAllInstancesOf (l);
}

void AudioDisplayComponent::notifyListeners()
{
    // The index is -1 when no current area was set or it is not in the list, so listeners must be
    // ready for that value.
    const int index = areas.indexOf (currentArea);

    // Counting down lets a listener remove itself inside the callback without another being
    // missed; an index past a shortened array reads as null and is skipped.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->rangeChanged (this, index);

    repaint();
}

void AudioDisplayComponent::refreshSampleAreaBounds (SampleArea* areaToSkip)
{
    for (int i = 0; i < areas.size(); ++i)
    {
        auto* a = areas[i];

        if (a == areaToSkip)
            continue;

        const int x1 = a->getXForSample (a->getSampleRange().getStart());
        const int x2 = a->getXForSample (a->getSampleRange().getEnd());
        a->leftEdge->setTooltip (juce::String (a->getSampleRange().getStart()));
        a->rightEdge->setTooltip (juce::String (a->getSampleRange().getEnd()));

        // When area 0 is the skipped one, the thumbnail keeps its previous range until a later
        // call includes that area.
        if (i == 0)
        {
            preview->setRange (x1, x2);
            preview->repaint();
        }

        a->setBounds (x1, 0, x2 - x1, getHeight());
    }

    repaint();
}

void AudioDisplayComponent::setPlaybackPosition (double normalisedPosition)
{
    // Setting the same position again posts no repaint.
    if (normalisedPosition == playbackPosition)
        return;

    playbackPosition = normalisedPosition;
    callOnMessageThreadSafe (this, [] (AudioDisplayComponent& d) { d.repaint(); });
}

int AudioDisplayComponent::getTotalSampleAmount() const
{
    // Rounded: the length went through seconds, and truncation would lose the last sample.
    return juce::roundToInt (getSampleRate() * preview->getTotalLength());
}

void AudioDisplayComponent::mouseMove (const juce::MouseEvent& e)
{
    // Stored in samples, not pixels: x = 250 on a 500-pixel display of 1000 samples gives 500. It
    // keeps its last value when the mouse leaves.
    if (getWidth() > 0)
        hoverPosition = (float) e.x / (float) getWidth() * (float) getTotalSampleAmount();
}

void AudioDisplayComponent::paintOverChildren (juce::Graphics& g)
{
    if (preview->getTotalLength() == 0.0 || areas.isEmpty())
        return;

    auto* area0 = areas[0];
    const int total = getTotalSampleAmount();

    // The division is between integers: 1000 pixels for 100 samples gives 10 and draws the lines,
    // 999 gives 9 and does not. The test also keeps the loop short, at no more than a tenth of the
    // width.
    if (total > 0 && getWidth() / total > 9)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));

        for (int i = 0; i < total; ++i)
            g.fillRect (area0->getXForSample (i), 0, 1, getHeight());
    }

    if (playbackPosition > 0.0 && area0->getWidth() > 0)
    {
        // The limited value is written back, so a position of 1.2 reads as 1.0 after this paint.
        // Positions of 0 or less draw no ruler.
        playbackPosition = juce::jlimit (0.0, 1.0, playbackPosition);
        // The position runs over area 0, not over the whole file: with the area at x = 100 and 200
        // wide, 0.25 puts the ruler at 150.
        const auto x = (double) area0->getX() + playbackPosition * (double) area0->getWidth();

        if (auto* laf = getThumbnailLookAndFeel())
            laf->drawThumbnailRuler (g, *preview, (int) x);
    }
}

void AudioDisplayComponent::resized()
{
    preview->setBounds (getLocalBounds());
    // setBounds calls resized only when the size changes; the direct call makes the thumbnail lay
    // itself out each time. updateRanges is pure virtual, so this method must not be reached from
    // the base constructor or destructor.
    preview->resized();
    refreshSampleAreaBounds (nullptr);
    updateRanges (nullptr);
}

} // namespace quor
