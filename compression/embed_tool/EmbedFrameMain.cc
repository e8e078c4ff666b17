// quor_embed_frame: turns an XML value tree or a text file into a zstd frame
// with a chosen dictionary and writes it as a C++ array (and optionally a header).
//
//   quor_embed_frame --input <file> --kind tree|text
//                    --dictionary none|preset|javascript|user_preset|sample_map
//                    --name <symbol> [--namespace <a::b>] --output <file.cpp> [--header <file.h>]
//
// This file has the .cc extension on purpose: every .cpp of the area is compiled
// into the compression library, and this main() must stay out of it.

#include "compression/embedding/EmbeddedFrameBuilder.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "quor_embed_frame: " << message << std::endl;
    return 1;
}

juce::String optionValue (const juce::StringArray& args, const juce::String& option)
{
    const auto index = args.indexOf (option);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : juce::String();
}

bool writeIfChanged (const juce::File& file, const juce::String& text)
{
    if (file.existsAsFile() && file.loadFileAsString() == text)
        return true;

    file.getParentDirectory().createDirectory();
    return file.replaceWithText (text, false, false, "\n");
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto input = optionValue (args, "--input");
    const auto payload = quor::EmbeddedFrameBuilder::parsePayload (optionValue (args, "--kind"));
    const auto dictionary = quor::EmbeddedFrameBuilder::parseDictionary (optionValue (args, "--dictionary"));
    const auto name = optionValue (args, "--name");
    const auto namespaceName = optionValue (args, "--namespace");
    const auto output = optionValue (args, "--output");
    const auto header = optionValue (args, "--header");

    if (input.isEmpty() || output.isEmpty() || ! payload || ! dictionary)
        return fail ("usage: --input <file> --kind tree|text --dictionary none|preset|javascript|user_preset|sample_map "
                     "--name <symbol> [--namespace <a::b>] --output <file.cpp> [--header <file.h>]");

    if (! quor::EmbeddedFrameBuilder::isValidCppName (name, false))
        return fail ("the name '" + name + "' is not a C++ identifier");

    if (namespaceName.isNotEmpty() && ! quor::EmbeddedFrameBuilder::isValidCppName (namespaceName, true))
        return fail ("the namespace '" + namespaceName + "' is not a C++ namespace");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::MemoryBlock frame;
    const auto result = quor::EmbeddedFrameBuilder::buildFrame (cwd.getChildFile (input), *payload, *dictionary, frame);

    if (result.failed())
        return fail (result.getErrorMessage());

    if (! writeIfChanged (cwd.getChildFile (output), quor::EmbeddedFrameBuilder::createCppSource (frame, name, namespaceName)))
        return fail ("can't write " + output);

    if (header.isNotEmpty() && ! writeIfChanged (cwd.getChildFile (header), quor::EmbeddedFrameBuilder::createCppHeader (name, namespaceName)))
        return fail ("can't write " + header);

    return 0;
}
