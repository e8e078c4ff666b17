#pragma once

#include "components/markdown/MarkdownPreview.h"

#include <memory>

namespace quor::studio
{

/** The documentation tab: the documentation browser (contents, search, back and forward)
    over the project's Documentation/ folder, opened at its root page, with the pictures of
    the folder (and of its crawled cache); without such a folder it says where the pages
    would go, and for the product's own data (an empty File) that there are none.

    Thread contract: message thread only.
*/
class StudioDocumentationPanel : public juce::Component
{
public:
    explicit StudioDocumentationPanel (const juce::File& documentationFolder);
    ~StudioDocumentationPanel() override;

    MarkdownPreview* getPreview() const noexcept { return preview.get(); }

    /** What the tab says instead of pages (empty while it shows pages). */
    const juce::String& getMessage() const noexcept { return message; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    /** The folder's pages for every renderer: folder links (the readme or a contents page) and page files. */
    struct Holder : public FolderDatabaseHolder
    {
        using FolderDatabaseHolder::FolderDatabaseHolder;
        void setupContentProcessor (MarkdownContentProcessor* p) override;
    };

    juce::File folder;
    juce::String message;
    std::unique_ptr<Holder> holder;
    std::unique_ptr<MarkdownPreview> preview;
};

} // namespace quor::studio
