#pragma once

#include "core/main_controller/MainController.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::studio
{

/** The engine's console in a window: every message the controller's console queue gets
    (script output, compile results, load problems), newest at the bottom, errors in red.
    Keeps the last maxLines lines; a script's Console.clear() empties it.

    Thread contract: message thread; it drains the lock-free queue on its timer.
*/
class StudioConsole : public juce::Component,
                      private juce::Timer
{
public:
    static constexpr int maxLines = 5000;

    explicit StudioConsole (MainController& mc);

    /** Drains the queue now (the timer does it every 50 ms). */
    void update();

    /** The lines shown, oldest first. */
    const juce::StringArray& getLines() const noexcept { return lines; }

    void resized() override;

private:
    void timerCallback() override { update(); }
    void append (const juce::String& text, int level);

    MainController& mc;
    juce::TextEditor view;
    juce::StringArray lines;
};

} // namespace quor::studio
