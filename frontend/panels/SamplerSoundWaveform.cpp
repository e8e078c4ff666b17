/*
 * Shows one sampler sound as a waveform with areas for its play range, start modulation, loop and
 * loop crossfade, and keeps areas and sound properties in step. setSoundToDisplay loads the
 * waveform, then updateRange turns properties into area ranges; a dragged area goes the other way
 * through PropertyWriter, which writes the properties and has all the areas read them again. Long
 * samples are drawn from peaks, and their file reader is kept to find zero crossings. The mouse
 * methods work out a hover line that paintOverChildren draws, while a timer follows playback. A
 * null currentSound means nothing is shown and turns most of these steps off.
 */
#include "frontend/panels/SamplerSoundWaveform.h"
#include "tools/text/ParserTextCheck.h"

#include "core/main_controller/MainController.h"
#include "modules/sampler/ModulatorSamplerVoice.h"
#include "modules/sampler/SampleMap.h"
#include "tools/complex_data/VariantBuffer.h"

#include <cmath>

namespace quor
{

namespace
{
using Ids = ModulatorSamplerSound::Ids;

// A property of the sample map's tree, not of a single sound; it shapes the drawn loop crossfade.
const juce::Identifier crossfadeGammaId ("CrossfadeGamma");

juce::Colour hoverColourOf (int areaIndex)
{
    if (juce::isPositiveAndBelow (areaIndex, (int) SamplerSoundWaveform::numAreas))
        return AudioDisplayComponent::SampleArea::getAreaColour (areaIndex);

    return juce::Colour (0xff90ffb1); // the engine's highlight colour
}

/** A small play triangle: the cursor while a click previews. */
juce::MouseCursor previewCursor()
{
    // Drawn in a unit square and scaled to 30 by 30 pixels. The hot spot at 15, 15 puts the centre
    // of the image on the clicked position.
    juce::Path p;
    p.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);
    juce::Image img (juce::Image::ARGB, 30, 30, true);
    juce::Graphics g (img);
    g.setColour (juce::Colours::white);
    g.fillPath (p, p.getTransformToScaleToFit (0.0f, 0.0f, 30.0f, 30.0f, true));
    return juce::MouseCursor (img, 15, 15);
}

// The smallest range that covers both, with any gap between them: 0 to 100 and 500 to 900 give 0
// to 900.
juce::Range<int> joined (juce::Range<int> a, juce::Range<int> b)
{
    return a.getUnionWith (b);
}
} // namespace

// Turns a fraction of the length into text. At 44100 Hz and 441000 samples, 0.15 is sample 66150,
// shown as "66150", "1500 ms" or "00:01:500" depending on the unit.
juce::String SamplerSoundWaveform::TimeFormat::getTimeText (float normalisedPosition) const
{
    // The rate stays 0 until a sound has been loaded, so there is no text without one.
    if (sampleRate <= 0.0)
        return {};

    const double samples = std::nearbyint ((double) normalisedPosition * lengthInSamples);

    if (unit == Samples)
        return juce::String ((juce::int64) samples);

    const double ms = samples / juce::jmax (sampleRate, 1.0) * 1000.0;

    if (unit == Milliseconds)
        return juce::String (juce::roundToInt (ms)) + " ms";

    const auto seconds = (juce::int64) std::trunc (ms) / 1000;
    const int millis = (int) (((juce::int64) std::llround (ms)) % 1000);
    // Minutes wrap at 60 and hours are not shown: 75 minutes in, the text starts with "15:".
    return juce::String::formatted ("%02d:%02d:", (int) ((seconds / 60) % 60), (int) (seconds % 60))
           + juce::String (std::abs (millis)).paddedLeft ('0', 3);
}

// ==== construction ==========================================================

SamplerSoundWaveform::SamplerSoundWaveform (ModulatorSampler* s) : sampler (s)
{
    for (int i = 0; i < numAreas; ++i)
        areas.add (new SampleArea (i, this));

    addAndMakeVisible (areas[PlayArea]);

    for (int i = SampleStartArea; i < numAreas; ++i)
    {
        // These areas are children of the play area, so their x positions count from its left
        // edge; paint adds the two for that reason.
        areas[PlayArea]->addAndMakeVisible (areas[i]);
        areas[i]->setAreaEnabled (true);
    }

    areas[PlayArea]->setAreaEnabled (false);
    setColour (0, juce::Colour (backgroundColour));

    if (s != nullptr)
        s->addDeleteListener (this);

    // From here on a dragged area reaches the sound's properties through the writer.
    addAreaListener (&writer);
    startTimer (30);
}

SamplerSoundWaveform::~SamplerSoundWaveform()
{
    stopTimer();
    removeAreaListener (&writer);

    // Null once processorDeleted has run; there is then no sampler left to leave.
    if (auto* s = sampler.get())
        s->removeDeleteListener (this);

    gammaTree.removeListener (&gammaListener);
    currentSound = nullptr;
}

void SamplerSoundWaveform::processorDeleted (Processor*)
{
    // The timer callback and the destructor both use the sampler, so the one is stopped and the
    // other finds null.
    stopTimer();
    sampler = nullptr;
}

// ==== the sound =============================================================

void SamplerSoundWaveform::setSoundToDisplay (const ModulatorSamplerSound* sound)
{
    // Position and time format are reset before anything can return early, so a sound that cannot
    // be shown leaves no old times behind.
    setPositionToZero();
    timeFormat.lengthInSamples = 0.0;
    timeFormat.sampleRate = 0.0;
    // The const is cast away because dragging an area writes to this sound.
    currentSound = const_cast<ModulatorSamplerSound*> (sound);

    // A ValueTree's listeners belong to the ValueTree object they were added to, so the member
    // holds the map's tree for as long as the display listens, and the listener leaves before the
    // member changes.
    gammaTree.removeListener (&gammaListener);
    gammaTree = {};

    if (auto* s = dynamic_cast<ModulatorSampler*> (sampler.get()))
    {
        if (auto* map = s->getSampleMap())
        {
            gammaTree = map->getValueTree();
            gammaTree.addListener (&gammaListener);
            // The listener hears only changes, so it is called once by hand to take over the gamma
            // the map already has.
            gammaListener.valueTreePropertyChanged (gammaTree, crossfadeGammaId);
        }
    }

    // Every microphone position has to be present, although only the first is drawn; one missing
    // file clears the display.
    const auto usable = [] (const ModulatorSamplerSound* snd)
    {
        if (snd == nullptr || snd->isPurged() || snd->getNumMultiMicSamples() == 0)
            return false;

        for (int i = 0; i < snd->getNumMultiMicSamples(); ++i)
            if (auto* st = snd->getReferenceToSound (i); st == nullptr || st->isMissing())
                return false;

        return true;
    };

    if (! usable (sound))
    {
        clearDisplay();
        return;
    }

    auto* first = sound->getReferenceToSound (0);
    const bool reversed = first->isReversed();
    // Only the edge that can move is shown. Forwards the start area is fixed at the sample start
    // and grows to the right, and the crossfade ends at the loop start and grows to the left;
    // reversed, both are mirrored.
    areas[SampleStartArea]->getLeftEdge().setVisible (reversed);
    areas[SampleStartArea]->getRightEdge().setVisible (! reversed);
    areas[LoopCrossfadeArea]->getRightEdge().setVisible (reversed);
    areas[LoopCrossfadeArea]->getLeftEdge().setVisible (! reversed);

    auto reader = sound->createAudioReader (0);

    if (reader == nullptr)
        return;

    readerLength = reader->lengthInSamples;
    peaksReader = nullptr;
    updateGain();

    // The flag also tells getSnappedSample where to look for zeros. A short sample's reader goes
    // to the preview, which then has the real samples; a long one's stays here, since peaks cannot
    // answer that question.
    showsPeaks = readerLength > maxDirectSamples;

    if (showsPeaks)
    {
        showPeaksOf (*reader);
        peaksReader = std::move (reader);
    }
    else
    {
        preview->setReader (reader.release(), readerLength);
    }

    timeFormat.lengthInSamples = (double) first->getLengthInSamples();
    timeFormat.sampleRate = first->getSampleRate();
    updateRanges (nullptr);
}

void SamplerSoundWaveform::showPeaksOf (juce::AudioFormatReader& reader)
{
    // Alternating maxima and minima of equal buckets: the drawn envelope of the whole sample
    // from a bounded buffer, at a rate that keeps its length in seconds.
    const int channels = reader.numChannels > 1 ? 2 : 1;
    const auto length = readerLength;
    const int buckets = numPeakValues / 2;
    // Rounded up so the buckets reach the end of the sample. With 1000 buckets, 10500 samples give
    // 11 per bucket; rounding down to 10 would leave out the last 500.
    const auto bucketSize = (length + buckets - 1) / buckets;
    juce::var out[2] = { juce::var (new VariantBuffer (numPeakValues)), channels > 1 ? juce::var (new VariantBuffer (numPeakValues)) : juce::var() };
    juce::AudioBuffer<float> block (channels, 65536);
    int bucket = 0;
    juce::int64 inBucket = 0;
    // Each maximum starts at the bottom and each minimum at the top, so the first sample in the
    // range -1 to 1 replaces both.
    float hi[2] = { -1.0f, -1.0f }, lo[2] = { 1.0f, 1.0f };

    // Stores the bucket's pair side by side, bucket 3 at indices 6 and 7, and resets the state for
    // the next one.
    const auto flush = [&]
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* b = dynamic_cast<VariantBuffer*> (out[c].getObject());
            b->setSample (2 * bucket, hi[c]);
            b->setSample (2 * bucket + 1, lo[c]);
            hi[c] = -1.0f;
            lo[c] = 1.0f;
        }

        ++bucket;
        inBucket = 0;
    };

    for (juce::int64 pos = 0; pos < length && bucket < buckets; pos += block.getNumSamples())
    {
        const int n = (int) juce::jmin ((juce::int64) block.getNumSamples(), length - pos);

        // A failed read counts as silence; otherwise the samples of the block before would be
        // drawn again.
        if (! reader.read (&block, 0, n, pos, true, channels > 1))
            block.clear();

        int i = 0;

        while (i < n && bucket < buckets)
        {
            // Buckets and blocks need not line up, so a step ends at whichever border comes first.
            // With 40000 samples per bucket, the first block of 65536 gives 40000 and 25536, and
            // the second block starts with the 14464 still lacking.
            const int take = (int) juce::jmin ((juce::int64) (n - i), bucketSize - inBucket);

            for (int c = 0; c < channels; ++c)
            {
                const auto r = juce::FloatVectorOperations::findMinAndMax (block.getReadPointer (c, i), take);
                hi[c] = juce::jmax (hi[c], r.getEnd());
                lo[c] = juce::jmin (lo[c], r.getStart());
            }

            i += take;
            inBucket += take;

            if (inBucket == bucketSize)
                flush();
        }
    }

    // The last bucket is usually only partly full and has not been written yet.
    if (inBucket > 0 && bucket < buckets)
        flush();

    // 480000 samples at 48000 Hz last 10 seconds; as 4800 values they need a rate of 480 to last
    // as long.
    const double rate = reader.sampleRate > 0.0 ? reader.sampleRate * (double) numPeakValues / (double) length : 1.0;
    preview->setBuffer (rate, out[0], out[1]);
}

int SamplerSoundWaveform::getSnappedSample (int sample) const
{
    if (! zeroCrossing)
        return sample;

    if (! showsPeaks)
        return preview->getNextZero (sample);

    // Peaks hold no zero crossings: the samples around the position from the file.
    if (peaksReader == nullptr || sample < 0 || sample >= readerLength)
        return sample;

    // The window is cut off at both ends of the file, so near the start the position is not in its
    // middle.
    const auto start = juce::jmax ((juce::int64) 0, (juce::int64) sample - zeroSearchRadius);
    const int n = (int) juce::jmin ((juce::int64) (2 * zeroSearchRadius + 1), readerLength - start);
    juce::AudioBuffer<float> window (1, n);

    if (! peaksReader->read (&window, 0, n, start, true, false))
        return sample;

    // The search works with indices in the window, so start is taken off before and added after.
    // With a radius of 100, sample 5000 is index 100 of a window from 4900, and a zero at index 97
    // gives 4997. Only the first channel is searched.
    return (int) start + QuorAudioThumbnail::findNearestZero (window.getReadPointer (0), n, sample - (int) start);
}

void SamplerSoundWaveform::clearDisplay()
{
    // With no current sound, range updates, gain updates and drags do nothing until the next sound
    // is set.
    currentSound = nullptr;
    readerLength = 0;
    peaksReader = nullptr;

    for (auto* a : areas)
        a->setBounds ({});

    preview->clear();
    repaint();
}

void SamplerSoundWaveform::GammaListener::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (id != crossfadeGammaId)
        return;

    const float gamma = t.hasProperty (id) ? (float) parser_text::toDouble (t[id]) : 1.0f;
    // A missing or non-finite gamma becomes 1, others are held between 0.125 and 16, so 40 gives
    // 16. NaN has to be caught first because it would pass through jlimit.
    owner.areas[LoopCrossfadeArea]->setGamma (std::isfinite (gamma) ? juce::jlimit (0.125f, 16.0f, gamma) : 1.0f);
}

void SamplerSoundWaveform::setZoomGain (float newGain)
{
    zoomGain = std::isfinite (newGain) ? juce::jmax (0.0f, newGain) : 1.0f;
    updateGain();
}

void SamplerSoundWaveform::updateGain()
{
    if (currentSound == nullptr)
        return;

    const float volume = (float) parser_text::toDouble (currentSound->getSampleProperty (Ids::Volume));
    // -100 dB and below is drawn as silence. -6 dB gives about 0.5, so with a normalisation gain
    // of 2 and a zoom of 1 the waveform keeps about its own height.
    const float volumeGain = volume <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (volume, -1000.0f);
    preview->setDisplayGain (getNormalisationGain() * volumeGain * zoomGain);
}

double SamplerSoundWaveform::getSampleRate() const
{
    if (currentSound == nullptr || currentSound->getReferenceToSound (0) == nullptr)
        return -1.0;

    return currentSound->getReferenceToSound (0)->getSampleRate();
}

float SamplerSoundWaveform::getNormalisationGain() const
{
    // A stored gain of exactly -1 counts as no gain, and the waveform is then drawn without
    // normalisation.
    if (currentSound != nullptr && currentSound->isNormalizedEnabled() && currentSound->getNormalizedGain() != -1.0f)
        return currentSound->getNormalizedGain();

    return 1.0f;
}

// ==== areas =================================================================

int SamplerSoundWaveform::propertyOf (const juce::Identifier& id) const
{
    return currentSound != nullptr ? (int) currentSound->getSampleProperty (id) : 0;
}

juce::Range<int> SamplerSoundWaveform::allowedRangeOf (const juce::Identifier& id) const
{
    return currentSound != nullptr ? currentSound->getPropertyRange (id) : juce::Range<int>();
}

void SamplerSoundWaveform::updateRange (int index, bool refresh)
{
    if (currentSound == nullptr || ! juce::isPositiveAndBelow (index, (int) numAreas))
        return;

    auto* area = areas[index];
    const int start = propertyOf (Ids::SampleStart);
    const int end = propertyOf (Ids::SampleEnd);
    const bool reversed = currentSound->isReversed();

    switch (index)
    {
        case PlayArea:
            // The end is raised to the start where needed, so the range cannot run backwards.
            area->setSampleRange ({ start, juce::jmax (start, end) });
            area->setAllowedSampleRanges (allowedRangeOf (Ids::SampleStart), allowedRangeOf (Ids::SampleEnd));
            break;

        case SampleStartArea:
        {
            const int mod = propertyOf (Ids::SampleStartMod);

            if (! reversed)
            {
                // SampleStartMod is a length, not a position, so the start is added to it and to
                // its allowed range. Start 1000 and mod 500 give an area from 1000 to 1500, and an
                // allowed mod of 0 to 2000 becomes 1000 to 3000.
                area->setSampleRange ({ start, juce::jmax (start, start + mod) });
                area->setAllowedSampleRanges (allowedRangeOf (Ids::SampleStart), allowedRangeOf (Ids::SampleStartMod) + start);
            }
            else
            {
                // A reversed sound begins at its end, so the offset counts back from there: end
                // 9000 and mod 500 give 8500 to 9000.
                area->setSampleRange ({ juce::jmin (end, end - mod), end });
                area->setAllowedSampleRanges ({ end - mod, end }, allowedRangeOf (Ids::SampleEnd));
            }
            break;
        }

        case LoopArea:
        {
            area->setVisible ((bool) currentSound->getSampleProperty (Ids::LoopEnabled));
            const int loopStart = propertyOf (Ids::LoopStart);
            area->setSampleRange ({ loopStart, juce::jmax (loopStart, propertyOf (Ids::LoopEnd)) });
            area->setAllowedSampleRanges (allowedRangeOf (Ids::LoopStart), allowedRangeOf (Ids::LoopEnd));
            break;
        }

        case LoopCrossfadeArea:
        {
            area->setReversed (reversed);
            const int fade = propertyOf (Ids::LoopXFade);
            const int loopStart = propertyOf (Ids::LoopStart), loopEnd = propertyOf (Ids::LoopEnd);
            // The fade lies before the loop start, or after the loop end when reversed. A fade of
            // 200 with a loop from 1000 to 5000 covers 800 to 1000, or 5000 to 5200.
            const auto r = reversed ? juce::Range<int> (loopEnd, loopEnd + fade) : juce::Range<int> (loopStart - fade, loopStart);
            area->setSampleRange ({ r.getStart(), juce::jmax (r.getStart(), r.getEnd()) });
            break;
        }

        default: break;
    }

    area->repaint();

    if (refresh)
        refreshSampleAreaBounds();
}

void SamplerSoundWaveform::updateRanges (SampleArea* areaToSkip)
{
    if (currentSound == nullptr)
    {
        refreshSampleAreaBounds (areaToSkip);
        return;
    }

    // The areas before the crossfade are updated without a layout, and the last call lays all of
    // them out once. An area added after LoopCrossfadeArea would not be reached.
    for (int i = PlayArea; i < LoopCrossfadeArea; ++i)
        updateRange (i, false);

    updateRange (LoopCrossfadeArea, true);
}

void SamplerSoundWaveform::resized()
{
    preview->setBounds (getLocalBounds());
    preview->resized();
    refreshSampleAreaBounds (nullptr);
    updateRanges (nullptr);

    // Has to follow updateRanges, which sets the loop area's visibility from LoopEnabled; in this
    // mode the enabled flag decides instead.
    if (interfaceMode)
        for (auto* a : areas)
            a->setVisible (a->isAreaEnabled());
}

void SamplerSoundWaveform::PropertyWriter::rangeChanged (AudioDisplayComponent* display, int changedArea)
{
    auto* w = dynamic_cast<SamplerSoundWaveform*> (display);

    if (w == nullptr || w->currentSound == nullptr || ! juce::isPositiveAndBelow (changedArea, (int) numAreas))
        return;

    auto& sound = *w->currentSound;
    const auto r = w->areas[changedArea]->getSampleRange();
    std::vector<std::pair<juce::Identifier, int>> changes;

    // Play and loop areas are stored as two positions; start modulation and crossfade have one
    // fixed edge, so their length is the value.
    switch (changedArea)
    {
        case PlayArea:          changes = { { Ids::SampleStart, r.getStart() }, { Ids::SampleEnd, r.getEnd() } }; break;
        case SampleStartArea:   changes = { { Ids::SampleStartMod, r.getLength() } }; break;
        case LoopArea:          changes = { { Ids::LoopStart, r.getStart() }, { Ids::LoopEnd, r.getEnd() } }; break;
        case LoopCrossfadeArea: changes = { { Ids::LoopXFade, r.getLength() } }; break;
        default: break;
    }

    writeAsOneStep (sound, changes);
    // Areas depend on each other's properties: moving the sample start from 1000 to 1200 with a
    // mod of 500 also moves the start area to 1200 to 1700.
    w->updateRanges (nullptr);
}

void SamplerSoundWaveform::PropertyWriter::writeAsOneStep (ModulatorSamplerSound& sound,
                                                           const std::vector<std::pair<juce::Identifier, int>>& changes)
{
    if (changes.empty())
        return;

    auto* undo = sound.getMainController() != nullptr ? sound.getMainController()->getControlUndoManager() : nullptr;

    // Both ends of a range share one transaction, so a single undo takes back the whole drag. The
    // second call below closes it, keeping later changes out of this step.
    if (undo != nullptr)
        undo->beginNewTransaction ("Drag " + changes.front().first.toString());

    // Values that did not change are skipped, so moving one edge does not write the other.
    for (auto& [id, value] : changes)
        if ((int) sound.getSampleProperty (id) != value)
            sound.setSampleProperty (id, value, true);

    if (undo != nullptr)
        undo->beginNewTransaction();
}

// ==== the mouse =============================================================

juce::Identifier SamplerSoundWaveform::hoverProperty (const juce::ModifierKeys& mods) const
{
    // The right button picks the end of a range. The crossfade area has no property here, and the
    // invalid id makes mouseMove show just the time.
    switch (selectedArea)
    {
        case PlayArea:        return mods.isRightButtonDown() ? Ids::SampleEnd : Ids::SampleStart;
        case SampleStartArea: return Ids::SampleStartMod;
        case LoopArea:        return mods.isRightButtonDown() ? Ids::LoopEnd : Ids::LoopStart;
        default:              return {};
    }
}

void SamplerSoundWaveform::mouseMove (const juce::MouseEvent& e)
{
    if (interfaceMode)
        return;

    AudioDisplayComponent::mouseMove (e);
    const int w = juce::jmax (1, getWidth());
    const float x = juce::jlimit (0.0f, 1.0f, (float) e.x / (float) w);

    if (currentSound == nullptr)
    {
        repaint();
        return;
    }

    const auto timeText = timeFormat.getTimeText (x);
    const int total = getTotalSampleAmount();
    const auto snap = [&] (int sample) { return getSnappedSample (sample); };
    previewHover = false;

    // Release-start mode wins over the modifier keys, so no preview is offered while it is on.
    if (! releaseStartMode && (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown()))
    {
        previewHover = true;
        setTooltip ("Click to preview from " + timeText);
        setMouseCursor (previewCursor());
        hoverX = juce::jlimit (0, w, e.x);
    }
    else if (releaseStartMode)
    {
        setTooltip ("Click to set release start offset from " + timeText);
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
        // From pixel to sample, to the nearest zero crossing and back to a pixel, so the line
        // stands where the value would land and not under the mouse.
        const int sample = (int) ((double) x * total);
        hoverX = zeroCrossing && total > 0 ? juce::roundToInt ((double) snap (sample) / total * w) : juce::jlimit (0, w, e.x);
    }
    else if (auto id = hoverProperty (e.mods); id.isValid() && total > 0)
    {
        auto range = allowedRangeOf (id);

        // The mod's range counts from the sample start and is shifted to absolute positions. For
        // the start properties the range is widened by that of the matching end, so the line can
        // move over both.
        if (id == Ids::SampleStartMod)
            range += propertyOf (Ids::SampleStart);
        else if (id == Ids::LoopStart)
            range = joined (range, allowedRangeOf (Ids::LoopEnd));
        else if (id == Ids::SampleStart)
            range = joined (range, allowedRangeOf (Ids::SampleEnd));

        int candidate = juce::roundToInt ((double) x * total);
        // An empty range leaves one possible place, its start.
        candidate = range.isEmpty() ? range.getStart() : range.clipValue (candidate);
        candidate = snap (candidate);
        // With 100000 samples over 500 pixels, a candidate snapped to 50120 gives 250.6 and so
        // pixel 251.
        hoverX = juce::roundToInt ((double) candidate / total * w);
        setTooltip ("Set " + id.toString() + " to " + timeText);
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
    }
    else
    {
        // -1 stands for no hover line; paintOverChildren stops there.
        hoverX = -1;
        setTooltip (timeText);
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    repaint();
}

void SamplerSoundWaveform::mouseExit (const juce::MouseEvent&)
{
    hoverX = -1;
    repaint();
}

// ==== drawing ===============================================================

void SamplerSoundWaveform::paint (juce::Graphics& g)
{
    g.fillAll (findColour (0));
    auto* startArea = areas[SampleStartArea];

    // A fraction of -1 means there is no start position to mark.
    if (getTotalSampleAmount() == 0 || startArea->getSampleRange().isEmpty() || sampleStartFraction == -1.0)
        return;

    // The fraction runs across the start area, whose x counts from the play area. Play area at 40,
    // start area at 0 and 80 wide, fraction 0.25: the line is at 60 and its glow covers 55 to 65.
    const int x = areas[PlayArea]->getX() + startArea->getX() + (int) (startArea->getWidth() * sampleStartFraction);
    g.setColour (juce::Colour (0xff5e892f));
    g.drawVerticalLine (x, 1.0f, (float) getHeight());
    g.setColour (juce::Colour (0x4c5e892f));
    g.fillRect (juce::jmax (0, x - 5), 1, 10, getHeight() - 2);
}

void SamplerSoundWaveform::paintOverChildren (juce::Graphics& g)
{
    AudioDisplayComponent::paintOverChildren (g);
    const int total = getTotalSampleAmount();
    const int w = getWidth(), h = getHeight();

    if (currentSound != nullptr && total > 0)
    {
        const int releaseStart = propertyOf (Ids::ReleaseStart);

        // A release start of 0 counts as not set and draws no marker.
        if (releaseStart != 0)
        {
            const auto colour = juce::Colour (0xb2944891);
            const int x = juce::roundToInt ((double) w * releaseStart / total);
            g.setColour (colour);
            g.fillRect (x, 0, 1, h);
            g.fillRect (x, 0, 30, 7);

            auto* first = currentSound->getReferenceToSound (0);
            const int fade = first != nullptr ? first->getReleaseFadeTime() : 0;
            const float fadeGamma = first != nullptr ? first->getReleaseFadeGamma() : 1.0f;
            // The fade time is a number of samples, scaled like a position: 5000 of 60000 samples
            // are 50 of 600 pixels.
            const auto band = juce::Rectangle<float> ((float) x, 0.0f, (float) juce::roundToInt ((double) fade * w / total), (float) h);

            if (! band.isEmpty())
            {
                g.setColour (juce::Colour (0x33944891));
                g.fillRect (band);
                juce::Path curve;
                curve.startNewSubPath (0.0f, 0.0f);
                // Built in a unit square and stretched over the band, falling from top left to
                // bottom right. A gamma of 1 puts the control point on the diagonal and gives a
                // straight line; 2 puts it at 0.25, so the curve stays high for longer.
                curve.quadraticTo (0.5f, std::pow (0.5f, fadeGamma), 1.0f, 1.0f);
                curve.applyTransform (juce::AffineTransform::scale (band.getWidth(), band.getHeight()).translated (band.getX(), band.getY()));
                g.setColour (colour);
                g.strokePath (curve, juce::PathStrokeType (1.0f));
            }
        }
    }

    if (hoverX == -1)
        return;

    if (previewHover)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillRect (hoverX, 0, 1, h);
        return;
    }

    const auto colour = releaseStartMode ? juce::Colour (releaseStartColour) : hoverColourOf (selectedArea);
    g.setColour (colour);

    // Dashes of 4 pixels every 6, the last one cut at the lower edge: with a height of 98 it
    // starts at 96 and is 2 long.
    for (int y = 0; y < h; y += 6)
        g.fillRect (hoverX, y, 1, juce::jmin (4, h - y));

    // The time comes from the line's own position, so it follows the snapping.
    const auto text = timeFormat.getTimeText (w > 0 ? (float) hoverX / (float) w : 0.0f);
    const juce::Font font (14.0f);
    const auto box = juce::Rectangle<int> (hoverX, 0, font.getStringWidth (text) + 15, 20);
    g.fillRect (box);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred);
}

// ==== the timer =============================================================

void SamplerSoundWaveform::setPositionToZero()
{
    // Keeps the timer, which gets here at each tick while another sound plays, from setting a zero
    // that is already there.
    if (getPlaybackPosition() != 0.0)
        setPlaybackPosition (0.0);
}

void SamplerSoundWaveform::timerCallback()
{
    auto* s = dynamic_cast<ModulatorSampler*> (sampler.get());

    // The cast gives null for a sampler that is gone as well as for a processor of another type;
    // neither leaves anything to follow.
    if (s == nullptr)
    {
        stopTimer();
        return;
    }

    const bool previewNow = s->getMainController()->getPreviewBufferPosition() > 0;

    if (previewNow != previewPlaying)
    {
        previewPlaying = previewNow;
        repaint();
    }

    // With several voices sounding, the display follows the one started last.
    auto* voice = dynamic_cast<ModulatorSamplerVoice*> (s->getLastStartedVoice());

    if (voice == nullptr && ! previewPlaying)
        return;

    // The position moves during a preview or when the voice plays the sound shown here; a voice
    // playing another sound sends it back to zero below.
    if (currentSound != nullptr && (previewPlaying || (voice != nullptr && voice->getCurrentSamplerSound() == currentSound.get())))
    {
        const double position = s->getDisplayPosition();

        // A negative position is ignored, which leaves the last one in place.
        if (position >= 0.0 && position != getPlaybackPosition())
            setPlaybackPosition (position);

        return;
    }

    setPositionToZero();
}

} // namespace quor
