#pragma once

// A small documentation folder for the browser tests: a manual page with a link, a table, a
// code block and a picture, and two more pages.

#include "DocServerSupport.h"

#include "components/markdown/MarkdownPreview.h"

namespace quor::test
{

struct PreviewDocs
{
    PreviewDocs()
    {
        write ("Readme.md", "---\nkeywords: Manual\n---\n# Manual\n\nGo to [the other page](/other) or [the guide](/guide).\n\n"
                            "| Name | Value |\n| --- | --- |\n| Gain | 1 |\n| Mix | 2 |\n\n"
                            "```cpp\nint x = 1;\nint y = 2;\n```\n\n![Picture](/images/pic.png)\n\n## Details\n\nMore text.\n");
        write ("other.md", "---\nkeywords: Other\n---\n# Other\n\nBack to [the manual](/).\n\n## Other details\n\nText.\n");
        write ("guide.md", "---\nkeywords: Guide\n---\n# Guide\n\nA guide.\n");
        write ("untitled.md", "Text without a title.\n");

        juce::Image pic (juce::Image::ARGB, 120, 60, true);
        pic.clear (pic.getBounds(), juce::Colour (0xff2040ff));
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (pic, png);
        docs.getChildFile ("images").createDirectory();
        docs.getChildFile ("images/pic.png").replaceWithData (png.getData(), png.getDataSize());

        holder.rebuildDatabase();
    }

    ~PreviewDocs() { folder.deleteRecursively(); }

    void write (const juce::String& path, const juce::String& text)
    {
        auto f = docs.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, nullptr);
    }

    juce::File folder = createUniqueTemporaryFolder ("quor-preview");
    juce::File docs = folder.getChildFile ("docs");
    DocsHolder holder { docs, folder.getChildFile ("cache") };
};

/** The current page's address in the browser. */
inline juce::String currentPage (MarkdownPreview& p)
{
    return p.getRenderer().getCurrentLink().toString (MarkdownLink::UrlOnly);
}

/** Where on the page component the link is drawn (found by asking the renderer), or (-1, -1). */
inline juce::Point<int> findLinkOnPage (MarkdownPreview& p, const juce::String& target)
{
    auto& page = p.getInternalComponent();

    for (int y = 0; y < page.getHeight(); y += 3)
        for (int x = 0; x < page.getWidth(); x += 6)
        {
            const auto l = p.getRenderer().findHyperLinkAt ({ (float) x, (float) y }, page.getLocalBounds().toFloat());

            if (l.valid && l.url.toString (MarkdownLink::UrlOnly) == target)
                return { x, y };
        }

    return { -1, -1 };
}

} // namespace quor::test
