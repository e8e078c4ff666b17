#pragma once

#include "MarkdownLink.h"

namespace quor
{

/** Stand-in for the documentation database holder: only the root folder that links of its
    pages are resolved against. Replaced when the documentation database lands.
    Message thread only.
*/
class MarkdownDatabaseHolder
{
public:
    explicit MarkdownDatabaseHolder (const juce::File& rootDirectory = {}) : root (rootDirectory) {}
    virtual ~MarkdownDatabaseHolder() = default;

    juce::File getRootDirectory() const { return root; }

private:
    juce::File root;
};

/** Stand-in for the documentation database that the HTML converter serves: whether pages get a
    content footer, and the link lookup (a plain link made from the text until the item tree
    exists). Replaced when the documentation database lands.
*/
class MarkdownDataBase
{
public:
    bool createFooter = false;

    MarkdownLink getLink (const juce::String& urlText) const { return { {}, urlText }; }
};

} // namespace quor
