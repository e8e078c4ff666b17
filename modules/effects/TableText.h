#pragma once

#include "tools/complex_data/Table.h"

namespace quor
{

class MainController;

/** Restores a table from a stored text form ("Curve" and the like) only when the text
    is a table: JUCE's Base64 form of whole (x, y, curve) float triples, at least two and
    at most Table::maxGraphPoints of them, every value finite. Otherwise the table keeps
    its points and the console gets one line naming the module and the key. An empty text
    resets the table to its two default points.

    Returns false when the text was refused. Message or loading thread. */
bool restoreTableText (Table& table, const juce::String& text, MainController* mc, const juce::String& moduleId, const juce::String& key);

} // namespace quor
