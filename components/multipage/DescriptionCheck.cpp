/*
 * Holds a dialog description within fixed limits by walking it in two ways. The element walk
 * follows the Children lists and bounds their number and nesting; the value walk goes through all
 * kinds of nested values and bounds depth and text length. Both stop at the first failure and
 * carry a path along to name the place. The text entry point tests the encoding, parses, and then
 * runs the same check on the result.
 */
#include "components/multipage/DescriptionCheck.h"

#include "components/multipage/PropertyIds.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/Utf8.h"

namespace quor::multipage
{

namespace
{
struct Walker
{
    // Counts through the whole description, across pages and nesting levels, so one Walker must
    // serve exactly one check.
    int numElements = 0;

    static juce::Result fail (const juce::String& path, const juce::String& what)
    {
        return juce::Result::fail ("Dialog description: " + (path.isEmpty() ? juce::String ("top level") : path) + ": " + what);
    }

    juce::Result walkValue (const juce::var& v, int depth, const juce::String& path, bool isData = false)
    {
        // Tested before going deeper, which also bounds this recursion. An element level costs two
        // value levels, a list and an object: the list of element level 32 lies at depth 63 and
        // its elements at 64, leaving 16 of the 80 levels for their values.
        if (depth > DescriptionCheck::maxValueDepth)
            return fail (path, "nested deeper than " + juce::String (DescriptionCheck::maxValueDepth) + " levels");

        if (v.isString())
        {
            // The flag is not passed on to nested values, so the larger limit covers just a text
            // that is itself the value of "Data".
            const auto limit = isData ? DescriptionCheck::maxDataLength : DescriptionCheck::maxTextLength;

            if (v.toString().length() > limit)
                return fail (path, "a text longer than " + juce::String (limit) + " characters");

            return juce::Result::ok();
        }

        if (auto* a = v.getArray())
        {
            for (int i = 0; i < a->size(); ++i)
                if (auto r = walkValue (a->getReference (i), depth + 1, path + "[" + juce::String (i) + "]"); r.failed())
                    return r;

            return juce::Result::ok();
        }

        if (auto* o = v.getDynamicObject())
        {
            for (const auto& p : o->getProperties())
            {
                const auto childPath = (path.isEmpty() ? juce::String() : path + ".") + p.name.toString();

                if (auto r = walkValue (p.value, depth + 1, childPath); r.failed())
                    return r;
            }
        }

        return juce::Result::ok();
    }

    juce::Result walkElements (const juce::var& children, int elementDepth, const juce::String& path)
    {
        auto* list = children.getArray();

        // An element without a Children list ends the branch here, before the depth test.
        if (list == nullptr)
            return juce::Result::ok();

        if (elementDepth > DescriptionCheck::maxElementDepth)
            return fail (path, "containers nested deeper than " + juce::String (DescriptionCheck::maxElementDepth) + " levels");

        for (int i = 0; i < list->size(); ++i)
        {
            // Element 4096 passes and the next one fails. Pages count as elements too.
            if (++numElements > DescriptionCheck::maxElements)
                return fail (path, "more than " + juce::String (DescriptionCheck::maxElements) + " elements");

            const auto& child = list->getReference (i);
            const auto childPath = path + "[" + juce::String (i) + "]";

            if (auto r = walkElements (child[property_ids::Children], elementDepth + 1, childPath + ".Children"); r.failed())
                return r;
        }

        return juce::Result::ok();
    }
};
} // namespace

juce::Result DescriptionCheck::check (const juce::var& description)
{
    if (description.isVoid())
        return juce::Result::ok();

    if (description.getDynamicObject() == nullptr)
        return juce::Result::fail ("Dialog description: the description is no JSON object");

    Walker w;

    if (auto r = w.walkElements (description[property_ids::Children], 1, "Children"); r.failed())
        return r;

    if (auto* assetList = description[property_ids::Assets].getArray())
    {
        if (assetList->size() > maxAssets)
            return Walker::fail ("Assets", "more than " + juce::String (maxAssets) + " assets");

        for (int i = 0; i < assetList->size(); ++i)
        {
            const auto& asset = assetList->getReference (i);
            const auto path = "Assets[" + juce::String (i) + "]";

            if (auto* o = asset.getDynamicObject())
                for (const auto& p : o->getProperties())
                    if (auto r = w.walkValue (p.value, 2, path + "." + p.name.toString(), p.name == property_ids::Data); r.failed())
                        return r;
        }
    }

    // Assets are left out because they were walked above with the larger limit for "Data"; here a
    // long embedded file would be refused as too long a text.
    if (auto* o = description.getDynamicObject())
        for (const auto& p : o->getProperties())
            if (p.name != property_ids::Assets)
                if (auto r = w.walkValue (p.value, 1, p.name.toString()); r.failed())
                    return r;

    return juce::Result::ok();
}

juce::Result DescriptionCheck::checkText (const juce::String& text, juce::var& parsed)
{
    if (const auto bad = utf8::findInvalidByte (text); bad >= 0)
        return juce::Result::fail ("Dialog description: " + utf8::describeInvalidByte (bad));

    juce::var result;

    // The parser may go 8 levels deeper than the check allows, so that a slightly too deep
    // description reaches check(), which can name the place.
    if (auto r = parser_text::parseJson (text, maxValueDepth + 8, result); r.failed())
        return juce::Result::fail ("Dialog description: " + r.getErrorMessage());

    if (result.getDynamicObject() == nullptr)
        return juce::Result::fail ("Dialog description: the description is no JSON object");

    if (auto r = check (result); r.failed())
        return r;

    // Assigned after all tests, so a failure leaves the caller's value untouched.
    parsed = result;
    return juce::Result::ok();
}

} // namespace quor::multipage
