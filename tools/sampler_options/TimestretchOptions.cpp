/*
 * Converts the time-stretch settings between their fields, a JSON object and a value tree. The
 * tree form is made from the JSON form in both directions, so a new property belongs in toJSON and
 * fromJSON. The reset in loadFromValueTree repeats the defaults and must match them.
 */
#include "TimestretchOptions.h"

#include "tools/valuetree/ValueTreeHelpers.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

const juce::StringArray& TimestretchOptions::getModeNames()
{
    static const juce::StringArray names { "Disabled", "VoiceStart", "TimeVariant", "TempoSynced" };
    return names;
}

juce::Identifier TimestretchOptions::getTreeType()
{
    static const juce::Identifier type ("TimestretchOptions");
    return type;
}

juce::var TimestretchOptions::toJSON() const
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("Tonality", tonality);
    obj->setProperty ("SkipLatency", skipLatency);
    // A mode of -1 is outside the array, which yields an empty string; fromJSON finds no such name
    // and stores -1 again.
    obj->setProperty ("Mode", getModeNames()[mode]);
    obj->setProperty ("NumQuarters", numQuarters);
    obj->setProperty ("PreferredEngine", preferredEngine.toString());
    return juce::var (obj);
}

void TimestretchOptions::fromJSON (const juce::var& json)
{
    tonality = juce::jlimit (0.0, 1.0, quor::parser_text::toDouble (json.getProperty ("Tonality", 0.0)));
    skipLatency = (bool) json.getProperty ("SkipLatency", false);
    mode = getModeNames().indexOf (json.getProperty ("Mode", "Disabled").toString());
    numQuarters = quor::parser_text::toDouble (json.getProperty ("NumQuarters", 0.0));

    const auto engine = json.getProperty ("PreferredEngine", "").toString();
    // JUCE asserts when an Identifier is built from an empty string, so no engine becomes a null
    // one.
    preferredEngine = engine.isNotEmpty() ? juce::Identifier (engine) : juce::Identifier();
}

juce::ValueTree TimestretchOptions::saveToValueTree() const
{
    return valuetree::Helpers::fromJSON (toJSON(), getTreeType(), false);
}

void TimestretchOptions::loadFromValueTree (const juce::ValueTree& v)
{
    if (v.getType() == getTreeType())
    {
        fromJSON (valuetree::Helpers::toJSON (v));
        return;
    }

    // Also reached for an invalid tree, whose type is null.
    mode = Disabled;
    tonality = 0.0;
    skipLatency = false;
    numQuarters = 0.0;
    preferredEngine = {};
}

} // namespace quor
