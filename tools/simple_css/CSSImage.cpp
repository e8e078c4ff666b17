#include "tools/simple_css/CSSImage.h"

#include "tools/simple_css/CSSRootComponent.h"
#include "tools/simple_css/Renderer.h"
#include "tools/threading/ThreadStopping.h"

namespace quor::simple_css
{

namespace
{
juce::uint32 bigEndian32 (const juce::uint8* p) { return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3]; }

/** The pixel size a PNG, JPEG or GIF header announces, without decoding; (0, 0) when unknown. */
std::pair<juce::int64, juce::int64> announcedSize (const juce::MemoryBlock& data)
{
    const auto* b = static_cast<const juce::uint8*> (data.getData());
    const auto n = data.getSize();

    if (n >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
        return { bigEndian32 (b + 16), bigEndian32 (b + 20) };

    if (n >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
        return { b[6] | (b[7] << 8), b[8] | (b[9] << 8) };

    if (n >= 4 && b[0] == 0xff && b[1] == 0xd8)
    {
        for (size_t i = 2; i + 9 < n;)
        {
            if (b[i] != 0xff)
                return { 0, 0 };

            const auto marker = b[i + 1];
            const auto length = (size_t) ((b[i + 2] << 8) | b[i + 3]);

            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
                return { (b[i + 7] << 8) | b[i + 8], (b[i + 5] << 8) | b[i + 6] };

            i += 2 + length;
        }
    }

    return { 0, 0 };
}
} // namespace

// Cache ------------------------------------------------------------------------------------

CSSImage::ImageCache::ImageCache() = default;

CSSImage::ImageCache::~ImageCache()
{
    // The last handle goes at shutdown; loaders were told to stop and end within their time-out.
    for (auto* t : retired)
        quor::stopThreadWithoutKilling (*t, connectionTimeoutMs * 4);
}

juce::Image CSSImage::ImageCache::getImage (const juce::URL& url) const
{
    for (const auto& [u, image] : entries)
        if (u == url)
            return image;

    return {};
}

void CSSImage::ImageCache::addImage (const juce::URL& url, const juce::Image& image)
{
    for (auto& e : entries)
    {
        if (e.first == url)
        {
            if (! e.second.isValid())
                e.second = image; // a failed load leaves no dead entry behind

            return;
        }
    }

    entries.push_back ({ url, image });
}

void CSSImage::ImageCache::deleteFinishedLoaders()
{
    for (int i = retired.size(); --i >= 0;)
        if (! retired[i]->isThreadRunning())
            retired.remove (i);
}

// Loader -----------------------------------------------------------------------------------

CSSImage::LoadThread::LoadThread (CSSImage& p, const juce::URL& u) : juce::Thread ("Load image"), parent (&p), url (u)
{
    startThread (juce::Thread::Priority::normal);
}

CSSImage::LoadThread::~LoadThread()
{
    cancelPendingUpdate();
    quor::stopThreadWithoutKilling (*this, connectionTimeoutMs * 4);
}

juce::Image CSSImage::LoadThread::load (const juce::URL& url, const std::function<bool()>& shouldStop)
{
    int status = 0;
    auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                             .withConnectionTimeoutMs (connectionTimeoutMs)
                                             .withStatusCode (&status));

    if (stream == nullptr || (! url.isLocalFile() && status != 200))
        return {};

    juce::MemoryBlock data;
    char buffer[8192];

    while (! stream->isExhausted())
    {
        if (shouldStop())
            return {};

        const auto n = stream->read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        if (data.getSize() + (size_t) n > maxBytes)
            return {};

        data.append (buffer, (size_t) n);
    }

    return decode (data);
}

juce::Image CSSImage::LoadThread::decode (const juce::MemoryBlock& data)
{
    if (data.getSize() > maxBytes)
        return {};

    const auto [w, h] = announcedSize (data);

    if (w * h > (juce::int64) maxPixels || w > 65535 || h > 65535)
        return {};

    juce::MemoryInputStream in (data, false);

    if (auto* format = juce::ImageFileFormat::findImageFormatForStream (in))
    {
        in.setPosition (0);
        return format->decodeImage (in);
    }

    return {};
}

void CSSImage::LoadThread::run()
{
    loadedImage = load (url, [this] { return threadShouldExit(); });

    if (! threadShouldExit())
        triggerAsyncUpdate();
}

void CSSImage::LoadThread::handleAsyncUpdate()
{
    if (auto* p = parent.getComponent())
        p->loaderFinished (*this);
}

// Image ------------------------------------------------------------------------------------

CSSImage::CSSImage()
{
    getProperties().set ("custom-type", "img");
}

CSSImage::~CSSImage() { retireLoader(); }

void CSSImage::retireLoader()
{
    if (loadThread == nullptr)
        return;

    loadThread->parent = nullptr;
    loadThread->signalThreadShouldExit();
    imageCache->retired.add (loadThread.release());
    imageCache->deleteFinishedLoaders();
}

void CSSImage::setImage (const juce::Image& newImage)
{
    if (newImage != image)
        image = newImage;

    repaint();
}

void CSSImage::loadImage (const juce::URL& url)
{
    imageCache->deleteFinishedLoaders();

    if (auto cached = imageCache->getImage (url); cached.isValid())
    {
        retireLoader();
        setImage (cached);
        return;
    }

    retireLoader();
    loadThread = std::make_unique<LoadThread> (*this, url);
}

void CSSImage::loaderFinished (LoadThread& t)
{
    if (loadThread.get() != &t)
        return;

    imageCache->addImage (t.url, t.loadedImage);
    setImage (t.loadedImage);

    // The thread has delivered and is ending; it is deleted with the next clean-up once it has
    // (not here: this runs inside the loader's own callback).
    loadThread->parent = nullptr;
    imageCache->retired.add (loadThread.release());
}

void CSSImage::paint (juce::Graphics& g)
{
    auto* root = CSSRootComponent::find (this);

    if (root == nullptr)
        return;

    auto sheet = root->css.getForComponent (this);

    if (sheet == nullptr)
        return;

    Renderer r (this, root->stateWatcher);
    root->stateWatcher.setPseudoState (this, sheet, Renderer::getPseudoClassState (this));
    r.drawImage (g, image, getLocalBounds().toFloat(), sheet, true);
}

} // namespace quor::simple_css
