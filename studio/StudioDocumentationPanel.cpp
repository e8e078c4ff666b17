#include "studio/StudioDocumentationPanel.h"

#include "tools/markdown/MarkdownFileResolvers.h"

namespace quor::studio
{

void StudioDocumentationPanel::Holder::setupContentProcessor (MarkdownContentProcessor* p)
{
    p->addLinkResolver (new MarkdownParser::FolderTocCreator (getRootDirectory()));
    p->addLinkResolver (new MarkdownParser::FileLinkResolver (getRootDirectory()));
}

StudioDocumentationPanel::StudioDocumentationPanel (const juce::File& documentationFolder) : folder (documentationFolder)
{
    setName ("Documentation");

    if (! folder.isDirectory())
        return;

    holder = std::make_unique<Holder> (folder, folder.getChildFile ("cache"));
    preview = std::make_unique<MarkdownPreview> (*holder);
    addAndMakeVisible (*preview);
    holder->rebuildDatabase();
    preview->gotoLink (MarkdownLink (holder->getRootDirectory(), "/"));
}

StudioDocumentationPanel::~StudioDocumentationPanel()
{
    preview.reset();
    holder.reset();
}

void StudioDocumentationPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1d1d));

    if (preview == nullptr)
    {
        g.setColour (juce::Colours::lightgrey);
        g.drawText ("The project has no documentation: its pages go into " + folder.getFullPathName(), getLocalBounds(),
                    juce::Justification::centred);
    }
}

void StudioDocumentationPanel::resized()
{
    if (preview != nullptr)
        preview->setBounds (getLocalBounds());
}

} // namespace quor::studio
