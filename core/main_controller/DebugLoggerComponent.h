#pragma once

#include "core/main_controller/DebugLogger.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

/** The strip the editor shows while debug logging runs: says that logging is on, shows the
    error count, lets the user choose the warning level, open the log folder, or stop logging
    and see the file. It flashes red for 100 ms when errors were written.

    Thread contract: message thread only (the logger calls errorsWritten there; start and
    stop from another thread are forwarded to the message thread).
*/
class DebugLoggerComponent : public juce::Component,
                             public DebugLogger::Listener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             private juce::Timer
{
public:
    /** The typeface draws the titles (the product's bold face); null uses the default. */
    DebugLoggerComponent (DebugLogger& logger, juce::Typeface::Ptr boldTypeface = nullptr);
    ~DebugLoggerComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void loggingStarted() override;
    void loggingStopped() override;
    void errorsWritten() override;

    void buttonClicked (juce::Button* b) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    bool isFlashing() const noexcept { return flashFlag; }

    /** The look-and-feel of the two buttons and the level box, owned by the bar from now on:
        the script's forwarding look-and-feel when the interface set one up, else the alert
        window look-and-feel (the editor chooses; the core area knows neither). */
    void setControlLookAndFeel (std::unique_ptr<juce::LookAndFeel> laf);
    juce::LookAndFeel* getControlLookAndFeel() const noexcept { return controlLaf.get(); }

private:
    void timerCallback() override;
    void setVisibleOnMessageThread (bool shouldBeVisible);
    juce::Font boldFont (float height) const;

    DebugLogger& logger;
    juce::Typeface::Ptr typeface;
    std::unique_ptr<juce::LookAndFeel> controlLaf; // outlives the controls below
    bool flashFlag = false;

    juce::TextButton openFolderButton { "Open log folder" };
    juce::TextButton stopButton { "Stop & show file" };
    juce::ComboBox levelBox { "Warning Level" };
};

} // namespace quor
