#pragma once

#include "components/markdown/MarkdownPreview.h"

#include <memory>

namespace quor::studio
{

/** The documentation tab: the documentation browser (contents, search, back and forward)
    over the project's Documentation/ folder, opened at its root page; without such a folder
    it says where the pages would go.

    Thread contract: message thread only.
*/
class StudioDocumentationPanel : public juce::Component
{
public:
    explicit StudioDocumentationPanel (const juce::File& documentationFolder);
    ~StudioDocumentationPanel() override;

    MarkdownPreview* getPreview() const noexcept { return preview.get(); }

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
    std::unique_ptr<Holder> holder;
    std::unique_ptr<MarkdownPreview> preview;
};

} // namespace quor::studio
