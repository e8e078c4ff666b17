#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace quor
{

class MainController;

/** The settings that are read by id across the engine ("EnableCallstack",
    "CompileTimeout", "CodeFontSize", "AudioThreadGuardEnabled", "DefaultUserPreset", ...).

    A small store of values with defaults, standing in for the settings model of the
    settings window until that exists; the window will replace it.

    Thread contract: written and read on the message thread; the change callback runs on
    the thread that changed the value.
*/
struct QuorSettings
{
    class Data
    {
    public:
        explicit Data (MainController* mc = nullptr);

        /** The stored value of the id, else its default, else void. */
        juce::var getSettingValue (const juce::Identifier& id) const;

        void setSettingValue (const juce::Identifier& id, const juce::var& value);

        /** Called after every change with the id and the new value. */
        std::function<void (const juce::Identifier&, const juce::var&)> onChange;

        MainController* getMainController() const noexcept { return mc; }

    private:
        MainController* mc;
        juce::NamedValueSet values;
    };
};

} // namespace quor
