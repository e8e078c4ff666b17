#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The fixed vocabulary of the engine's named settings: the eleven categories with the ids
    each lists, the kind of every id (toggle, choice, file or folder, toggle list, text), the
    options of toggles and choices, the fixed defaults and the markdown help texts.

    Defaults that depend on the machine or on the running engine (folders, the debug logger,
    the audio devices) are not here: QuorSettings::Data computes them.

    Thread contract: stateless; the tables are built once on first use (thread-safe statics)
    and only read afterwards, from any thread.
*/
struct SettingCatalogue
{
    /** The categories, in the order the vocabulary lists them. */
    static const juce::StringArray& getAllCategories();

    /** The categories the product build creates, in tree order: OtherSettings, AudioSettings,
        MidiSettings. */
    static const juce::StringArray& getProductCategories();

    /** The ids a category lists, in list order (empty for the device and general categories
        and for unknown ones). */
    static juce::StringArray getIdsForCategory (const juce::String& category);

    /** Ids that are toggles ("Yes" / "No"). */
    static bool isToggle (const juce::String& id);

    /** Toggles that default to "Yes". */
    static bool isToggleOnByDefault (const juce::String& id);

    /** Options of a toggle or choice; empty for every other id. */
    static juce::StringArray getOptions (const juce::String& id);

    /** Settings that hold a file or folder path. */
    static bool isFileOrFolder (const juce::String& id);

    /** The one file (not folder) setting: ExternalEditorPath. */
    static bool isFile (const juce::String& id);

    /** The one setting edited as a list of toggles: MidiInput. */
    static bool isToggleList (const juce::String& id);

    /** The fixed default of an id; void when it has none or is computed elsewhere. */
    static juce::var getFixedDefault (const juce::String& id);

    /** "All channels", "Channel 1" ... "Channel 16". */
    static juce::StringArray getMidiChannelOptions();

    /** The lines of an id's help text (each written with a line break after it); empty when
        it has none. */
    static juce::StringArray getHelpLines (const juce::String& id);

    /** The placeholder address of the user's company site. */
    static constexpr const char* companyUrlDefault = "https://www.example.com";

    /** The folder that a QuorPath must hold to count as the framework's source tree. */
    static constexpr const char* coreSourceFolderName = "core";
};

} // namespace quor
