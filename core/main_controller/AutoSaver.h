#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace quor
{

class MainController;

/** The controller's autosave timer, driven by the settings "EnableAutosave" (bool) and
    "AutosaveInterval" (minutes, 1 ... 30, anything else means 5), read through the settings
    reader (the settings model wires itself in). Its tick does nothing yet; the settings model
    starts and stops it when either setting changes.

    Thread contract: message thread only.
*/
class AutoSaver : private juce::Timer
{
public:
    /** Reads a setting by id (void when there is none). */
    using SettingReader = std::function<juce::var (const juce::Identifier&)>;

    explicit AutoSaver (MainController* mc, SettingReader reader = {});
    ~AutoSaver() override;

    /** Replaces the reader (an empty one reads every setting as unset). */
    void setSettingReader (SettingReader reader) { readSetting = std::move (reader); }

    bool isAutosaveEnabled() const;
    int getAutosaveIntervalMinutes() const;

    /** Starts the timer from the interval when autosave is enabled, else stops it. */
    void updateAutosaveTimer();
    void startAutosave();
    void stopAutosave();

    bool isRunning() const { return isTimerRunning(); }
    int getIntervalMilliseconds() const { return getTimerInterval(); }

private:
    void timerCallback() override {}

    SettingReader readSetting;
};

} // namespace quor
