#pragma once

#include <juce_core/juce_core.h>

namespace nodeflow
{

/** A qualified node id: a list of namespaces and an identifier, written "a::b::c".

    Built from text by splitting at every ":" and dropping empty parts, so "a::b::c" and
    "a:b:c" give the same id (namespaces a and b, identifier c). A plain value.
*/
class FactoryPathId
{
public:
    FactoryPathId() = default;
    explicit FactoryPathId (const juce::String& text);

    /** The current identifier (when not empty) becomes the last namespace; id the identifier. */
    void pushId (const juce::Identifier& id);

    const juce::Array<juce::Identifier>& getNamespaces() const noexcept { return namespaces; }
    juce::Identifier getIdentifier() const noexcept { return identifier; }

    /** Each namespace followed by "::", then the identifier. */
    juce::String toString() const;

    bool operator== (const FactoryPathId& other) const noexcept;
    bool operator!= (const FactoryPathId& other) const noexcept { return ! (*this == other); }

private:
    juce::Array<juce::Identifier> namespaces;
    juce::Identifier identifier;
};

} // namespace nodeflow
