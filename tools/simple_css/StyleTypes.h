#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace quor::simple_css
{

/** Pseudo-class bit flags; a set of them is one int, the state flags (0 is the plain state). */
struct PseudoClassType
{
    static constexpr int None = 0;
    static constexpr int First = 1;
    static constexpr int Last = 2;
    static constexpr int Root = 4;
    static constexpr int Hover = 8;
    static constexpr int Active = 16;
    static constexpr int Focus = 32;
    static constexpr int Disabled = 64;
    static constexpr int Hidden = 128;
    static constexpr int Checked = 256;
};

/** The pseudo-class flag named by a selector keyword ("hover", "first-child", ...), 0 for others. */
int getPseudoClassFromKeyword (const juce::String& keyword);

/** ":hover:checked" style text of a flag set, in flag order; empty for the plain state. */
juce::String getPseudoClassText (int stateFlags);

enum class PseudoElementType
{
    None = 0,
    Before = 1,
    After = 2,
    All = 3
};

/** "none", "before", "after", "all", or "Unknown" for any other value. */
juce::String getPseudoElementName (int element);

/** The pseudo-part of one simple selector and of each stored value. */
struct PseudoState
{
    PseudoState() = default;
    explicit PseudoState (int flags, PseudoElementType e = PseudoElementType::None) : stateFlag (flags), element (e) {}

    bool operator== (const PseudoState& other) const { return stateFlag == other.stateFlag && element == other.element; }

    int stateFlag = 0;
    PseudoElementType element = PseudoElementType::None;
};

/** The key of every style query: a property name with a state and a pseudo-element. */
struct PropertyKey
{
    PropertyKey() = default;
    PropertyKey (const juce::String& n, int s, PseudoElementType e = PseudoElementType::None) : name (n), state (s), element (e) {}
    PropertyKey (const juce::String& n, PseudoState ps) : name (n), state (ps.stateFlag), element (ps.element) {}

    /** A copy whose name gets "-" and the suffix, unless it already ends with the suffix. */
    PropertyKey withSuffix (const juce::String& suffix) const;

    PseudoState getPseudoState() const { return PseudoState (state, element); }

    juce::String name;
    int state = 0;
    PseudoElementType element = PseudoElementType::None;
};

/** The kind of a property, derived from its name alone (getPropertyType). */
enum class PropertyType
{
    Layout = 0,
    Positioning,
    Transform,
    Border,
    BorderRadius,
    Background,
    Transition,
    Shadow,
    Font,
    Variable,
    Other
};

PropertyType getPropertyType (const juce::String& propertyName);

using TimingFunction = std::function<double (double)>;

/** How a value changes when the state that selects it begins or ends. Times are seconds. */
struct TransitionData
{
    /** " trans(dur:0.50s, del:0.10s, f: true)"; empty for an inactive record. */
    juce::String toString() const;

    bool active = false;
    double duration = 0.0;
    double delay = 0.0;
    TimingFunction f;
};

/** One stored value: its text as the parser normalised it, with kind, transition and importance. */
struct PropertyValue
{
    PropertyValue() = default;
    PropertyValue (PropertyType t, const juce::String& text, bool isImportant = false)
        : type (t), important (isImportant), valueAsString (text) {}

    /** Set when the text is neither empty nor "default". */
    bool isValid() const { return valueAsString.isNotEmpty() && valueAsString != "default"; }

    /** The text with every "var(--name)" reference replaced from the variable set (may be null). */
    juce::String getValue (const juce::DynamicObject* variables) const;

    /** The text followed by the transition's text form. */
    juce::String toString() const;

    PropertyType type = PropertyType::Layout;
    TransitionData transition;
    bool important = false;
    juce::String valueAsString;
};

/** One property of a sheet: its values per state flag set (each set at most once). */
struct Property
{
    struct Entry
    {
        int state = 0;
        PropertyValue value;
    };

    /** The value for a state by the lookup rules (exact sets, then single shared bits, then plain). */
    PropertyValue getProperty (int stateFlags) const;

    /** The dump lines of this property, empty for a lone "default" value. */
    juce::String toString() const;

    juce::String name;
    std::vector<Entry> values;
};

/** What the transition query reports for a key: the two end texts and the eased progress. */
struct RunningTransition
{
    bool active = false;
    juce::String startValue, endValue;
    double progress = 0.0;
};

/** The longest text (in bytes) that resolving a value's variables may give: variables whose
    values repeat other variables grow exponentially with their depth. A value that would
    resolve to more counts as unset. */
constexpr size_t maxResolvedVariableLength = 1 << 20;

/** The most links a chain of variables may have ("--a: var(--b)", "--b: var(--c)", ...):
    resolving walks it without recursion, and past this many links the value is refused. */
constexpr size_t maxVariableChainDepth = 65536;

enum class VariableResolution
{
    ok,
    tooLong,   ///< the resolved text would pass maxResolvedVariableLength
    tooDeep    ///< a chain of more than maxVariableChainDepth links
};

/** Replaces every "var(--name)" in the text by the variable's resolved value (the name runs to
    the next ')', or to the end when none follows); a variable that refers back into its own
    chain, and one the set does not hold, add nothing. On a refusal the result is empty and
    error (when given) says why. */
VariableResolution resolveVariableReferences (const juce::String& text, const juce::DynamicObject& variables, juce::String& result,
                                              juce::String* error = nullptr);

} // namespace quor::simple_css
