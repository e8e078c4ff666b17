#pragma once
// The check both web view screen tests make: a shown display's stand-in text is on screen,
// its light pixels only in the text's band in the middle, and the screen equals the
// display's own rendering over a plain background.

#include "WidgetTestSupport.h"
#include "components/script_display/WebViewDisplay.h"

#include "quor_test/HangGuard.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace quor::web_view_screen_check
{

inline int countLightPixels (const juce::Image& img)
{
    int n = 0;

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            n += img.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;

    return n;
}

/** Call with the display showing and its browser made. */
inline void expectStandInTextOnScreen (WebViewDisplay& display)
{
    const auto expected = test::paintToImage (display);
    const auto area = display.getScreenBounds();
    juce::Image screen;

    ASSERT_GT (countLightPixels (expected), 200) << "the text is drawn";
    int outsideBand = 0, differing = 0;

    // Other test programs share the display: their windows may cover this one, and on a loaded
    // machine the window is mapped and painted late, so the screen is read again until it shows
    // the display's rendering, the window raised again after each read that does not (the
    // time-out only says that it never came).
    const auto matches = [&] (const juce::Image& picture)
    {
        screen = picture;

        if (countLightPixels (screen) <= 200)
            return false;

        outsideBand = differing = 0;

        for (int y = 0; y < screen.getHeight(); ++y)
        {
            for (int x = 0; x < screen.getWidth(); ++x)
            {
                const auto s = screen.getPixelAt (x, y);
                outsideBand += s.getBrightness() > 0.5f && std::abs (y - area.getHeight() / 2) > 14 ? 1 : 0;
                differing += std::abs (s.getBrightness() - expected.getPixelAt (x, y).getBrightness()) > 0.2f ? 1 : 0;
            }
        }

        return outsideBand == 0 && differing < 40 && screen.getPixelAt (5, 5).getARGB() == 0xff202020u;
    };

    ASSERT_TRUE (test::screenShowsWithin (display, area, matches, test::hangTimeoutMs)) << "the text on screen";
    EXPECT_EQ (outsideBand, 0);
    EXPECT_LT (differing, 40) << "the screen shows the display's own rendering";
    EXPECT_EQ (screen.getPixelAt (5, 5).getARGB(), 0xff202020u) << "the plain background";
}

} // namespace quor::web_view_screen_check
