/*
 * Turns HTML-like markup into the nested property objects of a dialog description. parseMarkup
 * gives an XML tree, convert walks it and makes one object per known tag, and the texts found in
 * the head are gathered in a ParsedMarkup. Nothing is styled or run during the conversion:
 * ParsedMarkup::apply does that as a separate step, first the style and then the script. Both
 * lookup tables are filled in the constructor and the conversion just reads them.
 */
#include "components/multipage/HtmlParser.h"

#include "components/multipage/PropertyIds.h"
#include "tools/simple_css/Parser.h"
#include "tools/valuetree/BoundedXmlReader.h"

namespace quor::multipage
{

namespace ids = property_ids;

HtmlParser::HtmlParser()
{
    // Several tags may share a type: textarea and input both become a TextInput, and
    // convertAtDepth tells them apart by setting Multiline for a textarea.
    tagTable = { { "body", "List" }, { "button", "Button" }, { "img", "Image" }, { "div", "List" }, { "select", "Choice" },
                 { "input", "TextInput" }, { "textarea", "TextInput" }, { "p", "MarkdownText" }, { "span", "SimpleText" },
                 { "li", "TagList" }, { "table", "Table" } };

    // Both "onclick" and "onchange" give Code, so an element that has the two keeps the one
    // written last, and the reverse lookup can answer with just one of them.
    attributeTable = { { "id", ids::ID }, { "class", ids::Class }, { "style", ids::Style }, { "onclick", ids::Code },
                       { "onchange", ids::Code }, { "src", ids::Source }, { "required", ids::Required }, { "items", ids::Items },
                       { "disabled", ids::Enabled }, { "placeholder", ids::EmptyText }, { "autofocus", ids::Autofocus } };
}

std::unique_ptr<juce::XmlElement> HtmlParser::parseMarkup (const juce::String& markup, juce::String& error)
{
    // The depth is measured as the XML reader nests, not by counting '<' and "/>": a "/>" in
    // text or a "</" inside a quoted attribute value closes nothing, so a count that took
    // them for closings let markup of any depth through to the reader's recursion.
    if (quor::BoundedXmlReader::measureDepth (markup, maxMarkupDepth) > maxMarkupDepth)
    {
        error = "The markup is nested deeper than " + juce::String (maxMarkupDepth) + " levels";
        return nullptr;
    }

    // The bounded reader also refuses what JUCE's reader cannot survive (a processing
    // instruction inside the markup never returns, an incomplete character reference reads
    // past the end of the text).
    std::unique_ptr<juce::XmlElement> xml;
    // The first limit is the markup's own size in bytes, so the tag count and the depth are what
    // restrict it.
    const auto r = quor::BoundedXmlReader::parse (markup, { (juce::int64) markup.getNumBytesAsUTF8(), markupTagLimit, maxMarkupDepth }, xml);

    if (r.failed())
    {
        error = "The markup cannot be read: " + r.getErrorMessage();
        return nullptr;
    }

    return xml;
}

// A null Identifier means that the attribute has no counterpart; convertAtDepth then skips it.
juce::Identifier HtmlParser::getPropertyForAttribute (const juce::Identifier& attribute) const
{
    for (const auto& [a, p] : attributeTable)
        if (a == attribute)
            return p;

    return {};
}

juce::Identifier HtmlParser::getAttributeForProperty (const juce::Identifier& property) const
{
    for (const auto& [a, p] : attributeTable)
        if (p == property)
            return a;

    return {};
}

void HtmlParser::convert (juce::var& result, simple_css::StyleSheet::Collection::DataProvider* provider, ParsedMarkup& markup,
                          const juce::XmlElement& element) const
{
    convertAtDepth (result, provider, markup, element, 0);
}

void HtmlParser::convertAtDepth (juce::var& result, simple_css::StyleSheet::Collection::DataProvider* provider, ParsedMarkup& markup,
                                 const juce::XmlElement& element, int depth) const
{
    // Cleared first, so that each early return leaves a void value. The caller recognises a
    // skipped element by that.
    result = juce::var();

    // Elements that lie too deep are left out without an error; their parents are kept.
    if (depth > maxDepth)
        return;

    // The html element makes no object of its own: the result is that of the first body, and a
    // document without one gives a void value.
    if (element.getTagName() == "html")
    {
        const juce::XmlElement* body = nullptr;

        for (auto* child : element.getChildIterator())
        {
            if (child->getTagName().equalsIgnoreCase ("head"))
            {
                auto head = parseHead (provider, *child);
                markup.styleText = head.styleText;
                markup.scriptText = head.scriptText;
                markup.css = head.css;
            }

            if (body == nullptr && child->getTagName().equalsIgnoreCase ("body"))
                body = child;
        }

        if (body != nullptr)
            convertAtDepth (result, provider, markup, *body, depth + 1);

        return;
    }

    juce::Identifier type;

    for (const auto& [tag, t] : tagTable)
        if (tag.toString() == element.getTagName())
            type = t;

    // An unknown tag drops the element together with everything inside it.
    if (type.isNull())
        return;

    auto* o = new juce::DynamicObject();
    // The var takes shared ownership of the new object, which is therefore released if the result
    // is discarded.
    juce::var object (o);
    o->setProperty (ids::Type, type.toString());
    o->setProperty (ids::NoLabel, true);

    // Gives a List its Children even when it turns out to have none; a filled list replaces this
    // one below.
    if (type.toString() == "List")
        o->setProperty (ids::Children, juce::var (juce::Array<juce::var>()));

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        const auto property = getPropertyForAttribute (name);

        if (property.isNull())
            continue;

        const auto value = element.getAttributeValue (i);

        // The attribute says the opposite of the property: disabled="true" stores Enabled as
        // false. Other attributes are stored as text, without conversion.
        if (property == ids::Enabled)
            o->setProperty (property, ! (bool) juce::var (value));
        else
            o->setProperty (property, value);
    }

    juce::Array<juce::var> children;
    juce::String items;

    if (type.toString() == "Table")
    {
        parseTable (element, *o);
    }
    else
    {
        for (auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
            {
                o->setProperty (ids::Text, child->getText());
            }
            else if (child->getTagName() == "option")
            {
                // Options "A" and "B" collect as "A\nB\n"; the last line break is cut off below.
                // The result replaces an "items" attribute, since it is set later.
                items << child->getAllSubText() << "\n";
            }
            else
            {
                juce::var c;
                convertAtDepth (c, provider, markup, *child, depth + 1);

                if (c.isObject())
                    children.add (c);
            }
        }
    }

    if (items.isNotEmpty())
        o->setProperty (ids::Items, items.dropLastCharacters (1));

    if (! children.isEmpty())
        o->setProperty (ids::Children, juce::var (children));

    if (element.getTagName() == "textarea")
        o->setProperty (ids::Multiline, true);

    result = object;
}

// Takes the columns from the first child and one line of items from each later row; cells are
// accepted whatever their tag is.
void HtmlParser::parseTable (const juce::XmlElement& table, juce::DynamicObject& object)
{
    juce::StringArray columns, rows;
    int index = 0;

    for (auto* child : table.getChildIterator())
    {
        // Counts all children, not just rows, so a "tr" gives the column names only when it is the
        // very first child.
        const auto thisIndex = index++;

        if (child->getTagName() != "tr")
            continue;

        if (thisIndex == 0)
        {
            for (auto* cell : child->getChildIterator())
                columns.add ("name:" + cell->getAllSubText());
        }
        else
        {
            juce::String row;

            // Cells "1" and "2" give "1 | 2 | ", and cutting at the last separator leaves "1 | 2".
            // A row without cells stays as an empty line, which keeps the row numbers in step with
            // the markup.
            for (auto* cell : child->getChildIterator())
                row << cell->getAllSubText() << " | ";

            rows.add (row.upToLastOccurrenceOf (" | ", false, false));
        }
    }

    object.setProperty (ids::Items, rows.joinIntoString ("\n"));
    object.setProperty (ids::Columns, columns.joinIntoString ("\n"));
}

// Collects text without parsing or running it. Embedded and linked styles are joined in document
// order, which decides between rules of equal specificity.
HtmlParser::ParsedMarkup HtmlParser::parseHead (simple_css::StyleSheet::Collection::DataProvider* provider, const juce::XmlElement& head)
{
    ParsedMarkup m;

    for (auto* child : head.getChildIterator())
    {
        const auto tag = child->getTagName();

        if (tag == "style")
        {
            m.styleText << child->getAllSubText();
        }
        else if (tag == "script")
        {
            m.scriptText << child->getAllSubText();
        }
        else if (tag == "link")
        {
            // A link needs the provider to fetch its text and adds nothing without one. If its
            // "rel" is not "stylesheet", the text counts as script.
            const auto text = provider != nullptr ? provider->importStyleSheet (child->getStringAttribute ("href")) : juce::String();

            if (child->getStringAttribute ("rel") == "stylesheet")
                m.styleText << text;
            else
                m.scriptText << text;
        }
    }

    return m;
}

juce::Result HtmlParser::ParsedMarkup::apply (simple_css::StyleSheet::Collection::DataProvider* provider, State& state,
                                              const juce::String& where)
{
    simple_css::Parser parser (styleText);

    // A style that does not parse ends the call here: the script is not run and css keeps its
    // former value.
    if (auto r = parser.parse(); r.failed())
        return r;

    css = parser.createCollection();
    // Works on the finished collection, so it has to follow createCollection().
    css.performAtRules (provider);

    if (scriptText.isEmpty())
        return juce::Result::ok();

    const auto& code = scriptText;
    return state.runScript (where + " <script>", [&code] (juce::JavascriptEngine& engine) { return engine.execute (code); });
}

} // namespace quor::multipage
