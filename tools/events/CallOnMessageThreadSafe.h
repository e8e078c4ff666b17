#pragma once

#include <functional>
#include <type_traits>

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Runs f with the component on the message thread: at once when called there, otherwise
    posted, holding the component through a juce::Component::SafePointer, and skipped when
    the component was deleted before the message arrives. A null component does nothing.

    Unlike SafeAsyncCall (which always posts), the work runs synchronously on the message
    thread, so a caller there sees its effect before the call returns.

    Thread contract: any thread but the audio thread (posting allocates). The component's
    weak-reference holder is made on first use and that is not thread-safe: a component that
    other threads call through this creates one on the message thread first (holding a
    SafePointer to itself does).
*/
template <typename ComponentType, typename Function>
void callOnMessageThreadSafe (ComponentType* component, Function&& f)
{
    static_assert (std::is_base_of_v<juce::Component, ComponentType>, "the target must be a component");

    if (component == nullptr)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        f (*component);
        return;
    }

    juce::Component::SafePointer<ComponentType> safe (component);
    std::function<void (ComponentType&)> work (std::forward<Function> (f));

    juce::MessageManager::callAsync ([safe, work = std::move (work)] {
        if (auto* c = safe.getComponent())
            work (*c);
    });
}

} // namespace quor
