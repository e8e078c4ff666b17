// libFuzzer entry for the bytes a styled image downloads: the bounded decoder refuses sources
// over its byte cap and headers announcing more than its pixel cap before decoding, and a
// decoded image is drawn fitted into a small box. A crash, a sanitizer report, an image over
// the cap or a hang is a finding.
//
//   ./quor-css-image-fuzzer -max_total_time=600 -max_len=65536 /tmp/css-image tools/fuzz/seeds/css-image

#include "tools/simple_css/CSSImage.h"
#include "tools/simple_css/Parser.h"
#include "tools/simple_css/Renderer.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/JuceRuntime.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor::simple_css;
    quor::fuzz::keepJuceRuntime();

    const auto image = CSSImage::LoadThread::decode (juce::MemoryBlock (data, size));

    if (image.isValid() && (juce::int64) image.getWidth() * image.getHeight() > CSSImage::maxPixels)
        __builtin_trap();

    Parser parser ("img { object-fit: cover; border: 2px solid red; border-radius: 3px; }");
    parser.parse();
    auto collection = parser.createCollection();
    juce::Image canvas (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (canvas);
    StateWatcher watcher;
    Renderer r (nullptr, watcher);
    r.drawImage (g, image, { 0, 0, 32, 32 }, collection.getWithAllStates (nullptr, Selector ("img")), true);
    return 0;
}
