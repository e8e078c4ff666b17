#pragma once

#include "compression/zstd/ZDictionary.h"

namespace quor
{

/** The four dictionaries of the compressor. Each provider hands out a copy of
    one dictionary trained from the project's own corpus and embedded in the
    library; the id is the one stored frames name their dictionary by, so data
    compressed with one provider expands only with the same provider. */

/** Module trees: the embedded module tree, module trees of expansion packs. */
class PresetDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
public:
    static constexpr juce::uint32 dictionaryId = 0x47e14fb2;
    juce::MemoryBlock getDictionary() const override;
};

/** The embedded external-files tree; script texts of expansion packs. */
class JavascriptDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
public:
    static constexpr juce::uint32 dictionaryId = 0x32148be8;
    juce::MemoryBlock getDictionary() const override;
};

/** The embedded user-presets tree; user presets of expansion packs. */
class UserPresetDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
public:
    static constexpr juce::uint32 dictionaryId = 0x7f503702;
    juce::MemoryBlock getDictionary() const override;
};

/** Sample maps inside pool data files. */
class SampleMapDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
public:
    static constexpr juce::uint32 dictionaryId = 0x1b16fb91;
    juce::MemoryBlock getDictionary() const override;
};

} // namespace quor
