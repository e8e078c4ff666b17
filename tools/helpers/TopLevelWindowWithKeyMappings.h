#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** A top-level window that owns a command manager and a key-press mapping set of named
    commands, so that any component below it can ask whether a key press is bound to a
    command name ("$name" in layout texts). The command id of a name is its index + 1.
    Message thread only.
*/
class TopLevelWindowWithKeyMappings
{
public:
    TopLevelWindowWithKeyMappings();
    virtual ~TopLevelWindowWithKeyMappings();

    virtual void setInitialised() { initialised = true; }

    /** Where writeKeyMapFile puts the mappings. */
    virtual juce::File keyMapFile() const = 0;

    /** Registers a named command with its default key (if valid) and returns its id; a
        name already registered keeps its id and gains the key. */
    int addShortcut (const juce::Identifier& name, const juce::String& category, const juce::String& description,
                     const juce::KeyPress& defaultKey);

    /** Writes the mappings as a UTF-8 XML document to keyMapFile, whose folder must be there
        (through a sibling whose every byte is checked, so a failed write, a full disk
        included, leaves the old file); false when it could not be written. */
    bool writeKeyMapFile();

    bool isKeyMapSaved() const noexcept { return keyMapSaved; }
    bool isInitialised() const noexcept { return initialised; }

    /** The command id of a name, 0 when the name is not registered. */
    int getCommandId (const juce::Identifier& name) const;

    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    juce::KeyPressMappingSet& getKeyMappings() noexcept { return keyMappings; }

    /** The component itself or its nearest ancestor that is a key-mapping window, or null. */
    static TopLevelWindowWithKeyMappings* findKeyMappingWindow (const juce::Component* c);

    /** True when a key-mapping window above the component maps the key to the named command. */
    static bool isKeyPressFor (const juce::Component* c, const juce::KeyPress& key, const juce::Identifier& name);

    /** The first key mapped to the named command, an empty key press when none. */
    static juce::KeyPress firstKeyPressFor (const juce::Component* c, const juce::Identifier& name);

    /** "" gives an empty key press, "$name" the first key of that command, any other text a
        key description ("ctrl + F"). */
    static juce::KeyPress keyPressFromText (const juce::Component* c, const juce::String& text);

private:
    bool keyMapSaved = false;
    bool initialised = false;
    juce::Array<juce::Identifier> commandIds;
    juce::ApplicationCommandManager commandManager;
    juce::KeyPressMappingSet keyMappings { commandManager };

    JUCE_DECLARE_NON_COPYABLE (TopLevelWindowWithKeyMappings)
};

} // namespace quor
