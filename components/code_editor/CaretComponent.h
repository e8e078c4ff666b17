#pragma once

#include "components/code_editor/EditorClock.h"
#include "tools/code_editor/TextDocument.h"

namespace mcl
{

/** The blinking carets of every selection of a document, drawn over the code editor's text.

    The editor owns it (covering the whole editor, taking no mouse input), hands it the view
    transform, starts the blink when it gains the keyboard focus and stops it when it loses
    it, and resets the phase after every selection change. While blinking each tick (50 ms)
    adds 0.32 to the phase; the brightness is sin (phase) × 0.5 + 0.5, shown only above 0.3,
    so a caret is dark for part of every period of about 19.6 ticks. A stopped blink shows
    the carets at 0.6. With exactly one empty selection a faint band marks the caret's line.

    Message thread only.
*/
class CaretComponent : public juce::Component
{
public:
    explicit CaretComponent (TextDocument& doc);
    ~CaretComponent() override;

    /** One rectangle per shown caret (carets on folded lines are left out), in component
        coordinates: 1.5 document units wide, one row high, 0.75 left of the character's
        cell except at column 0, grown by 1 pixel at the top and the bottom. */
    juce::Array<juce::Rectangle<float>> getCaretRectangles() const;

    /** Advances the phase by 0.32 and repaints the carets. */
    void timerCallback();

    void startBlinking();
    void stopBlinking();
    bool isBlinking() const noexcept { return blinkTimer.isTimerRunning(); }

    /** phase = 0 and a repaint: the carets show at once after they moved. */
    void resetPhase();

    void setTransform (const juce::AffineTransform& t);

    /** The caret alpha byte now (0 while dark, 153 when the blink is stopped). */
    juce::uint8 getCaretAlpha() const noexcept;

    void setClock (ManualClock* clock) { blinkTimer.setClock (clock); }

    void paint (juce::Graphics& g) override;

    float phase = 0.0f;

    static constexpr int blinkIntervalMs = 50;
    static constexpr float phaseStep = 0.32f;

private:
    TextDocument& document;
    juce::AffineTransform transform;
    EditorTimer blinkTimer;

    JUCE_DECLARE_NON_COPYABLE (CaretComponent)
};

} // namespace mcl
