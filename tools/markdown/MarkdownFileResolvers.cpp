#include "MarkdownFileResolvers.h"

#include "tools/platform/WebDownload.h"
#include "tools/valuetree/BoundedXmlReader.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>
#include <set>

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

bool MarkdownImageSizing::readBitmapSize (const void* data, size_t numBytes, int& width, int& height)
{
    const auto* b = static_cast<const juce::uint8*> (data);
    const auto be16 = [b] (size_t i) { return (int) ((b[i] << 8) | b[i + 1]); };
    const auto be32 = [b] (size_t i) { return ((juce::int64) b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]; };
    width = height = 0;

    if (data == nullptr)
        return false;

    // PNG: the signature, then the IHDR chunk with width and height.
    if (numBytes >= 24 && std::memcmp (b, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp (b + 12, "IHDR", 4) == 0)
    {
        const auto w = be32 (16), h = be32 (20);

        if (w > 0x7fffffff || h > 0x7fffffff)
            return false;

        width = (int) w;
        height = (int) h;
        return true;
    }

    // GIF: the logical screen size, little-endian.
    if (numBytes >= 10 && (std::memcmp (b, "GIF87a", 6) == 0 || std::memcmp (b, "GIF89a", 6) == 0))
    {
        width = b[6] | (b[7] << 8);
        height = b[8] | (b[9] << 8);
        return true;
    }

    // JPEG: the first start-of-frame segment.
    if (numBytes >= 4 && b[0] == 0xff && b[1] == 0xd8)
    {
        size_t i = 2;

        while (i + 9 < numBytes)
        {
            if (b[i] != 0xff)
                return false;

            const auto marker = b[i + 1];

            if (marker == 0xff)
            {
                ++i;
                continue;
            }

            const auto length = (size_t) be16 (i + 2);

            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            {
                height = be16 (i + 5);
                width = be16 (i + 7);
                return true;
            }

            if (length < 2)
                return false;

            i += 2 + length;
        }
    }

    return false;
}

juce::Image MarkdownImageSizing::decodeBitmap (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes <= 4)
        return {};

    // The size comes from the picture's header: a small file may claim a picture that would
    // take gigabytes once decoded. Formats whose size cannot be read are not decoded.
    int w = 0, h = 0;

    if (! readBitmapSize (data, numBytes, w, h) || w <= 0 || h <= 0 || (juce::int64) w * h > maxDecodedPixels)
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

//==============================================================================
/** Shared by the provider and its download jobs; the sets are message-thread only. */
struct MarkdownParser::URLImageProvider::State
{
    std::atomic<bool> abort { false };
    std::set<juce::String> running, failed;
};

namespace
{
/** The address to download. A web link keeps only scheme and host in its url when the address
    names a port (the port and the path go to the extra text, as for a size after a colon);
    such a port and path are put back, without a size that may follow them. */
juce::String webAddressOf (const MarkdownLink& link)
{
    const auto address = link.toString (MarkdownLink::UrlWithAnchor);
    const auto extra = link.getExtraText();
    const auto hostOnly = ! address.fromFirstOccurrenceOf ("//", false, false).containsChar ('/');
    const auto portDigits = extra.initialSectionContainingOnly ("0123456789");
    const auto afterPort = extra.substring (portDigits.length());

    if (hostOnly && portDigits.isNotEmpty() && portDigits.length() <= 5 && (afterPort.isEmpty() || afterPort.startsWithChar ('/')))
        return address + ":" + portDigits + afterPort.upToFirstOccurrenceOf (":", false, false);

    return address;
}

/** A picture extension taken over from the address only when it is one of the known ones. */
juce::String knownPictureExtension (const juce::String& address)
{
    const auto path = address.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    const auto ext = path.fromLastOccurrenceOf (".", false, false).toLowerCase();

    for (auto* known : { "png", "jpg", "jpeg", "gif", "svg" })
        if (ext == known && path.containsChar ('.'))
            return "." + ext;

    return {};
}

juce::Image loadCachedPicture (const juce::File& f, float width)
{
    if (f.getSize() > MarkdownParser::FileBasedImageProvider::maxImageFileBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! f.loadFileAsData (bytes) || bytes.isEmpty())
        return {};

    auto image = MarkdownImageSizing::decodeBitmap (bytes.getData(), bytes.getSize());

    if (image.isValid())
        return MarkdownImageSizing::fitToWidth (image, width);

    return MarkdownImageSizing::renderSvg (bytes.toString(), width);
}
} // namespace

MarkdownParser::URLImageProvider::URLImageProvider (MarkdownParser* p, const juce::File& cacheFolder)
    : ImageProvider (p), folder (cacheFolder), state (std::make_shared<State>())
{
    if (! folder.isDirectory())
        folder.createDirectory();
}

MarkdownParser::URLImageProvider::~URLImageProvider()
{
    state->abort.store (true);

    if (pool != nullptr)
        pool->removeAllJobs (true, downloadTimeoutMs + 5000);
}

juce::Identifier MarkdownParser::URLImageProvider::getId() const
{
    static const juce::Identifier id ("URLImageProvider");
    return id;
}

juce::File MarkdownParser::URLImageProvider::getCacheFile (const MarkdownLink& link) const
{
    const auto address = webAddressOf (link);
    const juce::SHA256 hash (address.toUTF8());
    return folder.getChildFile (hash.toHexString() + knownPictureExtension (address));
}

bool MarkdownParser::URLImageProvider::isDownloading (const MarkdownLink& link) const
{
    return state->running.count (webAddressOf (link)) > 0;
}

juce::Image MarkdownParser::URLImageProvider::getImage (const MarkdownLink& link, float width)
{
    if (link.getKind() != MarkdownLink::Web || ! (width >= 1.0f))
        return {};

    const auto address = webAddressOf (link);
    const auto file = getCacheFile (link);

    if (file.existsAsFile())
        return loadCachedPicture (file, width);

    if (state->running.count (address) > 0 || state->failed.count (address) > 0)
        return {};

    if (pool == nullptr)
        pool = std::make_unique<juce::ThreadPool> (1);

    state->running.insert (address);

    pool->addJob ([s = state, address, file, parserRef = juce::WeakReference<MarkdownParser> (parser), link]
    {
        WebRequest request;
        request.url = juce::URL (address);
        request.maxBytes = FileBasedImageProvider::maxImageFileBytes;
        request.timeoutMs = downloadTimeoutMs;
        request.abort = &s->abort;

        const auto reply = WebDownload::toFile (request, file);

        if (! reply.succeeded() && ! s->abort.load())
            juce::Logger::writeToLog ("The picture " + address + " could not be downloaded: " + reply.describe());

        juce::MessageManager::callAsync ([s, address, link, parserRef, ok = reply.succeeded()]
        {
            s->running.erase (address);

            if (! ok)
                s->failed.insert (address);

            if (ok && ! s->abort.load())
                if (auto* p = parserRef.get())
                    p->imageArrived (link);
        });
    });

    return {};
}

} // namespace quor
