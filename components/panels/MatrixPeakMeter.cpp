/*
 * Reads peak values from a processor's channel matrix or another source and paints them as bars or
 * rows of LED segments. On each timer tick the inner component fetches the peaks, applies the skew
 * and the held maximum, and asks for a repaint only when something changed. Its paint goes through
 * a look and feel that can draw meters, else through cached images, else through the default
 * drawing; the last two share MeterLayout and have to give the same picture. The panel parses the
 * layout properties and copies them into a new inner component when content is created. A small
 * stereo meter at the end polls one processor with its own timer.
 */
#include "MatrixPeakMeter.h"

#include "components/presets/PresetBrowser.h"
#include "core/main_controller/MainController.h"
#include "tools/helpers/FloatSanitizers.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <cstring>

namespace quor
{

namespace
{
const PanelPropertyTable& meterProperties()
{
    // The rows belong to consecutive property ids starting at SegmentLedSize, so a new row and its
    // id have to be added at the same position.
    static const PanelPropertyTable table (MatrixPeakMeter::SegmentLedSize,
                                           { { "SegmentLedSize", 0.0 },
                                             { "UseSourceChannels", false },
                                             { "ChannelIndexes", juce::var (juce::Array<juce::var>()) },
                                             { "UpDecayTime", 0.0 },
                                             { "DownDecayTime", 0.0 },
                                             { "SkewFactor", 1.0 },
                                             { "PaddingSize", 1.0 },
                                             { "ShowMaxPeak", true } });
    return table;
}

/** 0 for values that are no number (a meter shows nothing rather than a NaN bar). */
float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}
} // namespace

//==============================================================================
/** Where the default drawing puts each channel's strip and, with LED segments, each segment.
    Outside the anonymous namespace: the meter's own nested Layout derives from it. */
struct MeterLayout
{
    MeterLayout (juce::Rectangle<float> bounds, int channels, bool isVertical, float segment, float paddingSize)
        : vertical (isVertical), padding (paddingSize), segmentSize (segment)
    {
        // Without channels numStrips and slots stay 0, and the drawing loops do nothing.
        if (channels <= 0)
            return;

        // The padding is also the outer margin, limited to half of the smaller side so that the
        // area never turns inside out. For a vertical meter of 41 x 102 with 2 channels and
        // padding 1, the area is 39 x 100 and each strip (39 - 1) / 2 = 19 wide, at x = 1 and x =
        // 21.
        auto area = bounds.reduced (juce::jmin (paddingSize, bounds.getWidth() * 0.5f, bounds.getHeight() * 0.5f));
        const float across = isVertical ? area.getWidth() : area.getHeight();
        const float thickness = (across - (float) (channels - 1) * paddingSize) / (float) channels;

        // Written as a negated comparison so that NaN is refused along with zero and negative
        // thicknesses.
        if (! (thickness > 0.0f))
            return;

        // The array is fixed at maxChannels, so further channels get no strip, although the
        // thickness was worked out for all of them.
        numStrips = juce::jmin (channels, (int) strips.size());

        for (int i = 0; i < numStrips; ++i)
        {
            strips[(size_t) i] = isVertical ? area.removeFromLeft (thickness) : area.removeFromTop (thickness);

            if (isVertical)
                area.removeFromLeft (paddingSize);
            else
                area.removeFromTop (paddingSize);
        }

        length = isVertical ? strips[0].getHeight() : strips[0].getWidth();

        if (usesSegments())
        {
            // Rounds to a whole number of slots and then stretches them to fill the strip exactly.
            // A length of 100 with segments of 4 and padding 1 gives 100 / 5 = 20 slots of 5; a
            // length of 103 gives 21 slots of about 4.9.
            slots = juce::roundToInt (length / (segmentSize + paddingSize));
            slotLength = slots > 0 ? length / (float) slots : 0.0f;
        }
    }

    // Sizes below one pixel, including the default 0, select continuous bars.
    bool usesSegments() const noexcept { return segmentSize >= 1.0f; }

    /** Segment s of a strip, counted from the start of the strip (the bottom when vertical). */
    juce::Rectangle<float> getSegment (int strip, int s) const
    {
        const auto& r = strips[(size_t) strip];
        const float start = (float) s * slotLength;
        // Each slot is a segment followed by its padding. With slots of 5 and padding 1 in a strip
        // ending at y = 101, segment 0 covers 97 to 101 and segment 1 covers 92 to 96.
        const float segment = juce::jmax (0.0f, slotLength - padding);
        return vertical ? juce::Rectangle<float> (r.getX(), r.getBottom() - start - segment, r.getWidth(), segment)
                        : juce::Rectangle<float> (r.getX() + start, r.getY(), segment, r.getHeight());
    }

    /** The lit bar of a strip showing value (0 ... 1). */
    juce::Rectangle<float> getBar (int strip, float value) const
    {
        const auto& r = strips[(size_t) strip];
        const float bar = juce::jmin (length, value * length);
        return vertical ? r.withTop (r.getBottom() - bar) : r.withWidth (bar);
    }

    /** The segment index (counted from 1) of a marker at maxPeak, -1 for none. */
    int getMarkerIndex (float maxPeak) const noexcept { return maxPeak > 0.0f ? juce::roundToInt ((float) slots * maxPeak) : -1; }
    // With 20 slots a value of 0.52 gives 10.4 and lights 10 segments. A marker at the same value
    // has index 10, which is segment 9 when counted from 0; one that rounds to index 0 matches no
    // segment.
    int getNumLit (float value) const noexcept { return juce::roundToInt ((float) slots * value); }

    bool vertical;
    float padding, segmentSize;
    int numStrips = 0;
    std::array<juce::Rectangle<float>, MatrixPeakMeter::InternalComp::maxChannels> strips;
    float length = 0.0f;
    int slots = 0;
    float slotLength = 0.0f;
};

namespace
{
// Accepts a null array as all zeros, which is how a switched-off maximum arrives. The finite test
// has to come before jlimit, since NaN passes its comparisons unchanged.
float clampedValue (const float* values, int i) noexcept
{
    return values != nullptr ? juce::jlimit (0.0f, 1.0f, finiteOrZero (values[i])) : 0.0f;
}
} // namespace

void MatrixPeakMeter::LookAndFeelMethods::drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues, const float* maxPeaks,
                                                               int numChannels, bool isVertical, float segmentSize,
                                                               float paddingSize, juce::Component* c)
{
    if (c == nullptr || numChannels <= 0)
        return;

    // The colour ids are the meter's own: 0 is the background, 1 the unlit part, 2 the lit part
    // and 3 the marker. createContentFor sets all four.
    g.fillAll (c->findColour (0));

    const MeterLayout layout (c->getLocalBounds().toFloat(), numChannels, isVertical, segmentSize, paddingSize);
    juce::RectangleList<float> lit, unlit, markers;

    // Segments are gathered for all strips and filled at the end, one colour at a time; plain bars
    // are drawn straight away, the strip first, then the bar, then the marker on top.
    for (int i = 0; i < layout.numStrips; ++i)
    {
        const auto& strip = layout.strips[(size_t) i];
        const float value = clampedValue (peakValues, i);
        const float maxPeak = clampedValue (maxPeaks, i);

        if (! layout.usesSegments())
        {
            g.setColour (c->findColour (1));
            g.fillRect (strip);

            g.setColour (c->findColour (2));
            g.fillRect (layout.getBar (i, value));

            if (maxPeak > 0.0f)
            {
                g.setColour (c->findColour (3));
                // The two-pixel marker ends at the peak: a horizontal strip of length 100 with a
                // maximum of 0.5 gets it from 48 to 50. Horizontally, a peak less than two pixels
                // long narrows the marker instead of moving it before the strip.
                const float at = maxPeak * layout.length;

                if (isVertical)
                    g.fillRect (strip.getX(), strip.getBottom() - at, strip.getWidth(), 2.0f);
                else
                    g.fillRect (strip.getX() + juce::jmax (0.0f, at - 2.0f), strip.getY(), juce::jmin (2.0f, at), strip.getHeight());
            }

            continue;
        }

        const int numLit = layout.getNumLit (value);
        const int markerIndex = maxPeaks != nullptr ? layout.getMarkerIndex (maxPeak) : -1;

        for (int s = 0; s < layout.slots; ++s)
        {
            const auto r = layout.getSegment (i, s);

            // The marker is tested first, so its segment shows the marker colour whether or not
            // the value reaches it.
            if (s + 1 == markerIndex)
                markers.add (r);
            else if (s < numLit)
                lit.add (r);
            else
                unlit.add (r);
        }
    }

    // Markers alone are not drawn: the method stops at the background. updateSegmentFrame repeats
    // this rule and has to follow any change here.
    if (lit.isEmpty() && unlit.isEmpty())
        return;

    g.setColour (c->findColour (1));
    g.fillRectList (unlit);
    g.setColour (c->findColour (2));
    g.fillRectList (lit);
    g.setColour (c->findColour (3));
    g.fillRectList (markers);
}

//==============================================================================
MatrixPeakMeter::InternalComp::MatrixSource::MatrixSource (RoutableProcessor& r)
    : matrix (r.getMatrix()), owner (dynamic_cast<Processor*> (&r))
{
}

RoutableProcessor::MatrixData* MatrixPeakMeter::InternalComp::MatrixSource::getMatrix() const
{
    // The matrix belongs to the processor, so the stored reference may be used only while owner is
    // not null. The other methods all go through this getter and report 0 channels or a peak of 0
    // afterwards.
    return owner != nullptr ? &matrix : nullptr;
}

int MatrixPeakMeter::InternalComp::MatrixSource::getNumChannels (bool isSource) const
{
    auto* m = getMatrix();
    return m == nullptr ? 0 : (isSource ? m->getNumSourceChannels() : m->getNumDestinationChannels());
}

float MatrixPeakMeter::InternalComp::MatrixSource::getPeak (int channel, bool isSource) const
{
    auto* m = getMatrix();
    return m != nullptr ? m->getGainValue (channel, isSource) : 0.0f;
}

void MatrixPeakMeter::InternalComp::MatrixSource::setMeteredChannels (const juce::Array<int>& channels, bool shouldAdd)
{
    if (auto* m = getMatrix())
        m->setMeteredChannels (channels, shouldAdd);
}

// ownSource has to be declared before source, because source is initialised from it. An ownSource
// that is set also tells sourceIsAlive that there is a processor to check.
MatrixPeakMeter::InternalComp::InternalComp (MainController* mc, RoutableProcessor& processor)
    : ControlledObject (mc),
      SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr),
      ownSource (std::make_unique<MatrixSource> (processor)),
      source (ownSource.get())
{
}

// The source is only pointed to, so it has to outlive the meter: the destructor still calls it.
// sourceIsAlive returns true for it without a check.
MatrixPeakMeter::InternalComp::InternalComp (MainController* mc, PeakSource& s)
    : ControlledObject (mc),
      SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr),
      source (&s)
{
}

MatrixPeakMeter::InternalComp::~InternalComp()
{
    // The timer stops first, so no tick reads peaks while the channels are being given back.
    stop();
    // Gives back exactly the channels that were registered; once the processor is gone,
    // MatrixSource ignores the call.
    source->setMeteredChannels (registeredChannels, false);
}

bool MatrixPeakMeter::InternalComp::sourceIsAlive() const
{
    return ownSource == nullptr || ownSource->getMatrix() != nullptr;
}

juce::Array<int> MatrixPeakMeter::InternalComp::getWatchedChannels() const
{
    // The list is returned as it was given; clamping to the channels present happens later, in
    // readPeaks.
    if (! channelIndexes.isEmpty())
        return channelIndexes;

    // Without a list the meter shows every channel, so it watches them all: the matrix
    // measures only watched channels, and a meter of unwatched ones would stay dark.
    juce::Array<int> all;

    for (int i = 0; i < maxChannels; ++i)
        all.add (i);

    return all;
}

void MatrixPeakMeter::InternalComp::setChannelIndexes (const juce::Array<int>& indexes)
{
    // The old channels are given back before the list changes, since registeredChannels is the
    // only record of them. Going from 0, 1 to 1, 2 first removes 0 and 1 and then adds 1 and 2. At
    // the first call the record is empty.
    source->setMeteredChannels (registeredChannels, false);
    channelIndexes = indexes;
    registeredChannels = getWatchedChannels();
    source->setMeteredChannels (registeredChannels, true);
}

void MatrixPeakMeter::InternalComp::timerCallback()
{
    // A hidden meter reads nothing, so its held maxima do not count down either.
    if (isShowing())
        readPeaks();
}

void MatrixPeakMeter::InternalComp::readPeaks()
{
    if (! sourceIsAlive())
        return;

    // A source may report more channels than the arrays hold; the limit protects every index used
    // below.
    const int n = juce::jlimit (0, maxChannels, source->getNumChannels (useSourceChannels));
    // A list shorter than the channel count sets the number of strips: with 8 channels the list 2,
    // 5 gives two strips. With 2 channels a list of four entries still gives two.
    const int shown = (! channelIndexes.isEmpty() && channelIndexes.size() < n) ? channelIndexes.size() : n;
    bool changed = shown != numChannels;
    numChannels = shown;

    for (int i = 0; i < numChannels; ++i)
    {
        // An index beyond the source is moved to its last channel, so 9 on a source with 4
        // channels shows channel 3. The loop does not run when n is 0, so the upper limit n - 1 is
        // never negative here.
        const int channel = i < channelIndexes.size() ? juce::jlimit (0, n - 1, channelIndexes[i]) : i;
        const float peak = finiteOrZero (source->getPeak (channel, useSourceChannels));
        // A skew below 1 lifts quiet signals: a peak of 0.25 with a skew of 0.5 is shown as 0.5. A
        // negative peak is raised to 0 first, and an infinite result, such as 0 with a negative
        // skew, becomes 0.
        const float x = finiteOrZero (std::pow (juce::jmax (0.0f, peak), skewFactor));
        auto& held = holdCounters[(size_t) i];

        if (showMaxPeak)
        {
            // Only a strictly higher value restarts the hold. After a peak of 0.8 a steady 0.5
            // leaves the marker at 0.8 until the counter runs out; it then drops to 0, and the
            // next read raises it to 0.5.
            if (x > maxPeaks[(size_t) i])
            {
                maxPeaks[(size_t) i] = x;
                held = holdTicks;
                changed = true;
            }
            else if (held > 0 && --held == 0)
            {
                // The counter stops at 0: a long silence never runs it below.
                maxPeaks[(size_t) i] = 0.0f;
                changed = true;
            }
        }

        // A difference small enough to count as silence asks for no repaint, so a steady meter
        // costs no drawing. The new value is stored either way.
        if (! FloatSanitizers::isSilence (x - currentValues[(size_t) i]))
            changed = true;

        currentValues[(size_t) i] = x;
    }

    if (changed)
        repaint();
}

void MatrixPeakMeter::InternalComp::paint (juce::Graphics& g)
{
    // numChannels is the count found by readPeaks, so this component draws nothing before its
    // first read.
    if (! sourceIsAlive() || numChannels == 0)
        return;

    // A look and feel that implements the drawing methods takes over entirely and bypasses the
    // cache, whose images hold only the default look.
    auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (methods == nullptr)
    {
        if (paintFromCache (g))
            return;

        methods = &defaultMethods;
    }

    methods->drawMatrixPeakMeter (g, currentValues.data(), showMaxPeak ? maxPeaks.data() : nullptr, numChannels,
                                  getWidth() < getHeight(), segmentSize, padding, this);
}


// Compares everything the images are drawn from. A new setting that affects the default drawing
// has to be added here, or old images would stay in use.
bool MatrixPeakMeter::InternalComp::LayerCache::Key::operator== (const Key& o) const noexcept
{
    return width == o.width && height == o.height && numChannels == o.numChannels && vertical == o.vertical
           && segmentSize == o.segmentSize && padding == o.padding && colours == o.colours;
}

void MatrixPeakMeter::InternalComp::updateLayerCache (const LayerCache::Key& key)
{
    // Normal frames end here; the images are redrawn only after a change of size, channel count,
    // segment settings or colours.
    if (layers.valid && layers.key == key)
        return;

    layers.key = key;
    layers.valid = true;

    const MeterLayout layout (getLocalBounds().toFloat(), key.numChannels, key.vertical, key.segmentSize, key.padding);
    // All images take this one format, because copyPixels moves raw bytes between them. An opaque
    // background needs no alpha channel.
    const bool opaque = juce::Colour (key.colours[0]).isOpaque();

    // Each image is the direct drawing with every strip (or segment) in one state.
    auto draw = [&] (juce::Image& image, int colourIndex)
    {
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, key.width, key.height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (key.colours[0]));

        if (layout.usesSegments())
        {
            juce::RectangleList<float> all;

            for (int i = 0; i < layout.numStrips; ++i)
                for (int s = 0; s < layout.slots; ++s)
                    all.add (layout.getSegment (i, s));

            g.setColour (juce::Colour (key.colours[(size_t) colourIndex]));
            g.fillRectList (all);
            return;
        }

        // Bars are drawn over the unlit strip here too, as in the direct drawing, so that a
        // translucent lit colour blends to the same result.
        for (int i = 0; i < layout.numStrips; ++i)
        {
            g.setColour (juce::Colour (key.colours[1]));
            g.fillRect (layout.strips[(size_t) i]);

            if (colourIndex == 2)
            {
                g.setColour (juce::Colour (key.colours[2]));
                g.fillRect (layout.getBar (i, 1.0f));
            }
        }
    };

    draw (layers.unlit, 1);
    draw (layers.lit, 2);
    // A JUCE image shares its pixels when assigned, so the frame needs a real copy; otherwise
    // updating it would also paint into the unlit image.
    layers.frame = layers.unlit.createCopy();
    // The frame now shows every strip unlit, and these records have to say the same. The update
    // methods redraw only what differs from them, so a wrong record would leave old pixels
    // standing.
    layers.shownLit.fill (0);
    layers.shownMark.fill (-1);
    layers.shownValue.fill (0.0f);
    layers.shownMax.fill (0.0f);

    // Only segments have a marker image; the marker of a bar can lie at any position and is filled
    // directly into the frame.
    if (layout.usesSegments())
        draw (layers.marker, 3);
    else
        layers.marker = {};
}

namespace
{
/** Copies the pixels of r (inside both images, same format) from one image into another. */
void copyPixels (juce::Image::BitmapData& dest, const juce::Image::BitmapData& source, juce::Rectangle<int> r)
{
    // Enclosing whole-pixel rectangles can reach past the edge, so the area is clipped to the
    // image before any address is taken.
    r = r.getIntersection ({ 0, 0, dest.width, dest.height });
    const auto bytes = (size_t) (dest.pixelStride * r.getWidth());

    // Copies row by row, because the area is usually narrower than the image and its rows are not
    // adjacent in memory.
    for (int y = r.getY(); y < r.getBottom(); ++y)
        std::memcpy (dest.getPixelPointer (r.getX(), y), source.getPixelPointer (r.getX(), y), bytes);
}
} // namespace

struct MatrixPeakMeter::InternalComp::Layout : public MeterLayout
{
    using MeterLayout::MeterLayout;
};

bool MatrixPeakMeter::InternalComp::paintFromCache (juce::Graphics& g)
{
    // This is 4194304 pixels, for example 2048 x 2048. Larger meters are drawn directly, which
    // bounds the memory taken by the cached images.
    constexpr int maxCachedPixels = 1 << 22;

    // Padding below a pixel lets neighbouring segments share pixels: drawn directly then.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || getWidth() <= 0 || getHeight() <= 0
        || getWidth() * getHeight() > maxCachedPixels || ! (padding >= 1.0f))
        return false;

    // The orientation uses the same width-below-height test as paint, so the cached and the direct
    // drawing never disagree about it.
    LayerCache::Key key;
    key.width = getWidth();
    key.height = getHeight();
    key.numChannels = numChannels;
    key.vertical = getWidth() < getHeight();
    key.segmentSize = segmentSize;
    key.padding = padding;

    // The colours are read again only after a colour or look change (which drops the cache).
    if (layers.valid)
        key.colours = layers.key.colours;
    else
        for (int i = 0; i < 4; ++i)
            key.colours[(size_t) i] = findColour (i).getARGB();

    updateLayerCache (key);

    const Layout layout (getLocalBounds().toFloat(), numChannels, key.vertical, segmentSize, padding);
    // A null array means no markers; clampedValue and updateSegmentFrame both expect this.
    const float* maxima = showMaxPeak ? maxPeaks.data() : nullptr;

    {
        // The pixel access lives in a block of its own, so it has ended before the frame is drawn
        // to the screen.
        juce::Image::BitmapData frame (layers.frame, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData unlit (layers.unlit, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData lit (layers.lit, juce::Image::BitmapData::readOnly);

        if (layout.usesSegments())
            updateSegmentFrame (layout, frame, unlit, lit, maxima);
        else
            updateBarFrame (layout, frame, unlit, lit, maxima);
    }

    g.drawImageAt (layers.frame, 0, 0);
    return true;
}

void MatrixPeakMeter::InternalComp::updateSegmentFrame (const Layout& layout, juce::Image::BitmapData& frame,
                                                        const juce::Image::BitmapData& unlit, const juce::Image::BitmapData& lit,
                                                        const float* maxima)
{
    const juce::Image::BitmapData marker (layers.marker, juce::Image::BitmapData::readOnly);

    // What each strip should show: lit segments and the marked one (-1 for none).
    std::array<int, maxChannels> wantedLit {}, wantedMark {};
    int numUnmarked = 0;

    for (int i = 0; i < layout.numStrips; ++i)
    {
        // The limit keeps the count within the slots of the strip, so the span copied below stays
        // inside it.
        wantedLit[(size_t) i] = juce::jlimit (0, layout.slots, layout.getNumLit (clampedValue (currentValues.data(), i)));
        const int markerIndex = maxima != nullptr ? layout.getMarkerIndex (clampedValue (maxima, i)) : -1;
        // Turns the index counted from 1 into one counted from 0: with 20 slots, 20 becomes 19,
        // while 0 and -1 both become -1 for no marker.
        wantedMark[(size_t) i] = juce::isPositiveAndNotGreaterThan (markerIndex, layout.slots) ? markerIndex - 1 : -1;
        // Counts the segments that are not markers over all strips, because the direct drawing
        // also decides for the whole meter and not for each strip.
        numUnmarked += layout.slots - (wantedMark[(size_t) i] >= 0 ? 1 : 0);
    }

    // A meter whose only segments are markers shows its background alone, as drawn directly
    // (the unlit image then holds no segment either).
    if (numUnmarked == 0)
        wantedMark.fill (-1);

    // Only the segments whose state changed since the last frame are copied again, each from
    // the image of its new state (with a padding of a pixel or more no two share a pixel).
    for (int i = 0; i < layout.numStrips; ++i)
    {
        auto& shownLit = layers.shownLit[(size_t) i];
        auto& shownMark = layers.shownMark[(size_t) i];
        const int newLit = wantedLit[(size_t) i], newMark = wantedMark[(size_t) i];

        if (shownLit == newLit && shownMark == newMark)
            continue;

        auto refresh = [&] (int s)
        {
            if (! juce::isPositiveAndBelow (s, layout.slots))
                return;

            // The same order of choice as in the direct drawing: marker, then lit, then unlit. It
            // uses the new state, so the old marker's segment returns to whatever the new count
            // gives it.
            const auto& source = s == newMark ? marker : (s < newLit ? lit : unlit);
            copyPixels (frame, source, layout.getSegment (i, s).getSmallestIntegerContainer());
        };

        // The segments between the old and the new count all take one state: one copy of
        // their span (the padding between them is background in every image).
        if (const int from = juce::jmin (shownLit, newLit), to = juce::jmax (shownLit, newLit) - 1; from <= to)
            copyPixels (frame, newLit > shownLit ? lit : unlit,
                        layout.getSegment (i, from).getSmallestIntegerContainer().getUnion (
                            layout.getSegment (i, to).getSmallestIntegerContainer()));

        // Both have to follow the span copy, which ignores markers and may have painted over one.
        // Going from 5 to 8 lit copies segments 5 to 7 as lit; a marker on segment 6 is then put
        // back, even if it did not move.
        refresh (shownMark);
        refresh (newMark);
        shownLit = newLit;
        shownMark = newMark;
    }
}

void MatrixPeakMeter::InternalComp::updateBarFrame (const Layout& layout, juce::Image::BitmapData& frame,
                                                    const juce::Image::BitmapData& unlit, const juce::Image::BitmapData& lit,
                                                    const float* maxima)
{
    // Made only when some strip needs a fill and then reused for the others; many updates consist
    // of copies alone.
    std::unique_ptr<juce::Graphics> fills;

    for (int i = 0; i < layout.numStrips; ++i)
    {
        const float value = clampedValue (currentValues.data(), i);
        const float maxPeak = clampedValue (maxima, i);

        // Compared exactly, so a strip is redrawn for any change of the clamped values. Two values
        // above 1 both count as 1 and cause no work.
        if (layers.shownValue[(size_t) i] == value && layers.shownMax[(size_t) i] == maxPeak)
            continue;

        layers.shownValue[(size_t) i] = value;
        layers.shownMax[(size_t) i] = maxPeak;

        // The strip's band again: the unlit strip, the pixels the bar covers as fully as the
        // strip itself from the lit image, then the bar's partly covered end and the marker
        // filled as the direct drawing fills them.
        const auto& strip = layout.strips[(size_t) i];
        const auto band = strip.getSmallestIntegerContainer();
        // Erases the old bar and marker at once, so nothing below depends on what the strip showed
        // before.
        copyPixels (frame, unlit, band);

        const auto bar = layout.getBar (i, value);
        auto end = bar;

        if (layout.vertical)
        {
            // The first pixel row the bar covers completely. In a strip from y = 1 to 101 a value
            // of 0.333 puts the top at 67.7: rows from 68 down are copied, and the piece from 67.7
            // to 68 is left in end to be filled with partial coverage.
            const int start = (int) std::ceil (bar.getY());

            if (start < band.getBottom())
            {
                copyPixels (frame, lit, band.withTop (start));
                end = bar.withBottom (juce::jmax (bar.getY(), (float) start));
            }
        }
        else
        {
            // The same split for a horizontal bar: starting at x = 1 with a length of 33.3 it ends
            // at 34.3, so the columns before 34 are copied and the last 0.3 is filled. If no whole
            // column is covered, end remains the complete bar.
            const int stop = (int) std::floor (bar.getRight());

            if (band.getX() < stop)
            {
                copyPixels (frame, lit, band.withRight (stop));
                end = bar.withLeft (juce::jmin (bar.getRight(), (float) stop));
            }
        }

        // The copies were enough if the bar ends on a pixel edge and there is no marker.
        if (end.isEmpty() && ! (maxPeak > 0.0f))
            continue;

        if (fills == nullptr)
            fills = std::make_unique<juce::Graphics> (layers.frame);

        juce::Graphics::ScopedSaveState ss (*fills);
        // Keeps the fills within the band. A vertical marker at a very low peak reaches below its
        // strip, and pixels outside the band would not be erased by the next copy.
        fills->reduceClipRegion (band);

        if (! end.isEmpty())
        {
            fills->setColour (juce::Colour (layers.key.colours[2]));
            fills->fillRect (end);
        }

        if (maxPeak > 0.0f)
        {
            // The same marker geometry as in drawMatrixPeakMeter; the two have to be changed
            // together.
            const float at = maxPeak * layout.length;
            fills->setColour (juce::Colour (layers.key.colours[3]));
            fills->fillRect (layout.vertical ? juce::Rectangle<float> (strip.getX(), strip.getBottom() - at, strip.getWidth(), 2.0f)
                                             : juce::Rectangle<float> (strip.getX() + juce::jmax (0.0f, at - 2.0f), strip.getY(),
                                                                       juce::jmin (2.0f, at), strip.getHeight()));
        }
    }
}

//==============================================================================
MatrixPeakMeter::MatrixPeakMeter (FloatingTile* parent) : PanelWithPropertyTable (parent, meterProperties(), numSpecialPanelIds)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff000000));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xffffffff));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xff555555));
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0xff222222));
}

// Gives the factor per audio block, exp (-2 pi * (1000 / ms) / blockRate). At 100 blocks per
// second 1000 ms gives about 0.94 and 100 ms about 0.53, so a shorter time means a smaller factor.
// A time of 0 or an unknown block rate returns 1.
float MatrixPeakMeter::computeDecayCoefficient (double decayTimeMs, double blockRate)
{
    if (! (blockRate > 0.0) || decayTimeMs == 0.0)
        return 1.0f;

    const float c = std::exp ((1000.0f / (float) decayTimeMs) * -2.0f * juce::MathConstants<float>::pi / (float) blockRate);

    // Results that underflow, overflow or are NaN become 0, which keeps denormal numbers out of
    // the matrix.
    if (! std::isnormal (c))
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, c);
}

juce::var MatrixPeakMeter::toDynamicObject() const
{
    auto o = PanelWithProcessorConnection::toDynamicObject();
    auto write = [&] (int index, const juce::var& value) { setDefaultValue (o, index, value, getDefaultProperty (index)); };

    write (SegmentLedSize, (double) segmentLedSize);
    write (UpDecayTime, (double) upDecayTime);
    write (DownDecayTime, (double) downDecayTime);
    write (UseSourceChannels, useSourceChannels);
    write (SkewFactor, (double) skewFactor);
    write (PaddingSize, (double) paddingSize);
    // The switch is held as a float and written as 1.0 or 0.0; reading it back through bool
    // accepts both forms.
    write (ShowMaxPeak, showMaxPeak != 0.0f ? 1.0 : 0.0);

    juce::Array<juce::var> indexes;

    for (int i : channelIndexes)
        indexes.add (i);

    // An empty list is left out, which reads back as the default empty array.
    if (! indexes.isEmpty())
        o.getDynamicObject()->setProperty (getDefaultablePropertyId (ChannelIndexes), indexes);

    return o;
}

int MatrixPeakMeter::fromDynamicObject (const juce::var& object)
{
    auto number = [&] (int index)
    {
        return (float) PresetBrowser::toLayoutDouble (getDefaultValue (object, index), parser_text::toDouble (getDefaultProperty (index)));
    };

    // These fields are set before the base class reads its part of the object, because
    // createContentFor copies them into the new meter and does not look at them again.
    segmentLedSize = number (SegmentLedSize);
    upDecayTime = number (UpDecayTime);
    downDecayTime = number (DownDecayTime);
    useSourceChannels = (bool) getDefaultValue (object, UseSourceChannels);
    skewFactor = number (SkewFactor);
    // A negative padding would widen the strips until they overlap, so it is raised to 0.
    paddingSize = juce::jmax (0.0f, number (PaddingSize));
    showMaxPeak = (bool) getDefaultValue (object, ShowMaxPeak) ? 1.0f : 0.0f;

    const auto listValue = getDefaultValue (object, ChannelIndexes); // the array below lives in it

    if (auto* list = listValue.getArray())
    {
        // An empty array clears the list, and the meter then shows every channel.
        channelIndexes.clear();

        // At most one entry per channel; each as a sane integer (the meter clamps it to its channels).
        for (int i = 0; i < juce::jmin (list->size(), (int) InternalComp::maxChannels); ++i)
            channelIndexes.add (PresetBrowser::toLayoutInt (list->getReference (i), 0));
    }

    return PanelWithProcessorConnection::fromDynamicObject (object);
}

void MatrixPeakMeter::listConnectableProcessors (juce::StringArray& ids)
{
    if (auto* root = getRootProcessor())
    {
        ProcessorTypeIterator<Processor> it (root);

        // The same cast as in createContentFor, so an id is offered only if content can be made
        // for it.
        while (auto* p = it.getNext())
            if (dynamic_cast<RoutableProcessor*> (p) != nullptr)
                ids.add (p->getId());
    }
}

juce::Component* MatrixPeakMeter::createContentFor (int)
{
    auto* routable = dynamic_cast<RoutableProcessor*> (getConnectedProcessor());

    if (routable == nullptr)
        return nullptr;

    auto* p = getConnectedProcessor();
    auto meter = std::make_unique<InternalComp> (getMainController(), *routable);
    meter->useSourceChannels = useSourceChannels;

    const double blockSize = p->getLargestBlockSize();
    // Blocks per second, for example 48000 / 512 = 93.75. A block size of 0 gives a rate of 0,
    // which computeDecayCoefficient answers with 1 instead of dividing by it.
    const double blockRate = blockSize > 0.0 ? p->getSampleRate() / blockSize : 0.0;
    // The factors go into the processor's matrix and not into the meter, so content made later for
    // the same processor replaces them.
    routable->getMatrix().setDecayFactors (computeDecayCoefficient (upDecayTime, blockRate),
                                           computeDecayCoefficient (downDecayTime, blockRate));

    meter->setColour (0, getColour (ColourHolder::bgColour));
    meter->setColour (2, getColour (ColourHolder::itemColour1));
    meter->setColour (1, getColour (ColourHolder::itemColour2));
    meter->setColour (3, getColour (ColourHolder::textColour));

    // JUCE does not draw what lies behind an opaque component, so this is allowed only for a
    // background with full alpha.
    if (meter->findColour (0).getAlpha() == 0xff)
        meter->setOpaque (true);

    meter->skewFactor = skewFactor;
    meter->segmentSize = segmentLedSize;
    meter->padding = paddingSize;
    meter->showMaxPeak = showMaxPeak != 0.0f;
    // Has to be called for an empty list as well, since it is this call that registers the
    // channels with the matrix.
    meter->setChannelIndexes (channelIndexes);
    // Ownership passes to the caller; until this point the unique_ptr would delete the meter and
    // give back its channels.
    return meter.release();
}

//==============================================================================
ProcessorPeakMeter::ProcessorPeakMeter (Processor* p) : processor (p)
{
    addAndMakeVisible (meter);
    // Every 50 ms, so 20 reads per second.
    startTimer (50);
}

ProcessorPeakMeter::~ProcessorPeakMeter()
{
    stopTimer();
}

void ProcessorPeakMeter::resized()
{
    meter.setBounds (getLocalBounds());
    // A square meter counts as vertical. The reset to 0 below lasts until the next timer tick.
    meter.setType (getHeight() >= getWidth() ? VuMeter::StereoVertical : VuMeter::StereoHorizontal);
    meter.setPeak (0.0f, 0.0f);
}

void ProcessorPeakMeter::timerCallback()
{
    // Once the processor is gone the tick does nothing, and the meter keeps the last values it was
    // given.
    if (auto* p = processor.get())
    {
        const auto& v = p->getDisplayValues();
        meter.setPeak (v.outL, v.outR);
    }
}

} // namespace quor
