#pragma once

#include "tools/simple_css/CSSRootComponent.h"

namespace quor::simple_css
{

/** Draws JUCE widgets from the style sheets of a root. Stand-in on juce::LookAndFeel_V3 until
    the project's global look-and-feel exists: it keeps its root and draws nothing of its own. */
class StyleSheetLookAndFeel : public juce::LookAndFeel_V3
{
public:
    explicit StyleSheetLookAndFeel (CSSRootComponent& r) : root (r) {}

    CSSRootComponent& root;
};

} // namespace quor::simple_css
