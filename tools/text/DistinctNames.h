#pragma once

#include <juce_core/juce_core.h>

#include <string_view>
#include <unordered_set>

namespace quor
{

/** The most distinct names that one document from outside may hold, for every reader that
    turns the names it meets into juce::Identifiers (XML element and attribute names, the
    types and property names of binary value trees, JSON object keys).

    Every Identifier enters JUCE's one global string pool and stays there while anything holds
    it. The project's build of the pool finds and adds names in constant time
    (juce_lib/HashedStringPool.h), where JUCE's sorted array took time growing with the square
    of the new names (an XML or JSON text of 100,000 new names read in 1.5 to 1.8 s in a fresh
    process, 200,000 in 31 to 34 s); the bound still keeps what one document can add to the
    pool, and to the objects and trees it makes, whose properties JUCE finds by walking them,
    within reach. The project's largest documents (a JSON file of 80,000 keys in the script
    engine's bench) stay below it. */
constexpr int defaultMaxDistinctNames = 100000;

/** Counts the distinct names a reader meets in one document, before the reader makes an
    Identifier of any: a name met again is counted once, however often it is used.

    A name is a view of the reader's own bytes (the document's text or data, or a name the
    reader already holds), which must outlive the count. Names compare byte by byte, as
    Identifiers do.

    Thread contract: none; one reader owns one count. */
class DistinctNames
{
public:
    explicit DistinctNames (int maximum) : maxNames (maximum) {}

    /** Counts the name; false when it is a new one beyond the maximum (the document is then
        to be refused, and the name is not kept). */
    bool add (std::string_view name)
    {
        if (names.find (name) != names.end())
            return true;

        if ((int) names.size() >= maxNames)
        {
            exceeded = true;
            return false;
        }

        names.insert (name);
        return true;
    }

    bool add (const juce::String& name) { return add (std::string_view (name.toRawUTF8(), name.getNumBytesAsUTF8())); }

    int getMaximum() const noexcept { return maxNames; }

    /** True once add met a new name beyond the maximum. */
    bool wasExceeded() const noexcept { return exceeded; }

    /** "more than N distinct names", for the reader's refusal. */
    juce::String describeExcess() const { return "more than " + juce::String (maxNames) + " distinct names"; }

private:
    int maxNames;
    bool exceeded = false;
    std::unordered_set<std::string_view> names;
};

} // namespace quor
