#pragma once

#include "compression/pools/PoolCollection.h"
#include "core/main_controller/ControlledObject.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

namespace quor
{

/** One installed expansion pack: a folder below the expansion folder with its info file
    ("expansion_info.xml"), its own sub-folders (AudioFiles, Images, SampleMaps, MidiFiles,
    UserPresets, Samples, AdditionalSourceCode, each of which may be redirected by its
    "LinkWindows" file) and its own resource pools, whose references resolve against the
    expansion's folders ("{PROJECT_FOLDER}" inside the pack means the pack).

    Kinds: a folder with "expansion_info.xml" is file based; one with only "info.qxk"
    (intermediate) or "info.qxq" (encrypted) is an encoded expansion. The encoding of those
    files is not part of this build: initialise reports them as not available, so the
    handler keeps them in its list of failed expansions with that error.

    The info tree is read by initialise (ExpansionInfoReader); edits of the tree (the edit
    popup's rows) are written back to "expansion_info.xml" at once.

    Thread contract: built, initialised and destroyed on the message thread (or the thread that
    loads expansions). The name and the folders may be read from any thread but the audio
    thread: initialise replaces them under a read-write lock. The info tree belongs to the
    message thread (other threads read it only while nobody edits it); the usage counter is
    atomic.
*/
class Expansion : public FileHandlerBase,
                  public PoolHost,
                  public ControlledObject,
                  private juce::ValueTree::Listener
{
public:
    enum ExpansionType
    {
        FileBased = 0,
        Intermediate,
        Encrypted,
        numExpansionTypes
    };

    /** "FileBased", "Intermediate", "Encrypted"; empty for other numbers. */
    static juce::String getExpansionTypeName (int type);

    /** The info tree with its five cached texts. A property the tree lacks is added with its
        default (without undo, telling the tree's listeners), in the order Name (the folder's
        name cut at its last "."), Version ("1.0.0"), ProjectName (the product name),
        ProjectVersion ("1.0.0"), Tags (empty), after the properties the file holds. */
    class Data
    {
    public:
        Data (const juce::File& rootFolder, const juce::ValueTree& infoTree);

        /** Sets the cached value's property to its default when the tree is valid and does not
            have it; nothing otherwise. */
        static void setDefaultIfMissing (juce::ValueTree& tree, juce::CachedValue<juce::String>& value);

        /** The name a folder gives an expansion whose info lacks one: "My.Pack.v2" -> "My.Pack". */
        static juce::String getDefaultName (const juce::File& rootFolder);

        juce::ValueTree v;
        juce::CachedValue<juce::String> name, projectName, version, projectVersion, tags;
    };

    Expansion (MainController* mc, const juce::File& rootFolder);
    ~Expansion() override;

    /** Reads the info file and registers the folders of the kind. A failure says why (an
        encoded kind, a refused info file, an unusable name); the expansion then has no data. */
    virtual juce::Result initialise();

    /** The kind by the info file the folder holds: "expansion_info.xml" first, then
        "info.qxk", then "info.qxq" (file based when it holds none). */
    virtual int getEncodingKind() const;

    juce::File getFolder() const { return root; }
    juce::File getRootFolder() const override { return root; }

    /** The registered folder of the kind (followed through its redirect), or an empty File. */
    juce::File getSubDirectory (int kind) const override;
    juce::Array<int> getSubDirectoryIds() const override;

    /** The registered folder of the kind, or no file. */
    juce::File getFolderForType (int kind) const { return getSubDirectory (kind); }

    /** Null before initialise succeeded. Message thread. */
    Data* getData() const noexcept { return data.get(); }
    juce::ValueTree getPropertyTree() const { return data != nullptr ? data->v : juce::ValueTree(); }

    /** The info tree's "Name"; empty without data. Any thread. */
    juce::String getName() const;

    /** "{EXP::" + name + "}": the prefix of references into this expansion. */
    juce::String getWildcard() const;

    /** Writes the info tree to "expansion_info.xml" (file-based expansions only). */
    juce::Result saveExpansionInfoFile() const;

    PoolCollection& getPoolCollection() noexcept { return *pools; }

    /** Counts what uses the expansion now (loaded pool entries of its folders, set by their
        users); a saved preset names every expansion whose count is not 0. Any thread. */
    void incrementUsageCount() noexcept { ++usageCount; }
    void decrementUsageCount() noexcept { --usageCount; }
    int getUsageCount() const noexcept { return usageCount.load(); }

    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

    //==============================================================================
    // PoolHost: the pack's own pools resolve against the pack.
    const FileHandlerBase& getProjectFileHandler() const override { return *this; }
    const FileHandlerBase* getExpansionFileHandler (const juce::String& expansionName) const override;
    juce::StringArray getExpansionNames() const override;
    void logMessage (const juce::String& message) override;

protected:
    /** The pack's folder problems (an entry its file lists passed over, an ignored redirect)
        go to the console, as its pools' messages do, and to the process log. */
    void reportFolderProblem (const juce::String& message) const override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    const juce::File root;
    mutable juce::ReadWriteLock stateLock; // guards data's replacement, the folder table and cachedName
    std::unique_ptr<Data> data;
    juce::String cachedName;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<PoolCollection> pools;
    std::atomic<int> usageCount { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Expansion)
    JUCE_DECLARE_NON_COPYABLE (Expansion)
};

/** The expansion the project's "Encrypted" type makes for every folder. Its encoded info files
    ("info.qxk", "info.qxq") are not readable in this build, so initialising one fails with
    "Encoded expansions are not available in this build"; a folder with "expansion_info.xml"
    works as a file-based expansion. */
class ScriptEncryptedExpansion : public Expansion
{
public:
    using Expansion::Expansion;
};

} // namespace quor
