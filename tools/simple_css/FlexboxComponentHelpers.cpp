/*
 * Keeps a component's class names, id and style texts in its juce properties and turns them back
 * into selectors, so that plain juce widgets can be styled like the containers. The readers change
 * nothing, and for type, class and id they look through a FlexboxViewport to its content. The
 * style and class writers set the property first and then drop the sheet cached for the component,
 * since that sheet was built from the old value.
 */
#include "tools/simple_css/FlexboxComponent.h"

#include "tools/simple_css/CSSRootComponent.h"

namespace quor::simple_css
{

namespace
{
// Function-local statics build each identifier once, on first use. juce::Identifier compares
// pooled string pointers, so the property lookups need no text comparison.
const juce::Identifier& classId() { static const juce::Identifier id ("class"); return id; }
const juce::Identifier& idId() { static const juce::Identifier id ("id"); return id; }
const juce::Identifier& styleId() { static const juce::Identifier id ("style"); return id; }
const juce::Identifier& inlineStyleId() { static const juce::Identifier id ("inline-style"); return id; }
const juce::Identifier& customTypeId() { static const juce::Identifier id ("custom-type"); return id; }

Selector classSelector (const juce::String& name) { return Selector (SelectorType::Class, name); }
} // namespace

std::vector<Selector> FlexboxComponent::Helpers::getClassSelectorFromComponent (juce::Component* c)
{
    if (c == nullptr)
        return {};

    if (auto* vp = dynamic_cast<FlexboxViewport*> (c))
        return getClassSelectorFromComponent (&vp->getContent());

    // A missing property reads as a void var, which is neither string nor array and so ends as an
    // empty list.
    const auto& value = c->getProperties()[classId()];

    // A plain string is taken whole as one class name; it is not split at spaces. Several classes
    // need an array.
    if (value.isString())
        return { classSelector (value.toString()) };

    std::vector<Selector> list;

    if (auto* array = value.getArray())
        for (const auto& v : *array)
            list.push_back (classSelector (v.toString()));

    return list;
}

Selector FlexboxComponent::Helpers::getTypeSelector (juce::Component& c)
{
    // The first matching cast decides, so the order of these tests is the priority.
    if (dynamic_cast<juce::Button*> (&c) != nullptr)
        return Selector (ElementType::Button);
    if (auto* text = dynamic_cast<SimpleTextDisplay*> (&c))
        return Selector (text->elementType);
    if (dynamic_cast<juce::ComboBox*> (&c) != nullptr)
        return Selector (ElementType::Select);
    if (auto* vp = dynamic_cast<FlexboxViewport*> (&c))
        return getTypeSelector (vp->getContent());
    // The container's own selector counts only when it names a type: one built with
    // ElementType::Body reports body, while one built from "#header" reports Div.
    if (auto* fc = dynamic_cast<FlexboxComponent*> (&c))
        return fc->selector.type == SelectorType::Type ? fc->selector : Selector (ElementType::Div);
    if (dynamic_cast<juce::TextEditor*> (&c) != nullptr)
        return Selector (ElementType::Input);
    if (dynamic_cast<juce::TableListBox*> (&c) != nullptr)
        return Selector (ElementType::Table);
    if (dynamic_cast<juce::TableHeaderComponent*> (&c) != nullptr)
        return Selector (ElementType::TableHeader);
    if (dynamic_cast<juce::ProgressBar*> (&c) != nullptr)
        return Selector (ElementType::Progress);
    // Tested after the known widget classes, so a "custom-type" property on a juce::Button has no
    // effect.
    if (c.getProperties().contains (customTypeId()))
        return Selector (c.getProperties()[customTypeId()].toString());

    return Selector (ElementType::Div);
}

Selector FlexboxComponent::Helpers::getIdSelector (juce::Component* c)
{
    if (c == nullptr)
        return {};

    if (auto* vp = dynamic_cast<FlexboxViewport*> (c))
        return getIdSelector (&vp->getContent());

    const auto id = c->getProperties()[idId()].toString();
    return id.isEmpty() ? Selector() : Selector (SelectorType::ID, id);
}

std::vector<Selector> FlexboxComponent::Helpers::getSelectorsForComponent (juce::Component* c)
{
    if (c == nullptr)
        return {};

    std::vector<Selector> list;
    const auto type = getTypeSelector (*c);

    if (type.type != SelectorType::None)
        list.push_back (type);

    // The list runs type, classes, id, which is the order of rising CSS specificity.
    for (const auto& s : getClassSelectorFromComponent (c))
        list.push_back (s);

    const auto id = getIdSelector (c);

    if (id.type != SelectorType::None)
        list.push_back (id);

    return list;
}

juce::String FlexboxComponent::Helpers::getSelectorText (juce::Component* c)
{
    if (c == nullptr)
        return {};

    juce::String s;
    const auto type = getTypeSelector (*c);

    if (type.type != SelectorType::None)
        s << type.toString();

    // The id follows the type directly and each class comes after a space, giving the form type#ok
    // .primary.
    s << getIdSelector (c).toString();

    for (const auto& cs : getClassSelectorFromComponent (c))
        s << " " << cs.toString();

    return s;
}

juce::String FlexboxComponent::Helpers::getInlineStyle (juce::Component* c)
{
    return c == nullptr ? juce::String() : c->getProperties()[inlineStyleId()].toString().trim();
}

void FlexboxComponent::Helpers::invalidateCache (juce::Component* c)
{
    // A component with no root above it is left alone, so properties can be written before it
    // joins a tree.
    if (auto* root = CSSRootComponent::find (c))
        root->css.clearCache (c);
}

void FlexboxComponent::Helpers::writeDefaultStyle (juce::Component& c, const juce::String& text)
{
    // The test is for presence, not content: a stored empty text also blocks the default, and of
    // two defaults the first stays.
    if (c.getProperties().contains (styleId()))
        return;

    c.getProperties().set (styleId(), text);
    invalidateCache (&c);
}

void FlexboxComponent::Helpers::appendStyleText (juce::Component& c, const juce::String& text)
{
    // The texts are joined without a separator, so the stored part must end in a semicolon:
    // "color: red" plus "width: 5px" would become "color: redwidth: 5px".
    c.getProperties().set (styleId(), c.getProperties()[styleId()].toString() + text);
    invalidateCache (&c);
}

void FlexboxComponent::Helpers::setInlineStyle (juce::Component& c, const juce::String& text)
{
    c.getProperties().set (inlineStyleId(), text);
    invalidateCache (&c);
}

void FlexboxComponent::Helpers::writeClassSelectors (juce::Component* c, const std::vector<Selector>& selectors, bool append)
{
    if (c == nullptr)
        return;

    juce::Array<juce::var> names;

    if (append)
        if (auto* existing = c->getProperties()[classId()].getArray())
            names.addArray (*existing);

    // toString() starts with the dot, which is not stored because classSelector expects the bare
    // name: ".primary" becomes "primary". The end index is exclusive, so 1 + 999 keeps up to 999
    // characters.
    for (const auto& s : selectors)
        names.add (s.toString().substring (1, 1 + maxClassNameLength));

    c->getProperties().set (classId(), juce::var (names));
    invalidateCache (c);
}

void FlexboxComponent::Helpers::writeSelectorsToProperties (juce::Component* c, const juce::StringArray& selectorTexts)
{
    if (c == nullptr)
        return;

    std::vector<Selector> classes;
    juce::String id;

    // For { ".a", "#x", ".b", "#y" } the classes become a and b and the id y, as the last id wins.
    // Texts of other selector types are ignored.
    for (const auto& text : selectorTexts)
    {
        const Selector s (text);

        if (s.type == SelectorType::Class)
            classes.push_back (s);
        else if (s.type == SelectorType::ID)
            id = s.name;
    }

    // Classes are replaced even when the texts hold none, whereas an existing id stays unless a
    // new one is given.
    writeClassSelectors (c, classes, false);

    if (id.isNotEmpty())
        c->getProperties().set (idId(), id);
}

} // namespace quor::simple_css
