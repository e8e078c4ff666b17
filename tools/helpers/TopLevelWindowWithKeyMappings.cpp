/*
 * Names are turned into command ids by their place in a list, and the ids link the command manager
 * with the key-press mappings. The static queries start from any component, climb to the nearest
 * window of this kind and ask its mappings, so callers need no reference to the window. Id 0
 * stands for an unknown name throughout, and a query that finds no window or no command answers
 * with false or an empty key press.
 */
#include "tools/helpers/TopLevelWindowWithKeyMappings.h"

#include "tools/platform/SiblingFileWriter.h"

namespace quor
{

TopLevelWindowWithKeyMappings::TopLevelWindowWithKeyMappings() = default;
TopLevelWindowWithKeyMappings::~TopLevelWindowWithKeyMappings() = default;

int TopLevelWindowWithKeyMappings::addShortcut (const juce::Identifier& name, const juce::String& category,
                                                const juce::String& description, const juce::KeyPress& defaultKey)
{
    if (! name.isValid())
        return 0;

    auto id = getCommandId (name);

    if (id == 0)
    {
        // Taking the size after appending gives the index plus one: the first name gets id 1,
        // which leaves 0 free. Removing or reordering names would change the ids already handed
        // out.
        commandIds.add (name);
        id = commandIds.size();

        juce::ApplicationCommandInfo info (id);
        info.setInfo (name.toString(), description, category, 0);

        // This key is recorded in the command's description as its default, while the mapping set
        // that answers the queries gets its key further down.
        if (defaultKey.isValid())
            info.addDefaultKeypress (defaultKey.getKeyCode(), defaultKey.getModifiers());

        commandManager.registerCommand (info);
    }

    // Outside the registration branch, so a second call with the same name adds another key to the
    // existing command.
    if (defaultKey.isValid())
        keyMappings.addKeyPress (id, defaultKey);

    return id;
}

int TopLevelWindowWithKeyMappings::getCommandId (const juce::Identifier& name) const
{
    return commandIds.indexOf (name) + 1;
}

bool TopLevelWindowWithKeyMappings::writeKeyMapFile()
{
    // False asks for the complete set of mappings, not just the differences from the defaults.
    const auto xml = keyMappings.createXml (false);

    if (xml == nullptr)
        return false;

    // Through a sibling whose write is checked: XmlElement::writeTo looks only at the stream's
    // status, which a disk that takes part of the last bytes leaves as it was, and would put
    // the cut document in place of the mappings. The folder must be there already.
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";

    if (SiblingFileWriter::replaceText (keyMapFile(), xml->toString (format), nullptr).failed())
        return false;

    keyMapSaved = true;
    return true;
}

TopLevelWindowWithKeyMappings* TopLevelWindowWithKeyMappings::findKeyMappingWindow (const juce::Component* c)
{
    // The window class is not itself a Component, so the dynamic_cast crosses to the other base of
    // the concrete window. The walk includes the starting component, and a null one ends it at
    // once.
    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        if (auto* w = dynamic_cast<TopLevelWindowWithKeyMappings*> (const_cast<juce::Component*> (p)))
            return w;

    return nullptr;
}

bool TopLevelWindowWithKeyMappings::isKeyPressFor (const juce::Component* c, const juce::KeyPress& key, const juce::Identifier& name)
{
    auto* w = findKeyMappingWindow (c);

    if (w == nullptr || ! name.isValid())
        return false;

    const auto id = w->getCommandId (name);
    return id != 0 && w->keyMappings.getKeyPressesAssignedToCommand (id).contains (key);
}

juce::KeyPress TopLevelWindowWithKeyMappings::firstKeyPressFor (const juce::Component* c, const juce::Identifier& name)
{
    auto* w = findKeyMappingWindow (c);

    if (w == nullptr || ! name.isValid())
        return {};

    const auto id = w->getCommandId (name);
    // juce::Array gives a default-constructed element for an index out of range, so a command
    // without keys yields an empty key press.
    return id != 0 ? w->keyMappings.getKeyPressesAssignedToCommand (id)[0] : juce::KeyPress();
}

juce::KeyPress TopLevelWindowWithKeyMappings::keyPressFromText (const juce::Component* c, const juce::String& text)
{
    if (text.isEmpty())
        return {};

    if (text.startsWithChar ('$'))
    {
        const auto name = text.fromFirstOccurrenceOf ("$", false, false);
        // A lone "$" is caught here because juce::Identifier must not be built from an empty name.
        // "$save" looks up the command "save".
        return name.isEmpty() ? juce::KeyPress() : firstKeyPressFor (c, juce::Identifier (name));
    }

    return juce::KeyPress::createFromDescription (text);
}

} // namespace quor
