#include "PointerMove.h"
#include "ExternalProgram.h"
#include "MessagePump.h"

#include <iostream>
#include <typeinfo>

namespace quor::test
{

static bool isPointerOver (juce::Component& target, juce::Point<int> screenPoint)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto* under = source.getComponentUnderMouse();

    return under != nullptr && (under == &target || target.isParentOf (under))
           && source.getScreenPosition().roundToInt() == screenPoint;
}

bool movePointerOnto (juce::Component& target, juce::Point<int> screenPoint, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        // A synchronised move onto the spot where the pointer already stands never ends: go
        // beside it first, without waiting.
        if (! xdotoolWhilePumping ({ "mousemove", juce::String (screenPoint.x - 3), juce::String (screenPoint.y - 3) })
            || ! xdotoolWhilePumping (pointerTo (screenPoint)))
            return false;

        if (pumpUntil ([&] { return isPointerOver (target, screenPoint); }, 2000))
            return true;
    }

    // Say where JUCE has the pointer instead, for the failing test's log.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto* under = source.getComponentUnderMouse();
    std::cerr << "movePointerOnto: JUCE has the pointer at " << source.getScreenPosition().toString() << " over "
              << (under != nullptr ? juce::String (typeid (*under).name()) : juce::String ("nothing")) << ", not at "
              << screenPoint.toString() << " over " << typeid (target).name() << std::endl;
    return false;
}

} // namespace quor::test
