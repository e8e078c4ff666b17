/*
 * Merges equal warning texts into counted entries, then prints them and starts afresh.
 */
#include "modules/sampler/SoundWarnings.h"
#include "modules/sampler/ModulatorSampler.h"
#include "core/main_controller/MainController.h"

namespace quor
{

void SoundWarnings::add (const juce::String& soundName, const juce::String& text)
{
    ++numAdded;

    for (auto& e : entries)
    {
        if (e.text == text)
        {
            ++e.count;
            return;
        }
    }

    // The stored name is that of the first sound, shown only while the count is 1.
    if (entries.size() < maxDistinct)
        entries.add ({ text, soundName, 1 });
}

juce::StringArray SoundWarnings::getLines() const
{
    juce::StringArray lines;

    for (const auto& e : entries)
        lines.add (e.count > 1 ? e.text + " (" + juce::String (e.count) + " samples)" : e.firstSound + ": " + e.text);

    return lines;
}

void SoundWarnings::write (ModulatorSampler& sampler)
{
    auto* mc = sampler.getMainController();

    for (const auto& line : getLines())
    {
        mc->getConsoleHandler().writeToConsole (line, 1, &sampler);
        mc->getDebugLogger().logMessage (line);
    }

    // Both resets belong together: isEmpty() looks at numAdded, not at the entries.
    entries.clearQuick();
    numAdded = 0;
}

} // namespace quor
