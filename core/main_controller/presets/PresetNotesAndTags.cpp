/*
 * Notes, tags and required expansions are attributes of a preset file's root element, the lists
 * stored as one text joined by the separator. Reading looks at the root element alone and gives an
 * empty text on failure, so a caller cannot tell an unreadable file from a missing attribute.
 * Writing loads the whole file into a tree, sets the attributes and passes the tree to
 * UserPresetFiles::writePresetText. Tags are checked before the file is opened for that.
 */
#include "core/main_controller/presets/PresetNotesAndTags.h"

#include "core/main_controller/presets/PresetFileReader.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "tools/platform/RegularFile.h"

namespace quor
{

namespace preset_notes_detail
{
const juce::Identifier notesId ("Notes");
const juce::Identifier tagsId ("Tags");
const juce::Identifier requiredExpansionsId ("RequiredExpansions");

/** One attribute of the file's root element, read without parsing the rest of the file
    (rows of the browser ask for notes and tags of every preset they show); "" when the file
    is unreadable or the root has no such attribute. */
juce::String readRootAttribute (const juce::File& f, const juce::Identifier& id)
{
    if (f == juce::File() || ! f.existsAsFile())
        return {};

    juce::MemoryBlock bytes;

    if (RegularFile::read (f, PresetFileReader::maxFileBytes, bytes).failed())
        return {};

    juce::StringArray values;

    if (BoundedXmlReader::readRootAttributes (bytes.getData(), bytes.getSize(), PresetFileReader::getLimits(),
                                              { id.toString() }, values).failed())
        return {};

    // StringArray returns an empty string for an index out of range, so an empty list is no
    // special case here.
    return values[0];
}

/** Sets the attributes of the file's root element in one rewrite of the file. */
juce::Result writeAttributes (const juce::File& f, const juce::NamedValueSet& values)
{
    if (f == juce::File() || f.isDirectory())
        return juce::Result::fail ("no preset file was given");

    juce::ValueTree tree;
    // readTreeFile accepts any root element, so the attributes can also be written to a file whose
    // root is not "Preset".
    const auto r = PresetFileReader::readTreeFile (f, tree);

    if (r.failed())
        return juce::Result::fail (f.getFileName() + " cannot be read: " + r.getErrorMessage());

    // A property already present under the same name is replaced; the root's other properties and
    // its children are carried over.
    for (const auto& v : values)
        tree.setProperty (v.name, v.value, nullptr);

    return UserPresetFiles::writePresetText (tree, f);
}

juce::Result writeAttribute (const juce::File& f, const juce::Identifier& id, const juce::String& value)
{
    juce::NamedValueSet values;
    values.set (id, value);
    return writeAttributes (f, values);
}

juce::Result checkTags (const juce::StringArray& tags)
{
    if (tags.size() > PresetNotesAndTags::maxTagsPerPreset)
        return juce::Result::fail ("a preset carries at most " + juce::String (PresetNotesAndTags::maxTagsPerPreset) + " tags");

    for (const auto& t : tags)
    {
        // Length is tested ahead of isValidTag, which would also refuse a long tag but lead to the
        // message about forbidden characters. The message quotes just the first 32 characters, so
        // it stays short whatever the tag's size.
        if (t.length() > PresetNotesAndTags::maxTagLength)
            return juce::Result::fail ("the tag " + (t.substring (0, 32) + "...").quoted() + " is longer than "
                                       + juce::String (PresetNotesAndTags::maxTagLength) + " characters");

        if (! PresetNotesAndTags::isValidTag (t))
            return juce::Result::fail ("the tag " + t.quoted() + " cannot be stored (it holds \";\" or a control character)");
    }

    return juce::Result::ok();
}

bool isCharacterXmlCannotCarry (juce::juce_wchar c) noexcept
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff;
}
} // namespace preset_notes_detail

juce::StringArray PresetNotesAndTags::splitTags (const juce::String& text, int& numLeftOut)
{
    juce::StringArray tags;
    numLeftOut = 0;

    if (text.isEmpty())
        return tags;

    // As StringArray::addTokens splits at the separator, but a tag is only made when it is kept.
    for (auto p = text.getCharPointer();; ++p)
    {
        // Each pass takes one piece, up to the next separator or the end. Empty pieces are tags
        // too: "a;;b" gives "a", "" and "b", and "a;" gives "a" and "".
        const auto start = p;
        int length = 0;

        for (; ! p.isEmpty() && *p != (juce::juce_wchar) tagSeparator[0]; ++p)
            ++length;

        // A piece that is too long takes up no place, so shorter ones after it can still be kept.
        // Once the list is full, the rest are only counted.
        if (tags.size() < maxTagsPerPreset && length <= maxTagLength)
            tags.add (juce::String (start, p));
        else
            ++numLeftOut;

        // The end has to be tested here, before the loop's increment would step past the
        // terminator.
        if (p.isEmpty())
            return tags;
    }
}

juce::String PresetNotesAndTags::getNotes (const juce::File& presetFile)
{
    return preset_notes_detail::readRootAttribute (presetFile, preset_notes_detail::notesId);
}

juce::StringArray PresetNotesAndTags::getTags (const juce::File& presetFile)
{
    int numLeftOut = 0;
    auto tags = splitTags (preset_notes_detail::readRootAttribute (presetFile, preset_notes_detail::tagsId), numLeftOut);

    if (numLeftOut > 0)
        juce::Logger::writeToLog ("Preset tags: " + presetFile.getFullPathName() + " carries more tags than a preset keeps (at most "
                                  + juce::String (maxTagsPerPreset) + ", of at most " + juce::String (maxTagLength)
                                  + " characters each): " + juce::String (numLeftOut) + " left out");

    return tags;
}

juce::StringArray PresetNotesAndTags::getRequiredExpansions (const juce::File& presetFile)
{
    juce::StringArray names;
    // No quote characters are given, so quotes count as ordinary text. Empty pieces are dropped,
    // unlike in splitTags: "A;;B" gives two names. Passing false keeps a name made up of spaces.
    names.addTokens (preset_notes_detail::readRootAttribute (presetFile, preset_notes_detail::requiredExpansionsId), tagSeparator, {});
    names.removeEmptyStrings (false);
    return names;
}

bool PresetNotesAndTags::isValidTag (const juce::String& tag)
{
    if (tag.contains (tagSeparator) || tag.length() > maxTagLength)
        return false;

    for (auto c : tag)
        if (preset_notes_detail::isCharacterXmlCannotCarry (c))
            return false;

    return true;
}

// An empty text is written as an empty attribute, which replaces earlier notes and reads back as
// none.
juce::Result PresetNotesAndTags::writeNotes (const juce::File& presetFile, const juce::String& notes)
{
    return preset_notes_detail::writeAttribute (presetFile, preset_notes_detail::notesId, notes);
}

juce::Result PresetNotesAndTags::writeTags (const juce::File& presetFile, const juce::StringArray& tags)
{
    if (const auto r = preset_notes_detail::checkTags (tags); r.failed())
        return r;

    return preset_notes_detail::writeAttribute (presetFile, preset_notes_detail::tagsId, tags.joinIntoString (tagSeparator));
}

// Empty notes or an empty tag list leave the file's existing attribute as it is, whereas
// writeNotes and writeTags overwrite it. When both are empty the file is not touched, and when
// both are given they go into a single rewrite.
juce::Result PresetNotesAndTags::keepNotesAndTags (const juce::File& presetFile, const juce::String& notes, const juce::StringArray& tags)
{
    using namespace preset_notes_detail;

    // A refused tag stops the notes from being written as well, so the file never gets one without
    // the other because of a bad tag.
    if (const auto r = checkTags (tags); r.failed())
        return r;

    juce::NamedValueSet values;

    if (notes.isNotEmpty())
        values.set (notesId, notes);

    if (! tags.isEmpty())
        values.set (tagsId, tags.joinIntoString (tagSeparator));

    return values.isEmpty() ? juce::Result::ok() : writeAttributes (presetFile, values);
}

} // namespace quor
