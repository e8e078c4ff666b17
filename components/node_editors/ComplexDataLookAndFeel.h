#pragma once

#include "components/look_and_feel/NodeflowComboBoxLookAndFeel.h"
#include "tools/complex_data/AhdsrGraph.h"
#include "tools/complex_data/FilterGraph.h"
#include "tools/complex_data/QuorAudioThumbnail.h"
#include "tools/complex_data/RingBufferComponentBase.h"
#include "tools/complex_data/SliderPack.h"
#include "tools/complex_data/TableEditor.h"

namespace nodeflow::data::ui::pimpl
{

/** The look of the complex-data editors inside node boxes: every editor on the same dark
    panel (0xff262626 with a 0xff060609 outline), its data in the colour of the node that
    owns it. Each embedded component owns one (set by the node data editors); it keeps no
    reference to the component tree, so the colour is looked up at every draw call.

    Combo boxes (and popup menus) keep the dark pill look of the node editors' base.

    Thread contract: the message thread only (called from paint routines). */
class complex_ui_laf : public quor::NodeflowComboBoxLookAndFeel,
                       public quor::TableEditor::LookAndFeelMethods,
                       public quor::SliderPack::LookAndFeelMethods,
                       public quor::QuorAudioThumbnail::LookAndFeelMethods,
                       public quor::FilterGraph::LookAndFeelMethods,
                       public quor::RingBufferComponentBase::LookAndFeelMethods,
                       public quor::AhdsrGraph::LookAndFeelMethods
{
public:
    static constexpr juce::uint32 fallbackColour = 0xffdadada;
    static constexpr juce::uint32 panelColour = 0xff262626;
    static constexpr juce::uint32 panelOutline = 0xff060609;

    complex_ui_laf() = default;

    /** Set (alpha above 0), it wins over the colour of the node box. */
    juce::Colour nodeColour;

    /** nodeColour when set; else the colour of the nearest node box above the component
        unless it is transparent; else 0xffdadada. */
    juce::Colour getNodeColour (const juce::Component& c) const;

    /** The dark panel with its outline over the area. */
    static void drawPanel (juce::Graphics& g, juce::Rectangle<float> area);

    /** The product of (|m00| + |m11|) / 2 over the transforms of the component and its parents. */
    static float getZoomScale (const juce::Component& c);

    /** The alpha of a ring-buffer rectangle list by its age (0 newest to 5). */
    static juce::uint8 getRectangleAlpha (int index);

    // Buttons and sliders
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;

    // Tables
    void drawTableBackground (juce::Graphics& g, quor::TableEditor& te, juce::Rectangle<float> area, double rulerPosition) override;
    void drawTablePath (juce::Graphics& g, quor::TableEditor& te, const juce::Path& p, juce::Rectangle<float> area, float lineThickness) override;
    void drawTablePoint (juce::Graphics& g, quor::TableEditor& te, juce::Rectangle<float> area, bool isEdge, bool isHover, bool isDragged) override;
    void drawTableRuler (juce::Graphics& g, quor::TableEditor& te, juce::Rectangle<float> area, float lineThickness, double rulerPosition) override;
    void drawTableValueLabel (juce::Graphics& g, quor::TableEditor& te, juce::Font f, const juce::String& text, juce::Rectangle<int> area) override;

    // Slider packs
    void drawSliderPackBackground (juce::Graphics& g, quor::SliderPack& s) override;
    void drawSliderPackFlashOverlay (juce::Graphics& g, quor::SliderPack& s, int sliderIndex, juce::Rectangle<int> area, float intensity) override;

    // Audio thumbnails
    void drawThumbnailBackground (juce::Graphics& g, quor::QuorAudioThumbnail& th, bool areaIsEnabled, juce::Rectangle<int> area) override;
    void drawThumbnailPath (juce::Graphics& g, quor::QuorAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path) override;
    void drawThumbnailText (juce::Graphics& g, juce::Component& c, const juce::String& text, juce::Rectangle<int> area) override;

    // Filter graphs
    void drawFilterBackground (juce::Graphics& g, quor::FilterGraph& fg) override;
    void drawFilterPath (juce::Graphics& g, quor::FilterGraph& fg, const juce::Path& p) override;
    void drawFilterGridLines (juce::Graphics& g, quor::FilterGraph& fg, const juce::Path& grid) override;

    // Ring-buffer displays
    void drawAnalyserBackground (juce::Graphics& g, quor::RingBufferComponentBase& ac, juce::Rectangle<float> area) override;
    void drawAnalyserPath (juce::Graphics& g, quor::RingBufferComponentBase& ac, const juce::Path& p) override;
    void drawGoniometerDots (juce::Graphics& g, quor::RingBufferComponentBase& ac, const juce::RectangleList<float>& dots, int index) override;
    void drawAnalyserGrid (juce::Graphics& g, quor::RingBufferComponentBase& ac, const juce::Path& p) override;

    // Envelope graphs
    void drawAhdsrBackground (juce::Graphics& g, quor::AhdsrGraph& graph) override;
    void drawAhdsrPath (juce::Graphics& g, quor::AhdsrGraph& graph, const juce::Path& p, bool isActive) override;
    void drawAhdsrBall (juce::Graphics& g, quor::AhdsrGraph& graph, juce::Point<float> ballPosition) override;

private:
    /** Keeps drawing 2 px away from the component's edge. */
    static void excludeEdgeFrame (juce::Graphics& g, const juce::Component& c);

    static float getPixelWidth (const juce::Graphics& g);
};

} // namespace nodeflow::data::ui::pimpl
