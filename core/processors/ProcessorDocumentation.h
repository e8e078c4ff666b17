#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The documentation of one module type: a name, a description and a number (empty and 0
    unless a module sets them), its attributes and its child chains, each in index order. */
class ProcessorDocumentation
{
public:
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
};

} // namespace quor
