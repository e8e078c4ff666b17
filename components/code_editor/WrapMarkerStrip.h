#pragma once

#include "tools/code_editor/TextDocument.h"

namespace mcl
{

/** The narrow strip beside the text while line wrapping is on: next to every row of a
    wrapped line except its last it draws a faint return arrow, so soft breaks can be told
    from real line ends. It follows the editor's scrolling and zoom through the editor's view
    transform. Message thread only.
*/
class WrapMarkerStrip : public juce::Component
{
public:
    explicit WrapMarkerStrip (TextDocument& doc);

    /** Stores the editor's view transform and repaints. */
    void setTransform (const juce::AffineTransform& t);

    /** The markers' boxes in strip coordinates, one per soft break of the lines that meet
        the clip (given in strip coordinates), in line order. */
    juce::Array<juce::Rectangle<float>> getMarkerBoxes (juce::Rectangle<float> clip) const;

    /** The return-arrow symbol (only its shape matters: it is scaled into each box). */
    static juce::Path createSymbol();

    void paint (juce::Graphics& g) override;

private:
    TextDocument& document;
    juce::AffineTransform transform;
    juce::Path symbol;

    JUCE_DECLARE_NON_COPYABLE (WrapMarkerStrip)
};

} // namespace mcl
