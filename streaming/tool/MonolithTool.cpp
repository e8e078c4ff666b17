// quor-monolith: writes the monolith files of a sample map and checks them.
//
//   quor-monolith build MAP.xml SOURCES TARGET [--split-frames N]
//       reads the map's samples ("{PROJECT_FOLDER}" and relative names from the folder SOURCES,
//       never through a link that leads out of it; absolute paths as they are), writes the ".chN" files and the monolith form of the map (same
//       file name) into TARGET
//   quor-monolith verify MAP.xml SAMPLES
//       opens the map's monolith files in SAMPLES (never through a link that leads out of
//       it), checks every sample's place and every block; exit code 1 and the reason on a fault

#include "streaming/monolith/MonolithExporter.h"
#include "tools/platform/ContainedPath.h"
#include "tools/platform/DistinctFiles.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/ArgumentNumber.h"
#include "tools/text/HelpRequest.h"
#include "tools/text/Utf8.h"

#include <iostream>

namespace
{
int fail (const juce::String& text)
{
    std::cerr << "quor-monolith: " << text << std::endl;
    return 1;
}

/** The map's tree, or an invalid tree with the reason the file could not be read. */
juce::ValueTree readMap (const juce::File& f, juce::String& problem)
{
    juce::ValueTree tree;

    if (const auto r = quor::outside_data::readXmlTree (f, quor::outside_data::defaultXmlLimits, tree); r.failed())
        problem = ": " + r.getErrorMessage();

    return tree;
}

int build (const juce::File& mapFile, const juce::File& sources, const juce::File& target, juce::int64 splitFrames)
{
    // The monolith form of the map is written into the target folder under the map's name.
    const auto writtenMap = target.getChildFile (mapFile.getFileName());

    if (const auto r = quor::distinct_files::checkOutput ({ "the map written into TARGET", writtenMap }, { { "MAP.xml", mapFile } }); r.failed())
        return fail (r.getErrorMessage());

    if (const auto r = quor::distinct_files::checkFolder ({ "SOURCES", sources }); r.failed())
        return fail (r.getErrorMessage());

    juce::String problem;
    const auto map = readMap (mapFile, problem);

    if (! map.isValid() || ! map.hasType ("samplemap"))
        return fail ("no sample map in " + mapFile.getFullPathName() + problem);

    if (! target.createDirectory())
        return fail ("can't create " + target.getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // A name below the sources is read only when no link on its way leads out of them.
    juce::StringArray refused;

    auto resolve = [&] (const juce::String& name) {
        if (juce::File::isAbsolutePath (name))
            return juce::File (name);

        const auto relative = name.startsWith ("{PROJECT_FOLDER}") ? name.fromFirstOccurrenceOf ("}", false, false) : name;
        juce::String problem;
        const auto file = quor::ContainedPath::getReadTarget (sources, relative, problem);

        if (problem.isNotEmpty())
            refused.addIfNotAlreadyThere (problem);

        return file;
    };

    quor::MonolithExporter::Options options;
    options.maxFramesPerSplit = splitFrames;
    juce::ValueTree monolithMap;
    const auto r = quor::MonolithExporter::exportMonoliths (map, target, formats, resolve, monolithMap, options);

    if (! refused.isEmpty())
        return fail (refused.joinIntoString ("\n"));

    if (r.failed())
        return fail (r.getErrorMessage());

    // Through a sibling whose write is checked: XmlElement::writeTo missed a write that a full
    // disk cut short and put the cut map in place of the old one as written.
    const auto xml = monolithMap.createXml();

    if (xml == nullptr)
        return fail (quor::SiblingFileWriter::describeFailure (writtenMap, "the map makes no XML"));

    if (const auto r = quor::SiblingFileWriter::writeText (writtenMap, xml->toString()); r.failed())
        return fail (quor::SiblingFileWriter::describeFailure (writtenMap, r.getErrorMessage()));

    const quor::VorcMonolithInfo::FileReference reference (monolithMap);
    std::cout << reference.getAllFileNames().joinIntoString (" ") << std::endl;
    return 0;
}

int verify (const juce::File& mapFile, const juce::File& samples)
{
    if (const auto r = quor::distinct_files::checkFolder ({ "SAMPLES", samples }); r.failed())
        return fail (r.getErrorMessage());

    juce::String problem;
    const auto map = readMap (mapFile, problem);

    if (! map.isValid())
        return fail ("no sample map in " + mapFile.getFullPathName() + problem);

    quor::VorcMonolithInfo::FileReference reference (map);
    reference.addSearchFolder (samples);
    juce::Array<juce::File> files;
    auto r = reference.findFiles (files);

    if (r.failed())
        return fail (r.getErrorMessage());

    for (const auto& f : files)
        if (juce::String problem; quor::ContainedPath::getReadTarget (samples, f.getFileName(), problem) == juce::File())
            return fail (problem);

    quor::VorcMonolithInfo::Ptr info = new quor::VorcMonolithInfo (files, reference.getId(), reference.getNumChannels(), reference.getNumSplits());
    r = info->mapFiles();

    if (r.wasOk())
        r = info->fillMetadataInfo (map);

    if (r.wasOk())
        r = info->verifyAllBlocks();

    if (r.failed())
        return fail (r.getErrorMessage());

    std::cout << "ok: " << info->getNumSamples() << " samples in " << files.size() << " files" << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    if (const auto r = quor::utf8::readArguments (argc, argv, args); r.failed())
    {
        std::cerr << r.getErrorMessage() << std::endl;
        return 2;
    }

    const char* const usageText = "usage: quor-monolith build MAP.xml SOURCES TARGET [--split-frames N] | verify MAP.xml SAMPLES";

    if (quor::asksForHelp (args))
    {
        std::cout << usageText << std::endl;
        return 0;
    }

    auto file = [] (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

    if (args.size() >= 4 && args[0] == "build")
    {
        juce::int64 split = 0;

        if (args.size() == 6 && args[4] == "--split-frames")
        {
            if (const auto r = quor::argument_number::readWhole (args[4], args[5], (juce::int64) 0, (juce::int64) 1 << 50, split); r.failed())
                return fail (r.getErrorMessage());
        }
        else if (args.size() == 5 && args[4] == "--split-frames")
            return fail ("--split-frames needs a value");
        else if (args.size() != 4)
            return fail ("build does not take " + args[4] + "\nusage: build MAP.xml SOURCES TARGET [--split-frames N]");

        return build (file (args[1]), file (args[2]), file (args[3]), split);
    }

    if (args.size() == 3 && args[0] == "verify")
        return verify (file (args[1]), file (args[2]));

    return fail (usageText);
}
