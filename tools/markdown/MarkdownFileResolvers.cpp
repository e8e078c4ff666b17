#include "MarkdownFileResolvers.h"

#include "tools/valuetree/BoundedXmlReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

juce::Identifier MarkdownParser::FileLinkResolver::getId() const
{
    static const juce::Identifier id ("FileLinkResolver");
    return id;
}

juce::String MarkdownParser::FileLinkResolver::getContent (const MarkdownLink& link)
{
    if (! link.fileExists (root))
        return {};

    return link.toString (MarkdownLink::FileText, root);
}

juce::Identifier MarkdownParser::FolderTocCreator::getId() const
{
    static const juce::Identifier id ("FolderTocCreator");
    return id;
}

juce::String MarkdownParser::FolderTocCreator::getContent (const MarkdownLink& link)
{
    if (link.getKind() != MarkdownLink::Folder)
        return {};

    const auto readme = link.toFile (MarkdownLink::MarkdownSource, root);

    if (readme.existsAsFile())
        return readme.loadFileAsString();

    const auto folder = link.toFile (MarkdownLink::PlainPath, root);

    if (! folder.isDirectory())
        return {};

    juce::String s;
    s << "## Content of " << link.getReadableName() << "  \n";

    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    children.sort();

    int listed = 0;

    for (const auto& c : children)
    {
        if (c.getFileNameWithoutExtension().toLowerCase() == "readme")
            continue;

        if (++listed > maxChildren)
            break;

        const MarkdownLink childLink (root, c.getRelativePathFrom (root));
        s << childLink.toString (MarkdownLink::MarkdownLinkText) << "  \n";
    }

    return s;
}

//==============================================================================
float MarkdownImageSizing::applyWidthSpecification (const MarkdownLink& link, float width)
{
    const auto extra = link.getExtraText();

    if (extra.isEmpty())
        return width;

    auto w = MarkdownLink::sizeFromExtraText (extra);

    if (w < 0.0)
        w = -w * (double) width;

    return juce::jmin (width, (float) w);
}

juce::Image MarkdownImageSizing::fitToWidth (const juce::Image& image, float width)
{
    if (! (width > 0.0f))
        return {};

    const auto w = (int) juce::jmin (width, (float) maxImageSide);

    if (! image.isValid() || image.getWidth() < w)
        return image;

    const auto ratio = (double) image.getWidth() / (double) juce::jmax (1, w);
    const auto h = juce::jlimit (10, maxImageSide, (int) ((double) image.getHeight() / ratio));
    return image.rescaled (juce::jmax (10, w), h);
}

juce::Image MarkdownImageSizing::renderSvg (const juce::String& svgText, float width)
{
    // SVG bytes may come from a cache file: parsed by the bounded reader (no document type
    // declarations, bounded markup and depth).
    std::unique_ptr<juce::XmlElement> xml;
    const BoundedXmlReader::Limits limits { (juce::int64) 16 * 1024 * 1024, 200000, 64 };

    if (BoundedXmlReader::parse (svgText, limits, xml).failed() || xml == nullptr || ! xml->hasTagName ("svg"))
        return {};

    const auto drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable == nullptr)
        return {};

    const auto outline = drawable->getOutlineAsPath().getBounds();

    if (outline.getWidth() <= 0.0f || outline.getHeight() <= 0.0f)
        return {};

    const auto w = juce::jlimit (10, maxImageSide, (int) width);
    const auto h = juce::jlimit (1, maxImageSide, (int) (outline.getHeight() / outline.getWidth() * (float) w));

    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    drawable->drawWithin (g, img.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    return img;
}

juce::Image MarkdownImageSizing::decodeBitmap (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes <= 4)
        return {};

    juce::MemoryInputStream in (data, numBytes, false);

    if (auto* format = juce::ImageFileFormat::findImageFormatForStream (in))
    {
        in.setPosition (0);
        return format->decodeImage (in);
    }

    return {};
}

//==============================================================================
juce::Identifier MarkdownParser::FileBasedImageProvider::getId() const
{
    static const juce::Identifier id ("FileBasedImageProvider");
    return id;
}

juce::Image MarkdownParser::FileBasedImageProvider::getImage (const MarkdownLink& link, float width)
{
    width = MarkdownImageSizing::applyWidthSpecification (link, width);
    const auto f = link.toFile (MarkdownLink::ImageSource, root);

    if (! f.existsAsFile() || f.getSize() > maxImageFileBytes)
        return {};

    if (link.getKind() == MarkdownLink::Svg)
        return MarkdownImageSizing::renderSvg (f.loadFileAsString(), width);

    return MarkdownImageSizing::fitToWidth (juce::ImageCache::getFromFile (f), width);
}

} // namespace quor
