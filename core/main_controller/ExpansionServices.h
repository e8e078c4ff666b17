#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quor
{

class FileHandlerBase;
class MainController;

/** What the engine below the expansions area asks of the expansion handler that every main
    controller owns: the expansion folder, the names a saved preset requires, the user-preset
    folder of a full-instrument expansion and the folders of an installed expansion for pool
    references. quor::ExpansionHandler (expansions area) implements it; the script side sets
    the factory at start-up (see MainController::setExpansionServicesFactory), so the
    processor tree and the preset code never name expansion types.

    Thread contract: the folder queries and the lists may be read from any thread but the
    audio thread (the handler guards its list); linkExpansionsToProject runs on the message
    thread.
*/
class ExpansionServices
{
public:
    virtual ~ExpansionServices() = default;

    /** The product's "Expansions" folder, created when missing, following its "LinkWindows"
        redirect file when that names an existing folder. */
    virtual juce::File getExpansionFolder() = 0;

    /** Writes (or, with false, empties) the redirect file of the product's expansion folder
        so that it leads to the project's expansion folder. */
    virtual void linkExpansionsToProject (bool shouldLink) = 0;

    /** The "Name" of every expansion in use (usage counter not 0), in list order; empty while
        the handler is not enabled. A saved preset lists them as its "RequiredExpansions". */
    virtual juce::StringArray getNamesOfUsedExpansions() const = 0;

    /** The user-preset folder of the current expansion when full-instrument expansions are
        on and one is current; an empty File otherwise (the product's own folder applies). */
    virtual juce::File getFullInstrumentUserPresetFolder() const = 0;

    /** The folders of the installed expansion of that name, or null (pool references). */
    virtual const FileHandlerBase* getExpansionFileHandler (const juce::String& name) const = 0;

    /** The "Name" of every installed expansion in list order; empty while not enabled. */
    virtual juce::StringArray getExpansionNames() const = 0;
};

} // namespace quor
