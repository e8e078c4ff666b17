#pragma once

#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "components/floating_tiles/PanelWithPropertyTable.h"
#include "core/main_controller/ControlledObject.h"
#include "core/processors/RoutableProcessor.h"
#include "tools/complex_data/VuMeter.h"
#include "tools/events/PooledUIUpdater.h"

#include <array>

namespace quor
{

/** The panel "MatrixPeakMeter": the per-channel peaks of a processor's routing matrix as
    bars or LED segments, with a max-peak marker held for 40 ticks after its last rise.

    Properties after the ten of a processor-connected panel: "SegmentLedSize" (0: bars),
    "UseSourceChannels", "ChannelIndexes", "UpDecayTime" and "DownDecayTime" (ms, the
    matrix's own decay, shared by every meter of that processor), "SkewFactor",
    "PaddingSize", "ShowMaxPeak". Numbers from outside JSON are read as finite numbers
    within +-100000; channel indexes are clamped to the matrix's channels when read.

    Thread contract: message thread; the audio thread writes the matrix's peaks (atomics)
    and the meter reads them on the pooled interface timer, only while it is showing.
*/
class MatrixPeakMeter : public PanelWithPropertyTable<PanelWithProcessorConnection>
{
public:
    enum SpecialPanelIds
    {
        SegmentLedSize = PanelWithProcessorConnection::numSpecialPanelIds,
        UseSourceChannels,
        ChannelIndexes,
        UpDecayTime,
        DownDecayTime,
        SkewFactor,
        PaddingSize,
        ShowMaxPeak,
        numSpecialPanelIds
    };

    /** The drawing of the meter; a look-and-feel may implement it. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        /** maxPeaks is null when the marker is off. */
        virtual void drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues, const float* maxPeaks, int numChannels,
                                          bool isVertical, float segmentSize, float paddingSize, juce::Component* c);
    };

    /** Where a meter reads its peaks (the routing matrix; tests may count the reads). */
    struct PeakSource
    {
        virtual ~PeakSource() = default;
        virtual int getNumChannels (bool isSource) const = 0;
        virtual float getPeak (int channel, bool isSource) const = 0;
        virtual void setMeteredChannels (const juce::Array<int>& channels, bool shouldAdd) = 0;
    };

    /** The meter component: its colours 0 background, 1 unlit, 2 lit, 3 max-peak marker.

        With the default drawing the meter keeps its look as images: the meter with every
        strip unlit, with every strip lit and (LED segments) with every segment a marker,
        drawn again only when the size, the colours or the layout options change. A frame
        updates a kept frame image where a strip changed: a segment whose state changed is
        copied from the image of its new state, a changed bar strip is copied again from the
        unlit and lit images with its partly covered end pixel and marker filled as drawn
        directly, so the pixels are those the direct drawing gives (a padding of at least
        one pixel keeps neighbouring segments and strips off each other's pixels). Below
        that padding, above 4 million pixels or on a scaled display it draws directly. */
    class InternalComp : public juce::Component,
                         public ControlledObject,
                         public PooledUIUpdater::SimpleTimer
    {
    public:
        static constexpr int maxChannels = RoutableProcessor::maxChannels;
        static constexpr int holdTicks = 40;

        /** A meter of the processor's matrix, which it stops reading once the processor is gone. */
        InternalComp (MainController* mc, RoutableProcessor& processor);

        /** A meter reading another source (which must outlive it). */
        InternalComp (MainController* mc, PeakSource& source);
        ~InternalComp() override;

        /** Unregisters the old list from the matrix, then stores and registers the new one (an
            empty list watches every channel). */
        void setChannelIndexes (const juce::Array<int>& indexes);

        /** The pooled timer's tick: reads the peaks only while the meter is showing. */
        void timerCallback() override;

        /** One read of the peaks into the shown values, max peaks and hold counters. */
        void readPeaks();

        void paint (juce::Graphics& g) override;
        void colourChanged() override { layers.valid = false; }
        void lookAndFeelChanged() override { layers.valid = false; }

        int getNumShownChannels() const noexcept { return numChannels; }
        float getCurrentValue (int i) const noexcept { return juce::isPositiveAndBelow (i, maxChannels) ? currentValues[(size_t) i] : 0.0f; }
        float getMaxPeak (int i) const noexcept { return juce::isPositiveAndBelow (i, maxChannels) ? maxPeaks[(size_t) i] : 0.0f; }
        int getHoldCounter (int i) const noexcept { return juce::isPositiveAndBelow (i, maxChannels) ? holdCounters[(size_t) i] : 0; }

        bool useSourceChannels = true;
        float skewFactor = 1.0f;
        float segmentSize = 0.0f;
        float padding = 1.0f;
        bool showMaxPeak = false;

    private:
        struct MatrixSource : public PeakSource
        {
            explicit MatrixSource (RoutableProcessor& r);
            int getNumChannels (bool isSource) const override;
            float getPeak (int channel, bool isSource) const override;
            void setMeteredChannels (const juce::Array<int>& channels, bool shouldAdd) override;
            RoutableProcessor::MatrixData* getMatrix() const;

            RoutableProcessor::MatrixData& matrix;
            juce::WeakReference<Processor> owner; // the matrix lives as long as its processor
        };

        /** The three images of the default drawing and what they were drawn for. */
        struct LayerCache
        {
            struct Key
            {
                int width = 0, height = 0, numChannels = 0;
                bool vertical = false;
                float segmentSize = 0.0f, padding = 0.0f;
                std::array<juce::uint32, 4> colours {};
                bool operator== (const Key& o) const noexcept;
            };

            Key key;
            bool valid = false;
            juce::Image unlit, lit, marker, frame;

            // What the frame shows of each strip: lit segments and the marked one, or the
            // bar's value and maximum.
            std::array<int, maxChannels> shownLit {}, shownMark {};
            std::array<float, maxChannels> shownValue {}, shownMax {};
        };

        /** Draws through the layer cache; false (nothing drawn) where it does not apply. */
        bool paintFromCache (juce::Graphics& g);
        void updateLayerCache (const LayerCache::Key& key);
        struct Layout; // where the default drawing puts strips and segments
        void updateSegmentFrame (const Layout& layout, juce::Image::BitmapData& frame, const juce::Image::BitmapData& unlit,
                                 const juce::Image::BitmapData& lit, const float* maxima);
        void updateBarFrame (const Layout& layout, juce::Image::BitmapData& frame, const juce::Image::BitmapData& unlit,
                             const juce::Image::BitmapData& lit, const float* maxima);

        LookAndFeelMethods defaultMethods;
        LayerCache layers;
        std::unique_ptr<MatrixSource> ownSource;
        PeakSource* source = nullptr;
        std::array<float, maxChannels> currentValues {};
        std::array<float, maxChannels> maxPeaks {};
        std::array<int, maxChannels> holdCounters {};
        int numChannels = 0;
        juce::Array<int> channelIndexes;
        juce::Array<int> registeredChannels; // what the matrix counts for this meter
        bool sourceIsAlive() const;
        juce::Array<int> getWatchedChannels() const;
    };

    explicit MatrixPeakMeter (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "MatrixPeakMeter"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;

    juce::Component* createContentFor (int index) override;
    void listConnectableProcessors (juce::StringArray& ids) override;

    InternalComp* getMeter() const { return dynamic_cast<InternalComp*> (getContent()); }

    /** exp ((1000 / d) * -2 pi / blockRate) in single precision; 1 for a block rate that is not
        positive or d = 0, 0 for a result that is not a normal number; clamped to 0 ... 1. */
    static float computeDecayCoefficient (double decayTimeMs, double blockRate);

private:
    float segmentLedSize = 0.0f;
    float upDecayTime = 1.0f;
    float downDecayTime = 1.0f;
    bool useSourceChannels = false;
    float skewFactor = 1.0f;
    float paddingSize = 1.0f;
    float showMaxPeak = 1.0f;
    juce::Array<int> channelIndexes;
};

/** A small stereo meter of a processor's output levels (its display values), on a VuMeter:
    horizontal when wider than high, vertical otherwise. Message thread; polls every 50 ms. */
class ProcessorPeakMeter : public juce::Component,
                           private juce::Timer
{
public:
    explicit ProcessorPeakMeter (Processor* p);
    ~ProcessorPeakMeter() override;

    void resized() override;
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff333333)); }

    VuMeter& getVuMeter() noexcept { return meter; }
    void timerCallback() override;

private:
    VuMeter meter;
    juce::WeakReference<Processor> processor;
};

} // namespace quor
