// quor_embed_frame: turns an XML value tree or a text file into a zstd frame
// with a chosen dictionary and writes it as a C++ array (and optionally a header).
//
//   quor_embed_frame --input <file> --kind tree|text|pool_data
//                    --dictionary none|preset|javascript|user_preset|sample_map
//                    --name <symbol> [--namespace <a::b>] --output <file.cpp> [--header <file.h>]
//                    [--script <processor id>=<file>]...
//   quor_embed_frame --kind external_files --dictionary <name> --name <symbol> ...
//                    [--font <font id>=<file>]... [--network <file>]... [--included-script <file>]...
//
// --script fills the "Script" of the tree's processor with that ID from the file;
// external_files assembles the external-files tree from the named files (no --input).
//
// This file has the .cc extension on purpose: every .cpp of the area is compiled
// into the compression library, and this main() must stay out of it.

#include "compression/embedding/EmbeddedFrameBuilder.h"
#include "compression/embedding/ExternalFilesTreeBuilder.h"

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

/** Every value of a repeatable option, in order. */
juce::StringArray optionValues (const juce::StringArray& args, const juce::String& option)
{
    juce::StringArray values;

    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option)
            values.add (args[++i]);

    return values;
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
    const auto kind = optionValue (args, "--kind");
    const bool externalFiles = kind == "external_files";
    const auto payload = quor::EmbeddedFrameBuilder::parsePayload (kind);
    const auto dictionary = quor::EmbeddedFrameBuilder::parseDictionary (optionValue (args, "--dictionary"));
    const auto name = optionValue (args, "--name");
    const auto namespaceName = optionValue (args, "--namespace");
    const auto output = optionValue (args, "--output");
    const auto header = optionValue (args, "--header");

    if ((input.isEmpty() && ! externalFiles) || output.isEmpty() || (! payload && ! externalFiles) || ! dictionary)
        return fail ("usage: --input <file> --kind tree|text|pool_data --dictionary none|preset|javascript|user_preset|sample_map "
                     "--name <symbol> [--namespace <a::b>] --output <file.cpp> [--header <file.h>] [--script <id>=<file>]..., "
                     "or --kind external_files with [--font <id>=<file>]... [--network <file>]... [--included-script <file>]...");

    if (! quor::EmbeddedFrameBuilder::isValidCppName (name, false))
        return fail ("the name '" + name + "' is not a C++ identifier");

    if (namespaceName.isNotEmpty() && ! quor::EmbeddedFrameBuilder::isValidCppName (namespaceName, true))
        return fail ("the namespace '" + namespaceName + "' is not a C++ namespace");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto scripts = optionValues (args, "--script");
    juce::MemoryBlock frame;
    auto result = juce::Result::ok();

    if (externalFiles)
    {
        quor::ExternalFilesTreeBuilder builder;

        for (const auto& f : optionValues (args, "--font"))
        {
            quor::ExternalFilesTreeBuilder::Font font;

            if (! quor::ExternalFilesTreeBuilder::parseFont (f, font))
                return fail ("--font needs <font id>=<absolute file path>, not '" + f + "'");

            builder.fonts.add (font);
        }

        for (const auto& f : optionValues (args, "--network"))
            builder.networks.add (cwd.getChildFile (f));

        for (const auto& f : optionValues (args, "--included-script"))
            builder.includedScripts.add (cwd.getChildFile (f));

        juce::ValueTree tree;
        result = builder.build (tree);

        if (result.wasOk())
            result = quor::EmbeddedFrameBuilder::compressTree (tree, *dictionary, frame);
    }
    else if (! scripts.isEmpty())
    {
        if (*payload != quor::EmbeddedFrameBuilder::Payload::valueTree)
            return fail ("--script fills a processor of a tree (--kind tree)");

        juce::ValueTree tree;
        result = quor::EmbeddedFrameBuilder::readTree (cwd.getChildFile (input), tree);

        for (int i = 0; i < scripts.size() && result.wasOk(); ++i)
        {
            const auto processorId = scripts[i].upToFirstOccurrenceOf ("=", false, false);
            const auto file = scripts[i].fromFirstOccurrenceOf ("=", false, false);

            if (processorId.isEmpty() || file.isEmpty())
                return fail ("--script needs <processor id>=<file>, not '" + scripts[i] + "'");

            result = quor::EmbeddedFrameBuilder::fillScriptProperty (tree, processorId, cwd.getChildFile (file));
        }

        if (result.wasOk())
            result = quor::EmbeddedFrameBuilder::compressTree (tree, *dictionary, frame);
    }
    else
        result = quor::EmbeddedFrameBuilder::buildFrame (cwd.getChildFile (input), *payload, *dictionary, frame);

    if (result.failed())
        return fail (result.getErrorMessage());

    if (! writeIfChanged (cwd.getChildFile (output), quor::EmbeddedFrameBuilder::createCppSource (frame, name, namespaceName)))
        return fail ("can't write " + output);

    if (header.isNotEmpty() && ! writeIfChanged (cwd.getChildFile (header), quor::EmbeddedFrameBuilder::createCppHeader (name, namespaceName)))
        return fail ("can't write " + header);

    return 0;
}
