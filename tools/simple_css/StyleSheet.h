#pragma once

#include "tools/simple_css/KeywordDataBase.h"
#include "tools/simple_css/Selector.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>

namespace quor::simple_css
{

class Animator;

/** Everything one rule (or several rules with equal selector lists) declares for its complex
    selectors: properties per pseudo-element, each with values per state, plus variables,
    fonts and transitions. Values are kept as text; every query parses them anew.

    Built by the parser or by the collection's merge, then only read, on the message thread.
    Shared by reference count between the collection, its caches and the components.
*/
class StyleSheet : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StyleSheet>;
    using List = juce::ReferenceCountedArray<StyleSheet>;

    struct Collection; // StyleSheetCollection.h

    explicit StyleSheet (const ComplexSelector::List& complexSelectors);

    /** One complex selector made of the selector with the plain pseudo-state. */
    explicit StyleSheet (const Selector& selector);

    ~StyleSheet() override;

    // Building --------------------------------------------------------------------------

    /** Stores a variable under its name without the leading "--". */
    void setVariable (const juce::Identifier& name, const juce::String& value);

    void setDefaultColour (const juce::String& propertyName, juce::uint32 argb) { defaultColours[propertyName] = argb; }

    /** Copies the other sheet's variables into this one (replacing same names); no-op when it has none. */
    static void copyVarProperties (StyleSheet& target, Ptr other);

    // Lookup ----------------------------------------------------------------------------

    /** The value of the first property of that name in the key's pseudo-element list, for the key's state. */
    PropertyValue getPropertyValue (const PropertyKey& key) const;

    /** getPropertyValue resolved with this sheet's variables. */
    juce::String getPropertyValueString (const PropertyKey& key) const;

    /** The position of the resolved value in the property's keyword list, or the default. */
    template <typename EnumType>
    EnumType getAsEnum (const PropertyKey& key, EnumType defaultValue) const
    {
        const auto index = getKeywordIndex (key);
        return index < 0 ? defaultValue : static_cast<EnumType> (index);
    }

    int getKeywordIndex (const PropertyKey& key) const;

    /** The running transition of the animator's current target for this sheet and key, if any. */
    RunningTransition getTransitionValue (const PropertyKey& key) const;

    /** The address inside a "url(...)" value (quotes removed), else empty. */
    juce::String getURL (const PropertyKey& key) const;

    /** "font-face" or "import" for a sheet written for one at-rule, else empty. */
    juce::String getAtRuleName() const;

    // Cascade ---------------------------------------------------------------------------

    /** Merges the other sheet's variables and properties in, state by state; only the listed
        names (all when empty). "all" overwrites every value; "!important" resists plain values. */
    void copyPropertiesFrom (Ptr other, const juce::StringArray& names = {});

    /** copyPropertiesFrom with the keyword database's inherited properties; nothing for null. */
    void inheritFrom (Ptr parent);

    /** Calls f for every property of None, Before and After in order until it returns true. */
    bool forEachProperty (const std::function<bool (PseudoElementType, Property&)>& f);

    /** The selectors, then a "{ }" block per non-empty pseudo-element list. */
    juce::String toString() const;

    std::vector<Property>& getProperties (PseudoElementType e) { return properties[(size_t) juce::jlimit (0, 2, (int) e)]; }
    const std::vector<Property>& getProperties (PseudoElementType e) const { return properties[(size_t) juce::jlimit (0, 2, (int) e)]; }

    ComplexSelector::List selectors;
    std::vector<std::pair<juce::String, juce::Font>> customFonts;
    juce::DynamicObject::Ptr varProperties;
    KeywordDataBase::Ptr keywordDatabase;
    std::map<juce::String, juce::uint32> defaultColours;
    float defaultFontSize = 16.0f;
    std::array<std::vector<Property>, 3> properties;
    std::array<TransitionData, 3> defaultTransitions;
    Animator* animator = nullptr;

    JUCE_DECLARE_NON_COPYABLE (StyleSheet)
};

} // namespace quor::simple_css
