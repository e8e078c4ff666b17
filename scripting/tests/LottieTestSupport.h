#pragma once

// The hand-written Lottie composition the animation tests share, and a manager for them.

#include "core/main_controller/RLottieManager.h"

namespace quor
{
namespace lottie_test
{

/** 200 x 100 points, 30 frames at 30 fps, no image assets: a 20 x 20 solid square of
    0xff3080ff whose centre moves linearly from (50, 50) to (90, 50) over the 30 frames. At
    frame f its centre lies at x = 50 + 40 f / 30 (frame 15: x 70). */
inline const char* squareJson()
{
    return R"({"v":"5.7.4","fr":30,"ip":0,"op":30,"w":200,"h":100,"nm":"square","ddd":0,"assets":[],)"
           R"("layers":[{"ddd":0,"ind":1,"ty":1,"nm":"sq","sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},)"
           R"("p":{"a":1,"k":[{"t":0,"s":[50,50,0],"e":[90,50,0],"o":{"x":[0],"y":[0]},"i":{"x":[1],"y":[1]}},{"t":30,"s":[90,50,0]}]},)"
           R"("a":{"a":0,"k":[10,10,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,"sw":20,"sh":20,"sc":"#3080ff",)"
           R"("ip":0,"op":30,"st":0,"bm":0}]})";
}

/** The square composition with another frame range and rate (0 frames, 0 fps, 1e6 frames). */
inline juce::String squareJsonWith (double frameRate, double numFrames)
{
    return juce::String (squareJson())
        .replace ("\"fr\":30,\"ip\":0,\"op\":30", "\"fr\":" + juce::String (frameRate) + ",\"ip\":0,\"op\":" + juce::String (numFrames));
}

inline constexpr juce::uint32 squareColour = 0xff3080ff;

/** One 200 x 200 shape layer with the given shape items, 30 frames at 30 fps. */
inline juce::String shapeLayerJson (const juce::String& shapes, const juce::String& assets = "[]", const juce::String& extraLayers = {})
{
    return R"({"v":"5.7.4","fr":30,"ip":0,"op":30,"w":200,"h":200,"nm":"rep","ddd":0,"assets":)" + assets
         + R"(,"layers":[{"ddd":0,"ind":1,"ty":4,"nm":"s","sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},)"
           R"("p":{"a":0,"k":[20,100,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,"shapes":[)" + shapes
         + R"(],"ip":0,"op":30,"st":0,"bm":0})" + extraLayers + "]}";
}

/** A 10 x 10 red rectangle with its fill. */
inline juce::String rectangleAndFill()
{
    return R"({"ty":"rc","d":1,"s":{"a":0,"k":[10,10]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0},"nm":"r"},)"
           R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1,"nm":"f"})";
}

/** A shape repeater of the given copy count (a number text, so 1e9 stays as written), each
    copy moved by one point; animated, the count goes from 1 to copies. */
inline juce::String repeater (const juce::String& copies, bool animated = false)
{
    const auto count = animated ? R"({"a":1,"k":[{"t":0,"s":[1],"e":[)" + copies + R"(],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":30,"s":[)" + copies + "]}]}"
                                : R"({"a":0,"k":)" + copies + "}";
    return R"({"ty":"rp","c":)" + count + R"(,"o":{"a":0,"k":0},"m":1,"nm":"rp","tr":{"ty":"tr","p":{"a":0,"k":[1,0]},)"
           R"("a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"so":{"a":0,"k":100},"eo":{"a":0,"k":100}}})";
}

/** A group of the items with its transform. */
inline juce::String group (const juce::String& items)
{
    return R"({"ty":"gr","nm":"g","it":[)" + items + R"(,{"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},)"
           R"("s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]})";
}

/** A manager that is initialised, or not. */
struct TestManager : public RLottieManager
{
    explicit TestManager (bool initialise = true)
    {
        if (initialise)
            init();
    }

    juce::File getLibraryFolder() const override { return {}; }

    /** What the animations told the user, one text per report. */
    void reportLibraryFailure (const juce::String& text) override { reports.add (text); }

    juce::StringArray reports;
};

} // namespace lottie_test
} // namespace quor
