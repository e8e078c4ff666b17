#pragma once

#include "MarkdownLinkResolver.h"
#include "tools/image/ImageDecoder.h"
#include "tools/valuetree/BoundedXmlReader.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Priority 1. The text of the markdown file a link names below the root (CR LF turned into
    LF); empty when there is no such file. A file that is there but refused (a FIFO, a link that
    leads round in a loop or to nothing, a page too large) gives the page that says why
    (MarkdownLink::FileText). Web and icon links are never files. */
class MarkdownParser::FileLinkResolver : public MarkdownParser::LinkResolver
{
public:
    explicit FileLinkResolver (const juce::File& rootFolder) : root (rootFolder) {}

    juce::String getContent (const MarkdownLink& link) override;
    LinkResolver* clone (MarkdownParser*) const override { return new FileLinkResolver (root); }
    juce::Identifier getId() const override;
    int getPriority() const override { return 1; }

private:
    juce::File root;
};

/** Priority 1. Answers folder links only: the folder's readme text, or else a generated
    contents page ("## Content of " and one link line per child, readme files of any case
    left out). */
class MarkdownParser::FolderTocCreator : public MarkdownParser::LinkResolver
{
public:
    explicit FolderTocCreator (const juce::File& rootFolder) : root (rootFolder) {}

    juce::String getContent (const MarkdownLink& link) override;
    LinkResolver* clone (MarkdownParser*) const override { return new FolderTocCreator (root); }
    juce::Identifier getId() const override;
    int getPriority() const override { return 1; }

    /** Children listed on a generated page at most (a huge folder stays readable). */
    static constexpr int maxChildren = 2000;

private:
    juce::File root;
};

/** Priority 1. Bitmaps and SVG drawings below the root folder. */
class MarkdownParser::FileBasedImageProvider : public MarkdownParser::ImageProvider
{
public:
    FileBasedImageProvider (MarkdownParser* p, const juce::File& rootFolder) : ImageProvider (p), root (rootFolder) {}

    int getPriority() const override { return 1; }
    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override { return new FileBasedImageProvider (newParser, root); }
    juce::Identifier getId() const override;

    /** Image and SVG files bigger than this are not loaded. */
    static constexpr juce::int64 maxImageFileBytes = (juce::int64) 32 * 1024 * 1024;

private:
    juce::File root;
};

/** Priority 3. Pictures from the web, kept in a cache folder. A picture's file is named by the
    SHA-256 of its address (plus a known picture extension), never by the address's path, so
    no address reaches outside the folder. A picture already in the folder is loaded and
    fitted to the width; otherwise the download starts on the provider's own thread and the
    answer is an invalid image (the next provider draws a placeholder). The download goes
    through WebDownload into a hidden sibling renamed only after a complete 2xx reply; when it
    is done the parser is told on the message thread (MarkdownParser::imageArrived), which
    lays the page out again. An address whose download failed is not tried again by this
    provider. The bytes are only decoded as pictures (bitmap, or SVG through the bounded
    XML reader), never run.

    Thread contract: getImage, clone and the destructor on the message thread; the downloads
    on the provider's thread, which touches only the shared abort flag and the cache folder.
    The destructor aborts a running download and waits for it (at most the download's
    time-out, normally about 100 ms). */
class MarkdownParser::URLImageProvider : public MarkdownParser::ImageProvider
{
public:
    URLImageProvider (MarkdownParser* p, const juce::File& cacheFolder);
    ~URLImageProvider() override;

    int getPriority() const override { return 3; }
    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override { return new URLImageProvider (newParser, folder); }
    juce::Identifier getId() const override;

    /** The file a web address is kept in (whether or not it was downloaded). */
    juce::File getCacheFile (const MarkdownLink& link) const;

    /** Whether a download for the link is running. */
    bool isDownloading (const MarkdownLink& link) const;

    /** The longest time one picture download may take. */
    static constexpr int downloadTimeoutMs = 20000;

    /** The destruction tells a running download to stop and waits for it to end, however long
        that takes (it is never killed); a wait longer than this is written to the log once. */
    static constexpr int stopReportMs = 500;

private:
    struct State;
    class Downloads;
    juce::File folder;
    std::shared_ptr<State> state;
    std::unique_ptr<Downloads> downloads;
};

/** Image sizing and SVG rendering shared by the providers. */
struct MarkdownImageSizing
{
    /** The offered width lowered (never raised) by the link's size text: "50%" of it, "300px"
        or a plain number; a size text that reads as 0 gives 0. */
    static float applyWidthSpecification (const MarkdownLink& link, float width);

    /** Width 0: invalid. An image at least as wide as the (whole) width is rescaled to it,
        height in proportion, neither side below 10; a narrower image is returned unchanged. */
    static juce::Image fitToWidth (const juce::Image& image, float width);

    /** An "svg" document drawn centred into an image max(10, width) wide, as high as its
        outline's proportions ask; invalid for anything else (SvgReader refuses it). */
    static juce::Image renderSvg (const juce::String& svgText, float width);

    /** renderSvg for outside bytes: invalid unless they are strict UTF-8. */
    static juce::Image renderSvgBytes (const void* data, size_t numBytes, float width);

    /** Bitmap bytes (PNG, JPEG or GIF, by content) decoded by ImageDecoder; invalid when they do not
        decode or their header claims more than its limits. */
    static juce::Image decodeBitmap (const void* data, size_t numBytes);

    static constexpr juce::int64 maxDecodedPixels = ImageDecoder::maxPixels;

    /** What an SVG picture may hold. */
    static constexpr BoundedXmlReader::Limits svgLimits { (juce::int64) 16 * 1024 * 1024, 200000, 64 };

    /** The largest picture side any provider makes. */
    static constexpr int maxImageSide = 8192;

private:
    static juce::Image drawDrawable (const juce::Drawable& drawable, float width);
};

} // namespace quor
