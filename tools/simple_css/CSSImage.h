#pragma once

#include "tools/simple_css/StyleSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace quor::simple_css
{

/** A styled image ("img"): loads its image from a URL on a thread of its own, shares loaded
    images through a process-wide cache and draws with "object-fit".

    Threads: the loader's thread only downloads and decodes into its own fields; the cache, the
    image and the loader's retirement are handled on the message thread. A loader that is
    replaced or whose image is deleted is told to stop and handed to the cache, which deletes it
    once its thread has ended: the message thread never waits for a download. */
class CSSImage : public juce::Component
{
public:
    /** Images loaded by URL, one list per process (alive while a handle exists). Message thread only. */
    struct ImageCache
    {
        ImageCache();
        ~ImageCache();

        /** The image of the first entry with an equal URL; null when none. */
        juce::Image getImage (const juce::URL& url) const;

        /** Adds the image unless an entry with an equal URL holds one; a null entry is replaced. */
        void addImage (const juce::URL& url, const juce::Image& image);

        int getNumEntries() const { return (int) entries.size(); }

        std::vector<std::pair<juce::URL, juce::Image>> entries;
        juce::OwnedArray<juce::Thread> retired;

        /** Deletes the retired loaders whose threads have ended. */
        void deleteFinishedLoaders();
    };

    using CacheHandle = juce::SharedResourcePointer<ImageCache>;

    class LoadThread : public juce::Thread,
                       private juce::AsyncUpdater
    {
    public:
        LoadThread (CSSImage& parent, const juce::URL& url);
        ~LoadThread() override;

        void run() override;

        /** Reads a local file (a regular file only) or downloads through WebDownload (its
            redirect rule, transferTimeoutMs for the whole transfer, the abort flag seen within
            about 100 ms), and decodes; a null image when unreachable, not 2xx, over maxBytes, a
            size over maxPixels, undecodable, or stopped. */
        static juce::Image load (const juce::URL& url, const std::function<bool()>& shouldStop,
                                 const std::atomic<bool>* abort = nullptr);

        /** Tells the loader to stop: its download ends within about 100 ms. Any thread. */
        void requestStop();

        /** Decodes bytes with ImageDecoder; null over maxBytes, for a header announcing more
            than maxPixels, or when the decoder refuses them. */
        static juce::Image decode (const juce::MemoryBlock& data);

        juce::Component::SafePointer<CSSImage> parent;
        juce::Image loadedImage;
        const juce::URL url;

    private:
        void handleAsyncUpdate() override;

        std::atomic<bool> stopRequested { false }; // set by requestStop (any thread), read by the transfer
    };

    CSSImage();
    ~CSSImage() override;

    void setImage (const juce::Image& newImage);
    void loadImage (const juce::URL& url);
    void paint (juce::Graphics& g) override;

    bool isLoading() const { return loadThread != nullptr; }

    static constexpr int transferTimeoutMs = 20000; ///< a whole download, connection included
    static constexpr int stopReportMs = 2000;       ///< a loader that takes longer to stop is logged
    static constexpr size_t maxBytes = 32u << 20;
    static constexpr int maxPixels = 4096 * 4096;

    juce::Image image;
    CacheHandle imageCache;
    std::unique_ptr<LoadThread> loadThread;

private:
    friend class LoadThread;
    void loaderFinished (LoadThread& t);
    void retireLoader();
};

} // namespace quor::simple_css
