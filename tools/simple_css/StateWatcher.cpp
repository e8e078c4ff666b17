/*
 * Compares each reported state with the last one of the same element and turns a difference into
 * transitions. In updateState, changeState records the report, registered widgets are set up, and
 * startTransition then runs for the properties of the three pseudo-elements. Running transitions
 * are matched by the animator's currentTarget and currentElementIndex, not by the arguments of
 * updateState, so both must already point at the reported element. The same items hold the shadow
 * caches, so a component's shadows are drawn only after its first report.
 */
#include "tools/simple_css/StateWatcher.h"

#include "tools/simple_css/Animator.h"
#include "tools/simple_css/WidgetStyling.h"

namespace quor::simple_css
{

void StateWatcher::Item::drawBoxShadows (juce::Graphics& g, const juce::Path& shape, const ShadowData::ParameterList& shadows,
                                         bool inset, bool opaqueFillFollows)
{
    (inset ? insetShadow : boxShadow).drawShadows (g, shape, shadows, inset, opaqueFillFollows);
}

void StateWatcher::Item::drawTextShadows (juce::Graphics& g, juce::Rectangle<float> area, juce::Justification j,
                                          const juce::String& text, const ShadowData::ParameterList& shadows)
{
    textShadow.drawTextShadows (g, text, area, j, shadows);
}

void StateWatcher::prune()
{
    // Items of deleted components never match again; dropping them keeps the walks short and
    // frees their shadow images.
    items.erase (std::remove_if (items.begin(), items.end(), [] (const auto& i) { return i->component == nullptr; }), items.end());
}

void StateWatcher::registerComponentToUpdate (juce::Component* c)
{
    for (const auto& r : componentsToUpdate)
        if (r.component == c && r.elementIndex == -1)
            return;

    componentsToUpdate.push_back ({ c, -1, false });
}

// Items are held by unique_ptr, so the returned pointer survives growth of the list. It dangles
// once prune drops the item of a deleted component.
StateWatcher::Item* StateWatcher::findItem (juce::Component* c, int elementIndex)
{
    if (c == nullptr)
        return &defaultItem;

    prune();

    for (auto& i : items)
        if (i->component.get() == c && i->elementIndex == elementIndex)
            return i.get();

    return nullptr;
}

// The first report of an element counts as unchanged, so nothing animates when it first appears.
// State 0 followed by 4 returns { true, 0 }; another 4 returns { false, 4 }.
StateWatcher::ChangeResult StateWatcher::changeState (juce::Component* c, int elementIndex, int stateFlags)
{
    if (c != nullptr)
    {
        if (auto* item = findItem (c, elementIndex))
        {
            if (item->state == stateFlags)
                return { false, stateFlags };

            const auto old = item->state;
            item->state = stateFlags;
            return { true, old };
        }
    }

    auto item = std::make_unique<Item>();
    item->component = c;
    item->elementIndex = elementIndex;
    item->state = stateFlags;
    items.push_back (std::move (item));
    return { false, stateFlags };
}

void StateWatcher::updateState (juce::Component* c, int elementIndex, StyleSheet::Ptr sheet, int stateFlags)
{
    const auto r = changeState (c, elementIndex, stateFlags);

    for (size_t i = 0; i < componentsToUpdate.size();)
    {
        auto& e = componentsToUpdate[i];

        if (e.component == nullptr)
        {
            // The next entry moves into index i, so i must not advance here.
            componentsToUpdate.erase (componentsToUpdate.begin() + (std::ptrdiff_t) i);
            continue;
        }

        if (e.component.get() == c && e.elementIndex == elementIndex && (! e.initialised || r.changed))
        {
            // Set before the call, and e is not used after it: should setupComponent register
            // another widget, the vector may grow and leave e dangling.
            e.initialised = true;
            setupComponent (sheet, root, c, stateFlags);
        }

        ++i;
    }

    if (! r.changed || sheet == nullptr || animator == nullptr)
        return;

    for (auto element : { PseudoElementType::None, PseudoElementType::Before, PseudoElementType::After })
    {
        const auto properties = sheet->getProperties (element); // a copy: starting items never changes the sheet, but be safe

        for (const auto& p : properties)
            startTransition (*sheet, p, element, r.oldState, stateFlags);
    }
}

void StateWatcher::startTransition (StyleSheet& sheet, const Property& p, PseudoElementType element, int oldState, int newState)
{
    const auto a = p.getProperty (oldState);
    const auto b = p.getProperty (newState);

    if ((! a.isValid() && ! b.isValid()) || a.valueAsString == b.valueAsString)
        return;

    const auto& fallback = sheet.defaultTransitions[(size_t) juce::jlimit (0, 2, (int) element)];
    auto usable = [] (const TransitionData& t) { return t.active && (t.duration > 0.0 || t.delay > 0.0); };
    // A state's own active transition goes before the sheet's default. The new state's choice wins
    // if usable, then the old state's, then the one of state 0: with 0.2 s on the new state and
    // 0.5 s on the old, the change takes 0.2 s.
    const auto t1 = a.transition.active ? a.transition : fallback;
    const auto t2 = b.transition.active ? b.transition : fallback;
    const auto t = usable (t2) ? t2 : (usable (t1) ? t1 : p.getProperty (0).transition);

    if (! usable (t))
        return;

    const PropertyKey start (p.name, oldState, element), end (p.name, newState, element);

    // A running transition of the same property is redirected to the new state, so that two items
    // do not compete for one value.
    for (auto* item : animator->items)
    {
        if (item->sheet.get() != &sheet || item->target != animator->currentTarget || item->elementIndex != animator->currentElementIndex
            || item->startKey.name != p.name || item->startKey.element != element)
            continue;

        item->resetDelay();
        // Must be read before progress, endKey and transition change below, as it is computed from
        // them. A blend from 0px to 100px at 0.4 gives the new start "0px~100px~0.400", so the
        // value continues from where it stood.
        const auto running = sheet.getTransitionValue (item->endKey);
        item->startOverride = running.startValue + "~" + running.endValue + "~" + juce::String (running.progress, 3);
        item->progress = 0.0;
        item->reverse = false;
        item->endKey.state = newState;
        item->transition = t;
        return;
    }

    auto* item = new Animator::Item (*animator, &sheet, t);
    item->startKey = start;
    item->endKey = end;
    animator->items.add (item);
}

void StateWatcher::drawShadow (juce::Graphics& g, const juce::Path& shape, juce::Component* c, int elementIndex,
                               const ShadowData::ParameterList& shadows, bool inset, bool opaqueFillFollows)
{
    if (shadows.empty())
        return;

    if (auto* item = findItem (c, elementIndex))
        item->drawBoxShadows (g, shape, shadows, inset, opaqueFillFollows);
}

int StateWatcher::getPseudoState (juce::Component* c) const
{
    if (c == nullptr)
        return 0;

    // Being const, this does not prune. The reference of a deleted component is null and cannot
    // equal c, which is not null here.
    for (const auto& i : items)
        if (i->component.get() == c && i->elementIndex == -1)
            return i->state;

    return 0;
}

} // namespace quor::simple_css
