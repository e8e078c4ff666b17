#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace quor::test
{

/** The entries the shared folder walk (FolderWalk) passes over, made in a folder beside the
    plain files a caller must still find, each named like a file the caller looks for (ending
    in its extension, say ".js"): a FIFO, a link to itself, a link to nothing, a link to a file
    outside the folder (made in outside) and a file whose name is not UTF-8 ("bad\xFF.js").
    Each comes with the words of the walk's own line for it, which the caller's console or log
    must show: a user whose folder holds one sees why it is missing.

    The file whose name is not UTF-8 cannot be named through JUCE: remove() takes it out by
    its bytes, so that the test folder can then be deleted as usual. */
struct PassedOverEntries
{
    struct Entry
    {
        juce::String what;
        /** The walk's line for it holds each of these. */
        juce::StringArray words;
    };

    juce::File folder;
    juce::Array<Entry> entries;

    /** Makes the five in folder (made when missing), the target of the link leading outside in
        outside (a folder below neither folder nor the root the caller keeps links below).
        Without outsideLink that link is left out: for a caller that lets links lead anywhere. */
    static PassedOverEntries make (const juce::File& folder, const juce::String& extension, const juce::File& outside,
                                   bool outsideLink = true);

    /** What the lines do not name, one line per entry ("a FIFO: no line holds ..."): empty when
        every entry has its line. */
    juce::String missingFrom (const juce::StringArray& lines) const;

    /** Takes out the file whose name is not UTF-8 (the others JUCE deletes with the folder). */
    void remove() const;

    /** The path of the file whose name is not UTF-8, as its bytes. */
    std::string badPath;
};

} // namespace quor::test
