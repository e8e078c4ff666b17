#include "compression/pools/PoolReference.h"
#include "tools/platform/ContainedPath.h"
#include "tools/platform/RegularFile.h"

#include "compression/pools/PoolBase.h"

#include <limits>

namespace quor
{

namespace pool_reference_detail
{
const juce::String projectFolder ("{PROJECT_FOLDER}");
const juce::String sampleFolder ("{SAMPLE_FOLDER}");
const juce::String audioFilesFolder ("{AUDIO_FILES}");
const juce::String expansionStart ("{EXP::");

/** The file a reference's relative part names below its folder. The shared path check
    refuses "..", a leading "~", absolute names and drives, and a link inside the folder that
    leads out of it, so that a reference can never name a file outside its folder. */
juce::File childOf (const juce::File& folder, const juce::String& relativePath, juce::String& problem)
{
    return folder == juce::File() ? juce::File() : ContainedPath::getReadTarget (folder, relativePath, problem);
}

juce::String relativeTo (const juce::File& file, const juce::File& folder)
{
    return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
}
} // namespace pool_reference_detail

PoolReference::PoolReference (const PoolHost* host, const juce::String& referenceOrPath, int type)
    : folderType (type)
{
    parse (host, referenceOrPath.trim());
    hashCode = reference.hashCode64();
}

PoolReference PoolReference::embedded (const juce::String& referenceText, int type, PoolBase* ownerPool)
{
    PoolReference r;
    r.reference = referenceText;
    r.mode = EmbeddedResource;
    r.hashCode = referenceText.hashCode64();
    r.owner = ownerPool;
    r.folderType = type;
    return r;
}

void PoolReference::parse (const PoolHost* host, const juce::String& text)
{
    if (text.isEmpty())
        return;

    if (resolveWildcard (host, text))
        return;

    const auto asPath = text.replaceCharacter ('\\', '/');

    if (juce::File::isAbsolutePath (asPath))
        resolveAbsolutePath (host, juce::File (asPath));
}

bool PoolReference::resolveWildcard (const PoolHost* host, const juce::String& text)
{
    using namespace pool_reference_detail;

    struct ProjectWildcard { const juce::String& prefix; int kind; };
    const ProjectWildcard projectWildcards[] = { { projectFolder, folderType },
                                                 { sampleFolder, FileHandlerBase::Samples },
                                                 { audioFilesFolder, FileHandlerBase::AudioFiles } };

    for (auto& w : projectWildcards)
    {
        if (! text.startsWith (w.prefix))
            continue;

        reference = text;
        mode = ProjectPath;

        if (host != nullptr)
            file = childOf (host->getProjectFileHandler().getSubDirectory (w.kind), text.substring (w.prefix.length()), pathProblem);

        return true;
    }

    if (! text.startsWith (expansionStart) || ! text.containsChar ('}'))
        return false;

    reference = text;
    mode = ExpansionPath;

    const auto name = text.fromFirstOccurrenceOf (expansionStart, false, false).upToFirstOccurrenceOf ("}", false, false);
    const auto* expansion = host != nullptr ? host->getExpansionFileHandler (name) : nullptr;

    if (expansion != nullptr)
        file = childOf (expansion->getSubDirectory (folderType), text.fromFirstOccurrenceOf ("}", false, false), pathProblem);

    return true;
}

void PoolReference::resolveAbsolutePath (const PoolHost* host, const juce::File& path)
{
    using namespace pool_reference_detail;

    file = path;
    mode = AbsolutePath;
    reference = path.getFullPathName();

    if (host == nullptr)
        return;

    const auto projectTypeFolder = host->getProjectFileHandler().getSubDirectory (folderType);

    if (projectTypeFolder != juce::File() && path.isAChildOf (projectTypeFolder))
    {
        mode = ProjectPath;
        reference = projectFolder + relativeTo (path, projectTypeFolder);
        return;
    }

    for (auto& name : host->getExpansionNames())
    {
        const auto* expansion = host->getExpansionFileHandler (name);
        const auto folder = expansion != nullptr ? expansion->getSubDirectory (folderType) : juce::File();

        if (folder != juce::File() && path.isAChildOf (folder))
        {
            mode = ExpansionPath;
            reference = expansionStart + name + "}" + relativeTo (path, folder);
            return;
        }
    }
}

bool PoolReference::isValid() const
{
    if (mode == AbsolutePath)
        return file.existsAsFile();

    return mode != Invalid;
}

PoolBase* PoolReference::getOwnerPool() const
{
    return owner.get();
}

std::unique_ptr<juce::InputStream> PoolReference::createInputStream() const
{
    juce::String whyNot;
    return createInputStream (whyNot);
}

std::unique_ptr<juce::InputStream> PoolReference::createInputStream (juce::String& whyNot) const
{
    whyNot = {};

    if (mode == EmbeddedResource)
    {
        auto* pool = owner.get();
        return pool != nullptr ? pool->getDataProvider().createInputStream (reference) : nullptr;
    }

    if (mode == Invalid || file == juce::File())
    {
        whyNot = pathProblem;
        return nullptr;
    }

    // The path may come from a preset or saved state: only a regular file opens (a device or a
    // FIFO would never end or never answer); each decoder bounds what it reads.
    RegularFile::Refusal refusal;
    auto stream = RegularFile::open (file, refusal);

    if (stream == nullptr && refusal != RegularFile::Refusal::missing)
        whyNot = RegularFile::describe (refusal, std::numeric_limits<juce::int64>::max());

    return stream;
}

juce::String PoolReference::describeUnread (const juce::String& whyNot)
{
    return whyNot.isEmpty() ? juce::String ("wasn't found.") : "can't be read: " + whyNot;
}

juce::String PoolReference::describeUnread() const
{
    juce::String whyNot;
    createInputStream (whyNot);
    return describeUnread (whyNot);
}

juce::var PoolReference::createVarDescription() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("HashCode", hashCode);
    object->setProperty ("Mode", (int) mode);
    object->setProperty ("Reference", reference);
    object->setProperty ("Type", folderType);
    object->setProperty ("File", file.getFullPathName());
    return juce::var (object);
}

} // namespace quor
