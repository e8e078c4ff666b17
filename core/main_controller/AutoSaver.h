#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace quor
{

class MainController;

/** The controller's autosave timer, driven by the settings "EnableAutosave" (bool) and
    "AutosaveInterval" (minutes, 1 ... 30, anything else means 5). Its tick does nothing
    yet and nothing starts it; it exists so the settings window can drive it.

    Thread contract: message thread only.
*/
class AutoSaver : private juce::Timer
{
public:
    /** Reads a setting by id (void when there is none). */
    using SettingReader = std::function<juce::var (const juce::Identifier&)>;

    explicit AutoSaver (MainController* mc, SettingReader reader = {});
    ~AutoSaver() override;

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

    MainController* mc;
    SettingReader readSetting;
};

} // namespace quor
