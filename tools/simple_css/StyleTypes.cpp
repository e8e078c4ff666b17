#include "tools/simple_css/StyleTypes.h"

namespace quor::simple_css
{

namespace
{
struct PseudoClassName
{
    int flag;
    const char* keyword;
    const char* text;
};

constexpr PseudoClassName pseudoClassNames[] = {
    { PseudoClassType::First, "first-child", ":first" },
    { PseudoClassType::Last, "last-child", ":last" },
    { PseudoClassType::Root, "root", ":root" },
    { PseudoClassType::Hover, "hover", ":hover" },
    { PseudoClassType::Active, "active", ":active" },
    { PseudoClassType::Focus, "focus", ":focus" },
    { PseudoClassType::Disabled, "disabled", ":disabled" },
    { PseudoClassType::Hidden, "hidden", ":hidden" },
    { PseudoClassType::Checked, "checked", ":checked" },
};

bool isSingleBit (int flags) { return flags != 0 && (flags & (flags - 1)) == 0; }

const juce::StringArray& getPositioningNames()
{
    static const juce::StringArray names { "x", "y", "left", "right", "top", "bottom", "width", "height",
                                           "min-width", "min-height", "max-width", "max-height", "opacity", "gap" };
    return names;
}

juce::String replaceVariableReferences (juce::String text, const juce::DynamicObject& variables)
{
    // Self- or mutually-referring variables and unclosed references keep reintroducing
    // "var(--": the passes are bounded and whatever is left unresolved is dropped.
    for (int pass = 0; pass < maxVariablePasses && text.contains ("var(--"); ++pass)
    {
        const auto start = text.indexOf ("var(--");
        const auto close = text.indexOfChar (start, ')');
        const auto name = close < 0 ? text.substring (start + 6) : text.substring (start + 6, close);
        const auto reference = "var(--" + name + ")";
        const auto replacement = variables.getProperty (juce::Identifier (name.isEmpty() ? juce::String ("_") : name)).toString();

        if (close < 0)
            text = text.substring (0, start) + replacement;
        else
            text = text.replace (reference, replacement);
    }

    if (text.contains ("var(--"))
        text = text.upToFirstOccurrenceOf ("var(--", false, false);

    return text;
}
} // namespace

int getPseudoClassFromKeyword (const juce::String& keyword)
{
    for (const auto& p : pseudoClassNames)
        if (keyword == p.keyword)
            return p.flag;

    return 0;
}

juce::String getPseudoClassText (int stateFlags)
{
    juce::String text;

    for (const auto& p : pseudoClassNames)
        if ((stateFlags & p.flag) != 0)
            text << p.text;

    return text;
}

juce::String getPseudoElementName (int element)
{
    static const char* names[] = { "none", "before", "after", "all" };
    return juce::isPositiveAndBelow (element, 4) ? juce::String (names[element]) : juce::String ("Unknown");
}

PropertyKey PropertyKey::withSuffix (const juce::String& suffix) const
{
    auto copy = *this;

    if (! name.endsWith (suffix))
        copy.name << "-" << suffix;

    return copy;
}

PropertyType getPropertyType (const juce::String& n)
{
    if (n.startsWith ("--") || n.startsWith ("var(--"))
        return PropertyType::Variable;
    if (n == "transform")
        return PropertyType::Transform;
    if (n.startsWith ("border"))
        return n.endsWith ("radius") ? PropertyType::BorderRadius : PropertyType::Border;
    if (n.startsWith ("padding"))
        return PropertyType::Layout;
    if (getPositioningNames().contains (n))
        return PropertyType::Positioning;
    if (n.startsWith ("margin") || n.startsWith ("layout"))
        return PropertyType::Layout;
    if (n.startsWith ("background"))
        return PropertyType::Background;
    if (n.startsWith ("transition"))
        return PropertyType::Transition;
    if (n.endsWith ("-shadow"))
        return PropertyType::Shadow;
    if (n.startsWith ("font") || n.startsWith ("letter") || n.startsWith ("line"))
        return PropertyType::Font;

    return PropertyType::Other;
}

juce::String TransitionData::toString() const
{
    if (! active)
        return {};

    juce::String s;
    s << " trans(dur:" << juce::String (duration, 2) << "s, del:" << juce::String (delay, 2) << "s";

    if (f)
        s << ", f: true";

    return s + ")";
}

juce::String PropertyValue::getValue (const juce::DynamicObject* variables) const
{
    const auto& t = valueAsString;

    if (t.startsWith ("var("))
    {
        if (variables == nullptr || t.length() < 7)
            return {};

        const auto name = t.substring (6, t.length() - 1);
        return name.isEmpty() ? juce::String() : variables->getProperty (juce::Identifier (name)).toString();
    }

    if (! t.contains ("var("))
        return t;

    if (variables == nullptr)
        return {};

    return replaceVariableReferences (t, *variables);
}

juce::String PropertyValue::toString() const
{
    return valueAsString + transition.toString();
}

PropertyValue Property::getProperty (int stateFlags) const
{
    auto plain = [this]() -> PropertyValue
    {
        for (const auto& e : values)
            if (e.state == 0)
                return e.value;

        return {};
    };

    if (stateFlags == 0)
        return plain();

    for (auto it = values.rbegin(); it != values.rend(); ++it)
    {
        const auto e = it->state;

        if ((e & stateFlags) != 0 && (isSingleBit (e) || e == stateFlags))
            return it->value;
    }

    return plain();
}

juce::String Property::toString() const
{
    if (name != "all" && values.size() == 1 && values.front().value.toString() == "default")
        return {};

    const juce::String head = "  " + name;
    const auto indent = juce::String::repeatedString (" ", head.length());

    juce::String s;

    for (size_t i = 0; i < values.size(); ++i)
        s << (i == 0 ? head : indent) << "[" << getPseudoClassText (values[i].state) << "]: " << values[i].value.toString() << "\n";

    return s;
}

} // namespace quor::simple_css
