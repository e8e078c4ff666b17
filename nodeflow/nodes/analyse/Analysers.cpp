/*
 * Turns the ring buffer's recent audio into what the analyser displays draw: a smoothed magnitude
 * spectrum, one or two waveforms, or the two-channel data of the goniometer. Property requests are
 * corrected in checkIntProperty or setProperty and then shape the ring. On a display read,
 * transformReadBuffer reworks the read buffer in place, and createPath later takes the result from
 * there under the read lock and builds the outline. For the spectrum, the FFT size, the overlap
 * and the ring length hang together as length = round((1 + overlap) x size), and the reading steps
 * divide by the same factor to get the size back. Display components come from a small table of
 * creators indexed by type code.
 */
#include "nodeflow/nodes/analyse/Analysers.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace nodeflow::analyse
{

namespace
{
namespace ids
{
const juce::Identifier bufferLength ("BufferLength");
const juce::Identifier numChannels ("NumChannels");
const juce::Identifier windowType ("WindowType");
const juce::Identifier overlap ("Overlap");
const juce::Identifier decibelRange ("DecibelRange");
const juce::Identifier usePeakDecay ("UsePeakDecay");
const juce::Identifier useDecibelScale ("UseDecibelScale");
const juce::Identifier yGamma ("YGamma");
const juce::Identifier decay ("Decay");
const juce::Identifier useLogarithmicFreqAxis ("UseLogarithmicFreqAxis");
} // namespace ids

/** value clamped into [min, max]; true when it was inside already. */
bool clampInto (int& value, int min, int max) noexcept
{
    const int given = value;
    value = juce::jlimit (min, max, value);
    return given == value;
}

/** The power of two nearest to n (ties go up), within [minSize, maxSize]. */
int nearestPowerOfTwo (int n, int minSize, int maxSize) noexcept
{
    n = juce::jlimit (minSize, maxSize, n);
    // For n = 3000 the candidates are 2048 and 4096, at distances 952 and 1096, so 2048 wins. For
    // 3072 both distances are 1024, and the strict comparison below picks 4096.
    const int lower = juce::nextPowerOfTwo (n) == n ? n : juce::nextPowerOfTwo (n) / 2;
    const int upper = lower == n ? n : lower * 2;
    return juce::jlimit (minSize, maxSize, (n - lower) < (upper - n) ? lower : upper);
}

// Doubles p while the next power still fits, so 1500 gives 1024. Any n below 2 gives 1, which
// keeps the result usable as a divisor.
int largestPowerOfTwoAtMost (int n) noexcept
{
    int p = 1;

    while (p * 2 <= n)
        p *= 2;

    return p;
}

// Juce's min, max and path code have no useful answer for NaN or infinity, so a bad sample or
// setting is drawn or stored as 0.
float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

/** Runs f with the ring buffer's read buffer under its read section; nothing without one. */
template <typename F>
void withReadBuffer (const quor::SimpleRingBuffer* b, F&& f)
{
    if (b == nullptr)
        return;

    // The lock covers the whole of f, so f should copy or draw what it needs and keep no reference
    // to the buffer after it returns.
    const juce::ScopedLock sl (b->getReadLock());
    f (b->getReadBuffer());
}
} // namespace

namespace Helpers
{

namespace
{
// Maps the codes 3001 .. 3003 to slots 0 .. 2. The table is a function-local static, so it exists
// on first use even when a creator is entered during static initialisation. The clamp only
// protects the index: a foreign code would land on a neighbour's slot, which is why callers test
// isAnalyserCode first.
std::atomic<DisplayComponents::Creator>& creatorOf (int typeCode)
{
    static std::atomic<DisplayComponents::Creator> creators[3] {};
    return creators[juce::jlimit (0, 2, typeCode - FFT::PropertyIndex)];
}

// Relies on the three property indices being consecutive, with FFT the lowest and GonioMeter the
// highest. A new analyser type needs a code in that run and a larger table in creatorOf.
bool isAnalyserCode (int typeCode) noexcept
{
    return typeCode >= FFT::PropertyIndex && typeCode <= GonioMeter::PropertyIndex;
}

/** The entered display of the type, else the ring buffer's default one. */
quor::ComplexDataUIBase::EditorBase* createDisplay (quor::SimpleRingBuffer::PropertyObject& p)
{
    if (auto* display = DisplayComponents::create (p.getTypeCode()))
        return display;

    // The qualified name calls the base version directly. A plain createEditor() would dispatch
    // back to the override that called this function and recurse without end.
    return p.quor::SimpleRingBuffer::PropertyObject::createEditor();
}
} // namespace

void DisplayComponents::setCreator (int typeCode, Creator creator)
{
    if (isAnalyserCode (typeCode))
        creatorOf (typeCode).store (creator);
}

quor::ComplexDataUIBase::EditorBase* DisplayComponents::create (int typeCode)
{
    if (! isAnalyserCode (typeCode))
        return nullptr;

    // The pointer is loaded once, so the null test and the call use the same value even if another
    // creator is stored in between.
    auto* creator = creatorOf (typeCode).load();
    return creator != nullptr ? creator() : nullptr;
}

quor::ComplexDataUIBase::EditorBase* FFT::createEditor() { return createDisplay (*this); }
quor::ComplexDataUIBase::EditorBase* Oscilloscope::createEditor() { return createDisplay (*this); }
quor::ComplexDataUIBase::EditorBase* GonioMeter::createEditor() { return createDisplay (*this); }

//==============================================================================
FFT::FFT (quor::SimpleRingBuffer::WriterBase* w) : PropertyObject (w)
{
    // The stored properties start from the member defaults, which are already initialised here, so
    // the stored values and the members agree from the beginning. A changed default in the header
    // carries over by itself.
    storeProperty (ids::bufferLength, defaultSize);
    storeProperty (ids::windowType, getWindowNames()[windowType]);
    storeProperty (ids::overlap, overlap);
    storeProperty (ids::decibelRange, juce::Array<juce::var> { dbRange[0], dbRange[1] });
    storeProperty (ids::usePeakDecay, usePeakDecay);
    storeProperty (ids::useDecibelScale, useDecibelScale);
    storeProperty (ids::yGamma, gamma);
    storeProperty (ids::decay, decay);
    storeProperty (ids::useLogarithmicFreqAxis, useLogarithmicFreqAxis);
}

// The position in this list is the window type, so the order must match the table of methods in
// fillWindow.
juce::StringArray FFT::getWindowNames()
{
    return { "Rectangle", "Triangle", "Hamming", "Hann", "Blackman Harris", "Kaiser", "FlatTop" };
}

void FFT::fillWindow (int type, float* samples, int n)
{
    using W = juce::dsp::WindowingFunction<float>;

    if (n <= 0)
        return;

    const W::WindowingMethod methods[] = { W::rectangular, W::triangular, W::hamming, W::hann,
                                           W::blackmanHarris, W::kaiser, W::flatTop };

    // Rectangle is filled with ones directly. An index outside the list gives zeros, so the
    // spectrum would be silent instead of the lookup reading past the table.
    if (type <= 0 || type >= (int) std::size (methods))
    {
        juce::FloatVectorOperations::fill (samples, type == 0 ? 1.0f : 0.0f, n);
        return;
    }

    // The flag asks juce to normalise the window, so levels stay comparable between window types.
    // The last argument is the Kaiser beta, which the other types do not use.
    W::fillWindowingTables (samples, (size_t) n, methods[type], true, 15.0f);
}

int FFT::getRingLength (int size, double ov) noexcept
{
    return juce::roundToInt ((1.0 + ov) * size);
}

// Divides the overlap share out before rounding to a power of two. With overlap 0.5, a ring of
// 10000 gives 6667, which is nearer to 8192 than to 4096. An overlap of 0 treats the argument as a
// plain FFT size.
int FFT::getFFTSizeForRingLength (int ringLength, double ov) noexcept
{
    return nearestPowerOfTwo (juce::roundToInt (ringLength / (1.0 + ov)), minSize, maxSize);
}

bool FFT::checkIntProperty (const juce::Identifier& id, int& value)
{
    int corrected = value;

    // The request is taken as a ring length, turned into an FFT size and back. With overlap 0.5,
    // 10000 becomes size 8192 and so a length of 12288.
    if (id == ids::bufferLength)
        corrected = getRingLength (getFFTSizeForRingLength (value, overlap), overlap);
    else if (id == ids::numChannels)
        corrected = 1;
    else
        return false;

    const bool changed = corrected != value;
    value = corrected;
    return changed;
}

void FFT::attachToBuffer (quor::SimpleRingBuffer* b)
{
    PropertyObject::attachToBuffer (b);
    // The stored BufferLength is an FFT size without the overlap share, hence the 0.0. The base
    // call above comes first because resizeRing needs the buffer pointer.
    fftSize = getFFTSizeForRingLength ((int) getStoredProperty (ids::bufferLength, defaultSize), 0.0);
    resizeRing();
}

// Called after each change of size or overlap. Before a buffer is attached nothing happens, and
// attachToBuffer calls it again, so settings made earlier still take effect. The ring gets one
// channel, since the transform reads channel 0 alone.
void FFT::resizeRing()
{
    if (auto* b = buffer.get(); b != nullptr && fftSize > 0)
        b->setRingBufferSize (1, getRingLength (fftSize, overlap));
}

void FFT::sendRedrawRequest()
{
    if (auto* b = buffer.get())
        b->getUpdater().sendDisplayIndexMessage (-1.0f);
}

juce::var FFT::getProperty (const juce::Identifier& id) const
{
    if (id == ids::bufferLength)
    {
        auto* b = buffer.get();
        // The size is derived from the ring's actual length, not from fftSize: 12288 samples at
        // overlap 0.5 report 8192.
        return b != nullptr ? juce::roundToInt (b->getLength() / (1.0 + overlap)) : defaultSize;
    }

    if (id == ids::overlap) return overlap;
    if (id == ids::decay) return decay;
    if (id == ids::yGamma) return gamma;
    if (id == ids::usePeakDecay) return usePeakDecay;
    if (id == ids::useDecibelScale) return useDecibelScale;
    if (id == ids::useLogarithmicFreqAxis) return useLogarithmicFreqAxis;
    if (id == ids::windowType) return getWindowNames()[windowType];
    if (id == ids::decibelRange) return juce::Array<juce::var> { dbRange[0], dbRange[1] };

    return PropertyObject::getProperty (id);
}

void FFT::setProperty (const juce::Identifier& id, const juce::var& v)
{
    if (id == ids::bufferLength)
    {
        storeProperty (id, v);
        // The value is an FFT size here, so it is scaled up to a ring length before the shared
        // rounding scales it down again. This branch returns before the base handler and resizes
        // the ring itself.
        fftSize = getFFTSizeForRingLength (getRingLength ((int) v, overlap), overlap);
        resizeRing();
        return;
    }

    PropertyObject::setProperty (id, v);

    // Text that gives no finite number falls back to the given value, so NaN cannot reach the
    // limits below, which would let it through.
    auto number = [&v] (double fallback) {
        const double d = quor::parser_text::toDouble (v);
        return std::isfinite (d) ? d : fallback;
    };

    if (id == ids::windowType)
    {
        // An unknown name gives index -1 and leaves the current window in use.
        const int index = getWindowNames().indexOf (v.toString());

        if (index >= 0 && index != windowType)
        {
            windowType = index;
            sendRedrawRequest();
            computeWindow();
        }
    }
    else if (id == ids::overlap)
    {
        // The FFT size stays and the ring grows or shrinks around it: size 8192 goes from 8192
        // samples at overlap 0 to 12288 at 0.5. The upper limit keeps the ring below twice the
        // size.
        overlap = juce::jlimit (0.0, 0.875, number (0.0));
        resizeRing();
    }
    else if (id == ids::decibelRange)
    {
        if (auto* a = v.getArray(); a != nullptr && a->size() >= 2)
        {
            const float lower = finiteOrZero ((float) quor::parser_text::toDouble ((*a)[0]));
            // The upper end is raised to at least the lower one, because createPath clamps levels
            // between the two and needs them in order. Equal ends are allowed and turn off its
            // conversion to decibels.
            const float upper = juce::jmax (lower, finiteOrZero ((float) quor::parser_text::toDouble ((*a)[1])));

            if (lower != dbRange[0] || upper != dbRange[1])
            {
                dbRange[0] = lower;
                dbRange[1] = upper;
                sendRedrawRequest();
            }
        }
    }
    else if (id == ids::usePeakDecay)
    {
        usePeakDecay = (bool) v;
    }
    else if (id == ids::useDecibelScale || id == ids::useLogarithmicFreqAxis)
    {
        auto& flag = id == ids::useDecibelScale ? useDecibelScale : useLogarithmicFreqAxis;

        if (flag != (bool) v)
        {
            flag = (bool) v;
            sendRedrawRequest();
        }
    }
    else if (id == ids::yGamma)
    {
        gamma = (float) juce::jlimit (0.1, 32.0, number (1.0));
    }
    else if (id == ids::decay)
    {
        // The limit stays below 1 because a factor of 1 would freeze the smoothed spectrum: new
        // frames would get no weight and peaks would not fall.
        decay = (float) juce::jlimit (0.0, 0.99999, number (0.0));
    }
}

void FFT::computeWindow()
{
    // Until the first display read the table is empty, so a window change only stores the type.
    // transformReadBuffer sizes the table and then calls this method.
    if (windowTable.getNumSamples() < fftSize || fftSize <= 0)
        return;

    fillWindow (windowType, windowTable.getWritePointer (0), fftSize);
}

void FFT::transformReadBuffer (juce::AudioBuffer<float>& b)
{
    const int L = b.getNumSamples();

    if (b.getNumChannels() < 1 || L < 2)
        return;

    // The ring holds (1 + overlap) x a power of two (checkIntProperty); a transform of
    // that size covers every entry. A ring of another length takes the largest power of
    // two that fits.
    const int n = largestPowerOfTwoAtMost (juce::roundToInt (L / (1.0 + overlap)));

    // A bin stands for another frequency once the size changes, so the old averages cannot be
    // carried over and smoothing restarts from zero.
    if (smoothedSpectrum.getNumSamples() != n)
    {
        smoothedSpectrum.setSize (1, n);
        smoothedSpectrum.clear();
    }

    if (windowTable.getNumSamples() != 2 * n || fftSize != n)
    {
        fftSize = n;
        windowTable.setSize (1, 2 * n);
        computeWindow();
    }

    const int order = (int) std::floor (std::log2 ((double) n));

    if (fft == nullptr || fft->getSize() != (1 << order))
        fft = std::make_unique<juce::dsp::FFT> (order);

    // Two rows of 2n: juce's real transform works in place and needs twice the FFT size, and the
    // second row takes the magnitudes. The last flag lets later reads reuse the memory.
    scratch.setSize (2, 2 * n, false, false, true);

    const int hop = juce::roundToInt (n * overlap);
    // With overlap the smoothing runs once per frame, several times per read, so the factor is
    // moved towards 1 to make up for it. Decay 0.7 at overlap 0.5 gives 1 - 0.3 x 0.5 = 0.85, and
    // two frames then keep 0.7225 of the old value.
    const float d = overlap != 0.0 ? 1.0f - (1.0f - decay) * (1.0f - (float) overlap) : decay;
    const float* window = windowTable.getReadPointer (0);
    auto* smoothed = smoothedSpectrum.getWritePointer (0);
    const float scale = 1.0f / (float) n;

    // Size 8192 at overlap 0.5 has 12288 samples and a hop of 4096, so frames start at 0 and 4096.
    // The bound keeps each frame inside the buffer.
    for (int s = 0; s < L - n + 1; s += juce::jmax (1, hop))
    {
        // Clears the last frame's transform output, and leaves zeros in the upper half of the
        // magnitudes, which the loop below does not fill but the smoothing reads.
        scratch.clear();
        auto* frame = scratch.getWritePointer (0);
        auto* magnitudes = scratch.getWritePointer (1);
        juce::FloatVectorOperations::multiply (frame, b.getReadPointer (0, s), window, n);
        fft->performRealOnlyForwardTransform (frame, true);

        // The transform leaves real and imaginary parts interleaved, so bin k sits at 2k and 2k +
        // 1.
        for (int k = 0; k < n / 2; ++k)
            magnitudes[k] = std::sqrt (frame[2 * k] * frame[2 * k] + frame[2 * k + 1] * frame[2 * k + 1]) * scale;

        for (int i = 0; i < n; ++i)
        {
            const float m = magnitudes[i];
            float& p = smoothed[i];

            if (usePeakDecay)
                p = m > p ? m : d * p;
            else
                p = (1.0f - d) * m + d * p;
        }

        // Without overlap there is a single frame. Going on with the minimum step of 1 would
        // repeat the transform at each remaining offset.
        if (hop == 0)
            break;
    }

    b.setNotClear();
    // The audio in the read buffer is replaced by the spectrum. Entries from n on still hold
    // audio, so a reader must stop at the FFT size, as createPath does by dividing out the
    // overlap.
    juce::FloatVectorOperations::copy (b.getWritePointer (0), smoothed, n);
}

namespace
{
/** Drops points stacked at x = 0, and points closer than 2 to the last kept one (which keeps
    the higher peak). */
void dropCrowdedPoints (std::vector<juce::Point<float>>& points)
{
    size_t kept = 0;
    float lastX = -1000.0f;

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto pt = points[i];
        // From a run of points at x = 0 the last one survives if a point further right follows it.
        // A run that ends the list vanishes whole.
        const bool nextAtZero = i + 1 >= points.size() || points[i + 1].x == 0.0f;

        if (pt.x == 0.0f && nextAtZero)
            continue;

        // lastX stays at the kept point while others merge into it, so groups cannot chain along.
        // For x = 10, 11, 11.5, 12.5 the middle two merge into 10 and 12.5 is kept. The smaller y
        // is the higher peak, as y grows downwards.
        if (pt.x < lastX + 2.0f && kept > 0)
        {
            points[kept - 1].y = juce::jmin (points[kept - 1].y, pt.y);
            continue;
        }

        points[kept++] = pt;
        lastX = pt.x;
    }

    points.resize (kept);
}

/** Drops points that lie almost on the line between their neighbours (those on the floor
    line stay). */
void dropPointsOnTheLine (std::vector<juce::Point<float>>& points, float floorY)
{
    if (points.size() <= 3)
        return;

    // The first and the last two points are not tested, so the ends of the curve keep their place.
    for (size_t m = 1; m + 2 < points.size();)
    {
        const float ym = points[m].y, y0 = points[m - 1].y, y1 = points[m + 1].y;

        if (ym != floorY)
        {
            const float dev = ym - (y0 + y1) * 0.5f;

            // The deviation from the neighbours' mean height is measured against their height
            // difference, taken as at least 1. With neighbours at 10 and 30, a point at 22 is off
            // by 2, ratio 0.1, and goes. After erasing, m stays, so the next point is tested
            // against the same left neighbour.
            if (std::abs (dev) / juce::jmax (std::abs (y0 - y1), 1.0f) < 0.4f)
            {
                points.erase (points.begin() + (std::ptrdiff_t) m);
                continue;
            }
        }

        ++m;
    }
}
} // namespace

juce::Path FFT::createPath (juce::Range<int>, juce::Range<float>, juce::Rectangle<float> bounds, double) const
{
    juce::Path p;
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    p.startNewSubPath (x, y);
    p.startNewSubPath (x, h);

    auto* rb = buffer.get();
    int n = 0;
    double fs = 44100.0;

    withReadBuffer (rb, [&] (const juce::AudioBuffer<float>& readBuffer) {
        n = juce::jmin (readBuffer.getNumSamples(), juce::roundToInt (readBuffer.getNumSamples() / (1.0 + overlap)));

        if (readBuffer.getNumChannels() < 1 || n <= 0)
        {
            n = 0;
            return;
        }

        if ((int) pathValues.size() < n)
            pathValues.resize ((size_t) n);

        // The values are copied so that the lock is held briefly and the costly logarithms below
        // run without it.
        juce::FloatVectorOperations::copy (pathValues.data(), readBuffer.getReadPointer (0), n);
    });

    if (rb != nullptr && rb->getSampleRate() > 0.0)
        fs = rb->getSampleRate();

    if (n == 0)
        return p;

    // Equal ends of the range would divide by zero below, so the levels are then used as linear
    // values.
    const bool toDecibels = useDecibelScale && dbRange[0] != dbRange[1];
    const double span = x + w - 5.0;
    auto& points = pathPoints;
    points.clear();
    points.reserve ((size_t) n);

    auto clean = [] (double v) { return std::isfinite (v) ? (float) v : 0.0f; };

    for (int i = 0; i < n; ++i)
    {
        // The width covers three decades, 20 Hz to 20 kHz, hence log (1000). Bin 186 of 8192 at
        // 44100 Hz is about 1001 Hz and lands near 57 % of the span. For bin 0 the logarithm is
        // minus infinity, the midpoint becomes NaN, and clean puts it at x = 0.
        const double x0 = std::log (juce::jmax (i * fs / n, 0.0) / 20.0) / std::log (1000.0) * span + 2.5;
        const double x1 = juce::jmax (std::log ((i + 1) * fs / n / 20.0) / std::log (1000.0) * span + 2.5, x0 + 1.0);
        const float px = juce::jmax (0.0f, clean (x0 + (x1 - x0) / 2.0));

        float v = pathValues[(size_t) i];

        if (toDecibels)
        {
            // Silence has no logarithm and is set to the -100 dB floor. For a range of -100 .. 0,
            // a magnitude of 0.1 is -20 dB and becomes 0.8 of the height before gamma.
            const float dB = v > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (v)) : -100.0f;
            v = (juce::jlimit (dbRange[0], dbRange[1], dB) - dbRange[0]) / (dbRange[1] - dbRange[0]);
        }

        v = std::pow (v, gamma);
        points.push_back ({ px, clean ((1.0 - v) * h) });
    }

    dropCrowdedPoints (points);
    dropPointsOnTheLine (points, y + h);

    // The points run from left to right, so trimming the end removes all that lie beyond the right
    // edge.
    while (! points.empty() && points.back().x > x + w)
        points.pop_back();

    if (points.empty())
        return p;

    p.startNewSubPath (x, y + h);
    p.lineTo (points[0]);

    for (size_t i = 1; i + 1 < points.size(); ++i)
    {
        const auto a = points[i - 1], b = points[i];

        if (std::abs (b.y - a.y) > 10.0f)
        {
            const float dx = b.x - a.x;
            // Control points at a third and two thirds of the way, level with the two ends, give
            // an S curve that does not overshoot either point. Smaller steps look the same as a
            // straight line.
            p.cubicTo (a.x + dx / 3.0f, a.y, a.x + 2.0f * dx / 3.0f, b.y, b.x, b.y);
        }
        else
        {
            p.lineTo (b);
        }
    }

    // The last point is not visited by the loop; its height is carried to the right edge, and the
    // shape is closed along the floor so it can be filled.
    p.lineTo (x + w, points.back().y);
    p.lineTo (x + w, y + h);
    p.closeSubPath();
    return p;
}

//==============================================================================
Oscilloscope::Oscilloscope (quor::SimpleRingBuffer::WriterBase* w) : PropertyObject (w)
{
    storeProperty (ids::bufferLength, 8192);
    storeProperty (ids::numChannels, 1);
}

bool Oscilloscope::checkIntProperty (const juce::Identifier& id, int& value)
{
    if (id == ids::bufferLength)
        return clampInto (value, 128, 65536);

    if (id == ids::numChannels)
        return clampInto (value, 1, 2);

    return false;
}

void Oscilloscope::attachToBuffer (quor::SimpleRingBuffer* b)
{
    PropertyObject::attachToBuffer (b);

    if (b == nullptr)
        return;

    // A ring that already has a shape keeps it; zero channels or zero length are replaced by one
    // channel and 8192 samples.
    const int length = b->getLength(), channels = b->getNumChannels();
    b->setRingBufferSize (channels == 0 ? 1 : channels, length == 0 ? 8192 : length);
}

void Oscilloscope::transformReadBuffer (juce::AudioBuffer<float>&)
{
    // A note the node heard: one cycle of it from now on (the ring's period is changed
    // here, on the reading thread, never on the audio thread).
    auto* node = dynamic_cast<AnalyserDataProvider*> (writer.get());
    auto* b = buffer.get();

    if (node == nullptr || b == nullptr)
        return;

    // Taking the request also clears it, so one note sets the period once. A 440 Hz note at 48000
    // Hz asks for about 109.1 samples; -1 means no new note.
    if (const double period = node->takeRequestedPeriod(); period > 0.0)
        b->setSamplesPerPeriod (period);
}

juce::Path Oscilloscope::createWaveform (const float* samples, int N, int readBufferLength, juce::Rectangle<float> box)
{
    juce::Path p;

    if (N <= 0 || samples == nullptr)
        return p;

    // These empty sub-paths draw nothing but stretch the path's bounds to -1 .. 1. Without them
    // the fit to the box at the end would blow a quiet signal up to full height.
    p.startNewSubPath (0.0f, 1.0f);
    p.startNewSubPath (0.0f, -1.0f);
    p.startNewSubPath (0.0f, 0.0f);

    // Each step covers about two pixels. 65536 samples on 400 pixels give 2 x 164 = 328, enough
    // for the outline form; 8192 samples give 40 and stay a single line of maxima. A stretch cut
    // to one note period is also drawn as a line.
    const int step = juce::jmax (1, 2 * juce::roundToInt (N / juce::jmax (1.0f, box.getWidth())));
    const bool envelope = N == readBufferLength && step > 100;
    float lastX = 0.0f;

    for (int s = 0; s < N; s += step)
    {
        float v = -std::numeric_limits<float>::max();

        for (int i = s; i < juce::jmin (N, s + step); ++i)
            v = juce::jmax (v, finiteOrZero (samples[i]));

        if (envelope)
            v = juce::jmax (v, 0.0f);

        p.lineTo ((float) s, -v);
        lastX = (float) s;
    }

    // The lower edge is traced from right to left so that it joins the upper one into a closed
    // outline. The upper edge is held at or above zero and this one at or below, so they cannot
    // cross.
    if (envelope)
    {
        for (int s = N - 1; s >= 0; s -= step)
        {
            float v = std::numeric_limits<float>::max();

            for (int i = s; i < juce::jmin (N, s + step); ++i)
                v = juce::jmin (v, finiteOrZero (samples[i]));

            p.lineTo ((float) s, -juce::jmin (v, 0.0f));
            lastX = (float) s;
        }
    }

    p.lineTo (lastX, 0.0f);

    // An empty box has no usable scale, so the path then stays in sample units.
    if (! box.isEmpty())
        p.applyTransform (p.getTransformToScaleToFit (box, false));

    return p;
}

juce::Path Oscilloscope::createPath (juce::Range<int>, juce::Range<float>, juce::Rectangle<float> bounds, double) const
{
    juce::Path p;
    auto* b = buffer.get();

    if (b == nullptr)
        return p;

    int N = b->getLength();

    // A period of -1 means none is set, and the whole buffer is shown; otherwise the view is cut
    // to one cycle.
    if (b->getSamplesPerPeriod() != -1.0)
        N = juce::jmin (N, juce::roundToInt (b->getSamplesPerPeriod()));

    withReadBuffer (b, [&] (const juce::AudioBuffer<float>& rb) {
        const int n = juce::jmin (N, rb.getNumSamples());
        const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
        // The margins can exceed a very small area, so negative sizes become 0 and createWaveform
        // skips its scaling.
        auto box = [] (float bx, float by, float bw, float bh) {
            return juce::Rectangle<float> (bx, by, juce::jmax (bw, 0.0f), juce::jmax (bh, 0.0f));
        };

        if (rb.getNumChannels() != 2)
        {
            if (rb.getNumChannels() > 0)
                p = createWaveform (rb.getReadPointer (0), n, rb.getNumSamples(), box (x + 2, y + 2, w - 4, h - 4));

            return;
        }

        const float hu = juce::jmin (h, h / 2.0f);
        p = createWaveform (rb.getReadPointer (0), n, rb.getNumSamples(), box (x + 2, y + 2, w - 4, hu - 4));
        p.addPath (createWaveform (rb.getReadPointer (1), n, rb.getNumSamples(), box (x + 2, y + hu + 2, w - 4, h - hu - 4)));
    });

    return p;
}

//==============================================================================
GonioMeter::GonioMeter (quor::SimpleRingBuffer::WriterBase* w) : PropertyObject (w)
{
    storeProperty (ids::numChannels, 2);
}

// The length is limited to the allowed range, while the channel count is fixed at 2 because the
// display plots one channel against the other.
bool GonioMeter::checkIntProperty (const juce::Identifier& id, int& value)
{
    if (id == ids::bufferLength)
        return clampInto (value, 512, 32768);

    if (id == ids::numChannels)
    {
        const bool changed = value != 2;
        value = 2;
        return changed;
    }

    return false;
}

} // namespace Helpers

} // namespace nodeflow::analyse
