// Fuzzes the readers of ".preset" files: any bytes either give a "Preset" tree or a failed
// result with a reason, and the root-attribute reader agrees with the tree; nothing recurses or allocates without bound, and an accepted preset
// written out again reads back and writes to the same bytes.

#include "core/main_controller/presets/PresetFileReader.h"
#include "core/main_controller/presets/PresetFileText.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/SilentLog.h"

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
