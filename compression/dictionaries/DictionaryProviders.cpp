/*
 * Builds a juce::MemoryBlock from an embedded byte array and the size symbol that belongs to it,
 * one pair per provider. The block's constructor copies the bytes, so every call pays for a fresh
 * copy.
 */
#include "compression/dictionaries/DictionaryProviders.h"

#include "compression/dictionaries/DictionaryData.h"

namespace quor
{

juce::MemoryBlock PresetDictionaryProvider::getDictionary() const
{
    return { dictionary_data::preset, dictionary_data::presetSize };
}

juce::MemoryBlock JavascriptDictionaryProvider::getDictionary() const
{
    return { dictionary_data::javascript, dictionary_data::javascriptSize };
}

juce::MemoryBlock UserPresetDictionaryProvider::getDictionary() const
{
    return { dictionary_data::user_preset, dictionary_data::user_presetSize };
}

juce::MemoryBlock SampleMapDictionaryProvider::getDictionary() const
{
    return { dictionary_data::sample_map, dictionary_data::sample_mapSize };
}

} // namespace quor
