#include "nodeflow/core/FactoryPathId.h"

namespace nodeflow
{

FactoryPathId::FactoryPathId (const juce::String& text)
{
    for (const auto& part : juce::StringArray::fromTokens (text, ":", ""))
        if (part.isNotEmpty())
            pushId (juce::Identifier (part));
}

void FactoryPathId::pushId (const juce::Identifier& id)
{
    if (identifier.isValid())
        namespaces.add (identifier);

    identifier = id;
}

juce::String FactoryPathId::toString() const
{
    juce::String s;

    for (const auto& n : namespaces)
        s << n.toString() << "::";

    return s + identifier.toString();
}

bool FactoryPathId::operator== (const FactoryPathId& other) const noexcept
{
    return identifier == other.identifier && namespaces == other.namespaces;
}

} // namespace nodeflow
