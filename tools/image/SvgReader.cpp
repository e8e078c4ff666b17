#include "tools/image/SvgReader.h"

#include "tools/platform/OutsideData.h"
#include "tools/text/ParserTextCheck.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quor
{

namespace
{
/** JUCE's parser finds a linked element by walking the document from its start for every
    lookup; a visit is one element compared on that walk. */
constexpr juce::uint64 maxLinkVisits = (juce::uint64) 1 << 25;

/** Clip paths whose contents clip with further clip paths, at most this deep. */
constexpr int maxClipDepth = 32;

/** What JUCE's parser reads from an attribute value "url(#id)": the id, or nothing. */
juce::String linkedIdOfUrl (const juce::String& value)
{
    if (! value.startsWithIgnoreCase ("url"))
        return {};

    return value.fromFirstOccurrenceOf ("#", false, false).upToLastOccurrenceOf (")", false, false).trim();
}

/** The id an xlink:href of "#id" names, or nothing. */
juce::String linkedIdOfHref (const juce::XmlElement& e)
{
    const auto link = e.getStringAttribute ("xlink:href");
    return link.startsWithChar ('#') ? link.substring (1) : juce::String();
}

bool isIdentifierChar (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetter (c) || c == '-';
}

/** A property from a style list ("a: b; c: d") as JUCE's parser finds it. */
juce::String styleListValue (const juce::String& list, const juce::String& name, bool& found)
{
    found = false;

    for (int i = 0;; ++i)
    {
        i = list.indexOf (i, name);

        if (i < 0)
            return {};

        if ((i == 0 || ! isIdentifierChar (list[i - 1])) && ! isIdentifierChar (list[i + name.length()]))
        {
            const auto colon = list.indexOfChar (i, ':');

            if (colon < 0)
                return {};

            const auto end = list.indexOfChar (colon, ';');
            found = true;
            return list.substring (colon + 1, end < 0 ? list.length() : end).trim();
        }
    }
}

/** Estimates the element visits JUCE's parser makes to resolve the document's links, from an
    index of the ids built once: a lookup costs the position of the element it finds (or the
    whole document when the id is missing). Links come from <use> (up to three lookups each),
    from fill, stroke and clip-path values (inherited by children as JUCE reads them, and from
    style sheets for elements with a class), and from a gradient's own link; a clip path's
    contents are parsed again for every element it clips, with their own links. */
class LinkWork
{
public:
    explicit LinkWork (const juce::XmlElement& root)
    {
        for (auto* child : root.getChildIterator())
            collect (*child, -1);

        numElements = (juce::uint64) records.size();

        for (size_t i = 0; i < records.size(); ++i)
        {
            const auto& e = *records[i].element;

            if (e.hasAttribute ("id") && ! e.hasTagName ("defs"))
                index.emplace (e.getStringAttribute ("id"), i); // the first one is what JUCE finds

            if (e.getTagNameWithoutNamespace() == "style")
                styleText << e.getAllSubText() << "\n";
        }

        for (int i = styleText.indexOf ("url("); i >= 0; i = styleText.indexOf (i + 1, "url("))
            styleLinks.add (linkedIdOfUrl (styleText.substring (i, styleText.indexOfChar (i, ')') + 1)));
    }

    juce::Result measure()
    {
        if (auto r = styleCost (classCost); r.failed())
            return r;

        juce::uint64 total = 0;

        for (size_t i = 0; i < records.size(); ++i)
        {
            juce::uint64 cost = 0;

            if (auto r = elementCost (i, 0, cost); r.failed())
                return r;

            total = add (total, cost);

            if (total > maxLinkVisits)
                return tooMuch();
        }

        return juce::Result::ok();
    }

private:
    struct Record
    {
        const juce::XmlElement* element;
        int parent;
        size_t end; ///< one past the last record inside this element
        juce::String fill, stroke, clip;
        bool classInScope;
    };

    static juce::uint64 add (juce::uint64 a, juce::uint64 b) noexcept
    {
        return juce::jmin (a + b, maxLinkVisits + 1); // both terms are at most maxLinkVisits + 1
    }

    static juce::Result tooMuch()
    {
        return juce::Result::fail ("its links would make the reader walk the document more than "
                                   + juce::String ((juce::int64) maxLinkVisits) + " element steps (too many links that point far ahead)");
    }

    /** The value JUCE's parser reads for a property: the element's attribute, its style list,
        else (after a style sheet for a class) the parent's. */
    juce::String inherited (const juce::XmlElement& e, const juce::String& name, const juce::String& parentValue) const
    {
        if (e.hasAttribute (name))
            return e.getStringAttribute (name);

        const auto style = e.getStringAttribute ("style");

        if (style.isNotEmpty())
        {
            bool found = false;
            auto value = styleListValue (style, name, found);

            if (found && value.isNotEmpty())
                return value;
        }

        return parentValue;
    }

    void collect (const juce::XmlElement& e, int parent)
    {
        const auto self = records.size();
        const auto* p = parent >= 0 ? &records[(size_t) parent] : nullptr;

        records.push_back ({ &e, parent, 0,
                             inherited (e, "fill", p != nullptr ? p->fill : juce::String()),
                             inherited (e, "stroke", p != nullptr ? p->stroke : juce::String()),
                             inherited (e, "clip-path", p != nullptr ? p->clip : juce::String()),
                             e.hasAttribute ("class") || (p != nullptr && p->classInScope) });

        // Recursion is bounded by the XML reader's depth limit.
        for (auto* child : e.getChildIterator())
            collect (*child, (int) self);

        records[self].end = records.size();
    }

    juce::Result styleCost (juce::uint64& cost)
    {
        cost = 0;

        for (const auto& id : styleLinks)
        {
            juce::uint64 c = 0;

            if (auto r = targetCost (id, 0, c); r.failed())
                return r;

            cost = juce::jmax (cost, c);
        }

        return juce::Result::ok();
    }

    juce::Result elementCost (size_t i, int depth, juce::uint64& cost)
    {
        const auto& rec = records[i];
        const auto& e = *rec.element;
        cost = 0;
        juce::uint64 c = 0;

        if (e.getTagNameWithoutNamespace() == "use")
        {
            if (auto r = targetCost (linkedIdOfHref (e), depth, c); r.failed())
                return r;

            cost = add (cost, add (c, add (c, c)));
        }

        const bool clippedByParent = rec.parent >= 0 && records[(size_t) rec.parent].element->hasTagNameIgnoringNamespace ("clipPath");

        for (const auto* value : { &rec.fill, &rec.stroke, clippedByParent ? nullptr : &rec.clip })
        {
            if (value == nullptr)
                continue;

            if (auto r = targetCost (linkedIdOfUrl (*value), depth, c); r.failed())
                return r;

            cost = add (cost, c);
        }

        if (rec.classInScope)
            cost = add (cost, add (classCost, add (classCost, classCost)));

        return juce::Result::ok();
    }

    juce::Result targetCost (const juce::String& id, int depth, juce::uint64& cost)
    {
        cost = 0;

        if (id.isEmpty())
            return juce::Result::ok();

        const auto found = index.find (id);

        if (found == index.end())
        {
            cost = numElements;
            return juce::Result::ok();
        }

        const auto i = found->second;
        const auto& e = *records[i].element;
        cost = (juce::uint64) i + 1;

        if (e.hasTagNameIgnoringNamespace ("linearGradient") || e.hasTagNameIgnoringNamespace ("radialGradient"))
        {
            const auto link = linkedIdOfHref (e);

            if (link.isNotEmpty())
            {
                const auto linked = index.find (link);
                cost = add (cost, linked == index.end() ? numElements : (juce::uint64) linked->second + 1);
            }
        }
        else if (e.hasTagNameIgnoringNamespace ("clipPath"))
        {
            juce::uint64 contents = 0;

            if (auto r = clipContentsCost (i, depth + 1, contents); r.failed())
                return r;

            cost = add (cost, contents);
        }

        return juce::Result::ok();
    }

    /** The links of everything inside a clip path, parsed again wherever it clips. */
    juce::Result clipContentsCost (size_t clip, int depth, juce::uint64& cost)
    {
        if (const auto known = clipCosts.find (clip); known != clipCosts.end())
        {
            if (! known->second.has_value())
                return juce::Result::fail ("the clip path \"" + records[clip].element->getStringAttribute ("id") + "\" clips its own contents");

            cost = *known->second;
            return juce::Result::ok();
        }

        if (depth > maxClipDepth)
            return juce::Result::fail ("clip paths clip their contents with further clip paths more than " + juce::String (maxClipDepth) + " deep");

        clipCosts.emplace (clip, std::nullopt); // being measured: meeting it again is a cycle
        cost = 0;

        for (auto i = clip + 1; i < records[clip].end; ++i)
        {
            juce::uint64 c = 0;

            if (auto r = elementCost (i, depth, c); r.failed())
                return r;

            cost = add (cost, c);
        }

        clipCosts[clip] = cost;
        return juce::Result::ok();
    }

    std::vector<Record> records;
    std::unordered_map<juce::String, size_t> index;
    std::unordered_map<size_t, std::optional<juce::uint64>> clipCosts;
    juce::String styleText;
    juce::StringArray styleLinks;
    juce::uint64 numElements = 0, classCost = 0;
};

void collectLinkElements (const juce::XmlElement& e, std::unordered_set<juce::String>& useIds,
                          juce::Array<const juce::XmlElement*>& uses, bool& hasImage)
{
    const auto tag = e.getTagNameWithoutNamespace();

    if (tag == "use")
    {
        uses.add (&e);

        if (e.hasAttribute ("id"))
            useIds.insert (e.getStringAttribute ("id"));
    }
    else if (tag == "image")
    {
        hasImage = true;
    }

    // Recursion is bounded by the XML reader's depth limit.
    for (auto* child : e.getChildIterator())
        collectLinkElements (*child, useIds, uses, hasImage);
}

/** Every attribute and text JUCE's parser may read numbers from (coordinates, lengths, path
    data, transforms, style properties and sheets) holds only numbers its reader reads
    safely: it adds up an exponent's digits in an int without an overflow check. */
juce::Result checkNumbers (const juce::XmlElement& e)
{
    if (e.isTextElement())
    {
        const auto outcome = parser_text::checkNumber (e.getText().toRawUTF8());
        return outcome.wasOk() ? juce::Result::ok() : juce::Result::fail ("its text holds " + outcome.message);
    }

    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const auto outcome = parser_text::checkNumber (e.getAttributeValue (i).toRawUTF8());

        if (! outcome.wasOk())
            return juce::Result::fail ("the attribute \"" + e.getAttributeName (i) + "\" of <" + e.getTagName() + "> holds " + outcome.message);
    }

    // Recursion is bounded by the XML reader's depth limit.
    for (auto* child : e.getChildIterator())
        if (auto r = checkNumbers (*child); r.failed())
            return r;

    return juce::Result::ok();
}

/** Path data ending in separators or in an H or V with no number after it: JUCE's parser
    steps over the text's end looking for one more number. */
void repairPathData (juce::XmlElement& e)
{
    if (e.hasAttribute ("d"))
    {
        const auto d = e.getStringAttribute ("d");
        const auto repaired = SvgReader::withoutEmptyTrailingCommand (d);

        if (repaired.length() != d.length())
            e.setAttribute ("d", repaired);
    }

    // Recursion is bounded by the XML reader's depth limit.
    for (auto* child : e.getChildIterator())
        repairPathData (*child);
}
} // namespace

juce::Result SvgReader::checkLinks (const juce::XmlElement& root)
{
    std::unordered_set<juce::String> useIds;
    juce::Array<const juce::XmlElement*> uses;
    bool hasImage = false;
    collectLinkElements (root, useIds, uses, hasImage);

    if (hasImage)
        return juce::Result::fail ("it holds an <image> element (pictures inside SVG documents are not decoded)");

    for (auto* use : uses)
    {
        const auto link = use->getStringAttribute ("xlink:href");

        if (link.startsWithChar ('#') && useIds.count (link.substring (1)) != 0)
            return juce::Result::fail ("the <use> element linking to \"" + link + "\" links to another <use>");
    }

    return LinkWork (root).measure();
}

juce::String SvgReader::withoutEmptyTrailingCommand (const juce::String& pathData)
{
    // JUCE's parser skips white space and commas before a number.
    auto isSeparator = [] (juce::juce_wchar c) { return c == ',' || juce::CharacterFunctions::isWhitespace (c); };
    auto isLineCommand = [] (juce::juce_wchar c) { return c == 'h' || c == 'H' || c == 'v' || c == 'V'; };

    // An H or V whose number is missing skips the character after the separators; when only
    // separators remain, that step leaves the text. Ending on something else keeps every step
    // inside: the last character is a number's, or a letter that is skipped onto the end.
    const auto* text = pathData.toUTF32().getAddress();
    const auto length = (int) pathData.length();
    auto end = length;

    for (;;)
    {
        while (end > 0 && isSeparator (text[end - 1]))
            --end;

        if (end == 0 || ! isLineCommand (text[end - 1]))
            break;

        --end;
    }

    return end != length ? pathData.substring (0, end) : pathData;
}

juce::Result SvgReader::parse (const juce::String& text, const BoundedXmlReader::Limits& limits, std::unique_ptr<juce::Drawable>& result)
{
    result.reset();
    std::unique_ptr<juce::XmlElement> xml;

    if (auto r = BoundedXmlReader::parse (text, limits, xml); r.failed())
        return r;

    if (xml == nullptr || ! xml->hasTagNameIgnoringNamespace ("svg"))
        return juce::Result::fail ("the document's root is <" + (xml != nullptr ? xml->getTagName() : juce::String()) + ">, not <svg>");

    if (auto r = checkLinks (*xml); r.failed())
        return r;

    if (auto r = checkNumbers (*xml); r.failed())
        return r;

    repairPathData (*xml);

    result = juce::Drawable::createFromSVG (*xml);

    if (result == nullptr)
        return juce::Result::fail ("the document's root is <" + xml->getTagName() + ">, not <svg>");

    const juce::Rectangle<float> drawable (-maxCoordinate, -maxCoordinate, 2.0f * maxCoordinate, 2.0f * maxCoordinate);

    for (const auto bounds : { result->getDrawableBounds(), result->getOutlineAsPath().getBounds() })
    {
        if (! bounds.isFinite() || ! drawable.contains (bounds))
        {
            result.reset();
            return juce::Result::fail ("its shapes reach beyond " + juce::String (maxCoordinate, 0) + " units from the origin");
        }
    }

    return juce::Result::ok();
}

juce::Result SvgReader::parseBytes (const void* data, size_t numBytes, const BoundedXmlReader::Limits& limits,
                                    std::unique_ptr<juce::Drawable>& result)
{
    result.reset();

    if ((juce::int64) numBytes > limits.maxBytes)
        return juce::Result::fail ("it is larger than " + juce::String (limits.maxBytes) + " bytes");

    juce::String text;

    if (auto r = outside_data::toText (data, numBytes, text); r.failed())
        return r;

    return parse (text, limits, result);
}

} // namespace quor
