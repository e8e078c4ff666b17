/*
 * Fills a folder with entries a reader is expected to skip, and checks that its report names each
 * one. make creates the entries and stores for each the pieces of text its line must hold;
 * missingFrom looks for them in the lines and returns the gaps, or an empty string when there are
 * none. remove deletes just the file whose name is not UTF-8 and leaves the other entries in
 * place.
 */
#include "quor_test/PassedOverEntries.h"

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace quor::test
{

PassedOverEntries PassedOverEntries::make (const juce::File& folder, const juce::String& extension, const juce::File& outside, bool outsideLink)
{
    PassedOverEntries p;
    p.folder = folder;
    folder.createDirectory();
    const auto at = [&] (const juce::String& name) { return folder.getChildFile (name + extension); };
    const auto link = [] (const juce::String& target, const juce::File& f)
    {
        // symlink stores the target as plain text without looking for it, which lets the links to
        // itself and to nothing be made.
        [[maybe_unused]] const auto made = ::symlink (target.toRawUTF8(), f.getFullPathName().toRawUTF8());
    };

    const auto fifo = at ("fifo");
    ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
    p.entries.add ({ "a FIFO", { "Skipped " + fifo.getFullPathName() + ": it is not a regular file" } });

    const auto self = at ("self");
    link (self.getFullPathName(), self);
    p.entries.add ({ "a link to itself", { "Skipped " + self.getFullPathName() + ": it is a link that leads round in a loop" } });

    const auto nothing = at ("nothing");
    link (folder.getChildFile ("gone" + extension).getFullPathName(), nothing);
    p.entries.add ({ "a link to nothing", { "Skipped " + nothing.getFullPathName() + ": it is a link to nothing" } });

    if (outsideLink)
    {
        const auto target = outside.getChildFile ("outside" + extension);
        outside.createDirectory();
        target.replaceWithText ("outside");
        const auto away = at ("away");
        link (target.getFullPathName(), away);
        // Two pieces, because the text that stands between them in the line is left open.
        p.entries.add ({ "a link to a file outside", { "Skipped a link that leads outside ", ": " + away.getFullPathName() } });
    }

    // "\xff" is never part of UTF-8.
    p.badPath = folder.getFullPathName().toStdString() + "/bad\xff" + extension.toStdString();

    // The path goes to fopen as raw bytes: a juce::String holds Unicode text and could not carry
    // the lone 0xff.
    if (auto* f = std::fopen (p.badPath.c_str(), "w"))
    {
        std::fputs ("bad", f);
        std::fclose (f);
    }

    p.entries.add ({ "a name that is not UTF-8",
                     { "Skipped a name that is not UTF-8 in " + folder.getFullPathName() + ": \"bad\\xFF" + extension + "\"" } });
    return p;
}

juce::String PassedOverEntries::missingFrom (const juce::StringArray& lines) const
{
    juce::StringArray missing;

    for (const auto& e : entries)
    {
        bool found = false;

        for (const auto& line : lines)
        {
            bool all = true;

            // The pieces have to be in the same line: two lines with one piece each do not count
            // as a report.
            for (const auto& w : e.words)
                all = all && line.contains (w);

            found = found || all;
        }

        if (! found)
            missing.add (e.what + ": no line holds \"" + e.words.joinIntoString ("\" and \"") + "\"");
    }

    return missing.joinIntoString ("\n");
}

void PassedOverEntries::remove() const
{
    ::unlink (badPath.c_str());
}

} // namespace quor::test
