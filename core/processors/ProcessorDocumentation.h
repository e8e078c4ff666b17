#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace quor
{

/** The documentation of one module type: a name, a description and a number (empty and 0
    unless a module sets them), its attributes and its child chains, each in index order. */
class ProcessorDocumentation
{
public:
    // Modules hand out their own subclasses through the base pointer.
    ProcessorDocumentation() = default;
    ProcessorDocumentation (const ProcessorDocumentation&) = default;
    ProcessorDocumentation& operator= (const ProcessorDocumentation&) = default;
    virtual ~ProcessorDocumentation() = default;

    struct Entry
    {
        int index = -1;
        juce::Identifier id;
        juce::String displayName;
        juce::String description;
        juce::String extra;
    };

    juce::String name;
    juce::String description;
    int number = 0;

    juce::Array<Entry> attributes;
    juce::Array<Entry> childChains;

    /** Appends one entry to a list (attributes or childChains). */
    static void add (juce::Array<Entry>& list, int index, const char* id, const char* displayName, const char* text)
    {
        list.add ({ index, juce::Identifier (id), displayName, text, {} });
    }

    /** Appends attribute entries from the index on, each named by its id. */
    void addAttributes (int firstIndex, std::initializer_list<std::pair<const char*, const char*>> idsAndTexts)
    {
        for (const auto& [id, text] : idsAndTexts)
            attributes.add ({ firstIndex++, juce::Identifier (id), id, text, {} });
    }
};

} // namespace quor
