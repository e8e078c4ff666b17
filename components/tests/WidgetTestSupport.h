#pragma once

#include "quor_test/MessagePump.h"
#include "quor_test/ExternalProgram.h"
#include "tools/image/SamePixels.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <thread>

namespace quor::test
{

/** Paints the component (and its children) into a new ARGB image of its size, cleared to
    transparent, at scale 1. */
inline juce::Image paintToImage (juce::Component& c)
{
    juce::Image img (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, false);
    return img;
}

/** Paints with a drawing function into a new transparent ARGB image. */
template <typename Fn>
juce::Image drawToImage (int w, int h, Fn&& fn)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    fn (g);
    return img;
}

/** Holds a lock on a thread of its own, the way a busy scripting or compiling thread does:
    hold takes the lock and calls its argument, which returns once release() was called. The
    constructor returns when the lock is held; destruction releases it. */
class HeldElsewhere
{
public:
    explicit HeldElsewhere (std::function<void (const std::function<void()>& waitForRelease)> hold)
        : thread ([this, hold]
          {
              hold ([this]
              {
                  held = true;

                  while (! released.load())
                      std::this_thread::yield();
              });
          })
    {
        while (! held.load())
            std::this_thread::yield();
    }

    ~HeldElsewhere() { release(); }

    void release()
    {
        released = true;

        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> held { false }, released { false };
    std::thread thread;
};

inline juce::uint8 alphaAt (const juce::Image& img, int x, int y)
{
    return img.getPixelAt (x, y).getAlpha();
}

/** True when every pixel of the image is fully transparent. */
inline bool isEmpty (const juce::Image& img)
{
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

using quor::samePixels;

/** The colour channels of a pixel as seen over black (premultiplied), for probes that only
    ask "bright or dark". */
inline float brightnessAt (const juce::Image& img, int x, int y)
{
    const auto c = img.getPixelAt (x, y);
    return c.getPerceivedBrightness() * c.getFloatAlpha();
}

/** Runs a shell command, returning its standard output (empty when it failed). */
inline juce::String runCommand (const juce::StringArray& args, int timeoutMs = 30000)
{
    juce::String out;
    runProgram (args, &out, timeoutMs);
    return out;
}

inline bool hasProgram (const juce::String& name)
{
    return runCommand ({ "sh", "-c", "command -v " + name }).trim().isNotEmpty();
}

} // namespace quor::test
