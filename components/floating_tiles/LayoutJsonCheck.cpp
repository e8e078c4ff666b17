/*
 * Decides whether a layout may be turned into tiles and reports the first breach it meets as text.
 * checkText() tests length, encoding, syntax and kind of value in that order, then hands the
 * result to check(). There checkValues() first bounds the depth and number of all values with an
 * explicit stack, and after that Walker recurses through the "Content" arrays to count tiles and
 * test sizes.
 */
#include "components/floating_tiles/LayoutJsonCheck.h"

#include "tools/text/Utf8.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <utility>
#include <vector>

namespace quor
{

namespace
{

// One Walker serves one check, because numTiles adds up over the whole tree.
struct Walker
{
    int numTiles = 0;

    static bool isFiniteNumber (const juce::var& v)
    {
        if (v.isDouble())
            return std::isfinite ((double) v);

        return true; // integers, texts, booleans: not a size this check is about
    }

    // The key list ends with a null pointer. The prefix in where already ends with a dot, so
    // "Content[1].LayoutData." and "Size" join into the full path. A value that is no object has
    // nothing to test and passes.
    juce::Result checkNumbers (const juce::var& object, const char* const* keys, const juce::String& where)
    {
        if (auto* o = object.getDynamicObject())
            for (auto k = keys; *k != nullptr; ++k)
                if (o->hasProperty (*k) && ! isFiniteNumber (o->getProperty (*k)))
                    return juce::Result::fail (where + *k + ": not a finite number");

        return juce::Result::ok();
    }

    juce::Result walk (const juce::var& panel, int depth, const juce::String& where)
    {
        // Counted before the value is looked at, so entries of "Content" that are no objects count
        // as tiles too. Tile 1024 passes, the next one fails.
        if (++numTiles > LayoutJsonCheck::maxTiles)
            return juce::Result::fail (where + "more than " + juce::String (LayoutJsonCheck::maxTiles) + " tiles");

        auto* o = panel.getDynamicObject();

        if (o == nullptr)
            return juce::Result::ok(); // not an object: an empty panel, nothing below it

        static const char* const panelKeys[] = { "FontSize", nullptr };
        static const char* const layoutKeys[] = { "Size", "MinSize", nullptr };

        if (auto r = checkNumbers (panel, panelKeys, where); r.failed())
            return r;

        if (auto r = checkNumbers (o->getProperty ("LayoutData"), layoutKeys, where + "LayoutData."); r.failed())
            return r;

        const auto& children = o->getProperty ("Content");

        if (auto* a = children.getArray(); a != nullptr && ! a->isEmpty())
        {
            // The root has depth 0, so containers may sit at depths 0 to 31 and their children at
            // 32. An empty "Content" array is no container and passes at any depth.
            if (depth >= LayoutJsonCheck::maxDepth)
                return juce::Result::fail (where + "Content: containers nested deeper than " + juce::String (LayoutJsonCheck::maxDepth));

            for (int i = 0; i < a->size(); ++i)
                if (auto r = walk (a->getReference (i), depth + 1, where + "Content[" + juce::String (i) + "]."); r.failed())
                    return r;
        }

        return juce::Result::ok();
    }
};

// Every value below the layout, depth first with a stack of its own (the value may nest
// without end): fails past maxBracketDepth levels or maxValues values.
juce::Result checkValues (const juce::var& layout)
{
    // The stack holds pointers into the layout, which stay valid because nothing changes the
    // layout during the walk. The root is counted already, hence the 1.
    std::vector<std::pair<const juce::var*, int>> pending { { &layout, 0 } };
    int numValues = 1;

    // Counts every value but stacks only arrays and objects, as others have nothing below them.
    // False means that the limit is passed.
    auto push = [&] (const juce::var& v, int depth)
    {
        if (++numValues > LayoutJsonCheck::maxValues)
            return false;

        if (v.getArray() != nullptr || v.getDynamicObject() != nullptr)
            pending.emplace_back (&v, depth);

        return true;
    };

    const auto tooMany = juce::Result::fail ("more than " + juce::String (LayoutJsonCheck::maxValues) + " values");

    while (! pending.empty())
    {
        const auto [v, depth] = pending.back();
        pending.pop_back();

        // With the limit at 4 * 32 + 16 = 144, containers at depths 0 to 143 pass. A value that
        // holds itself gets deeper with each round and so ends here or at the value limit.
        if (depth >= LayoutJsonCheck::maxBracketDepth)
            return juce::Result::fail ("values nested deeper than " + juce::String (LayoutJsonCheck::maxBracketDepth)
                                       + " levels (or a value that holds itself)");

        if (auto* a = v->getArray())
        {
            for (const auto& e : *a)
                if (! push (e, depth + 1))
                    return tooMany;
        }
        else if (auto* o = v->getDynamicObject())
        {
            for (const auto& p : o->getProperties())
                if (! push (p.value, depth + 1))
                    return tooMany;
        }
    }

    return juce::Result::ok();
}

} // namespace

juce::Result LayoutJsonCheck::check (const juce::var& layout)
{
    if (auto r = checkValues (layout); r.failed())
        return juce::Result::fail ("Layout JSON: " + r.getErrorMessage());

    Walker w;
    auto r = w.walk (layout, 0, {});

    if (r.failed())
        return juce::Result::fail ("Layout JSON: " + r.getErrorMessage());

    return r;
}

// The caller's parsed is assigned only after every test has passed; on failure it keeps its old
// value.
juce::Result LayoutJsonCheck::checkText (const juce::String& text, juce::var& parsed)
{
    if (const auto numBytes = text.getNumBytesAsUTF8(); numBytes > maxTextBytes)
        return juce::Result::fail ("Layout JSON: the text is " + juce::String ((juce::int64) numBytes) + " bytes long, more than the "
                                   + juce::String ((juce::int64) maxTextBytes) + " a layout may take");

    // The JSON reader walks the text as UTF-8 and trusts it: bad bytes stop here.
    if (const auto bad = utf8::findInvalidByte (text); bad >= 0)
        return juce::Result::fail ("Layout JSON: " + utf8::describeInvalidByte (bad));

    // The JSON reader recurses once per bracket. A tile nests two brackets below its parent
    // ({ "Content": [), so maxBracketDepth leaves room for every layout the tree check accepts.
    juce::var result;

    if (auto r = parser_text::parseJson (text, maxBracketDepth, result); r.failed())
        return juce::Result::fail ("Layout JSON: " + r.getErrorMessage());

    if (! result.isObject() && ! result.isArray())
        return juce::Result::fail ("Layout JSON: the text holds no object");

    // check() has put "Layout JSON: " in front of its message already, so it is returned
    // unchanged.
    if (auto r = check (result); r.failed())
        return r;

    parsed = result;
    return juce::Result::ok();
}

} // namespace quor
