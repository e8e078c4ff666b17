// Fuzzes the readers of ".preset" files: any bytes either give a "Preset" tree or a failed
// result with a reason, and the root-attribute reader agrees with the tree; nothing recurses or allocates without bound, and an accepted preset
// written out again reads back and writes to the same bytes. The tags the browser's tag
// database keeps of the "Tags" read are the first ones within the bounds, in their order, and
// with those left out they count every tag of the text.

#include "core/main_controller/presets/PresetFileReader.h"
#include "core/main_controller/presets/PresetFileText.h"
#include "core/main_controller/presets/PresetNotesAndTags.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/SilentLog.h"

namespace
{
void checkTags (const juce::String& text)
{
    using Tags = quor::PresetNotesAndTags;
    int numLeftOut = 0;
    const auto kept = Tags::splitTags (text, numLeftOut);

    if (kept.size() > Tags::maxTagsPerPreset || numLeftOut < 0)
        __builtin_trap();

    // The kept tags are the text's first tags within the bounds (the text split as
    // StringArray splits it), and with those left out they count all of its tags.
    juce::StringArray all;
    all.addTokens (text, Tags::tagSeparator, {});
    int k = 0;

    for (const auto& tag : all)
    {
        if (tag.length() > Tags::maxTagLength || k == Tags::maxTagsPerPreset)
            continue;

        if (k >= kept.size() || kept[k] != tag)
            __builtin_trap();

        ++k;
    }

    if (k != kept.size() || kept.size() + numLeftOut != all.size())
        __builtin_trap();

    // Joined as the tags' write joins them, the kept tags read back as they are (one empty tag
    // alone joins to the empty text, which holds no tags).
    const bool oneEmptyTag = kept.size() == 1 && kept[0].isEmpty();
    int again = 0;

    if (! oneEmptyTag && (Tags::splitTags (kept.joinIntoString (Tags::tagSeparator), again) != kept || again != 0))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quor::fuzz::silenceLog();

    juce::ValueTree preset;
    const auto result = quor::PresetFileReader::parsePresetBytes (data, size, preset);

    // The one-pass reader of root attributes (a browser row's notes and tags) refuses with a
    // reason or reads; where the whole file reads, it reads the same values.
    juce::StringArray values;
    const auto root = quor::BoundedXmlReader::readRootAttributes (data, size, quor::PresetFileReader::getLimits(), { "Tags", "Notes" }, values);

    if (root.failed() ? (root.getErrorMessage().isEmpty() || ! values.isEmpty()) : values.size() != 2)
        __builtin_trap();

    if (result.wasOk() && root.wasOk()
        && (values[0] != preset.getProperty ("Tags").toString() || values[1] != preset.getProperty ("Notes").toString()))
        __builtin_trap();

    if (root.wasOk())
        checkTags (values[0]);

    if (result.failed())
    {
        if (result.getErrorMessage().isEmpty() || preset.isValid())
            __builtin_trap();

        return 0;
    }

    // Trees XML cannot carry are refused by the writer; any other accepted preset must
    // survive its own text form unchanged.
    if (quor::PresetFileText::checkWritable (preset).failed())
        return 0;

    const auto text = quor::PresetFileText::create (preset);

    juce::ValueTree again;

    if (quor::PresetFileReader::parsePresetBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), again).failed())
        __builtin_trap();

    if (quor::PresetFileText::create (again) != text)
        __builtin_trap();

    return 0;
}
