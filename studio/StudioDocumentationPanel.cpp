/*
 * Shows a folder of documentation pages, or a centred message when there is no folder to show. The
 * constructor decides once: it either sets the message and returns, or builds the holder and then
 * the preview on top of it. Painting and layout afterwards test only whether the preview exists.
 */
#include "studio/StudioDocumentationPanel.h"

#include "tools/markdown/DatabaseCrawler.h"
#include "tools/markdown/MarkdownFileResolvers.h"

namespace quor::studio
{

void StudioDocumentationPanel::Holder::setupContentProcessor (MarkdownContentProcessor* p)
{
    p->addLinkResolver (new MarkdownParser::FolderTocCreator (getRootDirectory()));
    p->addLinkResolver (new MarkdownParser::FileLinkResolver (getRootDirectory()));

    // Pictures from the folder's own files, then from the cache the pages were crawled into
    // (a folder that ships only its cache).
    p->addImageProvider (new MarkdownParser::FileBasedImageProvider (nullptr, getRootDirectory()));
    p->addImageProvider (new DatabaseCrawler::Provider (getCacheFolder(), nullptr));
}

StudioDocumentationPanel::StudioDocumentationPanel (const juce::File& documentationFolder) : folder (documentationFolder)
{
    setName ("Documentation");

    // An empty File is not a directory either, so this test has to come first; otherwise the next
    // message would name an empty path.
    if (folder == juce::File())
    {
        message = "There is no documentation: the product's own data has no pages. A project's pages are in its Documentation folder.";
        return;
    }

    if (! folder.isDirectory())
    {
        message = "The project has no documentation: its pages go into " + folder.getFullPathName();
        return;
    }

    holder = std::make_unique<Holder> (folder, folder.getChildFile ("cache"));
    preview = std::make_unique<MarkdownPreview> (*holder);
    addAndMakeVisible (*preview);
    // The database is built before the first link is followed, and the link is resolved against
    // the same root the holder uses.
    holder->rebuildDatabase();
    preview->gotoLink (MarkdownLink (holder->getRootDirectory(), "/"));
}

StudioDocumentationPanel::~StudioDocumentationPanel()
{
    // The preview was built on the holder, so it goes first, while the holder still exists.
    preview.reset();
    holder.reset();
}

void StudioDocumentationPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1d1d));

    if (preview == nullptr)
    {
        g.setColour (juce::Colours::lightgrey);
        g.setFont (16.0f);
        g.drawFittedText (message, getLocalBounds().reduced (20), juce::Justification::centred, 3);
    }
}

void StudioDocumentationPanel::resized()
{
    if (preview != nullptr)
        preview->setBounds (getLocalBounds());
}

} // namespace quor::studio
