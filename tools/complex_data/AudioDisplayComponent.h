#pragma once

#include "tools/complex_data/QuorAudioThumbnail.h"
#include "tools/complex_data/ResizableEdgeLookAndFeelMethods.h"

namespace quor
{

/** The base of every audio-file editor: a QuorAudioThumbnail over the whole component with
    draggable sample areas laid over it. Each SampleArea marks a range of samples (play range,
    loop range and the like); dragging one of its edges changes the range and tells the
    listeners, which write it back to the data. Zoomed in to 10 or more pixels a sample, a line
    is drawn per sample; a playback position draws a ruler.

    Derived classes supply the sample rate and decide how the areas follow the data
    (updateRanges). Samples and pixels: getSampleForX uses the total sample count,
    getXForSample the count minus one, so the last sample sits at the right edge.

    Message thread only; setPlaybackPosition may be called from any other thread and posts
    its repaint.
*/
class AudioDisplayComponent : public juce::Component,
                              public juce::SettableTooltipClient
{
public:
    struct DefaultLookAndFeel : public juce::LookAndFeel_V3,
                                public QuorAudioThumbnail::LookAndFeelMethods
    {
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void rangeChanged (AudioDisplayComponent* display, int changedArea) = 0;
    };

    /** A draggable range of samples; its two edges are the handles. Area types 0 to 3 have
        their own colours (3 is a fade, drawn as a curve of exponent `gamma`). An edge whose
        look-and-feel implements ResizableEdgeLookAndFeelMethods is drawn by it; when that
        declines (or the look-and-feel lacks it), the area's own edge look draws it. */
    class SampleArea : public juce::Component
    {
    public:
        SampleArea (int areaType, AudioDisplayComponent* parentDisplay);
        ~SampleArea() override;

        void setSampleRange (juce::Range<int> r);
        juce::Range<int> getSampleRange() const noexcept { return sampleRange; }

        /** Edges take mouse clicks only while enabled. */
        void setAreaEnabled (bool shouldBeEnabled);
        bool isAreaEnabled() const noexcept { return areaEnabled; }

        /** Clamped to 0.125 .. 16. */
        void setGamma (float newGamma);
        float getGamma() const noexcept { return gamma; }
        void setReversed (bool shouldBeReversed);

        /** Limits the left and right edge to these samples while dragging; two empty ranges
            remove the limits. */
        void setAllowedSampleRanges (juce::Range<int> leftEdgeSamples, juce::Range<int> rightEdgeSamples);

        int getSampleForX (int x) const;
        int getXForSample (int sample) const;

        static juce::Colour getAreaColour (int areaType);
        int getAreaType() const noexcept { return areaType; }

        juce::Component& getLeftEdge() noexcept { return *leftEdge; }
        juce::Component& getRightEdge() noexcept { return *rightEdge; }

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        class AreaEdge : public juce::ResizableEdgeComponent,
                         public juce::SettableTooltipClient
        {
        public:
            AreaEdge (SampleArea& area, Edge e);
            void paint (juce::Graphics& g) override;

        private:
            SampleArea& area;
            const bool isLeft;
        };

        class EdgeLookAndFeel : public juce::LookAndFeel_V3
        {
        public:
            explicit EdgeLookAndFeel (SampleArea& a) : area (a) {}
            void drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar, bool isMouseOver,
                                                  bool isMouseDragging) override;
            SampleArea& area;
            bool paintingLeftEdge = false;
        };

        void checkBounds();

        bool leftEdgeClicked = false;
        std::unique_ptr<AreaEdge> leftEdge, rightEdge;
        float gamma = 1.0f;
        bool reversed = false;
        bool useConstrainer = false;
        bool areaEnabled = false;
        int prevWidth = 0;
        std::unique_ptr<EdgeLookAndFeel> edgeLaf;
        AudioDisplayComponent* parentDisplay;
        int areaType;
        juce::Range<int> sampleRange, leftEdgeRange, rightEdgeRange;

        friend class AudioDisplayComponent;
    };

    AudioDisplayComponent();
    ~AudioDisplayComponent() override;

    /** Makes the areas follow the data; called with null after a resize. */
    virtual void updateRanges (SampleArea* areaToSkip) = 0;
    virtual double getSampleRate() const = 0;
    virtual float getDisplayScaleFactor() const { return 1.0f; }

    SampleArea* getSampleArea (int index) const { return areas[index]; }
    int getNumSampleAreas() const noexcept { return areas.size(); }
    void setCurrentArea (SampleArea* a) noexcept { currentArea = a; }
    QuorAudioThumbnail* getThumbnail() const noexcept { return preview.get(); }

    void addAreaListener (Listener* l);
    void removeAreaListener (Listener* l);

    /** Tells every listener (last to first) that the current area changed, then repaints. */
    void notifyListeners();

    /** Lays the areas (except the skipped one) over their samples; area 0 also sets the
        thumbnail's disabled strips. */
    void refreshSampleAreaBounds (SampleArea* areaToSkip = nullptr);

    void setPlaybackPosition (double normalisedPosition);
    double getPlaybackPosition() const noexcept { return playbackPosition; }

    int getTotalSampleAmount() const;
    float getHoverPosition() const noexcept { return hoverPosition; }

    void mouseMove (const juce::MouseEvent& e) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

protected:
    /** The thumbnail's drawing methods, when its look-and-feel has them. */
    QuorAudioThumbnail::LookAndFeelMethods* getThumbnailLookAndFeel() const;

    DefaultLookAndFeel defaultLaf;
    juce::OwnedArray<SampleArea> areas;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<QuorAudioThumbnail> preview;
    float hoverPosition = 0.0f;
    double playbackPosition = 0.0;
    SampleArea* currentArea = nullptr;
    juce::Array<Listener*> listeners;
};

} // namespace quor
