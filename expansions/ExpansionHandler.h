#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/ExpansionServices.h"
#include "expansions/Expansion.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace quor
{

/** The installed expansion packs of one main controller and the current one.

    The expansions live in the child folders of the expansion folder (the product's
    "Expansions" folder, or the folder its "LinkWindows" file names). The project's expansion
    type, a build setting, decides how they are handled (applyProjectExpansionType):
    - "Disabled" (the product): the handler is not enabled and makes no expansion for any
      folder; it reports no expansions and never a current one;
    - "FilesOnly": a plain Expansion for every folder with an info file;
    - "Encrypted": a ScriptEncryptedExpansion for every such folder (encoded info files are
      not readable in this build and end in the list of failed expansions);
    - any other text changes nothing.

    A scan only adds the folders it has not seen; an expansion that fails to initialise is
    kept, with its error, in the list of initialisation errors and never joins the list. No
    expansion is deleted before the handler, so the folders handed to pool references stay
    valid on the loading threads.

    Listeners hear of list changes and of the current expansion through the notifier: a
    synchronous notification delivers at once on the calling thread, an asynchronous one on
    the message thread later, any other type only marks the change. Messages (installation
    progress, a too new expansion, script errors) reach every listener's messageReported.

    Thread contract: scans, creation, the current expansion, installation and listener
    changes run on the message thread (or the thread that loads expansions, one at a time);
    the lists and the current expansion are guarded by a lock, so the pool references of the
    loading threads may read them. Deliveries run on the message thread unless a caller asks
    for a synchronous one.
*/
class ExpansionHandler : public ExpansionServices,
                         public ControlledObject
{
public:
    /** Told about the expansions; every operation does nothing by default. */
    class Listener
    {
    public:
        virtual ~Listener();

        /** The list changed (a scan, a new or a removed expansion); by default the same as a
            change of the current expansion. */
        virtual void expansionListChanged (Expansion* currentExpansion) { currentExpansionChanged (currentExpansion); }

        virtual void currentExpansionChanged (Expansion* newCurrentExpansion) { juce::ignoreUnused (newCurrentExpansion); }

        /** An archive is about to be extracted into targetRoot. */
        virtual void expansionInstallStarted (const juce::File& targetRoot, const juce::File& packageFile, const juce::File& sampleFolder)
        {
            juce::ignoreUnused (targetRoot, packageFile, sampleFolder);
        }

        /** An archive was extracted; the new expansion, or null when none could be made. */
        virtual void expansionInstalled (Expansion* newExpansion) { juce::ignoreUnused (newExpansion); }

        /** Every message the handler reports (progress texts and errors; critical ones flagged). */
        virtual void messageReported (const juce::String& message, bool isCritical) { juce::ignoreUnused (message, isCritical); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** The marker type that the project's expansion type "Disabled" selects. */
    struct Disabled
    {
        Disabled() = default;
        ~Disabled() = default;
    };

    /** Makes the expansion object of a folder, or null for none. */
    using ExpansionCreator = std::function<std::unique_ptr<Expansion> (MainController*, const juce::File&)>;

    /** An expansion that failed to initialise, with its error. */
    struct InitialisationError
    {
        Expansion* expansion = nullptr;
        juce::String message;
    };

    /** The player's framework version, which expansions are checked against. */
    static constexpr const char* playerVersion = "4.1.0";

    /** Child folders of the expansion folder one scan looks at; the rest is reported. */
    static constexpr int maxScannedFolders = 2048;

    explicit ExpansionHandler (MainController& mc);
    ~ExpansionHandler() override;

    /** Start-up: every main controller built from now on owns a handler. */
    static void registerWithMainControllers();

    /** The handler of the controller; null for a controller without one. */
    static ExpansionHandler* getFrom (const MainController* mc);

    //==============================================================================
    // The project's expansion type

    /** Applies the mode of the type (see the class comment) and remembers the type. */
    void applyProjectExpansionType (const juce::String& type);
    juce::String getProjectExpansionType() const { return projectExpansionType; }

    /** True from construction; "Disabled" turns it off. While off the handler reports no
        expansions and no current one. */
    bool isEnabled() const noexcept { return enabled.load(); }
    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled); }

    /** The function the scan makes expansions with (none: no expansion for any folder). */
    void setExpansionCreator (ExpansionCreator creator) { expansionCreator = std::move (creator); }

    /** The kinds the project allows (Expansion::ExpansionType), in order; all three at start. */
    void setAllowedExpansionTypes (const juce::Array<int>& types) { allowedTypes = types; }
    juce::Array<int> getAllowedExpansionTypes() const { return allowedTypes; }

    /** The key encoded expansions would be read with; empty when none is set. */
    void setEncryptionKey (const juce::String& key) { encryptionKey = key; }
    juce::String getEncryptionKey() const { return encryptionKey; }

    //==============================================================================
    // Folders

    juce::File getExpansionFolder() override;

    /** Whether the folder holds "expansion_info.xml", "info.qxk" or "info.qxq" as a file. */
    static bool isExpansionFolder (const juce::File& folder);

    /** Makes a new expansion in a child folder of the expansion folder: nothing for a folder
        that already is one; the message window "Invalid location" for a folder elsewhere;
        otherwise an "expansion_info.xml" with the default properties, and the expansion joins
        the list (listeners hear of it later on the message thread). */
    void createExpansionInFolder (const juce::File& folder);

    void linkExpansionsToProject (bool shouldLink) override;

    //==============================================================================
    // The list

    /** Adds an expansion for every child folder that holds an info file and is not listed
        yet (at most maxScannedFolders are looked at); sorts the list by name and notifies
        (at once on the message thread, else later). True when something was added. */
    bool scanExpansionFolder();

    /** The child folders the last scan looked at. */
    int getNumFoldersOfLastScan() const noexcept { return numFoldersOfLastScan; }

    int getNumExpansions() const;
    Expansion* getExpansion (int index) const;

    /** The first listed expansion whose "Name" equals the name (exact), or null. */
    Expansion* getExpansionFromName (const juce::String& name) const;

    /** The listed expansion of that root folder, or null. */
    Expansion* getExpansionForRootFolder (const juce::File& folder) const;

    /** The expansion an "{EXP::name}" reference points into; with full-instrument expansions a
        "{PROJECT_FOLDER}" reference means the current one; null otherwise. */
    Expansion* getExpansionForWildcardReference (const juce::String& reference) const;

    juce::StringArray getExpansionNames() const override;

    /** Initialises every listed expansion again; one that fails, or whose kind the project does
        not allow, leaves the list for the initialisation errors (once per expansion). */
    void checkAllowedExpansions();

    juce::Array<InitialisationError> getInitialisationErrors() const;

    //==============================================================================
    // The current expansion

    /** Makes the expansion (or none) current. The same one again changes nothing and tells
        nobody. An expansion made with a newer framework version than the player's is reported
        (not critical) and made current all the same. */
    void setCurrentExpansion (Expansion* e, juce::NotificationType n = juce::sendNotificationAsync);

    /** Makes the first expansion of that name current, or none when nothing matches (the
        empty name clears it). Listeners hear of every change, whatever the search finds.
        True when the named expansion is current now, or when the empty name cleared one. */
    bool setCurrentExpansion (const juce::String& name, juce::NotificationType n = juce::sendNotificationAsync);

    Expansion* getCurrentExpansion() const;

    /** What a saved state keeps as its current expansion: the current one's "Name", else the
        name a restore asked for that matched nothing (kept, so a state saved again loses
        nothing); empty otherwise. */
    juce::String getCurrentExpansionNameForState() const;

    /** A property of the expansion's info tree as text; empty without data or property. */
    static juce::String findPropertyValue (const Expansion* e, const juce::Identifier& id);

    //==============================================================================
    // Pools

    /** Loads an image through the pool of the expansion the reference points into, else the
        controller's own image pool; an empty handle when there is no pool or no such file. */
    ImagePool::ManagedPtr loadImageReference (const juce::String& reference, int loadingType = 0);

    //==============================================================================
    // Installation

    /** Extracts a zip archive into targetFolder (see ExpansionArchive for the checks, all made
        before anything is written), points its "Samples" folder at sampleFolder when that is
        neither the target nor the product's sample location (else removes the redirect),
        writes the "UserPresets" tree of its info file into its user-preset folder, scans and
        tells the listeners. */
    juce::Result installFromArchive (const juce::File& archive, const juce::File& targetFolder, const juce::File& sampleFolder);

    //==============================================================================
    // Listeners and messages

    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** Passes the message to every live listener's messageReported, in list order. */
    void setErrorMessage (const juce::String& message, bool isCritical);

    //==============================================================================
    // ExpansionServices
    juce::StringArray getNamesOfUsedExpansions() const override;
    juce::File getFullInstrumentUserPresetFolder() const override;
    const FileHandlerBase* getExpansionFileHandler (const juce::String& name) const override;

private:
    /** Raises the pending change and delivers it as the notification type asks. */
    class Notifier : private juce::AsyncUpdater
    {
    public:
        enum EventLevel { Nothing = 0, CurrentExpansion = 1, ExpansionList = 2 };

        explicit Notifier (ExpansionHandler& h) : handler (h) {}
        ~Notifier() override { cancelPendingUpdate(); }

        void sendNotification (EventLevel level, juce::NotificationType n);

        /** Delivers the pending change now (also the asynchronous callback). */
        void deliver();

    private:
        void handleAsyncUpdate() override { deliver(); }

        ExpansionHandler& handler;
        std::atomic<int> pendingLevel { Nothing };
    };

    /** The creator's expansion for the folder, initialised: null without one, else a listed-
        to-be expansion or (after a failure) the failed one, which the handler keeps. */
    Expansion* createExpansionForFolder (const juce::File& folder);

    /** Adds the expansion to the list (list lock). */
    void addToList (std::unique_ptr<Expansion> e);
    void sortList();

    /** Initialises the failed expansions again; those that pass join the list. Every failed
        folder goes into known. */
    bool retryFailedExpansions (std::unordered_set<std::string>& known);
    void recordFailure (std::unique_ptr<Expansion> e, const juce::String& message);
    bool isAllowedType (int type) const { return allowedTypes.contains (type); }
    juce::Array<juce::WeakReference<Listener>> getLiveListeners();

    std::atomic<bool> enabled { true };
    juce::String projectExpansionType;
    ExpansionCreator expansionCreator;
    juce::Array<int> allowedTypes { Expansion::FileBased, Expansion::Intermediate, Expansion::Encrypted };
    juce::String encryptionKey;

    mutable juce::CriticalSection listLock;
    std::vector<std::unique_ptr<Expansion>> expansions;                 // list order, guarded by listLock
    std::vector<std::unique_ptr<Expansion>> uninitialisedExpansions;    // kept until the handler goes
    juce::Array<InitialisationError> initialisationErrors;              // guarded by listLock
    juce::WeakReference<Expansion> currentExpansion;                    // guarded by listLock
    juce::String unmatchedStateName;                                    // guarded by listLock
    int numFoldersOfLastScan = 0;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;
    Notifier notifier { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExpansionHandler)
    JUCE_DECLARE_NON_COPYABLE (ExpansionHandler)
};

} // namespace quor
