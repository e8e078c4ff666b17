// Fuzzes what a script shader reads: the Base64 text of fromBase64 (first line) and the
// shader files with their #include lines (the rest, files separated by 0x01 bytes and named
// f0.glsl, f1.glsl ...; f0 is the shader). Code is capped, include cycles and depth refused.
// Each piece becomes text as a script's string or a read shader file does, through the door
// (strict UTF-8, no zero byte); an input with a piece that is not such text is skipped.

#include "scripting/graphics/ScriptShader.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/OutsideData.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using quor::ScriptingObjects::ScriptShader;

    const auto* text = reinterpret_cast<const char*> (data);
    const auto* newline = static_cast<const char*> (std::memchr (text, '\n', size));
    const auto firstSize = newline != nullptr ? (size_t) (newline - text) : size;
    const auto* rest = newline != nullptr ? newline + 1 : text + size;
    const auto restSize = size - (size_t) (rest - text);

    juce::String base64;

    if (quor::outside_data::toText (text, firstSize, base64).failed())
        return 0;

    std::vector<juce::String> files;
    size_t start = 0;

    for (size_t i = 0; i <= restSize; ++i)
    {
        if (i == restSize || rest[i] == '\x01')
        {
            juce::String file;

            if (quor::outside_data::toText (rest + start, i - start, file).failed())
                return 0;

            files.push_back (file);
            start = i + 1;
        }
    }

    ScriptShader::FileParser parser ([&files] (const juce::String& name)
    {
        const auto index = name.fromFirstOccurrenceOf ("f", false, false).upToFirstOccurrenceOf (".glsl", false, false);

        if (! index.containsOnly ("0123456789") || index.isEmpty() || index.length() > 4)
            return juce::String();

        const auto i = (size_t) index.getIntValue();
        return name == "f" + index + ".glsl" && i < files.size() ? files[i] : juce::String();
    }, "f0");

    juce::StringArray lines;

    if (parser.parse (lines).wasOk())
    {
        size_t bytes = 0;

        for (const auto& l : lines)
            bytes += l.getNumBytesAsUTF8();

        if (bytes > ScriptShader::maxCodeBytes)
            __builtin_trap();
    }

    juce::ReferenceCountedObjectPtr<ScriptShader> shader (new ScriptShader (nullptr));
    shader->compileRawCode (lines.joinIntoString ("\n"));
    shader->fromBase64 (base64);

    if (shader->getCode().getNumBytesAsUTF8() > ScriptShader::maxExpandedBase64Bytes)
        __builtin_trap();

    shader->setPreprocessor ("N", 1);
    return 0;
}
