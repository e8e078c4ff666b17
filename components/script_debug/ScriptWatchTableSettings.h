#pragma once

#include <juce_core/juce_core.h>

namespace quor::watch_table_settings
{

/** Files larger than this are refused before they are read. */
constexpr juce::int64 maxFileBytes = 1 << 20;

/** Settings objects nest two levels (the object and its arrays); anything deeper is refused. */
constexpr int maxDepth = 4;

/** Reads the bytes of a settings file made by the watch table's export: at most maxFileBytes,
    UTF-8 text, JSON nested at most maxDepth deep, an object whose "Root" (when present) is a
    text and whose "DebugEntries", "PinnedEntries", "ExpandedEntries" and "DataTypes" (when
    present) are arrays of texts. On success the object is in result; otherwise result is left
    alone and the reason says which rule the file broke. */
juce::Result parse (const void* data, size_t numBytes, juce::var& result);

/** The settings object as multi-line JSON text with at most 15 decimals and "\n" line ends. */
juce::String write (const juce::var& settings);

} // namespace quor::watch_table_settings
