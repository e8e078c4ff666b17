/*
 * Looks after one expansion folder: works out from the files in it whether it is plain or encoded,
 * loads the info tree of a plain one and writes that tree back when a property changes. initialise
 * has to succeed before there is anything to save, and it may be called again to reload. The
 * object listens to its own tree, so an edit reaches the cached name first and the file next.
 * stateLock guards that name, which readers get without touching the tree.
 */
#include "expansions/Expansion.h"

#include "core/main_controller/MainController.h"
#include "expansions/ExpansionIds.h"
#include "expansions/ExpansionInfoReader.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "tools/platform/ProductInfo.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor
{

juce::String Expansion::getExpansionTypeName (int type)
{
    switch (type)
    {
        case FileBased:    return "FileBased";
        case Intermediate: return "Intermediate";
        case Encrypted:    return "Encrypted";
        default:           return {};
    }
}

//==============================================================================
Expansion::Data::Data (const juce::File& rootFolder, const juce::ValueTree& infoTree) : v (infoTree)
{
    using namespace expansion_ids;
    // A missing property reads as the default given here, but the tree does not hold it yet; the
    // loop below writes it in, so that a later save includes it. The ids are qualified because the
    // members have the same names.
    name.referTo (v, expansion_ids::name, nullptr, getDefaultName (rootFolder));
    projectName.referTo (v, expansion_ids::projectName, nullptr, ProductInfo::productName);
    version.referTo (v, expansion_ids::version, nullptr, defaultVersion);
    projectVersion.referTo (v, expansion_ids::projectVersion, nullptr, defaultVersion);
    tags.referTo (v, expansion_ids::tags, nullptr, {});

    for (auto* value : { &name, &version, &projectName, &projectVersion, &tags })
        setDefaultIfMissing (v, *value);
}

void Expansion::Data::setDefaultIfMissing (juce::ValueTree& tree, juce::CachedValue<juce::String>& value)
{
    // Only a missing property is filled: one that is present but empty stays as it is.
    if (tree.isValid() && ! tree.hasProperty (value.getPropertyID()))
        tree.setProperty (value.getPropertyID(), value.getDefault(), nullptr);
}

juce::String Expansion::Data::getDefaultName (const juce::File& rootFolder)
{
    // Just the part after the last dot goes: "My.Pack.1" becomes "My.Pack", and a name without a
    // dot stays whole.
    return rootFolder.getFileName().upToLastOccurrenceOf (".", false, false);
}

//==============================================================================
Expansion::Expansion (MainController* mc, const juce::File& rootFolder)
    : ControlledObject (mc),
      root (rootFolder)
{
    vorc::QuorLosslessAudioFormat::registerWithBasicFormats (formatManager);
    pools = std::make_unique<PoolCollection> (*this, *this, true);
}

Expansion::~Expansion()
{
    // The tree is reference-counted and can outlive this object, so the listener has to be taken
    // off or a later change would call a destroyed one.
    if (data != nullptr)
        data->v.removeListener (this);

    // The pools hold references to this object, so they go while its other members still exist.
    pools.reset();
}

// The first file found decides, so a folder with both an info file and an encrypted one counts as
// file-based. With none of them the answer is file-based as well. The disk is asked on each call.
int Expansion::getEncodingKind() const
{
    using namespace expansion_ids;

    if (root.getChildFile (infoFileName).existsAsFile())
        return FileBased;

    if (root.getChildFile (intermediateFileName).existsAsFile())
        return Intermediate;

    if (root.getChildFile (encryptedFileName).existsAsFile())
        return Encrypted;

    return FileBased;
}

juce::Result Expansion::initialise()
{
    const juce::ScopedWriteLock sl (stateLock);

    if (data != nullptr)
        data->v.removeListener (this);

    // Cleared before anything can fail, so a failed call leaves no data and an empty name instead
    // of the old ones.
    data.reset();
    cachedName = {};

    if (getEncodingKind() != FileBased)
    {
        checkSubDirectories(); // an encoded pack still has its Samples folder
        return juce::Result::fail (expansion_ids::encodedNotAvailable);
    }

    juce::ValueTree info;
    const auto read = ExpansionInfoReader::readInfoFile (root.getChildFile (expansion_ids::infoFileName), info);

    if (read.failed())
        return read;

    // The name is checked before Data exists, so the default that Data would use is worked out
    // here too.
    const auto name = info.hasProperty (expansion_ids::name) ? info[expansion_ids::name].toString() : Data::getDefaultName (root);
    const auto usable = ExpansionInfoReader::checkName (name);

    if (usable.failed())
        return usable;

    data = std::make_unique<Data> (root, info);
    // Data has already written its defaults into the tree, so filling them in does not set off a
    // save.
    data->v.addListener (this);
    cachedName = name;
    checkSubDirectories();
    return juce::Result::ok();
}

juce::Array<int> Expansion::getSubDirectoryIds() const
{
    if (getEncodingKind() != FileBased)
        return { Samples };

    return { AdditionalSourceCode, AudioFiles, Images, SampleMaps, MidiFiles, UserPresets, Samples };
}

juce::File Expansion::getSubDirectory (int kind) const
{
    const juce::ScopedReadLock sl (stateLock);
    return getSubDirectoryFromTable (kind);
}

juce::String Expansion::getName() const
{
    const juce::ScopedReadLock sl (stateLock);
    return cachedName;
}

juce::String Expansion::getWildcard() const
{
    return "{EXP::" + getName() + "}";
}

juce::Result Expansion::saveExpansionInfoFile() const
{
    if (data == nullptr || getEncodingKind() != FileBased)
        return juce::Result::fail ("the expansion has no info file to write");

    const auto xml = data->v.createXml();
    const auto file = root.getChildFile (expansion_ids::infoFileName);

    if (xml == nullptr)
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, "the expansion's info has no form to write"));

    // Without this a change made after the folder was deleted would go on to the writer.
    if (! root.isDirectory())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, "the expansion's folder is gone"));

    // Through a sibling whose write is checked: JUCE's replaceWithText would put an info file
    // cut by a full disk in place of the old one and count it as written. The lines end as
    // they always did in this file. A failure says the writer's reason.
    const auto text = xml->toString();

    if (const auto written = SiblingFileWriter::replaceText (file, text, "\r\n"); written.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, written.getErrorMessage()));

    return juce::Result::ok();
}

void Expansion::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (id == expansion_ids::name)
    {
        // The lock covers the cached name only and is released before the file is written, so
        // readers do not wait for the disk.
        const juce::ScopedWriteLock sl (stateLock);
        cachedName = tree[id].toString();
    }

    const auto r = saveExpansionInfoFile();

    // A listener has no result to return, so a failed save is only logged; the tree keeps the
    // change.
    if (r.failed())
        logMessage (r.getErrorMessage());
}

//==============================================================================
const FileHandlerBase* Expansion::getExpansionFileHandler (const juce::String& expansionName) const
{
    auto* mc = getMainController();
    auto* services = mc != nullptr ? mc->getExpansionServices() : nullptr;
    return services != nullptr ? services->getExpansionFileHandler (expansionName) : nullptr;
}

juce::StringArray Expansion::getExpansionNames() const
{
    auto* mc = getMainController();
    auto* services = mc != nullptr ? mc->getExpansionServices() : nullptr;
    return services != nullptr ? services->getExpansionNames() : juce::StringArray();
}

void Expansion::logMessage (const juce::String& message)
{
    if (auto* mc = getMainController())
        mc->getConsoleHandler().writeToConsole (message, 1);
}

void Expansion::reportFolderProblem (const juce::String& message) const
{
    // Written out here because logMessage is not const and cannot be called from this method.
    if (auto* mc = getMainController())
        mc->getConsoleHandler().writeToConsole (message, 1);

    FileHandlerBase::reportFolderProblem (message);
}

} // namespace quor
