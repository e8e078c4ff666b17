/*
 * Draws icon links as square images from paths that registered sources supply through one list.
 * The constructor and destructor count holders under listLock: the first holder creates the list
 * and the last deletes it. The static functions change or copy that list, and getImage asks its
 * sources in order until one yields a usable path. Without a holder the list pointer is null, so
 * these functions test it first.
 */
#include "MarkdownPathProvider.h"

#include "MarkdownFileResolvers.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace quor
{
namespace
{
/** Guards the creation and destruction of the shared list: a short busy wait (the section
    is a pointer swap and a count), then the thread yields on each further attempt. */
class ListLock
{
public:
    void lock() noexcept
    {
        // test_and_set returns the old value, so the loop ends once the flag was clear. Attempts 0
        // to 19 spin; from 20 on each failure yields.
        for (int attempt = 0; flag.test_and_set (std::memory_order_acquire); ++attempt)
            if (attempt >= busyAttempts)
                std::this_thread::yield();
    }

    void unlock() noexcept { flag.clear (std::memory_order_release); }

private:
    static constexpr int busyAttempts = 20;
    std::atomic_flag flag = ATOMIC_FLAG_INIT;
};

struct SharedSources
{
    juce::Array<IconPathSource*> sources;
};

ListLock listLock;
SharedSources* sharedSources = nullptr; // guarded by listLock for its creation and destruction
int numHolders = 0;                     // guarded by listLock
} // namespace

MarkdownParser::GlobalPathProvider::GlobalPathProvider (MarkdownParser* p) : ImageProvider (p)
{
    const std::lock_guard<ListLock> l (listLock);

    if (numHolders++ == 0)
        sharedSources = new SharedSources();
}

MarkdownParser::GlobalPathProvider::~GlobalPathProvider()
{
    const std::lock_guard<ListLock> l (listLock);

    if (--numHolders == 0)
    {
        delete sharedSources;
        // The null tests in the other functions depend on this reset. A later first holder starts
        // with an empty list, so sources have to be added again.
        sharedSources = nullptr;
    }
}

juce::Identifier MarkdownParser::GlobalPathProvider::getId() const
{
    static const juce::Identifier id ("GlobalPathProvider");
    return id;
}

bool MarkdownParser::GlobalPathProvider::addSource (IconPathSource* source)
{
    if (sharedSources == nullptr || source == nullptr)
        return false;

    // A source already present keeps its place, and the call still returns true.
    sharedSources->sources.addIfNotAlreadyThere (source);
    return true;
}

bool MarkdownParser::GlobalPathProvider::removeSource (IconPathSource* source)
{
    if (sharedSources == nullptr || ! sharedSources->sources.contains (source))
        return false;

    sharedSources->sources.removeFirstMatchingValue (source);
    return true;
}

juce::Array<IconPathSource*> MarkdownParser::GlobalPathProvider::getSources()
{
    return sharedSources != nullptr ? sharedSources->sources : juce::Array<IconPathSource*>();
}

int MarkdownParser::GlobalPathProvider::getNumHolders()
{
    const std::lock_guard<ListLock> l (listLock);
    return numHolders;
}

juce::Image MarkdownParser::GlobalPathProvider::getImage (const MarkdownLink& link, float width)
{
    if (link.getKind() != MarkdownLink::Icon || sharedSources == nullptr)
        return {};

    const auto w = MarkdownImageSizing::applyWidthSpecification (link, width);

    // Converting NaN or infinity to int is undefined, so this test must precede the cast below.
    if (! std::isfinite (w))
        return {};

    const auto size = juce::jlimit (10, MarkdownImageSizing::maxImageSide, (int) w);
    const auto name = link.toString (MarkdownLink::IconName);

    for (auto* source : sharedSources->sources)
    {
        auto path = source->createPath (name);

        if (path.isEmpty())
            continue;

        const auto bounds = path.getBounds();

        if (! std::isfinite (bounds.getWidth()) || ! std::isfinite (bounds.getHeight()))
            continue;

        // Proportions are kept: a 20 by 10 path in a 40 square doubles to 40 by 20, with 10 pixels
        // free above and below.
        path.applyTransform (path.getTransformToScaleToFit (juce::Rectangle<float> ((float) size, (float) size), true,
                                                            juce::Justification::centred));
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        g.setColour (juce::Colour (iconColour));
        g.fillPath (path);
        return image;
    }

    return {};
}

} // namespace quor
