// Fuzzes the Lottie data that scripts hand to Panel.setAnimation and that the Lottie workbench
// takes from the clipboard (JSON, or memory-block Base64 text of one zstd frame): the bounded
// reader refuses with a reason or lets through a JSON object, and an animation made from the
// data renders its frames into a small canvas without fault. Both callers hand the reader a
// juce::String (a script's string, the clipboard's text), so the bytes become text as outside
// text does, through the door (strict UTF-8, no zero byte); bytes that are not UTF-8 never
// reach the reader.

#include "scripting/graphics/RLottieAnimation.h"
#include "tools/platform/OutsideData.h"
#include "tools/fuzz/FuzzTimeout.h"

namespace
{
struct FuzzManager : public quor::RLottieManager
{
    FuzzManager() { init(); }
    juce::File getLibraryFolder() const override { return {}; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using quor::RLottieAnimation;

    // Larger inputs only test the size refusal, which the seeds cover.
    if (size > 1 << 20)
        return 0;

    juce::String text;

    if (quor::outside_data::toText (data, size, text).failed())
        return 0;

    juce::String json;
    const auto r = RLottieAnimation::readAnimationJson (text, json);

    if (r.failed() == r.getErrorMessage().isEmpty() || (r.failed() && json.isNotEmpty()))
        __builtin_trap();

    static FuzzManager manager;
    RLottieAnimation a (&manager, text);

    if (r.failed() && a.hasAnimation())
        __builtin_trap();

    a.setSize (32, 16);

    // A few frames, the last one included, each held to the frames that exist.
    for (auto frame : { 0, 1, a.getNumFrames() / 2, a.getNumFrames() - 1, a.getNumFrames() + 7 })
    {
        a.setFrame (frame);

        if (a.getCurrentFrame() < 0 || (a.getNumFrames() > 0 && a.getCurrentFrame() >= a.getNumFrames()))
            __builtin_trap();

        juce::Image img (juce::Image::ARGB, 32, 16, true, juce::SoftwareImageType());
        juce::Graphics g (img);
        a.render (g, {});
    }

    return 0;
}
