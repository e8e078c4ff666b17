// Feeds arbitrary bytes to what the documentation server's downloads go through besides the
// cache frames: the hash file reader and the picture decoders of web pictures. Each must
// return (no crash, no unbounded allocation); an accepted hash file must read the same after
// it is written out again, and a decoded picture stays within the decoder's pixel limit.
#include "components/markdown/DocUpdater.h"
#include "tools/markdown/MarkdownFileResolvers.h"
#include "tools/platform/OutsideData.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;

    // Text only from strict UTF-8, as the product makes it from downloaded bytes.
    juce::String text;
    const bool isText = quor::outside_data::toText (data, size, text).wasOk();
    const auto hashes = quor::DocUpdater::readHashes (text);

    if (isText && hashes.valid)
    {
        const auto again = quor::DocUpdater::readHashes (juce::JSON::toString (hashes.json, false, 15));

        if (! again.valid || again.content != hashes.content || again.images != hashes.images)
            __builtin_trap();
    }

    const auto image = quor::MarkdownImageSizing::decodeBitmap (data, size);

    if (image.isValid() && (juce::int64) image.getWidth() * image.getHeight() > quor::MarkdownImageSizing::maxDecodedPixels)
        __builtin_trap();

    if (image.isValid())
        quor::MarkdownImageSizing::fitToWidth (image, 300.0f);

    quor::MarkdownImageSizing::renderSvgBytes (data, size, 300.0f);
    return 0;
}
