#pragma once

#include "tools/simple_css/KeywordDataBase.h"
#include "tools/simple_css/Selector.h"
#include "tools/simple_css/ShadowData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <optional>

namespace quor::simple_css
{

class Animator;
struct BorderData;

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

    // Metrics (StyleSheetQueries.cpp) -------------------------------------------------------

    /** A colour, or a gradient when the gradient has stops. */
    using ColourOrGradient = std::pair<juce::Colour, juce::ColourGradient>;

    /** Pixels of a set value text for the key: "auto" gives -1; names with "top"/"bottom" and
        the heights are measured against the area's height, the others against its width. */
    float convertLength (const PropertyKey& key, juce::Rectangle<float> area, const juce::String& text) const;

    /** The key's length (following a running transition), or nothing when it is unset. */
    std::optional<float> getOptionalLength (const PropertyKey& key, bool useWidth, juce::Rectangle<float> area) const;

    /** The key's length in pixels (following a running transition), or the default when unset. */
    float getPixelValue (juce::Rectangle<float> area, const PropertyKey& key, float defaultValue = 0.0f) const;

    /** The area with the four sides of a property like "margin" or "padding" removed. */
    juce::Rectangle<float> getArea (juce::Rectangle<float> area, const PropertyKey& key) const;

    /** The area grown by the four sides of the property. */
    juce::Rectangle<float> expandArea (juce::Rectangle<float> area, const PropertyKey& key) const;

    juce::Font getFont (PseudoState state, juce::Rectangle<float> area) const;
    int getJustification (PseudoState state, int defaultHorizontalFlags = juce::Justification::horizontallyCentred) const;
    juce::MouseCursor getMouseCursor() const;

    /** The element's bounds inside the area from its sizes, limits and offsets. */
    juce::Rectangle<float> getBounds (juce::Rectangle<float> area, PseudoState state) const;

    /** The text shown: "content" replaces it, "text-transform" changes its case. */
    juce::String getText (const juce::String& text, PseudoState state) const;

    /** The flex item of a child component from its sheet (percentages of the full area); sizes
        left unset are -1, buttons and text displays take their text size, styled containers
        their auto sizes. */
    juce::FlexItem getFlexItem (juce::Component* c, juce::Rectangle<float> fullArea) const;

    /** The container's direction, wrapping and alignment; JUCE's defaults unless "display: flex". */
    juce::FlexBox getFlexBox() const;

    /** (0, 0, w, h): the room the text needs with its font, sizes, padding, margin and "::before" box. */
    juce::Rectangle<float> getSizeForText (const juce::String& text) const;

    /** "position" as 0 initial, 1 relative, 2 absolute, 3 fixed. */
    int getPositionType (PseudoState state) const;

    /** The box of "::before" or "::after": empty unless it declares "content" before any
        "display" and its display is not "none". */
    juce::Rectangle<float> getPseudoArea (juce::Rectangle<float> area, int stateFlags, PseudoElementType element) const;

    /** The area less the pseudo-element boxes that sit at its left or right edge. */
    juce::Rectangle<float> truncateBeforeAndAfter (juce::Rectangle<float> area, int stateFlags) const;

    // Paint (StyleSheetQueries.cpp) ---------------------------------------------------------

    /** The colour or gradient of a colour property ("background" reads "background-color");
        the area is changed by "background-size" and "background-position". */
    ColourOrGradient getColourOrGradient (juce::Rectangle<float>& area, PropertyKey key, juce::Colour defaultColour = {}) const;

    /** The "transform" about the area's centre, identity when unset. */
    juce::AffineTransform getTransform (juce::Rectangle<float> area, PseudoState state) const;

    /** The drop (inset false) or inner shadows of a shadow property. */
    ShadowData::ParameterList getShadow (juce::Rectangle<float> area, const PropertyKey& key, bool inset) const;

    /** The "opacity" of the state, 1 when unset. */
    float getOpacity (int stateFlags) const;

    /** The outline of the box: a path from "background-image" path data, else the area with its corner radii. */
    juce::Path getBorderPath (juce::Rectangle<float> area, PseudoState state) const;

    /** The per-side border of the box; empty when the sheet names no side property. */
    BorderData getBorderData (juce::Rectangle<float> area, PseudoState state) const;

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

    /** Counts the writes through setVariable, copyVarProperties, copyPropertiesFrom,
        inheritFrom and forEachProperty (whose callback may write), so that a reader can keep
        answers derived from the sheet until it changes. A writer that edits `properties` or
        `varProperties` directly calls markChanged. */
    juce::uint32 getChangeCount() const noexcept { return changeCount; }
    void markChanged() noexcept { ++changeCount; }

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

private:
    juce::uint32 changeCount = 0;

    JUCE_DECLARE_NON_COPYABLE (StyleSheet)
};

} // namespace quor::simple_css
