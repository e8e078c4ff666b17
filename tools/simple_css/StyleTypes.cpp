#include "tools/simple_css/StyleTypes.h"

#include <map>
#include <set>
#include <string>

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

/** Resolves the references of one text in a single pass from left to right. A variable's value
    is resolved once (its own references included) and remembered; a variable met again while
    its own value is being resolved refers to itself, directly or through others, and stands
    for nothing. Any number of distinct variables may appear. The resolved text is bounded
    (values that double at each level would otherwise grow without end): past the bound the
    whole text is refused (empty, so the query falls back to its default). */
class VariableResolver
{
public:
    explicit VariableResolver (const juce::DynamicObject& v) : variables (v) {}

    bool resolveInto (const std::string& text, std::string& out)
    {
        size_t position = 0;

        for (;;)
        {
            const auto start = text.find ("var(--", position);

            if (start == std::string::npos)
            {
                out.append (text, position, std::string::npos);
                break;
            }

            out.append (text, position, start - position);
            const auto close = text.find (')', start);
            const auto nameStart = start + 6;
            const auto name = close == std::string::npos ? text.substr (nameStart) : text.substr (nameStart, close - nameStart);

            const auto* value = valueOf (name);

            if (value == nullptr)
                return false;

            out += *value;

            if (out.size() > maxResolvedVariableLength)
                return false;

            // An unclosed reference takes the rest of the text as its name.
            if (close == std::string::npos)
                break;

            position = close + 1;
        }

        return out.size() <= maxResolvedVariableLength;
    }

private:
    /** The resolved value of a variable (empty when the set has none, or when it refers back
        to itself), or null when resolving it went past the bound. */
    const std::string* valueOf (const std::string& name)
    {
        if (const auto known = resolved.find (name); known != resolved.end())
            return &known->second;

        static const std::string nothing;

        if (inProgress.count (name) > 0)
            return &nothing;

        const auto id = juce::Identifier (name.empty() ? juce::String ("_") : juce::String::fromUTF8 (name.data(), (int) name.size()));
        const auto raw = variables.getProperty (id).toString().toStdString();

        if (raw.find ("var(--") == std::string::npos)
            return &(resolved[name] = raw);

        inProgress.insert (name);
        std::string value;
        const auto ok = resolveInto (raw, value);
        inProgress.erase (name);

        if (! ok)
            return nullptr;

        return &(resolved[name] = std::move (value));
    }

    const juce::DynamicObject& variables;
    std::map<std::string, std::string> resolved;
    std::set<std::string> inProgress;
};

juce::String replaceVariableReferences (const juce::String& text, const juce::DynamicObject& variables)
{
    VariableResolver resolver (variables);
    std::string out;

    if (! resolver.resolveInto (text.toStdString(), out))
        return {};

    return juce::String::fromUTF8 (out.data(), (int) out.size());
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
