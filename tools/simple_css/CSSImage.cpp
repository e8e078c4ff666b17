#include "tools/simple_css/CSSImage.h"

#include "tools/image/ImageDecoder.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/WebDownload.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/simple_css/Renderer.h"
#include "tools/threading/ThreadStopping.h"

namespace quor::simple_css
{

// Cache ------------------------------------------------------------------------------------

CSSImage::ImageCache::ImageCache() = default;

CSSImage::ImageCache::~ImageCache()
{
    // The last handle goes at shutdown; loaders were told to stop and end within their time-out.
    for (auto* t : retired)
        if (auto* loader = dynamic_cast<LoadThread*> (t))
            loader->requestStop();

    for (auto* t : retired)
        quor::stopThreadWithoutKilling (*t, stopReportMs);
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
    requestStop();
    quor::stopThreadWithoutKilling (*this, stopReportMs);
}

juce::Image CSSImage::LoadThread::load (const juce::URL& url, const std::function<bool()>& shouldStop, const std::atomic<bool>* abort)
{
    // A local file opens only as a regular file within the cap (a device never ends, a FIFO
    // blocks its open).
    if (url.isLocalFile())
    {
        juce::MemoryBlock data;

        if (shouldStop() || outside_data::readBytes (url.getLocalFile(), (juce::int64) maxBytes, data).failed())
            return {};

        return decode (data);
    }

    // The download entry point of the tools: the engine's one transfer, with its redirect rule
    // (an https address on any host, plain http only on the same origin, never file://), its
    // time-out and the stop flag seen within about 100 ms even while the server is silent.
    WebRequest request;
    request.url = url;
    request.maxBytes = (juce::int64) maxBytes;
    request.timeoutMs = transferTimeoutMs;
    request.abort = abort;

    juce::MemoryBlock data;
    const auto reply = WebDownload::perform (request, [&] (const void* bytes, size_t numBytes) {
        if (shouldStop())
            return false;

        data.append (bytes, numBytes);
        return true;
    });

    if (! reply.succeeded() || shouldStop())
        return {};

    return decode (data);
}

void CSSImage::LoadThread::requestStop()
{
    stopRequested.store (true);
    signalThreadShouldExit();
}

juce::Image CSSImage::LoadThread::decode (const juce::MemoryBlock& data)
{
    if (data.getSize() > maxBytes)
        return {};

    // The one decoder of outside pictures: the header's size is bounded first and damaged
    // bytes fail instead of crashing.
    juce::Image image;

    if (ImageDecoder::decode (data.getData(), data.getSize(), image).failed()
        || (juce::int64) image.getWidth() * image.getHeight() > (juce::int64) maxPixels)
        return {};

    return image;
}

void CSSImage::LoadThread::run()
{
    loadedImage = load (url, [this] { return threadShouldExit(); }, &stopRequested);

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
    loadThread->requestStop();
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
