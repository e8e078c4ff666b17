#pragma once

#include "components/node_graph/ParameterSlider.h"
#include "node_network/properties/RangePresets.h"

#include <functional>

namespace nodeflow
{

/** The in-place editor of a knob's parameter range, laid over the knob: the bar stands for
    the range when the editor opened; its edges drag the minimum and maximum (never closer
    than 0.05 of the bar; Ctrl moves in quarters), its body drags the skew (up one bar height
    doubles it, never below 0.001), the area outside sets the value. Shift + click types a
    number for the zone; a right click shows the preset menu. Every change is written into the
    parameter tree through the network's undo manager (one step per drag or typed number).

    Typed numbers that would store a broken range are refused with a message and the old
    range stays: a number that is not finite, a minimum at or above the maximum (or a maximum
    at or below it), a middle outside the range.

    A temporary editor fades in (0.15 per 30 ms tick), and once the pointer has left for more
    than 500 ms fades out; after an edge drag the bar zooms back (x 0.7 per tick).

    Message thread only; the clock is a function so tests can drive the time. */
class RangeComponent : public juce::Component,
                       private juce::Timer,
                       private juce::TextEditor::Listener
{
public:
    enum class Zone { Value = 0, Skew, Min, Max, None };

    RangeComponent (ParameterSlider& knob, bool temporary);
    ~RangeComponent() override;

    /** The knob's range now (its inversion from the parameter tree). */
    InvertibleParameterRange getCurrentRange() const;

    juce::Rectangle<float> getRangeArea() const;
    juce::Rectangle<float> getBarArea (bool clamp) const;
    Zone getZone (juce::Point<float> p) const;

    /** Writes the range into the parameter tree (the network's undo manager). */
    void applyRange (const InvertibleParameterRange& r, bool makeOrigin);

    /** The typed number for the zone, applied as the text field's Return does; a failed
        result (nothing changed) with the reason when the number is refused. */
    juce::Result applyText (Zone zone, const juce::String& text);

    /** The text a typed middle sets: the skew that puts v at the middle of start..end. */
    static double getSkewForMiddle (double v, double start, double end);

    /** The context menu, and what each of its results does. */
    juce::PopupMenu createMenu() const;
    void handleMenuResult (int result);

    /** Opens the number field for the zone in the bottom strip (None: posts its removal).
        Return applies the typed number (applyText), Escape and focus loss drop it; either
        way the field's removal is posted. */
    void showTextEditor (Zone mode);
    juce::TextEditor* getTextEditor() const noexcept { return textField.get(); }
    Zone getEditMode() const noexcept { return editMode; }

    /** The tree of the connection that drives the parameter (found when the editor opened),
        invalid when nothing drives it; "Copy range to source" writes into its sources. */
    juce::ValueTree getConnectionTree() const { return connectionTree; }

    /** The text the bottom strip shows for the zone: "Mid: " and the middle's value for the
        body, "low - high" of the shown span for an edge; nothing while an animation runs. */
    juce::String getZoneText (Zone zone) const;

    /** The zone under the pointer (the drag's zone while one runs), None when it is away. */
    Zone getPointerZone() const;

    /** The range curve in unit coordinates (x = 0..1, larger values higher): the whole curve,
        or its part up to the parameter's value; both carry the whole curve's bounds. */
    juce::Path createCurve (bool valuePartOnly) const;

    /** Animated: fades out, then removes itself. Not animated: hidden at once, and a posted
        removal lets the knob delete it. */
    void dismiss (bool animated);

    /** One 30 ms step of the fades, the dismissal wait and the zoom. */
    void tick();
    bool isTicking() const { return isTimerRunning(); }

    bool isTemporary() const noexcept { return temporary; }
    float getFadeAlpha() const noexcept { return alpha; }
    juce::Range<double> getSpan() const noexcept { return { spanStart, spanEnd }; }
    double getCurrentSkew() const noexcept { return currentSkew; }
    bool isDismissed() const noexcept { return dismissed; }

    /** The milliseconds the dismissal wait reads (the system clock by default). */
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    /** Where refused numbers go (a message window by default; tests replace it). */
    static std::function<void (const juce::String&)> showRefusal;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void resized() override;

private:
    void textEditorReturnKeyPressed (juce::TextEditor& t) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { postTextEditorRemoval(); }
    void textEditorFocusLost (juce::TextEditor&) override { postTextEditorRemoval(); }
    void postTextEditorRemoval();

    void timerCallback() override { tick(); }
    void applyDragRange (bool makeOrigin);
    void setValueFromPosition (float x);
    juce::UndoManager* getUndoManager() const;

    ParameterSlider& knob;
    RangePresets presets;
    bool temporary;
    bool fadeIn = true, fadeOut = false, zooming = false, dismissed = false;
    float alpha = 0.0f;
    juce::uint32 dismissalStamp = 0;
    double currentSkew = 1.0;
    Zone dragZone = Zone::None;
    double dragStart = 0.0, dragEnd = 1.0, dragSkew = 1.0;
    double spanStart = 0.0, spanEnd = 1.0;
    InvertibleParameterRange originRange, openRange;
    juce::Point<float> downPosition;
    juce::ValueTree connectionTree;
    bool hovering = false;
    juce::Point<float> pointer;
    Zone editMode = Zone::None;
    std::unique_ptr<juce::TextEditor> textField;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RangeComponent)
};

} // namespace nodeflow
