#pragma once

#include "tools/valuetree/BoundedXmlReader.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** Reads an expansion's "expansion_info.xml", a file that comes with a downloaded pack, into
    its info tree ("ExpansionInfo").

    The file must be a regular file (never a device, pipe or folder) of at most maxFileBytes;
    its text passes BoundedXmlReader with the limits below and the element tree the value-tree
    checks of the preset files; the root element must be "ExpansionInfo". An empty file reads as
    an empty info tree (a freshly created expansion folder holds one). Every refusal is a failed
    result that says why; the result tree is then left untouched.

    The expansion's "Name" becomes part of pool references ("{EXP::" + name + "}") and of the
    preset files' "RequiredExpansions": checkName refuses what would break those texts or lead
    out of a folder.

    Thread contract: stateless; any thread.
*/
struct ExpansionInfoReader
{
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;
    static constexpr int maxDepth = 32;
    static constexpr int maxElements = 100000;
    static constexpr int maxTags = 2 * maxElements;
    static constexpr int maxAttributesPerElement = 512;

    static BoundedXmlReader::Limits getLimits() noexcept { return { maxFileBytes, maxTags, maxDepth }; }

    /** Reads the file (see the class comment). */
    static juce::Result readInfoFile (const juce::File& file, juce::ValueTree& result);

    /** The same over bytes already read: zero bytes give an empty "ExpansionInfo" tree. */
    static juce::Result parseInfoBytes (const void* data, size_t numBytes, juce::ValueTree& result);

    /** A usable expansion name: a plain file name (UserPresetFiles::isValidPresetFileName:
        no separator, "..", leading "~" or control character, at most 255 bytes) without the
        "}" and ";" that end a reference's wildcard and a preset's list entry. */
    static juce::Result checkName (const juce::String& name);
};

} // namespace quor
