#pragma once

#include <set>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "quor_test/MessagePump.h"

namespace quor::test::editors
{

/** A mouse event for the component as JUCE's peer would deliver it. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 juce::Point<float> down = {}, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, clicks, dragged);
}

/** Press at from, drag through the points, release at the last one. */
inline void drag (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> through,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    c.mouseDown (mouseAt (c, from, mods, from));
    auto last = from;

    for (auto p : through)
    {
        c.mouseDrag (mouseAt (c, p, mods, from, 1, true));
        last = p;
    }

    c.mouseUp (mouseAt (c, last, mods.withoutMouseButtons(), from, 1, true));
}

inline void click (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    c.mouseDown (mouseAt (c, p, mods, p));
    c.mouseUp (mouseAt (c, p, mods.withoutMouseButtons(), p));
}

inline void doubleClick (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    click (c, p, mods);
    c.mouseDown (mouseAt (c, p, mods, p, 2));
    c.mouseUp (mouseAt (c, p, mods.withoutMouseButtons(), p, 2));
    c.mouseDoubleClick (mouseAt (c, p, mods.withoutMouseButtons(), p, 2));
}

inline juce::ModifierKeys rightButton (int extra = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | extra);
}

inline juce::ModifierKeys leftButton (int extra = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra);
}

/** Runs every message posted so far (posted calls run in order). */
inline bool deliverPostedMessages()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return test::pumpUntil ([done] { return *done; }, 5000);
}

/** The component painted (with its children) into an image of its size. */
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** The number of different colours in the image. */
inline int countColours (const juce::Image& img)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            colours.insert (img.getPixelAt (x, y).getARGB());

    return (int) colours.size();
}

} // namespace quor::test::editors
