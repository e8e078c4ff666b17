#include "scripting_base/debug/ApiProviderBase.h"

namespace quor
{

void ApiProviderBase::getTypeBadge (int, juce::Colour& colour, char& letter)
{
    colour = juce::Colour (0xffffffff);
    letter = 'U';
}

juce::String ApiProviderBase::getHoverText (const juce::String& token)
{
    auto* o = findObject (token);

    if (o == nullptr)
        return {};

    return o->getDebugDataType() + " " + o->getDebugName() + ": " + o->getDebugValue();
}

DebugableObjectBase* ApiProviderBase::findObject (const juce::String& token)
{
    if (token.isEmpty())
        return nullptr;

    const juce::Identifier id (token);

    for (int i = 0; i < getEntryCount(); ++i)
    {
        auto entry = getEntry (i);

        if (entry == nullptr)
            continue;

        auto* o = entry->getActionObject();

        if (o == nullptr)
            continue;

        const bool matches = o->getObjectName() == id || o->getInstanceName() == id;

        if (matches && ! o->isInternalObject())
            return o;
    }

    return nullptr;
}

//==============================================================================
ApiProviderBase::Holder::Holder() = default;

ApiProviderBase::Holder::~Holder()
{
    masterReference.clear();
    repaintUpdater.cancelPendingUpdate();
}

void ApiProviderBase::Holder::notifyProviderRebuilt()
{
    for (auto& c : registeredComponents)
        if (auto* component = c.get())
            component->providerRebuilt();
}

void ApiProviderBase::Holder::notifyProviderEmptied()
{
    for (auto& c : registeredComponents)
        if (auto* component = c.get())
            component->providerEmptied();
}

void ApiProviderBase::Holder::addRepaintTarget (juce::Component* c)
{
    repaintUpdater.repaintTargets.addIfNotAlreadyThere (c);
}

void ApiProviderBase::Holder::removeRepaintTarget (juce::Component* c)
{
    repaintUpdater.repaintTargets.removeFirstMatchingValue (c);
}

void ApiProviderBase::Holder::RepaintUpdater::handleAsyncUpdate()
{
    for (auto& c : repaintTargets)
        if (auto* component = c.getComponent())
            component->repaint();
}

ApiProviderBase::Holder::RebuildScope::RebuildScope (Holder& h)
    : holder (h), wasRebuilding (h.rebuilding.load())
{
    holder.rebuilding = true;
    holder.debugLock.enterWrite();
}

ApiProviderBase::Holder::RebuildScope::~RebuildScope()
{
    holder.debugLock.exitWrite();
    holder.rebuilding = wasRebuilding;
}

//==============================================================================
ApiProviderBase::ApiComponentBase::ApiComponentBase (Holder* h) : holder (h)
{
    registerAtHolder();
}

ApiProviderBase::ApiComponentBase::~ApiComponentBase()
{
    unregisterFromHolder();
    masterReference.clear();
}

void ApiProviderBase::ApiComponentBase::registerAtHolder()
{
    auto* h = holder.get();

    if (h == nullptr)
        return;

    for (auto& c : h->registeredComponents)
        if (c.get() == this)
            return;

    h->registeredComponents.add (this);
}

void ApiProviderBase::ApiComponentBase::unregisterFromHolder()
{
    auto* h = holder.get();

    if (h == nullptr)
        return;

    auto& list = h->registeredComponents;

    for (int i = list.size(); --i >= 0;)
        if (list.getReference (i).get() == this)
            list.remove (i);
}

ApiProviderBase* ApiProviderBase::ApiComponentBase::getProvider()
{
    auto* h = holder.get();
    return h != nullptr ? h->getProvider() : nullptr;
}

//==============================================================================
void getEntryTypeBadge (int type, char& letter, juce::Colour& colour)
{
    struct Badge { char letter; juce::uint32 colour; };

    static constexpr Badge badges[] = {
        { 'R', 0xffff0000 }, { 'V', 0xff00ffff }, { 'C', 0xffffff00 }, { 'I', 0xff0000ff }, { 'G', 0xff008000 },
        { 'F', 0xff800080 }, { 'A', 0xffffa500 }, { 'F', 0xff800080 }, { 'N', 0xffffc0cb }
    };

    const auto& b = juce::isPositiveAndBelow (type, (int) std::size (badges)) ? badges[type] : badges[1];
    letter = b.letter;
    colour = juce::Colour (b.colour).withAlpha ((juce::uint8) 0x99).withBrightness (0.8f);
}

juce::String buildApiInsertText (const juce::ValueTree& methodRecord, const juce::String& objectName)
{
    const auto name = methodRecord.getProperty ("name").toString();

    static const std::pair<const char*, const char*> callbackSetters[] = {
        { "setMouseCallback", "event" },
        { "setLoadingCallback", "isPreloading" },
        { "setTimerCallback", "" },
        { "setPaintRoutine", "g" }
    };

    for (const auto& [setter, parameter] : callbackSetters)
        if (name == setter)
            return objectName + "." + name + "(function(" + parameter + ")\n" + "{\n\t\n});\n";

    return objectName + "." + name + methodRecord.getProperty ("arguments").toString();
}

juce::AttributedString buildApiDescription (const juce::ValueTree& methodRecord, juce::Colour colour)
{
    const juce::Font bold ("Lato", 14.0f, juce::Font::bold);

    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (methodRecord.getProperty ("description").toString(), bold, colour.withAlpha (0.8f));

    const auto returnType = methodRecord.getProperty ("returnType", "").toString();

    if (returnType.isNotEmpty())
    {
        s.append ("\nReturn Type: ", bold, colour);
        s.append (returnType, juce::Font ("Consolas", 14.0f, juce::Font::plain), colour.withAlpha (0.8f));
    }

    return s;
}

void updateLocationFromValue (DebugableObjectBase::Location& location, const juce::var& value)
{
    if (auto* o = getDebugableObject (value))
    {
        auto l = o->getLocation();

        if (l.charNumber != 0)
            location = l;
    }
}

} // namespace quor
