/*
 * Resolves the plug-in's folders, below the product data folder or below a project folder, and
 * starts or stops audio processing according to the sample state. The static folder queries build
 * on one another and create folders as a side effect, while the project branch of getSubDirectory
 * creates none itself. The sample location is kept in no member: it is resolved through the link
 * file at each query, so a new redirect needs no refresh here. checkSampleReferences only reports;
 * the samplesFound flag must be set separately before updateProcessingForSamples acts on it.
 */
#include "FrontendHandler.h"
#include "tools/platform/FolderWalk.h"

#include "MainController.h"
#include "tools/platform/ApplicationDataFolder.h"

namespace quor
{

namespace
{
// The result of createDirectory is dropped, so the returned File can still name a folder that does
// not exist. A caller that depends on it has to test isDirectory itself, as checkSampleReferences
// does.
juce::File createdFolder (const juce::File& f)
{
    if (! f.isDirectory())
        f.createDirectory();

    return f;
}
} // namespace

FrontendHandler::FrontendHandler (MainController* mc)
    : ControlledObject (mc)
{
}

// The range test comes before getFolderName, so a kind outside the table never reaches it; such a
// kind falls through to the switch and gives an empty File, with or without a project folder.
juce::File FrontendHandler::getSubDirectory (int kind) const
{
    // A project's folders are its own (and are not made for it); the loadable libraries
    // stay the machine's.
    if (projectFolder != juce::File() && juce::isPositiveAndBelow (kind, (int) numSubDirectories) && kind != Binaries)
    {
        const auto sub = projectFolder.getChildFile (getFolderName (kind));
        return kind == Samples ? getFolderOrRedirect (sub) : sub;
    }

    switch (kind)
    {
        case AudioFiles:  return getAudioFilesFolder();
        case UserPresets: return getProductDataFolder().getChildFile (userPresetsFolderName);
        // The cast is needed because getSampleLocation is not const; its body changes no member of
        // the handler.
        case Samples:     return const_cast<FrontendHandler*> (this)->getSampleLocation();
        case Binaries:    return getProductDataFolder().getChildFile (binariesFolderName);
        default:          return {};
    }
}

bool FrontendHandler::createProductFolders() const
{
    // Taken from ApplicationDataFolder directly: getProductDataFolder would create the root on the
    // way, and its creation would then be missing from the result.
    const auto root = ApplicationDataFolder::getProductFolder();
    bool created = false;

    for (const auto& f : { root, root.getChildFile (userPresetsFolderName), root.getChildFile (audioFilesFolderName) })
    {
        // The createDirectory call stands left of the ||, so it runs even when an earlier folder
        // already set the flag. With the operands swapped, creating the root would keep the two
        // sub-folders from being made.
        if (! f.isDirectory())
            created = f.createDirectory().wasOk() || created;
    }

    return created;
}

juce::File FrontendHandler::getProductDataFolder()
{
    return createdFolder (ApplicationDataFolder::getProductFolder());
}

juce::File FrontendHandler::getAudioFilesFolder()
{
    return createdFolder (getProductDataFolder().getChildFile (audioFilesFolderName));
}

juce::File FrontendHandler::getUserPresetsFolder()
{
    return FileHandlerBase::getFolderOrRedirect (getProductDataFolder().getChildFile (userPresetsFolderName));
}

juce::File FrontendHandler::getSampleLocation()
{
    const auto link = getSampleLinkFile();

    // Having no link file is an ordinary state and is not reported; only a link that is present
    // but unusable leads to a message below.
    if (! isLinkFilePresent (link))
        return {};

    juce::String problem;
    const auto text = readLinkFileText (link, &problem);
    // Empty text skips the target lookup, so a reason left by the failed read is not overwritten.
    const auto target = text.isEmpty() ? juce::File() : getRedirectTarget (text, &problem);

    if (target == juce::File())
    {
        // The prefix is added only where the message lacks it, so the report does not carry it
        // twice. An empty reason becomes "not a usable path".
        reportFolderProblem (problem.startsWith ("Ignored redirect file") ? problem
                                                                          : "Ignored redirect file " + link.getFullPathName() + ": "
                                                                                + (problem.isNotEmpty() ? problem : "not a usable path"));
        return {};
    }

    return createdFolder (target);
}

juce::Result FrontendHandler::writeSampleFolderRedirect (const juce::File& newLocation)
{
    if (newLocation == juce::File())
        return juce::Result::fail ("No sample folder was chosen");

    createdFolder (newLocation);
    return writeSampleLink (getProductDataFolder(), newLocation);
}

juce::File FrontendHandler::getUserAppDataFolder()
{
    return ApplicationDataFolder::getRoot();
}

juce::File FrontendHandler::getFrameworkAppDataFolder()
{
    return createdFolder (ApplicationDataFolder::getFrameworkFolder());
}

juce::String FrontendHandler::checkSampleReferences (const juce::Array<juce::ValueTree>& sampleMaps)
{
    // When this is not a folder, the list of available files stays empty and the first sample with
    // a non-empty "FileName" is returned as missing.
    const auto sampleFolder = getSampleLocation();
    juce::StringArray available;

    if (sampleFolder.isDirectory())
    {
        const auto walk = FolderWalk::list (sampleFolder, "*", true);

        // A sample passed over (a FIFO, a link leading nowhere, a name that is not UTF-8)
        // would be reported missing without a word on why.
        for (const auto& line : walk.passedOver())
            reportFolderProblem (line);

        for (const auto& file : walk.files)
            available.add (file.getRelativePathFrom (sampleFolder));
    }

    auto isAvailable = [&] (const juce::String& reference)
    {
        const auto wanted = reference.replaceCharacter ('\\', '/');

        for (const auto& path : available)
        {
            const auto p = path.replaceCharacter ('\\', '/');

            // The added slash makes the match begin at a folder boundary: "Kick.wav" matches
            // "Drums/Kick.wav" but not "Drums/SoftKick.wav". The comparison respects case.
            if (p == wanted || p.endsWith ("/" + wanted))
                return true;
        }

        return false;
    };

    // The first missing sample of any map is reported: one complete map does not hide
    // the samples another one lacks.
    for (const auto& map : sampleMaps)
    {
        if (! map.isValid())
            continue;

        for (const auto& sample : map)
        {
            const auto stored = sample.getProperty ("FileName").toString();

            // An entry without a stored path has nothing to look for and does not count as
            // missing.
            if (stored.isEmpty())
                continue;

            const auto reference = getFileReferenceFromPath (stored);

            if (! isAvailable (reference))
                return reference;
        }
    }

    return {};
}

juce::ValueTree FrontendHandler::getEmbeddedNetwork (const juce::String& id) const
{
    // With duplicate IDs the first child wins. Before any network data is set the tree has no
    // children, so the result is an invalid tree.
    for (const auto& n : networkData)
        if (n.getProperty ("ID").toString() == id)
            return n;

    return {};
}

void FrontendHandler::reportFolderProblem (const juce::String& message) const
{
    // The console line depends on a controller; the base class gets the message either way.
    if (auto* mc = getMainController())
        mc->getConsoleHandler().writeToConsole (message, 1);

    FileHandlerBase::reportFolderProblem (message);
}

void FrontendHandler::updateProcessingForSamples()
{
    auto* mc = getMainController();
    auto* processor = mc != nullptr ? mc->getAudioProcessor() : nullptr;

    if (processor == nullptr)
        return;

    // juce::AudioProcessor::suspendProcessing sets its flag under the callback lock, so the
    // audio callback stops or resumes between two blocks.
    if (! areSamplesFound())
    {
        processor->suspendProcessing (true);
        // Returning here leaves the deferred preloads and their flag untouched, so they are still
        // pending when a later call finds the samples present.
        return;
    }

    processor->suspendProcessing (false);
    mc->getSampleManager().preloadDeferredSamplers();
    mc->getSampleManager().clearPreloadFlag();
}

} // namespace quor
