/*
 * Binds an interface control to an audio buffer and gives scripts its sample range, playback
 * position and browse folder. The constructor appends the property ids, binds the data and
 * registers the script functions, which forward to the methods below. Those methods fetch the
 * buffer anew through getAudioBuffer and cope with having none. The buffer itself holds the range,
 * and saving and loading carry it beside what the base class stores.
 */
#include "scripting/content/ScriptAudioWaveform.h"
#include "tools/text/ParserTextCheck.h"

#include "scripting/api_objects/ScriptFile.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/helpers/SaturatingConversions.h"

#include <cmath>

namespace quor
{

namespace
{
/** A saved range number; texts (states read from XML) are read as numbers first. */
int rangeNumber (const juce::var& v)
{
    return toIntSaturating (v.isString() ? juce::var (quor::parser_text::readNumber (v.toString())) : v);
}
} // namespace

ScriptAudioWaveform::ScriptAudioWaveform (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                                          const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY, DataType::AudioFile)
{
    // The ids are appended in the order of the Properties enum, because a property is found by its
    // position; a new id therefore goes at the end of both lists.
    addPropertyId ("itemColour3", (juce::int64) 0x22ffffff);
    addPropertyId ("opaque", true);
    addPropertyId ("showLines", false);
    addPropertyId ("showFileName", true);
    addPropertyId ("sampleIndex", 0);
    addPropertyId ("enableRange", true);
    addPropertyId ("loadWithLeftClick", false);

    setDefaultValue (width, 200);
    setDefaultValue (height, 100);
    setDefaultValue (bgColour, (juce::int64) 0xff555555);
    setDefaultValue (itemColour, (juce::int64) 0xa2181818);
    setDefaultValue (itemColour2, (juce::int64) 0xffcccccc);

    hideUnusedProperties();
    // Bound only once sampleIndex, the property that getSlotPropertyIndex names, has been added.
    rebindData();

    addFunction1 ("referToData", [] (ApiClass* o, juce::var source) -> juce::var
    {
        static_cast<ScriptAudioWaveform*> (o)->referToData (source);
        return juce::var::undefined();
    });
    addFunction ("getRangeStart", [] (ApiClass* o) -> juce::var { return static_cast<ScriptAudioWaveform*> (o)->getRangeStart(); });
    addFunction ("getRangeEnd", [] (ApiClass* o) -> juce::var { return static_cast<ScriptAudioWaveform*> (o)->getRangeEnd(); });
    addFunction1 ("setDefaultFolder", [] (ApiClass* o, juce::var folder) -> juce::var
    {
        static_cast<ScriptAudioWaveform*> (o)->setDefaultFolder (folder);
        return juce::var::undefined();
    });
    addFunction1 ("registerAtParent", [] (ApiClass* o, juce::var slot) -> juce::var
    {
        return static_cast<ScriptAudioWaveform*> (o)->registerAtParent ((int) slot);
    });
    addFunction1 ("setPlaybackPosition", [] (ApiClass* o, juce::var x) -> juce::var
    {
        static_cast<ScriptAudioWaveform*> (o)->setPlaybackPosition (parser_text::toDouble (x));
        return juce::var::undefined();
    });
}

void ScriptAudioWaveform::hideUnusedProperties()
{
    ComplexDataScriptComponent::hideUnusedProperties();

    for (auto index : { (int) text, (int) min, (int) max, (int) defaultValue, (int) macroControl })
        hidePropertyId (getIdFor (index));
}

MultiChannelAudioBuffer* ScriptAudioWaveform::getAudioBuffer() const
{
    // The cast also turns missing data into null, which the callers test for.
    return dynamic_cast<MultiChannelAudioBuffer*> (getBoundData());
}

void ScriptAudioWaveform::restoreDefaultValue()
{
    if (auto* b = getAudioBuffer())
        b->fromBase64String ({});
}

juce::ValueTree ScriptAudioWaveform::saveToValueTree() const
{
    auto v = ComplexDataScriptComponent::saveToValueTree();

    if (auto* b = getAudioBuffer())
    {
        // One read for both ends, so that start and end come from the same range.
        const auto range = b->getCurrentRange();
        v.setProperty ("rangeStart", range.getStart(), nullptr);
        v.setProperty ("rangeEnd", range.getEnd(), nullptr);
    }

    return v;
}

void ScriptAudioWaveform::loadFromValueTree (const juce::ValueTree& controlTree)
{
    // The base class restores first, so that the range set at the end applies to the file the
    // buffer holds by then.
    ComplexDataScriptComponent::loadFromValueTree (controlTree);

    auto* b = getAudioBuffer();

    if (b == nullptr)
        return;

    // States written before "data" existed name the file as "fileName".
    if (controlTree.hasProperty ("fileName") && ! controlTree.hasProperty ("data"))
        b->fromBase64String (controlTree["fileName"].toString());

    // Saved numbers beyond the int range (hostile or broken states) saturate; the buffer
    // then holds the range inside its file.
    const int start = rangeNumber (controlTree.getProperty ("rangeStart", 0));
    const int end = rangeNumber (controlTree.getProperty ("rangeEnd", 0));
    // jmax keeps the range from running backwards: a saved start of 500 with an end of 200 becomes
    // the empty range from 500 to 500. A state without either number gives 0 to 0.
    b->setRange ({ start, juce::jmax (start, end) });
}

int ScriptAudioWaveform::getRangeStart() const
{
    auto* b = getAudioBuffer();
    return b != nullptr ? b->getCurrentRange().getStart() : 0;
}

int ScriptAudioWaveform::getRangeEnd() const
{
    auto* b = getAudioBuffer();
    return b != nullptr ? b->getCurrentRange().getEnd() : 0;
}

void ScriptAudioWaveform::setPlaybackPosition (double normalisedPosition)
{
    auto* b = getAudioBuffer();

    if (b == nullptr)
        return;

    // nearbyint rounds in the default mode: to nearest, ties to even.
    const auto range = b->getCurrentRange();
    // With a range from 1000 to 3000 and x = 0.25 this gives 500, counted from the range start. A
    // length of 5 and x = 0.5 give 2.5, which is rounded to 2.
    const auto position = std::nearbyint ((double) range.getLength() * normalisedPosition);

    // A position of NaN or infinity is dropped, so no display message is sent for it.
    if (std::isfinite (position))
        b->getUpdater().sendDisplayIndexMessage ((float) position);
}

void ScriptAudioWaveform::setDefaultFolder (const juce::var& folder)
{
    auto* b = getAudioBuffer();
    auto* file = dynamic_cast<ScriptingObjects::ScriptFile*> (folder.getObject());

    // With no provider there is nothing to set, and the call ends before the argument is checked.
    if (b == nullptr || b->getProvider() == nullptr)
        return;

    if (file == nullptr)
    {
        raiseScriptError ("newDefaultFolder must be a File object");
        return;
    }

    b->getProvider()->setRootDirectory (file->getFile());
}

} // namespace quor
