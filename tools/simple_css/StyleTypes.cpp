#include "tools/simple_css/StyleTypes.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

/** A refused value is read again at every paint: the log gets the first few refusals. */
void reportVariableError (const juce::String& error)
{
    static std::atomic<int> reported { 0 };

    if (error.isNotEmpty() && reported.fetch_add (1) < 16)
        juce::Logger::writeToLog (error);
}

const juce::StringArray& getPositioningNames()
{
    static const juce::StringArray names { "x", "y", "left", "right", "top", "bottom", "width", "height",
                                           "min-width", "min-height", "max-width", "max-height", "opacity", "gap" };
    return names;
}

/** Resolves the references of a text with an explicit stack instead of recursion, so a chain
    of any length costs time and memory in proportion to its links and never the thread's
    stack. A variable's value is resolved once (its own references included) and remembered;
    a variable met again while its own value is being resolved is part of a cycle and stands
    for nothing. A chain deeper than maxVariableChainDepth, or a text that would grow past
    maxResolvedVariableLength (values that double at each level), refuses the whole text. */
class VariableResolver
{
public:
    explicit VariableResolver (const juce::DynamicObject& v) : variables (v) {}

    VariableResolution resolve (const std::string& text, std::string& out)
    {
        struct Frame
        {
            std::string name, raw, value;
            size_t position = 0;
        };

        std::vector<Frame> stack;
        stack.push_back ({ {}, text, {}, 0 });

        while (! stack.empty())
        {
            auto& top = stack.back();
            const auto start = top.raw.find ("var(--", top.position);

            if (start == std::string::npos)
            {
                top.value.append (top.raw, top.position, std::string::npos);

                if (top.value.size() > maxResolvedVariableLength)
                    return VariableResolution::tooLong;

                if (stack.size() == 1)
                {
                    out = std::move (top.value);
                    return VariableResolution::ok;
                }

                auto finished = std::move (top);
                stack.pop_back();
                inProgress.erase (finished.name);
                auto& parent = stack.back();
                parent.value += finished.value;
                resolved[finished.name] = std::move (finished.value);

                if (parent.value.size() > maxResolvedVariableLength)
                    return VariableResolution::tooLong;

                continue;
            }

            top.value.append (top.raw, top.position, start - top.position);

            // An unclosed reference takes the rest of the text as its name.
            const auto close = top.raw.find (')', start);
            const auto nameStart = start + 6;
            auto name = close == std::string::npos ? top.raw.substr (nameStart) : top.raw.substr (nameStart, close - nameStart);
            top.position = close == std::string::npos ? top.raw.size() : close + 1;

            if (const auto known = resolved.find (name); known != resolved.end())
            {
                top.value += known->second;

                if (top.value.size() > maxResolvedVariableLength)
                    return VariableResolution::tooLong;

                continue;
            }

            if (inProgress.count (name) > 0)
                continue; // the cycle's mark: a reference back into the chain adds nothing

            auto raw = rawValueOf (name);

            if (raw.find ("var(--") == std::string::npos)
            {
                top.value += raw;
                resolved[name] = std::move (raw);

                if (top.value.size() > maxResolvedVariableLength)
                    return VariableResolution::tooLong;

                continue;
            }

            if (stack.size() > maxVariableChainDepth)
            {
                failedName = name;
                return VariableResolution::tooDeep;
            }

            inProgress.insert (name);
            stack.push_back ({ std::move (name), std::move (raw), {}, 0 });
        }

        return VariableResolution::ok;
    }

    std::string failedName;

private:
    /** The variable's text as written. The set's own look-up walks its list: a chain through
        a large set would take time in the square of its size, so after a few look-ups the
        set is indexed once. */
    std::string rawValueOf (const std::string& name)
    {
        const auto& key = name.empty() ? std::string ("_") : name;

        if (index.empty() && ++directLookups <= 32)
            return variables.getProperty (juce::Identifier (juce::String::fromUTF8 (key.data(), (int) key.size()))).toString().toStdString();

        if (index.empty())
            for (const auto& p : const_cast<juce::DynamicObject&> (variables).getProperties()) // read only
                index.emplace (p.name.toString().toStdString(), &p.value);

        const auto found = index.find (key);
        return found != index.end() ? found->second->toString().toStdString() : std::string();
    }

    const juce::DynamicObject& variables;
    std::unordered_map<std::string, const juce::var*> index;
    int directLookups = 0;
    std::unordered_map<std::string, std::string> resolved;
    std::unordered_set<std::string> inProgress;
};

} // namespace

VariableResolution resolveVariableReferences (const juce::String& text, const juce::DynamicObject& variables, juce::String& result,
                                              juce::String* error)
{
    VariableResolver resolver (variables);
    std::string out;
    const auto r = resolver.resolve (text.toStdString(), out);
    result = r == VariableResolution::ok ? juce::String::fromUTF8 (out.data(), (int) out.size()) : juce::String();

    if (error != nullptr)
    {
        if (r == VariableResolution::tooDeep)
            *error = "CSS: the variable chain through --" + juce::String (resolver.failedName) + " is deeper than "
                     + juce::String ((int) maxVariableChainDepth) + " links";
        else if (r == VariableResolution::tooLong)
            *error = "CSS: resolving the variables of a value gives more than " + juce::String ((int) maxResolvedVariableLength) + " bytes";
        else
            *error = {};
    }

    return r;
}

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

    if (! t.contains ("var("))
        return t;

    if (variables == nullptr)
        return {};

    // Every reference resolves through its whole chain, wherever it stands in the value.
    juce::String result, error;

    if (resolveVariableReferences (t, *variables, result, &error) != VariableResolution::ok)
        reportVariableError (error);

    return result;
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
