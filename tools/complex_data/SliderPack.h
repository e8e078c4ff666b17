#pragma once

#include "tools/complex_data/BiPolarSliderLookAndFeel.h"

#include <atomic>

#include "tools/complex_data/SliderPackData.h"

namespace quor
{

/** The editor of a slider pack (quor::SliderPackData): a row of vertical bar sliders, one
    per value.

    Mouse (ignored while the pack or a parent is disabled):
    - click or drag: paints values; a fast drag that skips sliders fills the skipped ones on
      the straight line between the two drag values;
    - right-button (or Ctrl) drag: draws a line (with Shift a horizontal one); on release
      every slider the line crosses takes the line's height at its centre;
    - double-click: resets the slider to the data's default value, with Shift all of them;
    - toggle mode (a step sequencer): a click switches a slider between its ends (see
      mouseDown), with a modifier via the middle;
    - Shift while hovering shows the value popup.
    With an undo manager on the data every mouse gesture is one undo step. With
    setCallbackOnMouseUp the data is written only when the mouse is released.

    Layout: without slider borders slider i sits at floor (i w) and is floor (frac (i w) + w)
    - 1 wide (one pixel gap), w = width / count. When the sliders are narrower than two
    pixels, each pixel column shows at most one slider (one pixel wide) and the others are
    not drawn, so a pack of thousands of sliders paints in time bounded by its width. With
    borders (count + 1 normalised positions) each slider is at least 5 pixels wide. A pack
    of no sliders paints its background only.

    The data announces a playing index: the pack flashes that slider (0.4, fading by 0.05
    per 30 ms tick) while the data's flash is on.

    Drawing goes through LookAndFeelMethods of the current look-and-feel; the pack installs
    (owned) a SliderLookAndFeel with the defaults.

    Thread contract: the message thread. Data events may arrive on other threads: a count
    change only sets a flag for the next timer tick, a displayed index is handed to the
    message thread through a weak reference to the pack.
*/
class SliderPack : public juce::Component,
                   public juce::Slider::Listener,
                   public SliderPackData::Listener,
                   public juce::Timer,
                   public juce::SettableTooltipClient,
                   public ComplexDataUIBase::EditorBase
{
public:
    /** The drawing operations; scripted look-and-feels override them under these names. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        /** A vertical gradient of the background colour (darker below), outlined in the
            text-box outline colour. */
        virtual void drawSliderPackBackground (juce::Graphics& g, SliderPack& s);

        /** The flashing slider's bar area in white at alpha intensity. */
        virtual void drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& s, int sliderIndex, juce::Rectangle<int> area, float intensity);

        /** The line being drawn with the right button, with a small circle at each end. */
        virtual void drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& s, juce::Line<float> line);

        /** The value popup at the top right: the text in the code font at 14 in a white box. */
        virtual void drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& text);
    };

    /** The pack's own look-and-feel: the methods' defaults, and the bar drawing of the
        sliders (bipolar ranges grow from the middle). */
    struct SliderLookAndFeel : public BiPolarSliderLookAndFeel,
                               public LookAndFeelMethods
    {
        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& s) override;

        /** The bars this look-and-feel has drawn so far (paint cost checks). */
        int getNumBarsDrawn() const noexcept { return numBarsDrawn; }

    private:
        int numBarsDrawn = 0;
    };

    /** The bar of a vertical bar slider in its own coordinates: from the middle for a range
        that crosses zero, else from the bottom. */
    static juce::Rectangle<float> getBarArea (juce::Slider& s);

    static constexpr int timerIntervalMilliseconds = 30;
    static constexpr float flashStart = 0.4f;
    static constexpr float flashStep = 0.05f;
    static constexpr int defaultNumSliders = 128;
    static constexpr int minBorderSliderWidth = 5;

    /** Edits data; without data (or when it is gone) a pack of its own of 128 sliders. */
    explicit SliderPack (SliderPackData* data = nullptr);
    ~SliderPack() override;

    //==========================================================================
    // Data

    /** Takes the object when it is slider-pack data other than the current; the sliders are
        rebuilt on the next timer tick. */
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void setSliderPackData (SliderPackData* newData) { setComplexDataUIBase (newData); }
    SliderPackData* getData() const noexcept { return data.get(); }

    /** Registers another listener with the current data. */
    void addListener (SliderPackData::Listener* l);

    /** Sets every slider from the data without notification and lays out again. */
    void updateSliders();

    //==========================================================================
    // Look and behaviour

    /** Installs the look-and-feel and rebuilds the sliders with it. */
    void setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn) override;

    /** Normalised slider borders: count + 1 numbers from 0 to 1; any other list is ignored. */
    void setSliderWidths (const juce::var& borders);

    void setToggleMode (bool shouldBeToggleMode) noexcept { toggleMode = shouldBeToggleMode; }
    bool isToggleMode() const noexcept { return toggleMode; }

    void setCallbackOnMouseUp (bool shouldCallOnMouseUp) noexcept { callbackOnMouseUp = shouldCallOnMouseUp; }

    /** Appended to the popup's value. */
    void setSuffix (const juce::String& s) { suffix = s; }

    void setFlashActive (bool shouldFlash);
    void setShowValueOverlay (bool shouldShow);

    /** The area the value popup is drawn in (and repainted with each value change): by
        default the top right, at most 100 × 40 pixels, set again by every resize; a
        look-and-feel that draws the popup elsewhere overwrites it. */
    void setValueDisplayArea (juce::Rectangle<int> area) noexcept { popupArea = area; }
    juce::Rectangle<int> getValueDisplayArea() const noexcept { return popupArea; }

    /** Sets the pack's colour and hands the colours to the sliders again. */
    void setColourAndUpdate (int colourId, juce::Colour c);

    //==========================================================================
    // State

    int getNumSliders() const noexcept { return sliders.size(); }
    juce::Slider* getSlider (int index) const noexcept { return sliders[index]; }
    double getValue (int index) const;

    int getCurrentlyDraggedSliderIndex() const noexcept { return currentSliderIndex; }
    double getCurrentlyDraggedSliderValue() const noexcept { return currentValue; }

    /** The slider under a pixel x (-1 without sliders). */
    int getSliderIndexForX (float x) const;

    /** The popup text of the current slider: "i: value suffix " with as many decimals as
        the step size has. */
    juce::String getPopupText() const;

    /** The remaining flash intensity of a slider (0 outside the pack). */
    float getFlashAlpha (int index) const noexcept;

    //==========================================================================
    // juce::Component and listeners

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* s) override;

    void onValuesChanged (SliderPackData* d, int index) override;
    void onSliderCountChanged (SliderPackData* d) override;
    void onDisplayedIndexChanged (SliderPackData* d, int index) override;

    void timerCallback() override;

private:
    LookAndFeelMethods* getPackLookAndFeel();
    bool ignoresMouse() const;
    bool hasUsableBorders() const;
    double valueForY (juce::Slider& s, float y) const;
    void rebuildSliders();

    /** Sets the slider at index (all for -1) to the data's value where it differs. */
    void syncSlidersWithData (int index);
    void passColoursToSliders();
    void applyLine();
    void beginGesture();
    void repaintSlider (int index);

    SliderPackData::Ptr ownData;
    juce::WeakReference<SliderPackData> data;
    juce::OwnedArray<juce::Slider> sliders;
    juce::Array<float> flashAlphas;
    juce::Array<juce::var> sliderWidths;

    juce::Point<float> lineStart, lineEnd;
    bool drawingLine = false; // from a right-button (or Ctrl) press to its release
    bool isDragging = false;
    bool shiftHover = false;
    bool callbackOnMouseUp = false;
    bool toggleMode = false;
    double toggleValue = 0.0;
    int currentSliderIndex = -1;
    int hoveredSliderIndex = -1;
    double currentValue = 0.0;
    int lastDragIndex = -1;
    float lastDragValue = -1.0f;
    std::atomic<bool> rebuildPending { false }; // set by count changes from any thread
    int lastDisplayedIndex = -1;
    juce::Rectangle<int> popupArea;
    juce::String suffix;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderPack)

    // Made on the message thread: data events from other threads post through it.
    juce::Component::SafePointer<SliderPack> self { this };
};

} // namespace quor
