#pragma once

// A documentation server on 127.0.0.1 for the tests (fixtures/doc_server/doc_server.py): it
// serves a folder, logs every request path and offers stalling and error paths. Nothing in
// these tests reaches another host.

#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/api_objects/WebDownloadTransfer.h"
#include "tools/markdown/DatabaseCrawler.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"
#include "tools/markdown/MarkdownFileResolvers.h"

#include <juce_core/juce_core.h>
#include "test_support/quor_test/BackgroundProgram.h"

namespace quor::test
{

/** A holder over a folder of pages that equips its processors with the folder's page,
    contents-page and picture lookups. */
struct DocsHolder : public FolderDatabaseHolder
{
    using FolderDatabaseHolder::FolderDatabaseHolder;

    void setupContentProcessor (MarkdownContentProcessor* p) override
    {
        p->addLinkResolver (new MarkdownParser::FolderTocCreator (getSourceFolder()));
        p->addLinkResolver (new MarkdownParser::FileLinkResolver (getSourceFolder()));
        p->addImageProvider (new MarkdownParser::FileBasedImageProvider (nullptr, getSourceFolder()));
    }
};

/** Builds the cache files ("content.dat", "images.dat") of a documentation folder into the
    target folder. */
inline juce::Result buildCache (const juce::File& docs, const juce::File& target)
{
    DocsHolder holder (docs, target);
    holder.rebuildDatabase();
    DatabaseCrawler crawler (holder);
    holder.addContentProcessor (&crawler);
    crawler.createContentTree();
    crawler.createImageTree();
    return crawler.writeCacheFiles (target);
}

struct DocServer
{
    DocServer()
    {
        registerWebDownloadTransfer();
        served.createDirectory();

        const juce::File script (juce::String (QUOR_GRAPHICS_FIXTURES) + "/doc_server/doc_server.py");

        if (process.start ({ "/usr/bin/python3", "-u", script.getFullPathName(), served.getFullPathName(), log.getFullPathName() }))
            port = process.waitForPort();
    }

    ~DocServer()
    {
        process.end();
        folder.deleteRecursively();
    }

    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port) + path; }

    /** The request paths so far, in order. */
    juce::StringArray requests() const
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    int count (const juce::String& path) const
    {
        int n = 0;

        for (const auto& r : requests())
            n += r == path ? 1 : 0;

        return n;
    }

    juce::File folder = createUniqueTemporaryFolder ("quor-doc-server");
    juce::File served = folder.getChildFile ("served");
    juce::File log = folder.getChildFile ("requests.log");
    BackgroundProgram process;
    int port = 0;
};

} // namespace quor::test
