#include "SettingsData.h"

namespace quor
{

namespace
{
juce::var getDefault (const juce::Identifier& id)
{
    static const juce::NamedValueSet defaults = []
    {
        juce::NamedValueSet d;
        d.set ("EnableCallstack", false);
        d.set ("CompileTimeout", 5.0);
        d.set ("CodeFontSize", 17.0);
        d.set ("AudioThreadGuardEnabled", true);
        d.set ("EnableAutosave", true);
        d.set ("AutosaveInterval", 5);
        d.set ("DefaultUserPreset", "");
        return d;
    }();

    return defaults[id];
}
} // namespace

QuorSettings::Data::Data (MainController* m) : mc (m) {}

juce::var QuorSettings::Data::getSettingValue (const juce::Identifier& id) const
{
    if (const auto* v = values.getVarPointer (id))
        return *v;

    return getDefault (id);
}

void QuorSettings::Data::setSettingValue (const juce::Identifier& id, const juce::var& value)
{
    values.set (id, value);

    if (onChange)
        onChange (id, value);
}

} // namespace quor
