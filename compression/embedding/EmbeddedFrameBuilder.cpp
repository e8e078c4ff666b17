#include "compression/embedding/EmbeddedFrameBuilder.h"

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/KeptText.h"

namespace quor
{

std::optional<EmbeddedFrameBuilder::Payload> EmbeddedFrameBuilder::parsePayload (const juce::String& name)
{
    if (name == "tree") return Payload::valueTree;
    if (name == "text") return Payload::text;
    if (name == "pool_data") return Payload::poolData;
    return std::nullopt;
}

std::optional<EmbeddedFrameBuilder::Dictionary> EmbeddedFrameBuilder::parseDictionary (const juce::String& name)
{
    if (name == "none")        return Dictionary::none;
    if (name == "preset")      return Dictionary::preset;
    if (name == "javascript")  return Dictionary::javascript;
    if (name == "user_preset") return Dictionary::userPreset;
    if (name == "sample_map")  return Dictionary::sampleMap;
    return std::nullopt;
}

namespace embedded_frame_detail
{
template <typename Value>
juce::Result compressWith (EmbeddedFrameBuilder::Dictionary dictionary, const Value& value, juce::MemoryBlock& frame)
{
    using D = EmbeddedFrameBuilder::Dictionary;

    switch (dictionary)
    {
        case D::preset:     return zstd::ZCompressor<PresetDictionaryProvider>().compress (value, frame);
        case D::javascript: return zstd::ZCompressor<JavascriptDictionaryProvider>().compress (value, frame);
        case D::userPreset: return zstd::ZCompressor<UserPresetDictionaryProvider>().compress (value, frame);
        case D::sampleMap:  return zstd::ZCompressor<SampleMapDictionaryProvider>().compress (value, frame);
        case D::none:       break;
    }

    return zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (value, frame);
}
} // namespace embedded_frame_detail

juce::Result EmbeddedFrameBuilder::buildFrame (const juce::File& source, Payload payload, Dictionary dictionary, juce::MemoryBlock& frame)
{
    if (! source.existsAsFile())
        return juce::Result::fail ("Can't read " + source.getFullPathName());

    if (payload == Payload::text)
    {
        juce::String text;

        if (const auto r = outside_data::loadKeptText (source, outside_data::defaultMaxTextBytes, text); r.failed())
            return juce::Result::fail ("Can't read " + source.getFullPathName() + ": " + r.getErrorMessage());

        return embedded_frame_detail::compressWith (dictionary, text, frame);
    }

    juce::ValueTree tree;
    auto result = readTree (source, tree);

    if (result.failed())
        return result;

    if (payload == Payload::poolData)
    {
        // The pools expand their header without a dictionary: any other would be unreadable.
        if (dictionary != Dictionary::none)
            return juce::Result::fail (source.getFullPathName() + ": pool data is stored without a dictionary");

        return buildPoolData (tree, frame);
    }

    return compressTree (tree, dictionary, frame);
}

juce::Result EmbeddedFrameBuilder::readTree (const juce::File& source, juce::ValueTree& tree)
{
    if (! source.existsAsFile())
        return juce::Result::fail ("Can't read " + source.getFullPathName());

    // The bounded reader: a project's files are outside bytes too, and a document nested
    // deeper than the shared ceiling would overflow the stack when its tree is built or freed.
    juce::ValueTree read;

    if (const auto r = outside_data::readXmlTree (source, outside_data::defaultXmlLimits, read); r.failed())
        return juce::Result::fail (source.getFullPathName() + " is not an XML document of a tree: " + r.getErrorMessage());

    tree = read;
    return juce::Result::ok();
}

juce::Result EmbeddedFrameBuilder::compressTree (const juce::ValueTree& tree, Dictionary dictionary, juce::MemoryBlock& frame)
{
    return embedded_frame_detail::compressWith (dictionary, tree, frame);
}

namespace embedded_frame_detail
{
juce::ValueTree findProcessor (const juce::ValueTree& tree, const juce::String& processorId)
{
    if (tree.hasType ("Processor") && tree["ID"].toString() == processorId)
        return tree;

    for (const auto& child : tree)
        if (auto found = findProcessor (child, processorId); found.isValid())
            return found;

    return {};
}
} // namespace embedded_frame_detail

juce::Result EmbeddedFrameBuilder::fillScriptProperty (juce::ValueTree& tree, const juce::String& processorId, const juce::File& script)
{
    auto processor = embedded_frame_detail::findProcessor (tree, processorId);

    if (! processor.isValid())
        return juce::Result::fail ("No processor with the ID '" + processorId + "' takes the script " + script.getFullPathName());

    // One source per script: a text in the tree as well would silently lose one of them.
    if (processor["Script"].toString().isNotEmpty())
        return juce::Result::fail ("The processor '" + processorId + "' already holds a script; keep it in " + script.getFullPathName() + " only");

    juce::String text;

    if (const auto r = outside_data::loadKeptText (script, outside_data::defaultMaxTextBytes, text); r.failed())
        return juce::Result::fail ("Can't read " + script.getFullPathName() + ": " + r.getErrorMessage());

    processor.setProperty ("Script", text, nullptr);
    return juce::Result::ok();
}

juce::Result EmbeddedFrameBuilder::buildPoolData (const juce::ValueTree& tree, juce::MemoryBlock& block)
{
    juce::MemoryBlock frame;
    const auto result = compressTree (tree, Dictionary::none, frame);

    if (result.failed())
        return result;

    juce::MemoryOutputStream out;
    out.writeInt64 ((juce::int64) frame.getSize());
    out.write (frame.getData(), frame.getSize());
    block = out.getMemoryBlock();
    return juce::Result::ok();
}

bool EmbeddedFrameBuilder::isValidCppName (const juce::String& name, bool allowNamespacePath)
{
    auto parts = juce::StringArray::fromTokens (name, ":", "");

    if (parts.size() > 1 && ! allowNamespacePath)
        return false;

    for (int i = 0; i < parts.size(); ++i)
    {
        // "a::b" splits into "a", "", "b": every second part is the empty one.
        if (i % 2 == 1)
        {
            if (parts[i].isNotEmpty())
                return false;

            continue;
        }

        const auto& part = parts[i];

        if (part.isEmpty() || juce::CharacterFunctions::isDigit (part[0])
            || ! part.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"))
            return false;
    }

    return parts.size() % 2 == 1;
}

juce::String EmbeddedFrameBuilder::createCppSource (const juce::MemoryBlock& bytes, const juce::String& name, const juce::String& namespaceName)
{
    juce::MemoryOutputStream out;
    out << "// Generated at build time; do not edit.\n#include <cstddef>\n\n";

    if (namespaceName.isNotEmpty())
        out << "namespace " << namespaceName << "\n{\n";

    out << "extern const unsigned char " << name << "[];\n"
        << "extern const size_t " << name << "Size;\n\n"
        << "const unsigned char " << name << "[] = {";

    for (size_t i = 0; i < bytes.getSize(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << "0x" << juce::String::toHexString ((int) (juce::uint8) bytes[i]).paddedLeft ('0', 2) << ",";

    // An empty array is not valid C++: keep one unused byte, the size says 0.
    if (bytes.isEmpty())
        out << " 0";

    out << "\n};\nconst size_t " << name << "Size = " << (juce::int64) bytes.getSize() << ";\n";

    if (namespaceName.isNotEmpty())
        out << "}\n";

    return out.toString();
}

juce::String EmbeddedFrameBuilder::createCppHeader (const juce::String& name, const juce::String& namespaceName)
{
    juce::MemoryOutputStream out;
    out << "// Generated at build time; do not edit.\n#pragma once\n#include <cstddef>\n\n";

    if (namespaceName.isNotEmpty())
        out << "namespace " << namespaceName << "\n{\n";

    out << "extern const unsigned char " << name << "[];\n"
        << "extern const size_t " << name << "Size;\n";

    if (namespaceName.isNotEmpty())
        out << "}\n";

    return out.toString();
}

} // namespace quor
