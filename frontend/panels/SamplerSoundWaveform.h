#pragma once

#include "modules/sampler/ModulatorSampler.h"
#include "modules/sampler/ModulatorSamplerSound.h"
#include "tools/complex_data/AudioDisplayComponent.h"

#include <utility>
#include <vector>

namespace quor
{

/** The waveform of one sound of a sampler with the ranges its properties define, as four
    sample areas over the thumbnail:
    0 the playable range (SampleStart .. SampleEnd), 1 the sample-start modulation, 2 the
    loop (hidden while LoopEnabled is off), 3 the loop crossfade (a fade curve of the map's
    "CrossfadeGamma"). It marks the release start and its fade, the sample start of the
    playing voice and, while the mouse hovers, a dashed line with the time and a tooltip
    saying what a click there would set.

    Dragged edges reach the sound through the built-in PropertyWriter, which writes the new
    range with the sound's property setter as one undoable step: the sample map hands the
    change on to the sound (streaming properties on the loading thread while the sampler is
    silent), so a drag never changes what a playing voice reads in the middle of a block.
    Area 0 starts disabled (a host that shows the sound in its interface enables it); the
    other areas take drags.

    Message thread only. The sampler is held weakly and listened to for its deletion, which
    stops the 30 ms timer; the sound is held by reference count.
*/
class SamplerSoundWaveform : public AudioDisplayComponent,
                             public Processor::DeleteListener,
                             private juce::Timer
{
public:
    enum Area
    {
        PlayArea = 0,
        SampleStartArea,
        LoopArea,
        LoopCrossfadeArea,
        numAreas
    };

    enum TimeUnit
    {
        Samples = 0,
        Milliseconds,
        Seconds
    };

    /** The settings of the time texts: the shown sample's length and rate, and the unit. */
    struct TimeFormat
    {
        double lengthInSamples = 0.0;
        double sampleRate = 0.0;
        int unit = Seconds;

        /** The time of a normalised position (0 start, 1 end): empty without a rate; the
            sample number, "<n> ms", or "MM:SS:mmm". */
        juce::String getTimeText (float normalisedPosition) const;
    };

    /** Writes dragged ranges into the displayed sound as one undoable step. */
    struct PropertyWriter : public AudioDisplayComponent::Listener
    {
        void rangeChanged (AudioDisplayComponent* display, int changedArea) override;

        /** Writes the changed values with the sound's property setter, in order, as one
            undoable step named after the first property. */
        static void writeAsOneStep (ModulatorSamplerSound& sound, const std::vector<std::pair<juce::Identifier, int>>& changes);
    };

    static constexpr juce::uint32 backgroundColour = 0xff383838;

    /** Sounds longer than this are shown as the peaks of numPeakValues / 2 equal buckets
        (maximum, minimum), read block by block: the thumbnail's memory stays bounded and a
        10-minute sample draws at the cost of reading it once. */
    static constexpr juce::int64 maxDirectSamples = 1 << 20;
    static constexpr int numPeakValues = 65536;
    static constexpr juce::uint32 releaseStartColour = 0xff944891;

    explicit SamplerSoundWaveform (ModulatorSampler* sampler);
    ~SamplerSoundWaveform() override;

    /** Shows the sound (or nothing): a purged sound or one with a missing file shows nothing. */
    void setSoundToDisplay (const ModulatorSamplerSound* sound);
    ModulatorSamplerSound* getCurrentSound() const noexcept { return currentSound.get(); }

    /** Sets the area from the sound's properties; with refresh all pixel bounds follow. */
    void updateRange (int areaIndex, bool refresh);
    void updateRanges (SampleArea* areaToSkip) override;
    double getSampleRate() const override;
    float getNormalisationGain() const;

    /** The area whose property a hover offers (0 .. 3; anything else none). */
    void setSelectedArea (int areaIndex) noexcept { selectedArea = areaIndex; }
    void setReleaseStartMode (bool shouldBeOn) noexcept { releaseStartMode = shouldBeOn; }
    void setZeroCrossingSnapping (bool shouldSnap) noexcept { zeroCrossing = shouldSnap; }

    /** The zero crossing nearest to the sample (of the first channel), where hover positions
        snap: from the thumbnail's samples, or, for a sound shown as peaks, from a window of
        zeroSearchRadius samples on each side read from the sound's file. The sample itself
        without snapping or without a crossing nearby. */
    int getSnappedSample (int sample) const;
    static constexpr int zeroSearchRadius = 4096;
    void setZoomGain (float newGain);
    /** In interface mode hovering shows nothing and a resize shows the areas as enabled. */
    void setInterfaceMode (bool shouldBeOn) noexcept { interfaceMode = shouldBeOn; }

    /** Where the sample start of the playing voice lies in the start-modulation range. */
    void setSampleStartFraction (double fraction) noexcept { sampleStartFraction = fraction; }

    int getHoverX() const noexcept { return hoverX; }
    bool isPreviewHover() const noexcept { return previewHover; }
    const TimeFormat& getTimeFormat() const noexcept { return timeFormat; }
    void setTimeUnit (int unit) noexcept { timeFormat.unit = unit; }
    bool isTimerActive() const noexcept { return isTimerRunning(); }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void processorDeleted (Processor* deletedProcessor) override;
    void updateChildEditorList (bool) override {}

private:
    void timerCallback() override;
    void clearDisplay();
    void showPeaksOf (juce::AudioFormatReader& reader);
    void updateGain();
    /** The property a hover over the selected area offers, or an invalid id. */
    juce::Identifier hoverProperty (const juce::ModifierKeys& mods) const;
    juce::Range<int> allowedRangeOf (const juce::Identifier& id) const;
    int propertyOf (const juce::Identifier& id) const;
    void setPositionToZero();

    juce::WeakReference<Processor> sampler;
    ModulatorSamplerSound::Ptr currentSound;
    juce::ValueTree gammaTree;
    struct GammaListener : public juce::ValueTree::Listener
    {
        explicit GammaListener (SamplerSoundWaveform& o) : owner (o) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override;
        SamplerSoundWaveform& owner;
    } gammaListener { *this };

    TimeFormat timeFormat;
    int selectedArea = numAreas;
    bool releaseStartMode = false;
    bool zeroCrossing = true;
    int hoverX = -1;
    bool previewHover = false;
    bool previewPlaying = false;
    bool interfaceMode = false;
    float zoomGain = 1.0f;
    double sampleStartFraction = -1.0;
    juce::int64 readerLength = 0;
    std::unique_ptr<juce::AudioFormatReader> peaksReader; // the file of a sound shown as peaks
    bool showsPeaks = false;
    PropertyWriter writer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerSoundWaveform)
};

} // namespace quor
