#include "scripting/graphics/RLottieAnimation.h"

#include "compression/zstd/ZCompressor.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/BoundedBase64.h"

#include <rlottie_capi.h>

#include <cmath>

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
        return juce::Result::fail ("Lottie data is nested deeper than " + juce::String (maxJsonDepth) + " levels or has an oversized number");

    juce::var parsed;

    if (juce::JSON::parse (text, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return juce::Result::fail ("Lottie data is no JSON object");

    if (auto* assets = parsed["assets"].getArray())
    {
        for (auto& asset : *assets)
        {
            juce::String fileName;

            if (refersToAnImageFile (asset, fileName))
                return juce::Result::fail ("Lottie data refers to the image file " + fileName.quoted() + " outside the data");
        }
    }

    json = text;
    return juce::Result::ok();
}

juce::String RLottieAnimation::compressJson (const juce::String& jsonText)
{
    if (! parser_text::checkJson (jsonText, maxJsonDepth).wasOk())
        return {};

    juce::var parsed;

    if (juce::JSON::parse (jsonText, parsed).failed())
        return {};

    const auto oneLine = juce::JSON::toString (parsed, true, 15);
    juce::MemoryBlock compressed;
    NoDictionaryCompressor compressor;

    if (compressor.compress (oneLine, compressed).failed())
        return {};

    return compressed.toBase64Encoding();
}

//==============================================================================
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

    const auto key = juce::String (json.hashCode());
    animation = lottie_animation_from_data (json.toRawUTF8(), key.toRawUTF8(), "");

    if (animation == nullptr)
    {
        loadResult = juce::Result::fail ("Lottie data is no animation the library can read");
        return;
    }

    numFrames = (int) juce::jmin ((size_t) maxNumFrames, lottie_animation_get_totalframe (animation));

    const auto rate = lottie_animation_get_framerate (animation);
    frameRate = std::isfinite (rate) && rate > 0.0 ? rate : 0.0;
}

RLottieAnimation::~RLottieAnimation()
{
    const juce::ScopedLock sl (lock);

    // The library is linked into the engine, so the handle is released even when the manager
    // went first (it only says whether new frames may be rendered); else it would leak.
    if (animation != nullptr)
        lottie_animation_destroy (animation);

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
    currentFrame = juce::jlimit (0, juce::jmax (0, numFrames - 1), newFrame);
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

    if (! canvas.isValid())
        return;

    if (animation != nullptr && manager.get() != nullptr && juce::isPositiveAndBelow (currentFrame, numFrames)
        && currentFrame != lastRenderedFrame)
    {
        canvas.clear (canvas.getBounds());
        juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::writeOnly);
        lottie_animation_render (animation, (size_t) currentFrame, reinterpret_cast<uint32_t*> (pixels.data),
                                 (size_t) pixels.width, (size_t) pixels.height, (size_t) pixels.lineStride);
        lastRenderedFrame = currentFrame;
        ++numRenderedFrames;
    }

    if (g.getClipBounds().isEmpty())
        return;

    const auto transform = scaleFactor == 1.0f ? juce::AffineTransform::translation ((float) topLeft.x, (float) topLeft.y)
                                               : juce::AffineTransform::scale (1.0f / scaleFactor);
    g.drawImageTransformed (canvas, transform);
}

} // namespace quor
