#include "AutoSaver.h"

namespace quor
{

AutoSaver::AutoSaver (MainController* m, SettingReader reader) : mc (m), readSetting (std::move (reader))
{
}

AutoSaver::~AutoSaver()
{
    stopTimer();
}

bool AutoSaver::isAutosaveEnabled() const
{
    if (! readSetting)
        return false;

    const auto v = readSetting ("EnableAutosave");
    return v.isString() ? v.toString() == "Yes" : (bool) v;
}

int AutoSaver::getAutosaveIntervalMinutes() const
{
    const auto minutes = readSetting ? (int) readSetting ("AutosaveInterval") : 0;
    return juce::isPositiveAndNotGreaterThan (minutes, 30) && minutes >= 1 ? minutes : 5;
}

void AutoSaver::updateAutosaveTimer()
{
    if (isAutosaveEnabled())
        startAutosave();
    else
        stopAutosave();
}

void AutoSaver::startAutosave()
{
    startTimer (getAutosaveIntervalMinutes() * 60000);
}

void AutoSaver::stopAutosave()
{
    stopTimer();
}

} // namespace quor
