// Fuzzes the reader of ".preset" files: any bytes either give a "Preset" tree or a failed
// result with a reason; nothing recurses or allocates without bound, and an accepted preset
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
