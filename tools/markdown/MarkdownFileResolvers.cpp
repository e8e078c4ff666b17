#include "MarkdownFileResolvers.h"

#include "tools/image/ImageDecoder.h"
#include "tools/image/SvgReader.h"
#include "tools/platform/FolderWalk.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/WebDownload.h"
#include "tools/threading/ThreadStopping.h"
#include "tools/valuetree/BoundedXmlReader.h"
#include "tools/platform/KeptText.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>
#include <deque>
#include <mutex>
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
    // Nothing for a web or icon link and for a missing page (the next resolver is asked); a
    // page that is there but refused, a link to itself or to nothing among them, says why.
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
        return outside_data::loadKeptText (readme);

    const auto folder = link.toFile (MarkdownLink::PlainPath, root);

    if (! folder.isDirectory())
        return {};

    juce::String s;
    s << "## Content of " << link.getReadableName() << "  \n";

    // Only what a reader can open below the root is listed: a FIFO, a link to nothing, round
    // in a loop or out of the root, and a name that is not UTF-8 would each be a page link
    // that leads to no page (and name a file outside).
    FolderWalk::Options options;
    options.find = FolderWalk::Find::filesAndFolders;
    options.recursive = false;
    options.listLinkedFolders = true;
    options.linksStayBelow = root;
    const auto walk = FolderWalk::list (folder, options);
    const auto& children = walk.files;

    // What was passed over is not on the page: the log says which and why.
    for (const auto& line : walk.passedOver())
        juce::Logger::writeToLog ("Documentation: " + line);

    int listed = 0;

    for (const auto& c : children)
    {
        if (c.getFileNameWithoutExtension().toLowerCase() == "readme" || ! ResolvedPath::isBelow (c, root))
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
    std::unique_ptr<juce::Drawable> drawable;

    if (SvgReader::parse (svgText, svgLimits, drawable).failed())
        return {};

    return drawDrawable (*drawable, width);
}

juce::Image MarkdownImageSizing::renderSvgBytes (const void* data, size_t numBytes, float width)
{
    std::unique_ptr<juce::Drawable> drawable;

    if (SvgReader::parseBytes (data, numBytes, svgLimits, drawable).failed())
        return {};

    return drawDrawable (*drawable, width);
}

juce::Image MarkdownImageSizing::drawDrawable (const juce::Drawable& drawable, float width)
{

    const auto outline = drawable.getOutlineAsPath().getBounds();

    if (outline.getWidth() <= 0.0f || outline.getHeight() <= 0.0f)
        return {};

    const auto w = juce::jlimit (10, maxImageSide, (int) width);
    const auto h = juce::jlimit (1, maxImageSide, (int) (outline.getHeight() / outline.getWidth() * (float) w));

    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    drawable.drawWithin (g, img.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    return img;
}

juce::Image MarkdownImageSizing::decodeBitmap (const void* data, size_t numBytes)
{
    // The one decoder of outside pictures: the size from the header is checked before any
    // pixel memory is reserved, and damaged bytes fail instead of crashing.
    juce::Image image;
    ImageDecoder::decode (data, numBytes, image);
    return image;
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

    juce::MemoryBlock bytes;

    if (outside_data::readBytes (f, maxImageFileBytes, bytes).failed())
        return {};

    if (link.getKind() == MarkdownLink::Svg)
        return MarkdownImageSizing::renderSvgBytes (bytes.getData(), bytes.getSize(), width);

    return MarkdownImageSizing::fitToWidth (MarkdownImageSizing::decodeBitmap (bytes.getData(), bytes.getSize()), width);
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
    juce::MemoryBlock bytes;

    if (outside_data::readBytes (f, MarkdownParser::FileBasedImageProvider::maxImageFileBytes, bytes).failed() || bytes.isEmpty())
        return {};

    if (ImageDecoder::hasImageSignature (bytes.getData(), bytes.getSize()))
        return MarkdownImageSizing::fitToWidth (MarkdownImageSizing::decodeBitmap (bytes.getData(), bytes.getSize()), width);

    return MarkdownImageSizing::renderSvgBytes (bytes.getData(), bytes.getSize(), width);
}
} // namespace

/** One thread that runs the downloads one after another. Jobs are added on the message thread
    and run on this one; its destruction drops the jobs not yet started and waits for the running
    one, which ends by the provider's abort flag (set before) within its transfer's time-out. */
class MarkdownParser::URLImageProvider::Downloads : private juce::Thread
{
public:
    Downloads() : juce::Thread ("Picture downloads") { startThread(); }
    ~Downloads() override { quor::stopThreadWithoutKilling (*this, stopReportMs); }

    void add (std::function<void()> job)
    {
        {
            const std::lock_guard<std::mutex> g (lock);
            jobs.push_back (std::move (job));
        }

        notify();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::function<void()> job;

            {
                const std::lock_guard<std::mutex> g (lock);

                if (! jobs.empty())
                {
                    job = std::move (jobs.front());
                    jobs.pop_front();
                }
            }

            if (job)
                job();
            else
                wait (-1);
        }
    }

    std::mutex lock;
    std::deque<std::function<void()>> jobs;
};

MarkdownParser::URLImageProvider::URLImageProvider (MarkdownParser* p, const juce::File& cacheFolder)
    : ImageProvider (p), folder (cacheFolder), state (std::make_shared<State>())
{
    if (! folder.isDirectory())
        folder.createDirectory();
}

MarkdownParser::URLImageProvider::~URLImageProvider()
{
    state->abort.store (true);
    downloads.reset();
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

    if (downloads == nullptr)
        downloads = std::make_unique<Downloads>();

    state->running.insert (address);

    downloads->add ([s = state, address, file, parserRef = juce::WeakReference<MarkdownParser> (parser), link]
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
