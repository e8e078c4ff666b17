#pragma once

#include "tools/simple_css/StyleSheetCollection.h"

namespace quor::multipage
{

/** The six built-in style sheets of dialogs, by index: "None", "Property Editor", "RawHTML",
    "Dark", "Bright", "ModalPopup". Each is composed of constant text blocks; pure, any thread. */
const juce::StringArray& getBuiltInStyleSheetNames();

/** The composed text of a built-in sheet (without additional style); empty for another index. */
juce::String getBuiltInStyleSheetCode (int index);

/** The composed text followed by the additional style, parsed. An index outside 0..5 gives an
    empty collection. */
simple_css::StyleSheet::Collection createBuiltInStyleSheet (int index, const juce::String& additionalStyle);

} // namespace quor::multipage
