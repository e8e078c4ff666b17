/*
 * Lets a script read and change one element of a page through its description, the object the
 * components are built from. Property writes and attribute calls change the description or the
 * shared state first; components follow at once for "value", child lists and markup, and for text,
 * id and attributes at updateElement or when the element is destroyed. Style declarations live in
 * a nested object that writes them back when it is released. Components are reached through
 * forEachElementComponent with the description as the key, so one element can serve several
 * components or none. The destructor order matters: style first, then the pending refresh, then
 * the weak references.
 */
#include "components/multipage/ScriptElement.h"

#include "components/multipage/HtmlParser.h"
#include "components/multipage/PropertyIds.h"
#include "components/multipage/factory/Containers.h"
#include "tools/text/ParserTextCheck.h"

namespace quor::multipage
{

namespace ids = property_ids;

// --- StyleObject -------------------------------------------------------------------------------

Element::StyleObject::StyleObject (State& s, Element& e) : ApiObject (s), element (&e)
{
    juce::StringArray tokens;
    // The quote character keeps a semicolon inside double quotes from splitting a declaration.
    tokens.addTokens (e.description[ids::Style].toString(), ";", "\"");

    for (const auto& token : tokens)
    {
        // The split is at the first colon, so "a:b:c" gives the name "a" and the value "b:c".
        // Tokens without a name or a value are dropped, such as the empty one after a closing
        // semicolon.
        const auto name = token.upToFirstOccurrenceOf (":", false, false).trim();
        const auto value = token.fromFirstOccurrenceOf (":", false, false).trim();

        if (name.isNotEmpty() && value.isNotEmpty())
            DynamicObject::setProperty (name, value);
    }
}

Element::StyleObject::~StyleObject()
{
    if (! dirty)
        return;

    // Null when a script kept this object longer than its element; the change is then dropped, as
    // there is no description to write to.
    auto* e = element.get();

    if (e == nullptr)
        return;

    juce::String style;

    // The properties hold nothing but declarations because no method is registered on this class;
    // a registered one would end up in this text. With "color: red; width: 10px" and width set to
    // 20px the result is "color:red;width:20px;".
    for (const auto& p : getProperties())
        style << p.name.toString() << ":" << p.value.toString() << ";";

    if (auto* o = e->description.getDynamicObject())
        o->setProperty (ids::Style, style);

    forEachElementComponent (*state, e->description, {}, [] (Dialog::PageBase* p) { p->applyClassAndStyle (true); });
}

void Element::StyleObject::setProperty (const juce::Identifier& name, const juce::var& newValue)
{
    DynamicObject::setProperty (name, newValue);
    dirty = true;
}

// --- Element -----------------------------------------------------------------------------------

Element::Element (State& s, const juce::var& d) : ApiObject (s), description (d)
{
    const auto id = description[ids::ID].toString();
    DynamicObject::setProperty ("innerText", description[ids::Text]);
    DynamicObject::setProperty ("id", description[ids::ID]);
    DynamicObject::setProperty ("value", id.isNotEmpty() && s.globalState.isObject() ? s.globalState[juce::Identifier (id)] : juce::var());
    // Holds the one strong link between the two; the style object points back weakly, so they
    // don't keep each other alive.
    DynamicObject::setProperty ("style", new StyleObject (s, *this));

    registerMember<Element> ("addEventListener", &Element::addEventListener, "Adds an event listener to the element");
    registerMember<Element> ("removeEventListener", &Element::removeEventListener, "Removes an event listener to the element");
    registerMember<Element> ("appendChild", &Element::appendChild, "Appends a child to the element");
    registerMember<Element> ("replaceChildren", &Element::replaceChildren, "Replaces all children with an array of new elements");
    registerMember<Element> ("updateElement", &Element::updateElement, "Refreshes the element (call this after you change any property).");
    registerMember<Element> ("setAttribute", &Element::setAttribute, "Sets an attribute (using HTML ids)");
    registerMember<Element> ("getAttribute", &Element::getAttribute, "Returns an attribute (using HTML ids)");
}

Element::~Element()
{
    // Releasing the style here lets its destructor run while the weak reference to this element
    // still works, and puts the new style into the description before the refresh below.
    DynamicObject::setProperty ("style", juce::var());

    if (dirty)
        updateElement (juce::var::NativeFunctionArgs (juce::var(), nullptr, 0));

    masterReference.clear();
}

juce::Identifier Element::getPropertyIdForAttribute (const juce::String& name)
{
    // Built on first use and shared by later calls, because only its attribute table is read.
    static const HtmlParser parser;

    for (const auto& [attribute, property] : parser.attributeTable)
        if (attribute.toString() == name)
            return property;

    throw "Unknown attribute " + name;
}

// f is copied into the work, which may be posted, so it must not refer to this element or to
// locals of the caller. The page index is sent after f, when the container has its new children.
void Element::refreshContainers (const std::function<void (factory::Container&)>& f) const
{
    forEachElementComponent (description, {}, [f, s = juce::WeakReference<State> (state)] (Dialog::PageBase* p) {
        if (auto* c = dynamic_cast<factory::Container*> (p))
        {
            f (*c);

            if (auto* st = s.get())
                c->getOwnerDialog().pageIndexBroadcaster.sendMessage (juce::sendNotificationSync, st->currentPageIndex);
        }
    });
}

void Element::refreshComponents() const
{
    forEachElementComponent (description, {}, [s = juce::WeakReference<State> (state)] (Dialog::PageBase* p) {
        p->refreshContent();
        auto& dialog = p->getOwnerDialog();
        dialog.body.refreshVisibilityAndLayout();

        if (auto* st = s.get())
            dialog.pageIndexBroadcaster.sendMessage (juce::sendNotificationSync, st->currentPageIndex);
    });
}

// Each known name first updates the description or the state; then the value is stored as a plain
// property, whatever the name, so a script reads back what it wrote. If the markup is refused, the
// exception comes before that and nothing changes.
void Element::setProperty (const juce::Identifier& name, const juce::var& newValue)
{
    if (name == juce::Identifier ("innerText"))
    {
        if (auto* o = description.getDynamicObject())
            o->setProperty (ids::Text, newValue);

        dirty = true;
    }
    else if (name == juce::Identifier ("value"))
    {
        const auto id = description[ids::ID].toString();

        // State values are filed under the element id, so without an id the value stays on this
        // object alone. dirty is not set, because the components are told right here.
        if (id.isNotEmpty())
        {
            if (auto* g = state->globalState.getDynamicObject())
                g->setProperty (id, newValue);

            forEachElementComponent (description, {}, [g = state->globalState] (Dialog::PageBase* p) { p->runCheck (g); });
        }
    }
    else if (name == juce::Identifier ("id"))
    {
        // A state value filed under the old id is not moved; later writes to "value" go to the new
        // id.
        if (auto* o = description.getDynamicObject())
            o->setProperty (ids::ID, newValue);

        dirty = true;
    }
    else if (name == juce::Identifier ("innerHTML"))
    {
        // A "Children" array marks a container. Other elements take the string as literal text in
        // the branch below, without parsing it as markup.
        if (auto* children = description[ids::Children].getArray())
        {
            juce::String error;
            // The wrapper gives the markup the single root that XML needs, so "<p>a</p><p>b</p>"
            // is accepted. Only the wrapper's children are used afterwards.
            auto xml = HtmlParser::parseMarkup ("<div>" + newValue.toString() + "</div>", error);

            if (xml == nullptr)
                throw error;

            HtmlParser parser;
            HtmlParser::ParsedMarkup markup;
            juce::var converted;
            parser.convert (converted, nullptr, markup, *xml);

            if (auto* newChildren = converted[ids::Children].getArray())
                children->swapWith (*newChildren);
            else
                children->clearQuick();

            refreshContainers ([] (factory::Container& c) { c.rebuildFromJson(); });
        }
        else
        {
            if (auto* o = description.getDynamicObject())
                o->setProperty (ids::Text, newValue);

            dirty = true;
        }
    }

    DynamicObject::setProperty (name, newValue);
}

// Writes the description instead of the script properties, so the methods and the nested style
// object stay out of the JSON.
void Element::writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces)
{
    if (auto* o = description.getDynamicObject())
        o->writeAsJSON (out, indentLevel, allOnOneLine, maximumDecimalPlaces);
    else
        juce::JSON::writeToStream (out, description, allOnOneLine, maximumDecimalPlaces);
}

// The handler is stored on the components that show the description now, not in the description.
// An element that no component shows, such as one fresh from createElement, gets no handler.
juce::var Element::addEventListener (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 2, "addEventListener needs 2 arguments (event type and function)");
    const auto type = args.arguments[0].toString();
    const auto function = args.arguments[1];
    forEachElementComponent (description, {}, [type, function] (Dialog::PageBase* p) { p->eventHandlers.add ({ type, function }); });
    return {};
}

juce::var Element::removeEventListener (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 2);
    const auto type = args.arguments[0].toString();
    const auto function = args.arguments[1];

    forEachElementComponent (description, {}, [type, function] (Dialog::PageBase* p) {
        // Runs backwards so that a removal does not shift entries still to be tested. A handler
        // added twice is removed twice.
        for (int i = p->eventHandlers.size(); --i >= 0;)
            if (p->eventHandlers.getReference (i).eventName == type && parser_text::equals (p->eventHandlers.getReference (i).function, function))
                p->eventHandlers.remove (i);
    });

    return {};
}

// The child's description is added, not copied, so later changes through the child's script object
// reach the page. An argument that is not an Element is ignored, and the result is still true.
juce::var Element::appendChild (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 1);
    auto* children = description[ids::Children].getArray();

    if (children == nullptr)
        throw juce::String ("Can't append to non-container type");

    if (auto* child = fromVar (args.arguments[0]))
    {
        const auto childDescription = child->description;
        children->add (childDescription);
        refreshContainers ([childDescription] (factory::Container& c) { c.addChildFromJson (childDescription, true); });
    }

    return true;
}

juce::var Element::replaceChildren (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 1);
    auto* children = description[ids::Children].getArray();

    if (children == nullptr)
        throw juce::String ("Can't replace children of non-container type");

    // The old children go before the argument is looked at, so a value that holds no Element
    // empties the container. In a list, entries that are not Elements are skipped.
    children->clearQuick();

    if (auto* list = args.arguments[0].getArray())
    {
        for (const auto& entry : *list)
            if (auto* e = fromVar (entry))
                children->add (e->description);
    }
    else if (auto* e = fromVar (args.arguments[0]))
    {
        children->add (e->description);
    }

    // One rebuild after the list is complete, instead of one per child.
    refreshContainers ([] (factory::Container& c) { c.rebuildFromJson(); });
    return true;
}

juce::var Element::updateElement (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 0);
    refreshComponents();
    return {};
}

// The attribute mapped to Enabled has the opposite sense: passing true stores false, and
// getAttribute turns it back. An unknown name throws before the description is touched.
juce::var Element::setAttribute (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 2);
    const auto id = getPropertyIdForAttribute (args.arguments[0].toString());

    if (auto* o = description.getDynamicObject())
        o->setProperty (id, id == ids::Enabled ? juce::var (! (bool) args.arguments[1]) : args.arguments[1]);

    dirty = true;
    return 0;
}

juce::var Element::getAttribute (const juce::var::NativeFunctionArgs& args)
{
    checkArgumentCount (args, 1);
    const auto id = getPropertyIdForAttribute (args.arguments[0].toString());
    const auto value = description[id];
    return id == ids::Enabled ? juce::var (! (bool) value) : value;
}

} // namespace quor::multipage
