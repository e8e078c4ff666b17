/*
 * Turns two settings, read through a replaceable reader, into a running or stopped timer; nothing
 * here watches them, so updateAutosaveTimer must be called again after a change.
 */
#include "AutoSaver.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

AutoSaver::AutoSaver (MainController*, SettingReader reader) : readSetting (std::move (reader))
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
    // A typed interval arrives as text; anything that is no number from 1 to 30 means 5.
    const auto v = readSetting ? readSetting ("AutosaveInterval") : juce::var();
    const auto minutes = v.isString() ? quor::parser_text::readNumber (v.toString()) : (v.isVoid() || v.isUndefined() ? 0.0 : (double) v);
    // The finite check and the range come before the cast, which is undefined for values an int
    // cannot hold. 30.7 passes and is cut to 30, while 0.5 and 31 give 5.
    return std::isfinite (minutes) && minutes >= 1.0 && minutes < 31.0 ? juce::jmin (30, (int) minutes) : 5;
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
