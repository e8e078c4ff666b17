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

/** A manager that is initialised, or not. */
struct TestManager : public RLottieManager
{
    explicit TestManager (bool initialise = true)
    {
        if (initialise)
            init();
    }

    juce::File getLibraryFolder() const override { return {}; }
};

} // namespace lottie_test
} // namespace quor
