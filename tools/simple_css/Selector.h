#pragma once

#include "tools/simple_css/StyleTypes.h"

namespace quor::simple_css
{

enum class SelectorType
{
    None = 0,
    Type,
    Class,
    ID,
    Element,
    AtRule,
    All,
    Descendant
};

/** Components with a fixed type-selector name ("body", "button", ...). */
enum class ElementType
{
    Body = 0,
    Button,
    Input,
    Paragraph,
    Select,
    Div,
    Ruler,
    Image,
    Table,
    TableHeader,
    TableRow,
    TableCell,
    Label,
    Headline1,
    Headline2,
    Headline3,
    Headline4,
    Progress,
    Scrollbar
};

/** A simple selector: a kind and a name without its leading ".", "#" or "@". A value type. */
struct Selector
{
    Selector() = default;

    /** Drops a leading "." from a Class name and a leading "#" from an ID name. */
    Selector (SelectorType t, const juce::String& n);

    /** Reads the kind from the first character: " ", "#", ".", "@", else a type name. */
    explicit Selector (const juce::String& text);

    explicit Selector (ElementType element);

    juce::String toString() const;

    /** Equality of selectors: All matches anything, else type and name must both be equal. */
    bool matches (const Selector& other) const;

    bool operator== (const Selector& other) const { return type == other.type && name == other.name; }

    SelectorType type = SelectorType::None;
    juce::String name;
};

/** A selector with the pseudo-state it was written with. */
struct SelectorEntry
{
    Selector selector;
    PseudoState state;
};

using SelectorGroup = std::vector<SelectorEntry>;

/** One comma-separated part of a rule's selector list: an optional ancestor part (left of the
    first descendant combinator) and the selectors the component itself must carry.
    Shared between sheets by reference count; immutable once built. */
class ComplexSelector : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ComplexSelector>;
    using List = juce::ReferenceCountedArray<ComplexSelector>;

    struct Specificity
    {
        bool operator< (const Specificity& other) const;
        bool operator> (const Specificity& other) const { return other < *this; }
        bool operator== (const Specificity& other) const;

        int numIds = 0;
        int numClasses = 0;
        int numTypes = 0;
        bool hasParentSelectors = false;
    };

    ComplexSelector (const Selector& s, PseudoState state = {});

    /** From a parsed group in source order, where white space after a name gave a Descendant entry. */
    explicit ComplexSelector (const SelectorGroup& group);

    /** Same length, and at every position the same type, name and pseudo-element. */
    bool equals (const ComplexSelector& other) const;

    /** Whether a list of entries matches a component's own selector list. */
    static bool matchesList (const SelectorGroup& entries, const std::vector<Selector>& selectors);

    /** Own part against the component's list, parent part (when any) against the ancestors' list. */
    bool matchesComponent (const std::vector<Selector>& own, const std::vector<Selector>& ancestors) const;

    /** One entry, of type All, and no parent part. */
    bool isLoneUniversal() const;

    Specificity getSpecificity (const std::vector<Selector>& componentSelectors) const;

    juce::String toString() const;

    SelectorGroup parentSelectors;
    SelectorGroup thisSelectors;
};

} // namespace quor::simple_css
