#include "scripting/graphics/RLottieAnimation.h"

#include "compression/zstd/ZCompressor.h"
#include "tools/image/ImageDecoder.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/BoundedBase64.h"
#include "tools/text/Utf8.h"

#include "scripting/graphics/RLottieLibrary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace quor
{

namespace
{
using NoDictionaryCompressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

/** The JSON of a text, read within maxDataBytes; the text itself when it is no memory-block
    Base64, empty when its bytes are no zstd frame of UTF-8 text. */
juce::String expandCompressedText (const juce::String& text)
{
    juce::MemoryBlock bytes;

    if (BoundedBase64::decode (text, bytes, RLottieAnimation::maxDataBytes).failed())
        return text;

    juce::String json;
    NoDictionaryCompressor compressor;

    if (compressor.expand (bytes, json, RLottieAnimation::maxDataBytes).failed())
        return {};

    return json;
}

/** True when an image asset names a file: one that is not embedded ("e" 1) and whose name is
    no data URI. rlottie would open such a path on the disk. */
bool refersToAnImageFile (const juce::var& asset, juce::String& fileName)
{
    auto* object = asset.getDynamicObject();

    if (object == nullptr || ! object->hasProperty ("p"))
        return false;

    const auto name = object->getProperty ("p").toString();

    if ((int) object->getProperty ("e") == 1 || name.startsWith ("data:"))
        return false;

    fileName = object->getProperty ("u").toString() + name;
    return true;
}

/** Estimates how many drawable items the library builds from the composition: every shape,
    group, layer and mask counts one; a shape repeater ("ty" "rp") makes as many copies of the
    items before it in its list as its largest copy count ("c") asks; a precomposition layer
    builds its asset's layers again for every use. The library makes all of them when it loads
    the data (a repeater of a billion copies of one rectangle asks for gigabytes), so the count
    is taken first and large counts are refused. Counting stops early once the limit is
    passed; a precomposition that uses itself, directly or not, counts as unbounded. */
class RenderWorkCounter
{
public:
    RenderWorkCounter (const juce::var& composition, double limitToUse) : limit (limitToUse)
    {
        if (auto* list = composition["assets"].getArray())
            for (auto& asset : *list)
                if (asset["layers"].isArray())
                    assets.set (asset["id"].toString(), asset);
    }

    double countLayers (const juce::var& layers)
    {
        double total = 0.0;

        if (auto* list = layers.getArray())
        {
            for (auto& layer : *list)
            {
                total += 1.0 + countShapes (layer["shapes"]);

                if (auto* masks = layer["masksProperties"].getArray())
                    total += masks->size();

                const auto refId = layer["refId"].toString();

                if (refId.isNotEmpty())
                    total += countAsset (refId);

                if (total > limit)
                    return total;
            }
        }

        return total;
    }

    /** The largest copy count of a repeater property, whether fixed ({"k": n}) or animated
        ({"k": [{"s": [n]}, ...]}); a number that is not finite counts as unbounded. */
    static double largestCount (const juce::var& property)
    {
        const auto k = property.getDynamicObject() != nullptr ? property["k"] : property;
        double largest = 0.0;

        auto take = [&largest] (const juce::var& v)
        {
            if (auto* values = v.getArray())
            {
                if (! values->isEmpty())
                    largest = juce::jmax (largest, toCount (values->getFirst()));
            }
            else if (v.isDouble() || v.isInt() || v.isInt64())
                largest = juce::jmax (largest, toCount (v));
        };

        if (auto* keys = k.getArray())
        {
            for (auto& key : *keys)
            {
                if (key.getDynamicObject() != nullptr)
                {
                    take (key["s"]);
                    take (key["e"]);
                }
                else
                    take (key);
            }
        }
        else
            take (k);

        return largest;
    }

private:
    static double toCount (const juce::var& v)
    {
        if (! (v.isDouble() || v.isInt() || v.isInt64()))
            return 0.0;

        const auto d = parser_text::toDouble (v);
        return std::isfinite (d) ? juce::jmax (0.0, std::ceil (d)) : std::numeric_limits<double>::infinity();
    }

    double countShapes (const juce::var& shapes)
    {
        double total = 0.0;

        if (auto* list = shapes.getArray())
        {
            for (auto& item : *list)
            {
                const auto type = item["ty"].toString();

                if (type == "rp")
                    total = total * largestCount (item["c"]) + 1.0;
                else if (type == "gr")
                    total += 1.0 + countShapes (item["it"]);
                else
                    total += 1.0;

                if (! (total <= limit))
                    return std::numeric_limits<double>::infinity();
            }
        }

        return total;
    }

    double countAsset (const juce::String& id)
    {
        if (inProgress.contains (id))
            return std::numeric_limits<double>::infinity();

        if (const auto known = counted.find (id); known != counted.end())
            return known->second;

        if (! assets.contains (id))
            return 0.0;

        inProgress.add (id);
        const auto n = countLayers (assets[id]["layers"]);
        inProgress.removeString (id);
        counted[id] = n;
        return n;
    }

    const double limit;
    juce::HashMap<juce::String, juce::var> assets;
    std::map<juce::String, double> counted;
    juce::StringArray inProgress;
};

/** Why the composition asks for more than the library may build, or empty. */
juce::String checkRenderWork (const juce::var& composition)
{
    // The values are read through parser_text::toDouble: a value written as text goes through
    // JUCE's number reader, which overflows on a long exponent (the library refuses text there).
    for (auto* key : { "w", "h" })
    {
        const auto side = parser_text::toDouble (composition[key]);

        if (! std::isfinite (side) || side < 0.0 || side > RLottieAnimation::maxCompositionSide)
            return "Lottie composition size " + juce::String (key) + " is outside 0 ... "
                   + juce::String (RLottieAnimation::maxCompositionSide);
    }

    for (auto* key : { "ip", "op", "fr" })
    {
        const auto v = parser_text::toDouble (composition[key]);

        if (! std::isfinite (v) || std::abs (v) > (double) RLottieAnimation::maxNumFrames)
            return "Lottie frame value " + juce::String (key) + " is outside +-" + juce::String (RLottieAnimation::maxNumFrames);
    }

    RenderWorkCounter counter (composition, (double) RLottieAnimation::maxRenderItems);
    const auto items = counter.countLayers (composition["layers"]);

    if (! (items <= (double) RLottieAnimation::maxRenderItems))
        return "Lottie data asks for more than " + juce::String (RLottieAnimation::maxRenderItems)
               + " shapes (repeater copies times shapes, nested repeaters and precompositions)";

    return {};
}

/** Checks an image asset and makes an embedded one safe for the library: the library decodes
    everything after the first comma of a "data:" link as Base64, whatever the header says, and
    hands it to a loader of its own that makes the image at the size the header announces. Here
    the bytes are decoded by the one image decoder (its header check and bounds) and written
    back as a PNG made from the decoded pixels, so the library's loader only ever sees an image
    the product made. Why the asset is refused, or empty; rewritten is set when the asset changed. */
juce::String embedImage (juce::DynamicObject& asset, bool& rewritten)
{
    const auto id = asset.getProperty ("id").toString().quoted();

    for (auto* key : { "w", "h" })
        if (const auto side = parser_text::toDouble (asset.getProperty (key)); ! std::isfinite (side) || side > (double) RLottieAnimation::maxCompositionSide)
            return "Lottie image asset " + id + " declares a size beyond " + juce::String (RLottieAnimation::maxCompositionSide);

    const auto name = asset.getProperty ("p").toString();

    if (! name.startsWithIgnoreCase ("data:"))
        return {};

    const auto comma = name.indexOfChar (',');
    juce::MemoryOutputStream bytes;

    if (comma < 0 || ! juce::Base64::convertFromBase64 (bytes, name.substring (comma + 1).removeCharacters (" \r\n\t")))
        return "Lottie image asset " + id + " is no readable Base64 data";

    juce::Image image;

    if (const auto decoded = ImageDecoder::decode (bytes.getData(), bytes.getDataSize(), image); decoded.failed() || ! image.isValid())
        return "Lottie image asset " + id + " is refused: " + decoded.getErrorMessage();

    juce::PNGImageFormat png;
    juce::MemoryOutputStream made;

    if (! png.writeImageToStream (image, made))
        return "Lottie image asset " + id + " could not be written again";

    asset.setProperty ("p", "data:image/png;base64," + juce::Base64::toBase64 (made.getData(), made.getDataSize()));
    asset.setProperty ("e", 1);
    rewritten = true;
    return {};
}

int roundedSide (int logicalSide, float scale)
{
    const auto side = std::round ((double) logicalSide * (double) scale);
    return std::isfinite (side) ? (int) juce::jlimit (0.0, (double) RLottieAnimation::maxCanvasSide, side) : 0;
}
} // namespace

//==============================================================================
juce::String RLottieAnimation::decode (const juce::String& text)
{
    if (text.startsWithChar ('{'))
        return text;

    return expandCompressedText (text);
}

juce::Result RLottieAnimation::readAnimationJson (const juce::String& data, juce::String& json)
{
    const auto tooLarge = "Lottie data is larger than " + juce::String ((int) (maxDataBytes / (1024 * 1024))) + " MB";

    if (data.getNumBytesAsUTF8() > maxDataBytes * 4 / 3 + 32)
        return juce::Result::fail (tooLarge);

    auto text = decode (data);

    if (text.isEmpty())
        return juce::Result::fail ("Lottie data is compressed text that does not expand");

    if (text.getNumBytesAsUTF8() > maxDataBytes)
        return juce::Result::fail (tooLarge);

    if (const auto check = parser_text::checkJson (text, maxJsonDepth); ! check.wasOk())
        return juce::Result::fail ("Lottie data is refused: " + check.message);

    juce::var parsed;

    if (parser_text::parseJson (text, maxJsonDepth, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return juce::Result::fail ("Lottie data is no JSON object");

    if (const auto tooMuch = checkRenderWork (parsed); tooMuch.isNotEmpty())
        return juce::Result::fail (tooMuch);

    bool rewritten = false;

    if (auto* assets = parsed["assets"].getArray())
    {
        for (auto& asset : *assets)
        {
            juce::String fileName;

            if (refersToAnImageFile (asset, fileName))
                return juce::Result::fail ("Lottie data refers to the image file " + fileName.quoted() + " outside the data");

            if (auto* object = asset.getDynamicObject())
                if (const auto refused = embedImage (*object, rewritten); refused.isNotEmpty())
                    return juce::Result::fail (refused);
        }
    }

    // With an embedded image written again, the library reads the data as changed here.
    json = rewritten ? juce::JSON::toString (parsed, true, 15) : text;
    return juce::Result::ok();
}

juce::String RLottieAnimation::compressJson (const juce::String& jsonText)
{
    juce::var parsed;

    if (parser_text::parseJson (jsonText, maxJsonDepth, parsed).failed())
        return {};

    const auto oneLine = juce::JSON::toString (parsed, true, 15);
    juce::MemoryBlock compressed;
    NoDictionaryCompressor compressor;

    if (compressor.compress (oneLine, compressed).failed())
        return {};

    return compressed.toBase64Encoding();
}

//==============================================================================
namespace
{
    std::atomic<bool> libraryStarted { false };
    std::atomic<void (*)()> startHook { nullptr };

    /** The text of what the library threw. */
    juce::String describeLibraryException (const std::exception_ptr& error)
    {
        try
        {
            std::rethrow_exception (error);
        }
        catch (const std::bad_alloc&)
        {
            return "it needs more memory than there is";
        }
        catch (const std::system_error& e)
        {
            return juce::String ("it could not start a thread (") + e.what() + ")";
        }
        catch (const std::exception& e)
        {
            return juce::String ("it failed: ") + e.what();
        }
        catch (...)
        {
            return "it failed with an unknown error";
        }
    }

    /** Whether the library's drawing threads can be made: as many as it makes (one per core),
        all alive at once, made and joined here first. A thread that fails partway through the
        library's own start cannot be caught (its half-made list of running threads ends the
        process as the exception leaves it), so the library is entered only after these all
        started; the memory they took is free again for the library's. */
    juce::Result probeDrawingThreads()
    {
        const auto numThreads = std::max (1u, std::thread::hardware_concurrency());
        std::vector<std::thread> threads;
        std::mutex lock;
        std::condition_variable wake;
        bool release = false;
        auto result = juce::Result::ok();

        try
        {
            threads.reserve (numThreads);

            for (unsigned i = 0; i < numThreads; ++i)
                threads.emplace_back ([&]
                {
                    std::unique_lock<std::mutex> sl (lock);
                    wake.wait (sl, [&] { return release; });
                });
        }
        catch (...)
        {
            result = juce::Result::fail ("the Lottie library could not start: " + describeLibraryException (std::current_exception()));
        }

        {
            const std::lock_guard<std::mutex> sl (lock);
            release = true;
        }

        wake.notify_all();

        for (auto& t : threads)
            t.join();

        return result;
    }

    /** One shape layer with a filled 2 x 2 rectangle: drawing it runs the library's rasteriser. */
    const char* const warmUpJson =
        R"({"v":"5.7.4","fr":1,"ip":0,"op":1,"w":4,"h":4,"nm":"start","ddd":0,"assets":[],"layers":[{"ddd":0,"ind":1,"ty":4,"nm":"r","sr":1,)"
        R"("ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[2,2,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,)"
        R"("shapes":[{"ty":"rc","d":1,"s":{"a":0,"k":[2,2]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0},"nm":"rc"},)"
        R"({"ty":"fl","c":{"a":0,"k":[1,1,1,1]},"o":{"a":0,"k":100},"r":1,"nm":"fl"}],"ip":0,"op":1,"st":0,"bm":0}]})";
}

juce::Result RLottieAnimation::startLibrary()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (libraryStarted.load())
        return juce::Result::ok();

    const auto* library = RLottieLibrary::load();

    if (library == nullptr)
    {
        // The loader's messages name files: bytes from outside, shown whatever they hold.
        const auto failure = RLottieLibrary::getLoadFailure();
        return juce::Result::fail ("the Lottie library could not be loaded: " + utf8::toTextReplacingInvalid (failure.data(), failure.size()));
    }

    if (const auto probe = probeDrawingThreads(); probe.failed())
        return probe;

    Lottie_Animation_S* warmUp = nullptr;

    try
    {
        if (auto hook = startHook.load())
            hook();

        warmUp = library->animation_from_data (warmUpJson, "quor-lottie-start", "");

        if (warmUp == nullptr)
            return juce::Result::fail ("the Lottie library did not read its start composition");

        uint32_t pixels[4 * 4] = {};
        library->animation_render (warmUp, 0, pixels, 4, 4, 4 * sizeof (uint32_t));
        library->animation_destroy (warmUp);
    }
    catch (...)
    {
        // The half-made handle is given up, not destroyed: the library's state is unknown.
        return juce::Result::fail ("the Lottie library could not start: " + describeLibraryException (std::current_exception()));
    }

    libraryStarted.store (true);
    return juce::Result::ok();
}

bool RLottieAnimation::isLibraryStarted() noexcept
{
    return libraryStarted.load();
}

void RLottieAnimation::setStartHookForTesting (void (*hook)())
{
    startHook.store (hook);
}

RLottieAnimation::RLottieAnimation (RLottieManager* m, const juce::String& data) : manager (m)
{
    if (m == nullptr)
    {
        loadResult = juce::Result::fail ("No Lottie manager");
        return;
    }

    juce::String json;
    loadResult = readAnimationJson (data, json);

    if (loadResult.failed())
        return;

    // The library starts its drawing threads inside its first drawing: it is entered only
    // once they run, started on the message thread by the first animation. One made on
    // another thread before that waits for the library with its checked data (no frames
    // yet); the message thread starts the library and makes its handle (loadIfWaiting).
    // Without a message thread there is nothing to wait for.
    if (! isLibraryStarted() && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        {
            loadResult = juce::Result::fail ("No animation: the Lottie library was not started on the message thread");
            m->reportLibraryFailure (loadResult.getErrorMessage());
            return;
        }

        waitingJson = json;
        return;
    }

    makeHandle (json);
}

std::shared_ptr<RLottieAnimation> RLottieAnimation::make (RLottieManager* m, const juce::String& data)
{
    auto made = std::make_shared<RLottieAnimation> (m, data);

    if (made->isWaitingForLibrary() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        std::weak_ptr<RLottieAnimation> weak (made);
        juce::MessageManager::callAsync ([weak]
        {
            if (auto a = weak.lock())
                a->loadIfWaiting();
        });
    }

    return made;
}

bool RLottieAnimation::isWaitingForLibrary() const
{
    const juce::ScopedLock sl (lock);
    return waitingJson.isNotEmpty();
}

void RLottieAnimation::loadIfWaiting()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (lock);

    if (waitingJson.isEmpty())
        return;

    const auto json = std::move (waitingJson);
    waitingJson = {};
    makeHandle (json);
    currentFrame = juce::jlimit (0, juce::jmax (0, numFrames - 1), currentFrame);
    lastRenderedFrame = -1;
}

void RLottieAnimation::makeHandle (const juce::String& json)
{
    auto* m = manager.get();

    if (m == nullptr)
    {
        loadResult = juce::Result::fail ("No Lottie manager");
        return;
    }

    if (! isLibraryStarted())
    {
        const auto started = startLibrary();

        if (started.failed())
        {
            loadResult = juce::Result::fail ("No animation: " + started.getErrorMessage());
            m->reportLibraryFailure (loadResult.getErrorMessage());
            return;
        }
    }

    library = RLottieLibrary::load();
    const auto key = juce::String (json.hashCode());

    // The library is C++ behind a C interface: whatever it throws ends this animation, never
    // the process.
    try
    {
        animation = library->animation_from_data (json.toRawUTF8(), key.toRawUTF8(), "");
    }
    catch (...)
    {
        animation = nullptr;
        loadResult = juce::Result::fail ("Lottie data could not be loaded: " + describeLibraryException (std::current_exception()));
        m->reportLibraryFailure (loadResult.getErrorMessage());
        return;
    }

    if (animation == nullptr)
    {
        loadResult = juce::Result::fail ("Lottie data is no animation the library can read");
        return;
    }

    numFrames = (int) juce::jmin ((size_t) maxNumFrames, library->animation_get_totalframe (animation));

    const auto rate = library->animation_get_framerate (animation);
    frameRate = std::isfinite (rate) && rate > 0.0 ? rate : 0.0;
}

RLottieAnimation::~RLottieAnimation()
{
    const juce::ScopedLock sl (lock);

    // The library stays loaded for the life of the process, so the handle is released even
    // when the manager went first (it only says whether new frames may be rendered); else it
    // would leak.
    if (animation != nullptr)
        library->animation_destroy (animation);

    animation = nullptr;
    masterReference.clear();
}

void RLottieAnimation::resizeCanvas()
{
    const int w = roundedSide (width, scaleFactor);
    const int h = roundedSide (height, scaleFactor);

    if (canvas.isValid() && canvas.getWidth() == w && canvas.getHeight() == h)
        return;

    // Software pixels: the library writes them directly.
    canvas = w > 0 && h > 0 ? juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()) : juce::Image();
    lastRenderedFrame = -1;
}

void RLottieAnimation::setSize (int newWidth, int newHeight)
{
    const juce::ScopedLock sl (lock);
    width = newWidth;
    height = newHeight;
    resizeCanvas();
}

void RLottieAnimation::setScaleFactor (float newScaleFactor)
{
    const juce::ScopedLock sl (lock);

    if (! std::isfinite (newScaleFactor) || newScaleFactor <= 0.0f || newScaleFactor == scaleFactor)
        return;

    scaleFactor = newScaleFactor;
    resizeCanvas();
}

void RLottieAnimation::setFrame (int newFrame)
{
    const juce::ScopedLock sl (lock);

    // While waiting for the library the frame count is not known yet: the frame is held to
    // it once the handle is made.
    currentFrame = waitingJson.isNotEmpty() ? juce::jmax (0, newFrame) : juce::jlimit (0, juce::jmax (0, numFrames - 1), newFrame);
}

int RLottieAnimation::getCurrentFrame() const   { const juce::ScopedLock sl (lock); return currentFrame; }
int RLottieAnimation::getNumFrames() const      { const juce::ScopedLock sl (lock); return numFrames; }
double RLottieAnimation::getFrameRate() const   { const juce::ScopedLock sl (lock); return frameRate; }
int RLottieAnimation::getWidth() const          { const juce::ScopedLock sl (lock); return width; }
int RLottieAnimation::getHeight() const         { const juce::ScopedLock sl (lock); return height; }
float RLottieAnimation::getScaleFactor() const  { const juce::ScopedLock sl (lock); return scaleFactor; }
bool RLottieAnimation::hasAnimation() const     { const juce::ScopedLock sl (lock); return animation != nullptr; }
juce::Result RLottieAnimation::getLoadResult() const { const juce::ScopedLock sl (lock); return loadResult; }
int RLottieAnimation::getNumRenderedFrames() const { const juce::ScopedLock sl (lock); return numRenderedFrames; }

juce::Rectangle<int> RLottieAnimation::getCanvasBounds() const
{
    const juce::ScopedLock sl (lock);
    return canvas.getBounds();
}

bool RLottieAnimation::isValid() const
{
    const juce::ScopedLock sl (lock);
    return animation != nullptr && canvas.isValid();
}

void RLottieAnimation::render (juce::Graphics& g, juce::Point<int> topLeft)
{
    const juce::ScopedLock sl (lock);

    if (waitingJson.isNotEmpty() && juce::MessageManager::existsAndIsCurrentThread())
        loadIfWaiting();

    if (! canvas.isValid())
        return;

    if (animation != nullptr && manager.get() != nullptr && juce::isPositiveAndBelow (currentFrame, numFrames)
        && currentFrame != lastRenderedFrame)
    {
        canvas.clear (canvas.getBounds());
        juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::writeOnly);
        try
        {
            library->animation_render (animation, (size_t) currentFrame, reinterpret_cast<uint32_t*> (pixels.data),
                                     (size_t) pixels.width, (size_t) pixels.height, (size_t) pixels.lineStride);
            lastRenderedFrame = currentFrame;
            ++numRenderedFrames;
        }
        catch (...)
        {
            // The library's state after a failure inside it is unknown: the handle is given
            // up (not destroyed) and the animation ends.
            animation = nullptr;
            numFrames = 0;
            loadResult = juce::Result::fail ("Lottie animation stopped while drawing: " + describeLibraryException (std::current_exception()));

            if (auto* m = manager.get())
                m->reportLibraryFailure (loadResult.getErrorMessage());
        }
    }

    if (g.getClipBounds().isEmpty())
        return;

    const auto transform = scaleFactor == 1.0f ? juce::AffineTransform::translation ((float) topLeft.x, (float) topLeft.y)
                                               : juce::AffineTransform::scale (1.0f / scaleFactor);
    g.drawImageTransformed (canvas, transform);
}

} // namespace quor
