/*
 * Turns audio into a drawable waveform, and into a spectrum image when that is visible. A rebuild
 * takes a Job under the lock, computes a Result from it and swaps the result in under the lock.
 * Short signals are computed in the calling thread, long ones on the loading thread, which
 * handleAsyncUpdate starts so that quick repeated requests become one rebuild. In display mode 1
 * the result is a reduced sample buffer, from which each paint builds shapes for the visible part;
 * otherwise it holds finished paths. Painting takes the same lock, so it doesn't see a
 * half-swapped result.
 */
#include "tools/complex_data/QuorAudioThumbnail.h"
#include "tools/complex_data/FiniteRange.h"

#include "tools/complex_data/VariantBuffer.h"

#include <cmath>
#include "tools/threading/ThreadStopping.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

namespace thumbnail_ids
{
// toJSON writes these names and fromJSON looks them up, so renaming one makes saved objects lose
// that option: it would silently keep its default.
static const juce::Identifier displayMode ("displayMode"), manualDownSampleFactor ("manualDownSampleFactor"),
    multithreadThreshold ("multithreadThreshold"), drawHorizontalLines ("drawHorizontalLines"),
    scaleVertically ("scaleVertically"), displayGain ("displayGain"), useRectList ("useRectList"),
    forceSymmetry ("forceSymmetry"), dynamicOptions ("dynamicOptions");
} // namespace thumbnail_ids

namespace
{
// Gives null for a void var as well as for an object of another type, so callers use this one
// check for "no channel".
VariantBuffer* asBuffer (const juce::var& v)
{
    return dynamic_cast<VariantBuffer*> (v.getObject());
}

int numSamplesOf (const juce::var& v)
{
    if (auto* b = asBuffer (v))
        return b->size;

    return 0;
}

// Tells fitPath that a signal is constant. Values are compared after finiteOrSilence, so a NaN,
// which is unequal even to itself, can't upset the result. A single sample counts as constant; an
// empty channel doesn't, and its data isn't read.
bool allEqual (const float* d, int n) noexcept
{
    for (int i = 1; i < n; ++i)
        if (finiteOrSilence (d[i]) != finiteOrSilence (d[0]))
            return false;

    return n > 0;
}
} // namespace

//==============================================================================
juce::var QuorAudioThumbnail::RenderOptions::toJSON() const
{
    // The var made at the end holds a reference to the object, and the object is deleted with the
    // last such var.
    auto* o = new juce::DynamicObject();
    o->setProperty (thumbnail_ids::displayMode, displayMode);
    o->setProperty (thumbnail_ids::manualDownSampleFactor, manualDownSampleFactor);
    o->setProperty (thumbnail_ids::multithreadThreshold, multithreadThreshold);
    o->setProperty (thumbnail_ids::drawHorizontalLines, drawHorizontalLines);
    o->setProperty (thumbnail_ids::scaleVertically, scaleVertically);
    o->setProperty (thumbnail_ids::displayGain, displayGain);
    o->setProperty (thumbnail_ids::useRectList, useRectList);
    o->setProperty (thumbnail_ids::forceSymmetry, forceSymmetry);
    o->setProperty (thumbnail_ids::dynamicOptions, dynamicOptions);
    return juce::var (o);
}

// The options passed in serve as defaults: a property missing from obj leaves its field as it was.
// With an object that holds displayGain alone, the other eight fields come back unchanged. Values
// are converted but not checked for range.
QuorAudioThumbnail::RenderOptions QuorAudioThumbnail::RenderOptions::fromJSON (const juce::var& obj, RenderOptions o)
{
    auto take = [&obj] (const juce::Identifier& id, auto& target)
    {
        using T = std::decay_t<decltype (target)>;

        // A number may come as text (a saved object): read through parser_text.
        if (obj.hasProperty (id))
        {
            if constexpr (std::is_floating_point_v<T>)
                target = static_cast<T> (quor::parser_text::toDouble (obj[id]));
            else
                target = static_cast<T> (obj[id]);
        }
    };

    take (thumbnail_ids::displayMode, o.displayMode);
    take (thumbnail_ids::manualDownSampleFactor, o.manualDownSampleFactor);
    take (thumbnail_ids::multithreadThreshold, o.multithreadThreshold);
    take (thumbnail_ids::drawHorizontalLines, o.drawHorizontalLines);
    take (thumbnail_ids::scaleVertically, o.scaleVertically);
    take (thumbnail_ids::displayGain, o.displayGain);
    take (thumbnail_ids::useRectList, o.useRectList);
    take (thumbnail_ids::forceSymmetry, o.forceSymmetry);
    take (thumbnail_ids::dynamicOptions, o.dynamicOptions);
    return o;
}

QuorAudioThumbnail::RenderOptions QuorAudioThumbnail::RenderOptions::fromJSON (const juce::var& obj)
{
    return fromJSON (obj, RenderOptions());
}

// lookAndFeelChanged rebuilds when this reports a difference, so a new option has to be compared
// here, or a change to it would go unnoticed. Floats are compared exactly.
bool QuorAudioThumbnail::RenderOptions::operator== (const RenderOptions& o) const noexcept
{
    return displayMode == o.displayMode && manualDownSampleFactor == o.manualDownSampleFactor
           && multithreadThreshold == o.multithreadThreshold && drawHorizontalLines == o.drawHorizontalLines
           && scaleVertically == o.scaleVertically && displayGain == o.displayGain && useRectList == o.useRectList
           && forceSymmetry == o.forceSymmetry && dynamicOptions == o.dynamicOptions;
}

//==============================================================================
// The engine's default look.

namespace
{
// The waveform alpha counts squared, which fades low settings faster: an opaque colour at waveform
// alpha 0.5 gets 0.25, and 0.075 in a disabled section. withAlpha replaces the colour's alpha, so
// the original one is multiplied in first.
juce::Colour scaled (juce::Colour c, float waveformAlpha, bool enabled)
{
    auto a = c.getFloatAlpha() * waveformAlpha * waveformAlpha;

    if (! enabled)
        a *= 0.3f;

    return c.withAlpha (a);
}
} // namespace

void QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailBackground (juce::Graphics& g, QuorAudioThumbnail& th, bool enabled,
                                                                      juce::Rectangle<int> area)
{
    auto bg = th.findColour (0);

    if (! bg.isTransparent())
    {
        g.setColour (enabled ? bg : bg.withMultipliedAlpha (0.3f));
        g.fillRect (area);
    }

    if (th.getRenderOptions().drawHorizontalLines)
    {
        // The lines mark a quarter and three quarters of the given area, so in stereo each channel
        // has its own pair. In a 150 pixel area starting at 0 they lie at y = 37 and y = 112.
        // Their alpha is at most 0.15 at full waveform alpha.
        const auto a = th.getWaveformAlpha();
        g.setColour (th.findColour (2).withAlpha (a * a * 0.15f));
        g.fillRect (0, area.getY() + area.getHeight() / 4, th.getWidth(), 1);
        g.fillRect (0, area.getY() + 3 * area.getHeight() / 4, th.getWidth(), 1);
    }
}

void QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailPath (juce::Graphics& g, QuorAudioThumbnail& th, bool enabled,
                                                                const juce::Path& p)
{
    const auto fill = scaled (th.findColour (2), th.getWaveformAlpha(), enabled);
    const auto outline = scaled (th.findColour (1), th.getWaveformAlpha(), enabled);

    // Colour 2 fills and colour 1 outlines. A colour that ends up transparent skips its step,
    // which avoids stroking a long path for nothing.
    if (! fill.isTransparent())
    {
        g.setColour (fill);
        g.fillPath (p);
    }

    if (outline.getAlpha() != 0)
    {
        g.setColour (outline);
        g.strokePath (p, juce::PathStrokeType (1.0f));
    }
}

void QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailRectList (juce::Graphics& g, QuorAudioThumbnail& th, bool enabled,
                                                                    const juce::RectangleList<float>& rects)
{
    // The bars have no outline, so a single colour is used: the outline colour in display mode 1,
    // otherwise the fill colour.
    const int colourId = th.getRenderOptions().displayMode == 1 ? 1 : 2;
    g.setColour (scaled (th.findColour (colourId), th.getWaveformAlpha(), enabled));
    g.fillRectList (rects);
}

void QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailText (juce::Graphics& g, juce::Component&, const juce::String& text,
                                                                juce::Rectangle<int> area)
{
    g.setFont (14.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRect (area);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.drawRect (area.toFloat(), 1.0f);
    g.drawText (text, area, juce::Justification::centred, true);
}

void QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailRange (juce::Graphics& g, QuorAudioThumbnail&, juce::Rectangle<float> area,
                                                                 int, juce::Colour c, bool enabled)
{
    g.setColour (c.withAlpha (enabled ? 0.1f : 0.02f));
    // Fills the clip region rather than the area, so the caller's clip decides how far the tint
    // reaches; the outline below follows the area.
    g.fillRect (g.getClipBounds());
    g.setColour (c.withAlpha ((juce::uint8) 0x4c));
    // One physical pixel in logical units: 0.5 at a scale factor of 2. The lower limit of 0.01
    // keeps a zero scale from dividing by zero.
    const auto onePixel = 1.0f / juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    g.drawRect (area, onePixel);
}

void QuorAudioThumbnail::LookAndFeelMethods::drawThumbnailRuler (juce::Graphics& g, QuorAudioThumbnail& th, int x)
{
    g.setColour (juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 0x0d));
    g.fillRect (x, 0, x == 0 ? 5 : 10, th.getHeight());
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.drawLine ((float) x, 0.0f, (float) x, (float) th.getHeight(), 0.5f);
}

QuorAudioThumbnail::RenderOptions QuorAudioThumbnail::LookAndFeelMethods::getThumbnailRenderOptions (QuorAudioThumbnail&,
                                                                                                     const RenderOptions& current)
{
    // The default look has no wishes of its own. Returning the current options unchanged also
    // means that lookAndFeelChanged sees no difference and starts no rebuild.
    return current;
}

//==============================================================================
// One rebuild: its inputs are taken under the lock, its results swapped in under the lock.

struct QuorAudioThumbnail::Job
{
    // Owned by the job, which makes a Job movable but not copyable. compute releases it as soon as
    // the samples are read.
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 readerLength = 0;
    juce::var left, right;
    int width = 0, height = 0;
    float pixelScale = 1.0f;
    // A private copy. compute changes useRectList in it without the lock and writes that one value
    // back under the lock.
    RenderOptions options;
    bool buildSpectrum = false;
    Spectrum2D::Parameters::Ptr spectrumParameters;
};

// complete stays false when the calculation was stopped early, and the loading thread then drops
// the result. hasInput tells swapIn whether there was a left channel; without one the thumbnail
// counts as clear.
struct QuorAudioThumbnail::Result
{
    juce::Path left, right;
    juce::RectangleList<float> leftPeaks, rightPeaks;
    juce::AudioBuffer<float> downsampled;
    juce::Image spectrum;
    bool hasSpectrum = false;
    bool hasInput = false;
    bool complete = false;
};

namespace
{
// Writes the display-mode-1 samples of one channel into `downsampled` (sized by the caller).
void downsampleChannel (const float* d, int n, int s, QuorAudioThumbnail::RenderOptions& o, juce::AudioBuffer<float>& out,
                        int channel)
{
    // s is the number of samples per pixel. Above 20 the reduced values are drawn as bars, and the
    // step is halved to get about two values per pixel. With 44100 samples and s = 88, l becomes
    // 44 and k becomes 44100 / 44 = 1002.
    int l = juce::jmax (1, s);
    o.useRectList = l > 20;

    if (o.useRectList)
        l = juce::jmax (1, l / 2);

    const int k = juce::jmax (1, n / l);

    // The caller sizes the buffer with the same formula for l. If the two ever differ and the
    // buffer is too short, nothing is written and the channel stays silent.
    if (channel >= out.getNumChannels() || out.getNumSamples() < k)
        return;

    auto* dst = out.getWritePointer (channel);
    bool useMax = true;

    for (int sum = 0; sum < n; sum += l)
    {
        // Bars look at two steps at once, so neighbouring windows overlap by half and a peak on a
        // border shows in both. The jmin keeps the last window inside the data.
        const int numToLook = juce::jmin (o.useRectList ? 2 * l : l, n - sum);
        const auto r = finiteRangeOf (d + sum, numToLook);
        float v = r.getEnd();

        // With more than 9 samples per step, maximum and minimum alternate, so a single line
        // swings between both edges of the signal. With fewer, the value of larger magnitude is
        // taken with its sign: from -0.6 and 0.4 it keeps -0.6.
        if (l > 9)
            v = useMax ? r.getEnd() : r.getStart();
        else
            v = std::abs (r.getStart()) > std::abs (r.getEnd()) ? r.getStart() : r.getEnd();

        useMax = ! useMax;
        // The loop can run once more than k. With 44100 samples and a step of 44, the last window
        // has index 1002 but k is 1002, so it is written to slot 1001.
        dst[juce::jmin (sum / l, k - 1)] = juce::jlimit (-1.0f, 1.0f, v);
    }
}

// Builds the outline in sample coordinates: x is the sample index and y the negated value, because
// y grows downwards on screen. fitPath scales it to pixels later. An empty result with aborted set
// means that the thread was asked to stop; an empty one without it means there was nothing to
// draw.
juce::Path calculatePath (const float* d, int n, float W, QuorAudioThumbnail::RenderOptions& o, juce::Thread* thread,
                          bool& aborted)
{
    juce::Path p;

    if (n <= 0 || W <= 0.0f)
        return p;

    // Samples per pixel, and then pixels per point: wide displays use coarser points to keep the
    // path short. 88200 samples on 2000 pixels give s = 44 and m = 2, so each point covers h = 88
    // samples.
    const int s = juce::roundToInt ((float) n / W);
    int m = juce::jlimit (1, 3, juce::roundToInt (W / 1000.0f));

    // -1 stands for the automatic choice. Another value replaces m, with its fraction cut off and
    // never below 1.
    if (o.manualDownSampleFactor != -1.0f)
        m = juce::jmax (1, (int) o.manualDownSampleFactor);

    auto clampGain = [&o] (float v) { return juce::jlimit (-1.0f, 1.0f, v * o.displayGain); };

    float peak = 1.0f;

    if (o.scaleVertically)
    {
        const auto r = finiteRangeOf (d, n);
        // Pinning the extent to the signal's own peak instead of 1 lets a quiet signal fill the
        // height. A silent one gives 0 and so no height at all; it is constant, and fitPath draws
        // it as a line.
        peak = juce::jmax (std::abs (r.getStart()), std::abs (r.getEnd()));
    }

    // Three move-to points pin the vertical extent, so the fit keeps full scale.
    p.startNewSubPath (0.0f, peak);
    p.startNewSubPath (0.0f, -peak);
    p.startNewSubPath (0.0f, 0.0f);

    const int h = juce::jmax (1, m * s);
    const int blockSize = 8192;
    int nextCheck = blockSize;

    // Asks the thread for its exit flag about once per 8192 samples instead of at each point. In a
    // synchronous rebuild there is no thread, and the calculation runs to its end.
    auto shouldStop = [&] (int i)
    {
        if (thread == nullptr || i < nextCheck)
            return false;

        nextCheck = i + blockSize;
        aborted = thread->threadShouldExit();
        return aborted;
    };

    // 2 forces the mirrored outline and 0 picks it for blocks of more than 60 samples, where
    // single cycles can't be seen any more; other values turn it off. The block of 88 samples from
    // the example above is drawn mirrored.
    const bool symmetric = o.forceSymmetry == 2 || (o.forceSymmetry == 0 && h > 60);

    if (symmetric)
    {
        // One point per block: its largest magnitude, placed at the block's first sample.
        juce::Array<juce::Point<float>> points;

        for (int i = 0; i < n; i += h)
        {
            if (shouldStop (i))
                return {};

            const auto r = finiteRangeOf (d + i, juce::jmin (h, n - i));
            const auto v = clampGain (juce::jmin (1.0f, juce::jmax (std::abs (r.getStart()), std::abs (r.getEnd()))));
            points.add ({ (float) i, v });
        }

        // Silent stretches keep only their ends.
        for (int i = points.size() - 2; i > 0; --i)
            if (points[i].y == 0.0f && points[i - 1].y == 0.0f && points[i + 1].y == 0.0f)
                points.remove (i);

        // The upper edge runs from left to right and the mirrored lower edge back from right to
        // left, so closing the path gives one filled shape.
        for (auto& pt : points)
            p.lineTo (pt.x, -pt.y);

        for (int i = points.size(); --i >= 0;)
            p.lineTo (points[i].x, points[i].y);

        p.closeSubPath();
        return p;
    }

    if ((float) n / W > 1.0f)
    {
        // The upper edge takes the maximum of the block that ends at v. Negative maxima count as
        // 0, so this edge doesn't fall below the centre line.
        for (int v = h; v < n; v += h)
        {
            if (shouldStop (v))
                return {};

            const auto r = finiteRangeOf (d + v - h, h);
            p.lineTo ((float) v, -clampGain (juce::jmax (r.getEnd(), 0.0f)));
        }

        // The way back takes the minimum of the block ending at v, limited to 0 from above. Near
        // the start the block is shortened so that it doesn't read before the first sample.
        for (int v = n - 1; v >= 0; v -= h)
        {
            const int start = juce::jmax (0, v - h + 1);
            const auto r = finiteRangeOf (d + start, v - start + 1);
            p.lineTo ((float) v, -clampGain (juce::jmin (r.getStart(), 0.0f)));
        }
    }
    else
    {
        // With no more samples than pixels, each sample from the second on becomes a point of its
        // own. The final point on the zero line lets the path close along the centre.
        for (int i = 1; i < n; ++i)
            p.lineTo ((float) i, -clampGain (finiteOrSilence (d[i])));

        p.lineTo ((float) n, 0.0f);
    }

    p.closeSubPath();
    return p;
}

// Scales the path onto the area; a constant signal becomes a closed line at half height.
void fitPath (juce::Path& p, juce::Rectangle<float> area, bool flat)
{
    if (p.isEmpty())
        return;

    if (flat)
    {
        p.clear();
        p.startNewSubPath (area.getX(), area.getCentreY());
        p.lineTo (area.getRight(), area.getCentreY());
        p.closeSubPath();
        return;
    }

    // Proportions aren't kept, since x counts samples and y runs over the pinned extent. For 1000
    // samples on a 500 x 150 area, x shrinks by 0.5 and the range -1 to 1 is stretched by 75.
    p.applyTransform (p.getTransformToScaleToFit (area, false));
}
} // namespace

//==============================================================================
QuorAudioThumbnail::LoadingThread::LoadingThread (QuorAudioThumbnail& p)
    : juce::Thread ("Thumbnail Generator"), parent (p)
{
}

QuorAudioThumbnail::LoadingThread::~LoadingThread() = default;

void QuorAudioThumbnail::LoadingThread::run()
{
    // handleAsyncUpdate sets the job before it starts the thread and waits for the old run first,
    // so the pointer needs no lock.
    if (job == nullptr)
        return;

    auto r = parent.compute (*job, this);
    job.reset();

    // Asked once more after the calculation, because a stop request may have come since the last
    // block. Dropping the result keeps outdated input from replacing a newer one.
    if (r.complete && ! threadShouldExit())
        parent.swapIn (r);
}

//==============================================================================
QuorAudioThumbnail::QuorAudioThumbnail()
    : loadingThread (*this)
{
    setLookAndFeel (&defaultLaf);
    setColour (0, juce::Colour (0x00000000));
    setColour (1, juce::Colour (0xa2181818));
    setColour (2, juce::Colour (0xffcccccc));

    // The broadcaster holds the thumbnail weakly: nothing is called once it is gone.
    spectrumParameters->notifier.addListener (*this, [] (QuorAudioThumbnail& t, juce::Identifier, int)
                                              {
                                                  // refresh alone would keep the old spectrum image;
                                                  // the flag makes the next job build a new one.
                                                  t.rebuildSpectrum = true;
                                                  t.refresh (false);
                                              }, false);

    setInterceptsMouseClicks (false, false);
    // The component draws from a cached image, so a change stays invisible until repaint is
    // called.
    setBufferedToImage (true);
}

QuorAudioThumbnail::~QuorAudioThumbnail()
{
    // Stops the source of new refreshes first, then drops the pending update, which could
    // otherwise start the loading thread again.
    spectrumParameters->notifier.removeListener (*this);
    cancelPendingUpdate();
    setLookAndFeel (nullptr);
    // The worker checks for the exit request once per block, so it stops well inside this.
    quor::stopThreadWithoutKilling (loadingThread, 400);
    masterReference.clear();
}

void QuorAudioThumbnail::setBuffer (const juce::var& left, const juce::var& right)
{
    {
        const juce::ScopedLock sl (lock);
        // A reader still waiting would replace these buffers in compute, so it is dropped.
        reader.reset();

        // Going from empty to empty needs no rebuild. This is decided by the left channels alone.
        if (numSamplesOf (lBuffer) == 0 && numSamplesOf (left) == 0)
            return;

        lBuffer = left;
        rBuffer = right;
        lengthInSeconds = asBuffer (left) != nullptr ? (double) numSamplesOf (left) / sampleRate : 0.0;
        rebuildSpectrum = true;
    }

    // Called after the lock is released, because a synchronous refresh does the whole calculation
    // before it returns.
    refresh (false);
}

void QuorAudioThumbnail::setBuffer (double newSampleRate, const juce::var& left, const juce::var& right)
{
    // Stored before the buffers, because the other overload divides by it to get the length: 88200
    // samples at 44100 are 2 seconds. Zero or a negative rate keeps the present one.
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    setBuffer (left, right);
}

void QuorAudioThumbnail::setReader (juce::AudioFormatReader* newReader, juce::int64 numSamples)
{
    if (newReader == nullptr)
    {
        clear();
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        // Takes ownership of the reader. The samples aren't read here but in compute, so a long
        // file can be read on the loading thread.
        reader.reset (newReader);
        // A negative count means the whole file, and a larger one is cut to the file's length:
        // 5000 asked of a 3000 sample file gives 3000.
        readerLength = numSamples < 0 ? newReader->lengthInSamples : juce::jmin (numSamples, newReader->lengthInSamples);

        if (newReader->sampleRate > 0.0)
        {
            sampleRate = newReader->sampleRate;
            lengthInSeconds = (double) readerLength / newReader->sampleRate;
        }

        rebuildSpectrum = true;
    }

    refresh (false);
}

void QuorAudioThumbnail::clear()
{
    {
        const juce::ScopedLock sl (lock);
        lBuffer = juce::var();
        rBuffer = juce::var();
        leftWaveform.clear();
        rightWaveform.clear();
        leftPeaks.clear();
        rightPeaks.clear();
        spectrumImage = {};
        // Makes paint return before it draws. The sample rate and the render options are kept for
        // the next buffer.
        isClear = true;
        reader.reset();
        lengthInSeconds = 0.0;
    }

    repaint();
}

void QuorAudioThumbnail::setRange (int left, int right)
{
    leftBound = left;
    // Stored as the width of the strip on the right, not as a position: in a 500 pixel thumbnail,
    // right = 400 gives 100. It depends on the width at the time of the call.
    rightBound = getWidth() - right;
    repaint();
}

void QuorAudioThumbnail::setDisplayGain (float gain)
{
    const juce::ScopedLock sl (lock);

    // Scaling to the signal's own peak would undo a larger gain: a peak of 0.5 with gain 2 reaches
    // 1.0, and fitPath would shrink that to the same height again.
    if (gain != 1.0f)
        renderOptions.scaleVertically = false;

    renderOptions.displayGain = gain;
}

void QuorAudioThumbnail::setDrawHorizontalLines (bool shouldDraw)
{
    {
        const juce::ScopedLock sl (lock);
        renderOptions.drawHorizontalLines = shouldDraw;
    }

    repaint();
}

void QuorAudioThumbnail::setRenderOptions (const RenderOptions& o)
{
    {
        const juce::ScopedLock sl (lock);
        renderOptions = o;
        // Marks the options as chosen by the caller, so refresh doesn't ask the look-and-feel and
        // overwrite them.
        optionsFetched = true;
    }

    refresh (false);
}

QuorAudioThumbnail::RenderOptions QuorAudioThumbnail::getRenderOptions() const
{
    const juce::ScopedLock sl (lock);
    return renderOptions;
}

float QuorAudioThumbnail::applyDisplayGain (float value) const noexcept
{
    return juce::jlimit (-1.0f, 1.0f, value * renderOptions.displayGain);
}

int QuorAudioThumbnail::getNextZero (int sample) const
{
    juce::var left;
    {
        const juce::ScopedLock sl (lock);
        // Copying the var keeps the buffer alive during the search, which then runs without the
        // lock, even if another thread sets a new buffer.
        left = lBuffer;
    }

    auto* b = asBuffer (left);
    return b != nullptr ? findNearestZero (b->getReadPointer(), b->size, sample) : sample;
}

// Searches both ways for the first sample of the opposite sign. In { 0.5, 0.2, -0.1, -0.6 } from
// index 0, the sign changes at index 2, and -0.1 is closer to zero than 0.2, so the result is 2.
// The nearer side wins and a tie goes forward. Without a crossing, or with an index out of range,
// the given sample comes back.
int QuorAudioThumbnail::findNearestZero (const float* d, int n, int sample)
{
    if (d == nullptr || ! juce::isPositiveAndBelow (sample, n))
        return sample;

    const bool positive = d[sample] >= 0.0f;
    // Exact zeros are skipped, so a run of silence doesn't count as a crossing until a value of
    // the other sign follows. A starting sample of 0 counts as positive.
    auto crosses = [&] (int i) { return d[i] != 0.0f && ((d[i] >= 0.0f) != positive); };

    int forward = -1, backward = -1;

    for (int i = sample + 1; i < n; ++i)
    {
        if (crosses (i))
        {
            forward = std::abs (d[i - 1]) < std::abs (d[i]) ? i - 1 : i;
            break;
        }
    }

    for (int i = sample - 1; i >= 0; --i)
    {
        if (crosses (i))
        {
            backward = std::abs (d[i + 1]) < std::abs (d[i]) ? i + 1 : i;
            break;
        }
    }

    if (forward < 0 && backward < 0)
        return sample;

    if (backward < 0)
        return forward;

    if (forward < 0)
        return backward;

    return (forward - sample) <= (sample - backward) ? forward : backward;
}

juce::Image QuorAudioThumbnail::createPreview (const juce::AudioSampleBuffer* buffer, int width)
{
    QuorAudioThumbnail th;
    th.setBufferedToImage (false);
    th.setSize (juce::jmax (1, width), 150);

    if (buffer != nullptr && buffer->getNumChannels() > 0 && buffer->getNumSamples() > 0)
    {
        auto* b = const_cast<juce::AudioSampleBuffer*> (buffer);
        juce::var l (new VariantBuffer (b->getWritePointer (0), b->getNumSamples()));
        juce::var r;

        if (b->getNumChannels() > 1)
            r = juce::var (new VariantBuffer (b->getWritePointer (1), b->getNumSamples()));

        {
            // The fields are set directly because setBuffer may hand a long signal to the loading
            // thread. The forced synchronous refresh below has the waveform ready before the
            // snapshot is taken.
            const juce::ScopedLock sl (th.lock);
            th.lBuffer = l;
            th.rBuffer = r;
            th.lengthInSeconds = (double) b->getNumSamples() / th.sampleRate;
        }

        th.refresh (true);
    }

    return th.createComponentSnapshot (th.getLocalBounds());
}

void QuorAudioThumbnail::fetchOptionsFromLookAndFeel()
{
    if (auto* laf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        // Asked once, unless the options are marked dynamic; then the flag stays false and each
        // refresh on the message thread asks again. The look-and-feel is called without the lock,
        // and the lock is taken just to store its answer.
        if (! optionsFetched)
        {
            const auto current = getRenderOptions();
            const auto o = laf->getThumbnailRenderOptions (*this, current);
            const juce::ScopedLock sl (lock);
            renderOptions = o;
            optionsFetched = ! o.dynamicOptions;
        }
    }
}

void QuorAudioThumbnail::refresh (bool forceSynchronous)
{
    // The look-and-feel is only asked on the message thread; other callers keep the options.
    if (juce::MessageManager::existsAndIsCurrentThread())
        fetchOptionsFromLookAndFeel();

    RenderOptions o;
    juce::int64 n = 0;
    {
        const juce::ScopedLock sl (lock);
        o = renderOptions;
        n = juce::roundToInt (lengthInSeconds * sampleRate);
    }

    // A manual factor means fewer points and so less work: 200000 samples with a factor of 4 are
    // compared with the threshold as 50000. The default of -1 isn't above 0 and changes nothing.
    if (o.manualDownSampleFactor > 0.0f)
        n = (juce::int64) ((double) n / o.manualDownSampleFactor);

    if (n < o.multithreadThreshold || forceSynchronous)
    {
        {
            const juce::ScopedLock sl (lock);
            isClear = true;
        }

        auto job = takeJob();
        auto r = compute (job, nullptr);
        swapIn (r);

        juce::Component::SafePointer<QuorAudioThumbnail> safe (this);

        // A component may be repainted on the message thread alone, so other threads post the
        // request. The pointer is null if the thumbnail is deleted in the meantime.
        if (juce::MessageManager::existsAndIsCurrentThread())
            repaint();
        else
            juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->repaint(); });

        return;
    }

    // The flag is set before the update is triggered, so handleAsyncUpdate finds it. Several calls
    // before that update runs lead to a single rebuild.
    rebuildPending = true;
    triggerAsyncUpdate();
}

void QuorAudioThumbnail::repaintAsync()
{
    repaintPending = true;
    triggerAsyncUpdate();
}

void QuorAudioThumbnail::handleAsyncUpdate()
{
    // One async callback serves both requests, and the flags tell them apart. exchange reads and
    // resets in one step, so a request made during the rebuild is kept for the next update.
    if (rebuildPending.exchange (false))
    {
        // Waits without a time limit for the old run to end. After that no one else uses the
        // thread's job, and the old run can't swap in its result any more.
        loadingThread.stopThread (-1);
        loadingThread.job = std::make_unique<Job> (takeJob());
        loadingThread.startThread (juce::Thread::Priority::low);
        repaint();
    }

    if (repaintPending.exchange (false))
        repaint();
}

QuorAudioThumbnail::Job QuorAudioThumbnail::takeJob()
{
    Job j;
    const juce::ScopedLock sl (lock);

    // The reader moves into the job, so a single job reads the file. Later jobs use the buffers
    // that compute stores from it.
    j.reader = std::move (reader);
    j.readerLength = readerLength;
    j.left = lBuffer;
    j.right = rBuffer;
    j.width = getWidth();
    j.height = getHeight();
    // At least 1, so a component shown at a reduced size still gets one point per logical pixel.
    j.pixelScale = juce::jmax (1.0f, getApproximateScaleFactorForComponent (this));
    j.options = renderOptions;
    // exchange comes first, so the request is used up even while the spectrum is invisible.
    // setSpectrumAlpha sets the flag again when the alpha changes.
    j.buildSpectrum = rebuildSpectrum.exchange (false) && spectrumAlpha != 0.0f;
    j.spectrumParameters = spectrumParameters;
    return j;
}

// Runs on the loading thread or, with a null thread, in the caller's. It works on the job and
// takes the lock just to publish the buffers read from a file and the bar setting.
QuorAudioThumbnail::Result QuorAudioThumbnail::compute (Job& job, juce::Thread* thread)
{
    Result r;

    if (job.reader != nullptr)
    {
        // The file length has 64 bits but a buffer is indexed with int, so the count is limited
        // before the cast.
        const int len = (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(), job.readerLength);
        juce::var l (new VariantBuffer (len));
        juce::var rv;

        if (job.reader->numChannels >= 2)
            rv = juce::var (new VariantBuffer (len));

        if (thread == nullptr || ! thread->threadShouldExit())
        {
            float* channels[2] = { asBuffer (l)->getWritePointer(), rv.isObject() ? asBuffer (rv)->getWritePointer() : nullptr };
            job.reader->read (channels, rv.isObject() ? 2 : 1, 0, len);
        }

        job.reader.reset();
        // The samples take the place of the reader in the job, and the steps below treat both
        // kinds of input alike. Storing them in the members as well lets the next rebuild work
        // without the file.
        job.left = l;
        job.right = rv;
        sampleBroadcaster.sendMessage (juce::sendNotificationAsync, l, rv);

        const juce::ScopedLock sl (lock);
        lBuffer = l;
        rBuffer = rv;
    }

    auto* left = asBuffer (job.left);
    auto* right = asBuffer (job.right);
    const bool stereo = right != nullptr;
    r.hasInput = left != nullptr;

    if (job.buildSpectrum && left != nullptr && left->size > 0)
    {
        float* chans[1] = { left->getWritePointer() };
        // Refers to the samples of the left channel without copying them; the var in the job keeps
        // them alive. The spectrum shows this channel alone.
        juce::AudioSampleBuffer data (chans, 1, left->size);
        Spectrum2D spectrum (this, data);
        spectrum.parameters = job.spectrumParameters;
        r.spectrum = spectrum.createSpectrumImage (spectrum.createSpectrumBuffer());
        r.hasSpectrum = true;
    }

    // Counts physical pixels: a 500 pixel thumbnail at a scale factor of 2 gets the detail of
    // 1000.
    const float W = (float) job.width * job.pixelScale;
    bool aborted = false;
    auto& o = job.options;

    if (o.displayMode == 1)
    {
        const int n = left != nullptr ? left->size : 0;
        const int s = W > 0.0f ? juce::roundToInt ((float) n / W) : 1;
        // Must stay the same as the step in downsampleChannel, which writes nothing into a buffer
        // that is too short.
        int l = juce::jmax (1, s);

        if (l > 20)
            l = juce::jmax (1, l / 2);

        if (n > 0)
        {
            r.downsampled.setSize (stereo ? 2 : 1, juce::jmax (1, n / l));
            r.downsampled.clear();
            downsampleChannel (left->getReadPointer(), n, s, o, r.downsampled, 0);

            if (stereo && right->size > 0)
                downsampleChannel (right->getReadPointer(), juce::jmin (n, right->size), s, o, r.downsampled, 1);
        }

        const juce::ScopedLock sl (lock);
        // Written back because downsampleForPaint reads the shared options to choose between bars
        // and a line.
        renderOptions.useRectList = o.useRectList;
    }
    else
    {
        if (left != nullptr)
            r.left = calculatePath (left->getReadPointer(), left->size, W, o, thread, aborted);

        if (right != nullptr && ! aborted)
            r.right = calculatePath (right->getReadPointer(), right->size, W, o, thread, aborted);

        // Returns while complete is still false, so the half-finished result isn't swapped in.
        if (aborted)
            return r;

        const auto w = (float) job.width, h = (float) job.height;
        const bool leftFlat = left != nullptr && allEqual (left->getReadPointer(), left->size);
        const bool rightFlat = right != nullptr && allEqual (right->getReadPointer(), right->size);

        if (! stereo)
        {
            fitPath (r.left, { 0.0f, 0.0f, w, h }, leftFlat);
        }
        else
        {
            // An odd height gives its extra pixel to the left channel: 151 becomes 76 and 75.
            // drawSection splits its areas the same way, so waveform and background line up.
            const auto half = (float) (job.height / 2);
            fitPath (r.left, { 0.0f, 0.0f, w, h - half }, leftFlat);
            fitPath (r.right, { 0.0f, h - half, w, half }, rightFlat);
        }
    }

    r.complete = true;
    return r;
}

void QuorAudioThumbnail::swapIn (Result& r)
{
    {
        const juce::ScopedLock sl (lock);
        // Swapping exchanges the contents without copying them, which keeps the lock short. The
        // old paths end up in r and are freed by its owner.
        leftWaveform.swapWithPath (r.left);
        rightWaveform.swapWithPath (r.right);
        leftPeaks.swapWith (r.leftPeaks);
        rightPeaks.swapWith (r.rightPeaks);

        // Most rebuilds carry no spectrum, and the existing image is then kept.
        if (r.hasSpectrum)
            spectrumImage = r.spectrum;

        displayBuffer.makeCopyOf (r.downsampled);
        isClear = ! r.hasInput;
    }

    lastComputingThread = juce::Thread::getCurrentThreadId();
    ++numResultsSwappedIn;
    repaintAsync();
}

juce::var QuorAudioThumbnail::getLeftInput() const
{
    const juce::ScopedLock sl (lock);
    return lBuffer;
}

juce::var QuorAudioThumbnail::getRightInput() const
{
    const juce::ScopedLock sl (lock);
    return rBuffer;
}

bool QuorAudioThumbnail::isStereo() const
{
    const juce::ScopedLock sl (lock);
    return asBuffer (rBuffer) != nullptr;
}

juce::Path QuorAudioThumbnail::getLeftWaveform() const
{
    const juce::ScopedLock sl (lock);
    // Returned as a copy made under the lock, because the loading thread may swap in another path
    // at any time.
    return leftWaveform;
}

juce::Path QuorAudioThumbnail::getRightWaveform() const
{
    const juce::ScopedLock sl (lock);
    return rightWaveform;
}

juce::RectangleList<float> QuorAudioThumbnail::getLeftPeaks() const
{
    const juce::ScopedLock sl (lock);
    return leftPeaks;
}

bool QuorAudioThumbnail::hasNothingToDraw() const
{
    const juce::ScopedLock sl (lock);
    return isClear;
}

juce::Image QuorAudioThumbnail::getSpectrumImage() const
{
    const juce::ScopedLock sl (lock);
    return spectrumImage;
}

void QuorAudioThumbnail::setSpectrumAlpha (float a)
{
    if (a == spectrumAlpha)
        return;

    spectrumAlpha = a;
    // Needed because takeJob uses up the request while the alpha is 0; without it a spectrum faded
    // in later would have no image.
    rebuildSpectrum = true;
    refresh (false);
}

void QuorAudioThumbnail::setWaveformAlpha (float a)
{
    // The alpha is applied while painting, so the waveform itself needs no rebuild.
    waveformAlpha = a;
    repaint();
}

//==============================================================================
void QuorAudioThumbnail::paint (juce::Graphics& g)
{
    // A thumbnail without width has nothing to map samples onto.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Held for the whole paint, so a swapIn from the loading thread waits. The lock is re-entrant,
    // which matters here: the look-and-feel calls getRenderOptions, and that locks again on the
    // same thread.
    const juce::ScopedLock sl (lock);

    if (isClear)
        return;

    if (spectrumImage.isValid() && spectrumAlpha > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (spectrumAlpha));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        if (auto* vp = findParentComponentOfClass<juce::Viewport>())
        {
            // Only the frames of the visible part, drawn into the view area.
            const auto view = vp->getViewArea().getIntersection (getLocalBounds());
            const auto frames = spectrumImage.getHeight();
            // Time runs along the image's height, so a horizontal view becomes a range of rows.
            // With 2000 frames on a width of 1000, a view from 250 to 500 draws rows 500 to 1000.
            const auto y0 = juce::jlimit (0, frames, juce::roundToInt ((float) frames * (float) view.getX() / (float) getWidth()));
            const auto y1 = juce::jlimit (y0, frames, juce::roundToInt ((float) frames * (float) view.getRight() / (float) getWidth()));

            if (y1 > y0)
                Spectrum2D::drawSpectrumImage (g, spectrumImage.getClippedImage ({ 0, y0, spectrumImage.getWidth(), y1 - y0 }), view);
        }
        else
        {
            Spectrum2D::drawSpectrumImage (g, spectrumImage, getLocalBounds());
        }
    }

    if (leftBound > 0 || rightBound > 0)
    {
        const int w = getWidth(), h = getHeight();
        // Limits both strips so that they fit the width without overlapping. With a width of 500,
        // setRange (100, 400) gives two disabled strips of 100 and 300 enabled pixels between
        // them.
        const int lw = juce::jmin (w, juce::jmax (0, leftBound));
        const int rw = juce::jmax (0, juce::jmin (w - lw, rightBound));

        {
            juce::Graphics::ScopedSaveState ss (g);
            // Both passes draw the complete thumbnail and the clip region decides what is seen:
            // first everything but the strips in the normal look, then just the strips in the
            // dimmed one.
            g.excludeClipRegion ({ 0, 0, lw, h });
            g.excludeClipRegion ({ w - rw, 0, rw, h });
            drawSection (g, true);
        }

        {
            juce::Graphics::ScopedSaveState ss (g);
            g.excludeClipRegion ({ lw, 0, w - lw - rw, h });
            drawSection (g, false);
        }
    }
    else
    {
        drawSection (g, true);
    }
}

void QuorAudioThumbnail::drawSection (juce::Graphics& g, bool enabled)
{
    auto* laf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (laf == nullptr)
        return;

    const int w = getWidth(), h = getHeight();

    // In display mode 1 downsampleForPaint fills either the path or the bars and empties the
    // other, so what it built last is what gets drawn.
    auto drawChannel = [&] (const juce::Path& p, const juce::RectangleList<float>& peaks)
    {
        if (! p.isEmpty())
            laf->drawThumbnailPath (g, *this, enabled, p);
        else if (! peaks.isEmpty())
            laf->drawThumbnailRectList (g, *this, enabled, peaks);
    };

    if (asBuffer (rBuffer) != nullptr)
    {
        const juce::Rectangle<int> top (0, 0, w, h - h / 2), bottom (0, h - h / 2, w, h / 2);
        laf->drawThumbnailBackground (g, *this, enabled, top);
        downsampleForPaint (true, top, leftWaveform, leftPeaks);
        downsampleForPaint (false, bottom, rightWaveform, rightPeaks);
        drawChannel (leftWaveform, leftPeaks);
        laf->drawThumbnailBackground (g, *this, enabled, bottom);
        g.setOpacity (waveformAlpha);
        drawChannel (rightWaveform, rightPeaks);
    }
    else
    {
        laf->drawThumbnailBackground (g, *this, enabled, getLocalBounds());
        downsampleForPaint (true, getLocalBounds(), leftWaveform, leftPeaks);
        drawChannel (leftWaveform, leftPeaks);
    }
}

void QuorAudioThumbnail::downsampleForPaint (bool isLeft, juce::Rectangle<int> area, juce::Path& path,
                                             juce::RectangleList<float>& peaks)
{
    // The other modes keep the finished paths from compute, which must not be cleared here.
    if (renderOptions.displayMode != 1)
        return;

    // Rebuilt at each paint, because the shapes depend on the part that the viewport shows.
    path.clear();
    peaks.clear();

    const int count = displayBuffer.getNumSamples();

    if (count == 0 || displayBuffer.getNumChannels() == 0 || area.getWidth() <= 0)
        return;

    auto visible = area;

    if (auto* vp = findParentComponentOfClass<juce::Viewport>())
        visible = visible.withX (vp->getViewArea().getX()).withWidth (vp->getViewArea().getWidth());

    const auto aw = (double) area.getWidth();
    // Maps the visible pixels to indices in the reduced buffer: 1000 values on 500 pixels with a
    // view from 100 to 300 give 200 to 600. The limits keep both inside the buffer when the view
    // reaches past the area.
    const int first = juce::jlimit (0, count - 1, juce::roundToInt ((double) count * visible.getX() / aw));
    const int last = juce::jlimit (0, count - 1, juce::roundToInt ((double) count * juce::jmax (visible.getRight(), visible.getX()) / aw));
    const int channel = isLeft ? 0 : juce::jmin (1, displayBuffer.getNumChannels() - 1);
    const auto* d = displayBuffer.getReadPointer (channel);

    // Denormal and non-finite values become 0, since a single NaN would spoil the bounds of the
    // path. The sign is turned because y grows downwards.
    auto value = [&] (int i)
    {
        auto v = d[i];

        if (! std::isfinite (v) || (v != 0.0f && std::abs (v) < std::numeric_limits<float>::min()))
            v = 0.0f;

        return -juce::jlimit (-1.0f, 1.0f, v * renderOptions.displayGain);
    };

    if (renderOptions.useRectList)
    {
        const int numVisible = juce::jmax (1, last - first + 1);
        const auto step = (float) visible.getWidth() / (float) numVisible;
        // Bars are half a step wider than their spacing, so no gaps show between them after the
        // rounding to whole pixels.
        const auto barWidth = (float) juce::roundToInt (1.5f * step);

        for (int i = first; i <= last; ++i)
        {
            // The bar is centred on the middle of the area and its height follows the magnitude:
            // 0.5 in a 100 pixel area gives a 50 pixel bar from y = 25 to y = 75.
            const auto H = std::abs (value (i)) * (float) area.getHeight();

            if (H > 0.0f)
                peaks.add (juce::Rectangle<int> ((int) ((float) visible.getX() + step * (float) (i - first)),
                                                 (int) ((float) area.getY() + (float) area.getHeight() * 0.5f - H * 0.5f),
                                                 (int) barWidth, (int) H).toFloat());
        }

        return;
    }

    // The first two points pin the extent to -1 and 1 and to the full index range. Without them
    // the fit below would stretch a quiet signal to the full height.
    path.startNewSubPath ((float) first, -1.0f);
    path.startNewSubPath ((float) last, 1.0f);
    path.startNewSubPath ((float) first, value (first));

    for (int i = first + 1; i < last; ++i)
        path.lineTo ((float) i, value (i));

    const auto target = visible.withY (area.getY()).withHeight (area.getHeight()).toFloat();

    // With a single visible value the path has no width, and scaling it to the target would divide
    // by zero.
    if (path.getBounds().getWidth() > 0.0f)
        path.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                 .getTransformToFit (path.getBounds(), target));
}

void QuorAudioThumbnail::resized()
{
    // Finished paths are fitted to one size, so a new size normally needs a rebuild. With
    // rebuildOnResize off the thumbnail is just painted again with what it has.
    if (rebuildOnResize)
        refresh (false);
    else
        repaint();
}

void QuorAudioThumbnail::lookAndFeelChanged()
{
    if (auto* laf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        const auto current = getRenderOptions();
        // Asked even when the options were fetched or set before, because another look-and-feel
        // may want others. Equal options end here without a rebuild.
        const auto o = laf->getThumbnailRenderOptions (*this, current);

        if (o != current)
        {
            {
                const juce::ScopedLock sl (lock);
                renderOptions = o;
            }

            refresh (false);
        }
    }
}

} // namespace quor
