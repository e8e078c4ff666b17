/*
 * Turns a sheet's properties into juce::FlexItem and juce::FlexBox values and measures the box a
 * text needs. getFlexItem reads the written lengths first, with -1 standing for "not set", then
 * lets the kind of component fill the gaps, and reads the flex factors and keywords last. Text is
 * measured through the sheet's own font, bounds, padding and margin in state 0, so a pseudo-class
 * does not change the measured size.
 */
#include "tools/markdown/SimpleMarkdownDisplay.h"
#include "tools/simple_css/ExpressionParser.h"
#include "tools/simple_css/FlexboxComponent.h"
#include "tools/simple_css/StyleSheet.h"

namespace quor::simple_css
{

namespace
{
/** Plain numbers evaluate to themselves and percentages to a hundredth of their number. */
float flexUnitValue (const juce::String& text)
{
    const auto v = ExpressionParser::evaluate (text, { false, { 0.0f, 0.0f, 1.0f, 1.0f }, 16.0f });
    // Infinity and NaN become 0 instead of reaching the flex layout, whose sums they would spoil.
    return std::isfinite (v) ? juce::jlimit (-1.0e6f, 1.0e6f, v) : 0.0f;
}

template <typename EnumType>
EnumType flexKeyword (const StyleSheet& s, const PropertyKey& key, EnumType defaultValue)
{
    return s.keywordDatabase != nullptr ? s.getAsEnum (key, defaultValue) : defaultValue;
}
} // namespace

juce::FlexItem StyleSheet::getFlexItem (juce::Component* c, juce::Rectangle<float> fullArea) const
{
    juce::FlexItem item;
    item.associatedComponent = c;

    // -1 equals juce::FlexItem::notAssigned, and convertLength also returns it for "auto", so an
    // unset and an automatic length take the same fallbacks below.
    auto length = [&] (const char* name) { return getPixelValue (fullArea, { name, 0 }, -1.0f); };

    item.width = length ("width");
    item.height = length ("height");
    item.minWidth = length ("min-width");
    item.maxWidth = length ("max-width");
    item.minHeight = length ("min-height");
    item.maxHeight = length ("max-height");

    if (auto* b = dynamic_cast<juce::Button*> (c))
    {
        // The measured size already includes padding and margin, and it replaces only the
        // dimension that the sheet leaves open.
        const auto size = getSizeForText (b->getButtonText());

        if (item.width == -1.0f)
            item.width = size.getWidth();
        if (item.height == -1.0f)
            item.height = size.getHeight();
    }

    // A markdown display without a height takes its text's height at the item's width (an
    // unset width asks for the last height laid out).
    // A display that fits itself to its text is one pixel higher, as its setText makes it.
    if (auto* markdown = dynamic_cast<SimpleMarkdownDisplay*> (c); markdown != nullptr && item.height == -1.0f)
        item.height = markdown->renderer.getHeightForWidth (juce::jmax (0.0f, item.width)) + (markdown->resizeToFitText ? 1.0f : 0.0f);

    if (auto* text = dynamic_cast<FlexboxComponent::SimpleTextDisplay*> (c))
    {
        // The height is that of one line, because getSizeForText counts the font height once and
        // does not wrap.
        const auto size = getSizeForText (text->text);

        if (item.height == -1.0f)
            item.height = size.getHeight();
        if (item.width == -1.0f)
            item.width = size.getWidth() + 4.0f;
    }

    if (auto* fc = dynamic_cast<FlexboxComponent*> (c))
    {
        if (fc->wrapperMode)
        {
            // A wrapper is laid out with its first child's item. The component must be swapped, or
            // the layout would move the child instead of the wrapper, and the wrapper's own order,
            // alignment and flex factors are not read.
            auto inner = fc->getFlexItemOfFirstChild (fullArea);
            inner.associatedComponent = c;
            return inner;
        }

        // Only a written "auto" asks the children; an unset width stays -1. The width is settled
        // before the height, which depends on it.
        if (getPropertyValueString ({ "width", 0 }) == "auto")
            item.width = fc->getAutoWidthForHeight (item.height);

        if (getPropertyValueString ({ "height", 0 }) == "auto")
        {
            // Children have only the width between the paddings: 200 wide with 10 on each side
            // asks for the height at 180.
            const auto padding = getPixelValue (fullArea, { "padding-left", 0 }, 0.0f)
                                 + getPixelValue (fullArea, { "padding-right", 0 }, 0.0f);
            item.height = fc->getAutoHeightForWidth (item.width - padding);
        }
    }

    if (getPropertyValue ({ "order", 0 }).isValid())
        item.order = getPropertyValueString ({ "order", 0 }).getIntValue();

    item.alignSelf = flexKeyword (*this, { "align-self", 0 }, juce::FlexItem::AlignSelf::autoAlign);

    // Unwritten factors keep the defaults of juce::FlexItem; a written "50%" gives 0.5 and "2"
    // gives 2.
    if (getPropertyValue ({ "flex-grow", 0 }).isValid())
        item.flexGrow = flexUnitValue (getPropertyValueString ({ "flex-grow", 0 }));
    if (getPropertyValue ({ "flex-shrink", 0 }).isValid())
        item.flexShrink = flexUnitValue (getPropertyValueString ({ "flex-shrink", 0 }));
    if (getPropertyValue ({ "flex-basis", 0 }).isValid())
        item.flexBasis = flexUnitValue (getPropertyValueString ({ "flex-basis", 0 }));

    return item;
}

juce::FlexBox StyleSheet::getFlexBox() const
{
    juce::FlexBox box;

    // Without "display: flex" the caller gets an untouched juce::FlexBox and the other flex
    // properties are ignored.
    if (getPropertyValueString ({ "display", 0 }) != "flex")
        return box;

    box.flexDirection = flexKeyword (*this, { "flex-direction", 0 }, juce::FlexBox::Direction::row);
    box.flexWrap = flexKeyword (*this, { "flex-wrap", 0 }, juce::FlexBox::Wrap::noWrap);
    box.justifyContent = flexKeyword (*this, { "justify-content", 0 }, juce::FlexBox::JustifyContent::flexStart);
    // Items and lines are centred by default here, whereas juce::FlexBox itself would stretch
    // them.
    box.alignItems = flexKeyword (*this, { "align-items", 0 }, juce::FlexBox::AlignItems::center);
    box.alignContent = flexKeyword (*this, { "align-content", 0 }, juce::FlexBox::AlignContent::center);
    return box;
}

juce::Rectangle<float> StyleSheet::getSizeForText (const juce::String& text) const
{
    const PseudoState plain (0);
    const auto f = getFont (plain, {});
    const auto shown = getText (text, plain);
    // The text's own size is the area, so a written width or height can only shrink the box, and
    // percentages refer to the text.
    auto r = getBounds ({ 0.0f, 0.0f, f.getStringWidthFloat (shown), f.getHeight() }, plain);
    r = expandArea (expandArea (r, { "padding", plain }), { "margin", plain });

    const auto before = getPseudoArea (r, 0, PseudoElementType::Before);
    const auto position = getPositionType (PseudoState (0, PseudoElementType::Before));

    if (before.getWidth() > 0.0f && before.getHeight() > 0.0f && position != 2 && position != 3)
        r.setWidth (juce::jmax (0.0f, r.getWidth() + before.getWidth()));

    // Expanding moved the origin to negative coordinates, such as x = -10 for a left padding of
    // 10; only the size is of use to callers.
    return { 0.0f, 0.0f, r.getWidth(), r.getHeight() };
}

} // namespace quor::simple_css
