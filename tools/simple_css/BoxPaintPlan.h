#pragma once

#include "tools/simple_css/BorderData.h"

#include <optional>

namespace quor::simple_css
{

/** Everything the renderer reads from a sheet to paint one element's box (the areas, the
    transform, the paths, the fills, the shadows, the border and the pseudo-element boxes),
    worked out once and kept by the element's watcher item. It holds for one sheet at one
    change count, one pseudo-class state, one area and one margin rule; the renderer does not
    keep it while a transition runs on the sheet. Message thread only. */
struct BoxPaintPlan
{
    /** The key a kept plan must match to be reused. */
    struct Key
    {
        const StyleSheet* sheet = nullptr;
        juce::uint32 changeCount = 0;
        int state = 0;
        juce::Rectangle<float> area;
        bool applyMargin = true;

        bool operator== (const Key& o) const
        {
            return sheet == o.sheet && changeCount == o.changeCount && state == o.state && area == o.area && applyMargin == o.applyMargin;
        }
    };

    Key key;
    bool hidden = false; ///< "display: none"
    juce::Rectangle<float> box;
    juce::AffineTransform transform;
    juce::Path outline, strokePath, fillPath;
    bool fillIsRectangle = false;
    float borderWidth = 0.0f;
    juce::String imageURL;
    juce::FillType fill, borderFill;
    bool fillIsOpaque = false;
    ShadowData::ParameterList dropShadows, insetShadows;
    BorderData border;

    struct PseudoBox
    {
        juce::Rectangle<float> area;
        juce::String content;
    };

    std::array<PseudoBox, 2> pseudoBoxes; ///< "::before" and "::after"; empty areas are not drawn
};

} // namespace quor::simple_css
