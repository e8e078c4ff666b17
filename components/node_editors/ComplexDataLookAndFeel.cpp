/*
 * Paints tables, slider packs, audio thumbnails, filter graphs, analysers and envelopes in one
 * style: a flat dark panel with content in the colour of the surrounding node box. Nearly every
 * method asks getNodeColour for its colour and then varies only brightness or alpha. Line widths
 * come either from the pixel-aligned painter or from the zoom factor, so that thin lines stay thin
 * when the graph is zoomed. Methods that narrow the clip region do so inside a saved graphics
 * state, since the clip would otherwise affect whatever is drawn next.
 */
#include "components/node_editors/ComplexDataLookAndFeel.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/node_editors/ControlNodeEditors.h"
#include "node_network/editors/DataEditors.h"
#include "tools/helpers/PixelAlignedPainter.h"

#include <cmath>

namespace nodeflow::data::ui::pimpl
{
namespace
{
// Rounds to the nearest step and clamps: 0.5 gives 127.5 + 0.5 = 128, and anything from 1 upwards
// gives 255.
constexpr juce::uint8 alphaOf (float a) { return (juce::uint8) (a <= 0.0f ? 0 : a >= 1.0f ? 255 : (int) (a * 255.0f + 0.5f)); }

juce::Font boldFont (float height)
{
    return quor::FrameworkFonts::getLatoBold (height);
}
} // namespace

// Looks in three places in order: a colour set on this object, the colour of the enclosing node
// box, then the fallback. A fully transparent nodeColour means that none was set.
juce::Colour complex_ui_laf::getNodeColour (const juce::Component& c) const
{
    if (nodeColour.getAlpha() != 0)
        return nodeColour;

    bool insideBox = false;
    const auto boxColour = control::control_editor_painting::findNodeColour (c, insideBox);

    if (insideBox && boxColour.getARGB() != 0)
        return boxColour;

    return juce::Colour (fallbackColour);
}

void complex_ui_laf::drawPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colour (panelColour));
    g.fillRect (area);
    g.setColour (juce::Colour (panelOutline));
    g.drawRect (area, 1.0f);
}

float complex_ui_laf::getZoomScale (const juce::Component& c)
{
    return editor_base::getZoomProduct (c);
}

juce::uint8 complex_ui_laf::getRectangleAlpha (int index)
{
    // Index 0 is opaque and each further index fainter: 0.25 becomes alpha 64 and 0.03 becomes 8.
    // An index outside 0 to 5 yields 0, so the shape is invisible rather than read past the table.
    static constexpr float alphas[] = { 1.0f, 0.5f, 0.25f, 0.125f, 0.075f, 0.03f };
    return alphaOf (index >= 0 && index < 6 ? alphas[index] : 0.0f);
}

float complex_ui_laf::getPixelWidth (juce::Graphics& g, const juce::Component& c)
{
    return quor::PixelAlignedPainter (g, c, true).getPx();
}

// Cuts a frame out of the clip that reaches 2 pixels inwards and 2 outwards, so strokes running
// along the border do not show. For a 100 x 50 component the drawable part is 96 x 46 at (2, 2).
// The clip stays changed on return, so the caller must have saved the graphics state.
void complex_ui_laf::excludeEdgeFrame (juce::Graphics& g, const juce::Component& c)
{
    const auto b = c.getLocalBounds();
    const auto outer = b.expanded (2), inner = b.reduced (2);
    g.excludeClipRegion ({ outer.getX(), outer.getY(), outer.getWidth(), inner.getY() - outer.getY() });
    g.excludeClipRegion ({ outer.getX(), inner.getBottom(), outer.getWidth(), outer.getBottom() - inner.getBottom() });
    g.excludeClipRegion ({ outer.getX(), outer.getY(), inner.getX() - outer.getX(), outer.getHeight() });
    g.excludeClipRegion ({ inner.getRight(), outer.getY(), outer.getRight() - inner.getRight(), outer.getHeight() });
}

//==============================================================================
void complex_ui_laf::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool isDown)
{
    const auto c = getNodeColour (b).withBrightness (isDown ? 1.0f : 0.6f);
    g.setFont (boldFont (14.0f));
    const auto area = juce::Rectangle<float> (3.0f, 3.0f, juce::jmax (0.0f, b.getWidth() - 6.0f), juce::jmax (0.0f, b.getHeight() - 6.0f));
    const auto corner = area.getHeight() * 0.5f;

    if (b.getToggleState())
    {
        g.setColour (c);
        g.fillRoundedRectangle (area, corner);
        // The text lies on the filled shape here, so it needs a colour that stands out from the
        // fill; in the other branch it shares the outline's colour.
        g.setColour (c.contrasting (1.0f));
    }
    else
    {
        g.setColour (c);
        g.drawRoundedRectangle (area, corner, 2.0f);
    }

    g.drawText (b.getButtonText(), area, juce::Justification::centred, true);
}

void complex_ui_laf::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                       const juce::Slider::SliderStyle style, juce::Slider& s)
{
    // Only vertical bars are drawn; any other slider style paints nothing.
    if (style != juce::Slider::LinearBarVertical)
        return;

    constexpr float th = 6.0f;
    const auto range = s.getMaximum() - s.getMinimum();
    // An empty range would divide by zero and is treated as the minimum. The power applies the
    // slider's skew: a value at 0.25 of the range with skew 0.5 gives p = 0.5.
    auto p = range > 0.0 ? (s.getValue() - s.getMinimum()) / range : 0.0;
    p = std::pow (juce::jlimit (0.0, 1.0, std::isfinite (p) ? p : 0.0), s.getSkewFactor());
    // With both heights at 106 and p = 0.5 the thumb's top is at 106 - 0.5 * 100 = 56. At p = 0 it
    // would be 106, below the slider, so the jmin pulls it up to 100.
    const auto thumbY = juce::jmin ((float) (height - p * (height - th)), (float) s.getHeight() - th);

    const auto c = getNodeColour (s).withBrightness (1.0f).withAlpha (1.0f);
    g.setColour (c);
    g.fillRoundedRectangle (3.0f, thumbY, juce::jmax (0.0f, width - 5.0f), th, th * 0.5f);
    g.setColour (c.withAlpha ((juce::uint8) 13));
    g.fillRect (th, thumbY + th, juce::jmax (0.0f, width + 1.0f - 2.0f * th), juce::jmax (0.0f, s.getHeight() - thumbY - th));
}

//==============================================================================
void complex_ui_laf::drawTableBackground (juce::Graphics& g, quor::TableEditor&, juce::Rectangle<float> area, double)
{
    drawPanel (g, area);
}

void complex_ui_laf::drawTablePath (juce::Graphics& g, quor::TableEditor& te, const juce::Path& p, juce::Rectangle<float> area, float)
{
    quor::PixelAlignedPainter painter (g, te, true);
    const auto px = painter.getPx();

    // The grid in the context's current colour: quarters of the area.
    for (int k = 1; k <= 4; ++k)
    {
        painter.drawVerticalLine (area.getX() + k * area.getWidth() / 4.0f, area.getY(), area.getBottom());
        painter.drawHorizontalLine (area.getY() + k * area.getHeight() / 4.0f, area.getX(), area.getRight());
    }

    // Used as the curve's alpha: 0.8 at rest, 0.9 under the mouse and 1.0 while a button is held.
    auto brightness = te.isMouseOverOrDragging (true) ? 0.9f : 0.8f;

    if (te.isMouseButtonDown (true))
        brightness += 0.1f;

    const auto c = getNodeColour (te);
    const auto e = c.withBrightness (1.0f).withAlpha (alphaOf (brightness));
    juce::Path dashed;
    const float dashes[] = { 4.0f * px, 4.0f * px };
    // createDashedStroke returns the outline of the dashes, so the result is filled, not stroked.
    juce::PathStrokeType (2.0f * px).createDashedStroke (dashed, p, dashes, 2);
    g.setColour (e);
    g.fillPath (dashed);

    // The curve's alpha and the points' brightness depend on the mouse state, so the editor has to
    // repaint when that changes.
    te.setRepaintsOnMouseActivity (true);

    // Only sample lookup tables get the solid curve that follows the ruler; the cast serves as a
    // type test.
    if (auto* lookup = dynamic_cast<quor::SampleLookupTable*> (te.getEditedTable()))
    {
        juce::ignoreUnused (lookup);
        const auto r = juce::jlimit (0.0f, 1.0f, std::isfinite (te.getRulerValue()) ? te.getRulerValue() : 0.0f);
        juce::Graphics::ScopedSaveState ss (g);
        // Everything right of the ruler is clipped away: with an area 400 wide starting at 0 and a
        // ruler at 0.25, the solid curve ends at x = 100. The extra pixels around the excluded
        // rectangle catch the overhang of the 3-pixel stroke.
        const auto cut = area.getX() + r * area.getWidth();
        g.excludeClipRegion (juce::Rectangle<float> (cut, area.getY() - 1.0f, area.getRight() - cut + 2.0f, area.getHeight() + 2.0f).getSmallestIntegerContainer());
        g.setColour (c.withBrightness (1.0f).withAlpha ((juce::uint8) 230));
        g.strokePath (p, juce::PathStrokeType (3.0f));
    }

    // The highlighted range: the area under the curve, closed at the editor's bottom-right
    // corner, faintly lit between the range's left and right edges.
    const auto highlight = te.getHighlightArea();

    if (highlight.getWidth() > 0 && highlight.getHeight() > 0)
    {
        juce::Path closed (p);
        closed.lineTo ((float) te.getWidth(), (float) te.getHeight());
        closed.closeSubPath();

        juce::Graphics::ScopedSaveState ss (g);
        // The union is large enough for the two exclusions to reach beyond the editor on both
        // sides, so only the columns between the highlight's left and right edges remain.
        const auto full = te.getLocalBounds().getUnion (highlight).expanded (1);
        g.excludeClipRegion (full.withRight (highlight.getX()));
        g.excludeClipRegion (full.withLeft (highlight.getRight()));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 8));
        g.fillPath (closed);
    }
}

void complex_ui_laf::drawTablePoint (juce::Graphics& g, quor::TableEditor& te, juce::Rectangle<float> area, bool isEdge, bool isHover, bool isDragged)
{
    // The two factors multiply: 0.81 at rest, 0.9 under the mouse, 1.0 while pressed.
    float brightness = 1.0f;

    if (! te.isMouseOverOrDragging (true))
        brightness *= 0.9f;

    if (! te.isMouseButtonDown (true))
        brightness *= 0.9f;

    const auto c = getNodeColour (te).withBrightness (brightness);
    // Edge points get a larger square than inner ones, but never one wider than the area passed
    // in.
    const auto side = juce::jmin (isEdge ? 15.0f : 10.0f, area.getWidth());
    const auto square = area.withSizeKeepingCentre (side, side);
    g.setColour (c);
    g.drawRoundedRectangle (square, 3.0f, getPixelWidth (g, te));

    if (isHover || isDragged)
    {
        g.setColour (c.withAlpha ((juce::uint8) 178));
        g.fillRoundedRectangle (square, 3.0f);
    }
}

void complex_ui_laf::drawTableRuler (juce::Graphics& g, quor::TableEditor& te, juce::Rectangle<float>, float, double position)
{
    if (! std::isfinite (position))
        return;

    // The left end of a 20-pixel band centred on the position, measured over the whole editor
    // width: at width 400 and position 0.5 the band covers 190 to 210 and the thin line stands at
    // 200.
    const auto x = (float) (te.getWidth() * position) - 10.0f;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 5));
    g.fillRect (juce::Rectangle<float> (x, 0.0f, 20.0f, (float) te.getHeight()));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 178));
    g.fillRect (juce::Rectangle<float> (x + 10.0f, 0.0f, getPixelWidth (g, te), (float) te.getHeight()));
}

void complex_ui_laf::drawTableValueLabel (juce::Graphics& g, quor::TableEditor& te, juce::Font f, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
    g.fillRoundedRectangle (area.toFloat(), (float) (area.getHeight() / 2));
    g.setColour (getNodeColour (te));
    g.setFont (f);
    g.drawText (text, area, juce::Justification::centred, true);
}

//==============================================================================
void complex_ui_laf::drawSliderPackBackground (juce::Graphics& g, quor::SliderPack& s)
{
    drawPanel (g, s.getLocalBounds().toFloat());

    const int n = s.getNumSliders();

    // Without sliders only the panel is drawn; the step below divides by n.
    if (n <= 0)
        return;

    const auto step = (float) s.getWidth() / (float) n;
    quor::PixelAlignedPainter painter (g, s, true);
    g.setColour (juce::Colour (panelOutline));

    // At most one line per pixel column, whatever the slider count.
    const auto drawnStep = juce::jmax (step, painter.getPx());

    // Each line sits one pixel before the next slider. At width 200 with four sliders they fall at
    // -1, 49, 99 and 149; the next would be 199, which the limit of 198 rejects because the panel
    // outline already marks that edge.
    for (float x = -1.0f; x < s.getWidth() - 2.0f; x += drawnStep)
        painter.drawVerticalLine (x, 0.0f, (float) s.getHeight());
}

void complex_ui_laf::drawSliderPackFlashOverlay (juce::Graphics& g, quor::SliderPack& s, int, juce::Rectangle<int> area, float intensity)
{
    // A full flash is only 10 percent white. It covers the slider's column over the pack's entire
    // height, not just the area passed in.
    g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, intensity * 0.1f)));
    g.fillRect (area.getX(), 0, area.getWidth(), s.getHeight());
}

//==============================================================================
void complex_ui_laf::drawThumbnailBackground (juce::Graphics& g, quor::QuorAudioThumbnail&, bool, juce::Rectangle<int> area)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
    g.fillRect (area);
    g.drawRect (area.toFloat(), 2.0f);
}

void complex_ui_laf::drawThumbnailPath (juce::Graphics& g, quor::QuorAudioThumbnail& th, bool enabled, const juce::Path& path)
{
    const auto d = getNodeColour (th).withBrightness (1.0f);
    const auto px = getPixelWidth (g, th);
    // An enabled thumbnail gets the stronger fill and a solid outline, a disabled one a fainter
    // fill and a dashed outline.
    g.setColour (d.withAlpha ((juce::uint8) (enabled ? 76 : 26)));
    g.fillPath (path);

    if (enabled)
    {
        g.setColour (d.withAlpha (1.0f));
        g.strokePath (path, juce::PathStrokeType (px));
    }
    else
    {
        juce::Path dashed;
        const float dashes[] = { 4.0f * px, 4.0f * px };
        juce::PathStrokeType (2.0f * px).createDashedStroke (dashed, path, dashes, 2);
        g.setColour (d.withAlpha ((juce::uint8) 102));
        g.fillPath (dashed);
    }
}

void complex_ui_laf::drawThumbnailText (juce::Graphics& g, juce::Component& c, const juce::String& text, juce::Rectangle<int> area)
{
    // Dividing by the zoom keeps the label's size on screen: at zoom 2 the font height is 7
    // instead of 14. Below zoom 1 the factor stays 1, so the label shrinks along with the graph.
    const auto s = juce::jmax (1.0f, getZoomScale (c));
    auto box = area.toFloat().withSizeKeepingCentre (area.getWidth() / s, (area.getHeight() + 5) / s);

    // Text that starts with "Drop" stays centred in the area, while other text moves to the right
    // end at the top.
    if (! text.startsWith ("Drop"))
        box.setPosition ((float) (c.getX() + c.getWidth()) - 10.0f - box.getWidth(), (float) area.getY());

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
    g.fillRoundedRectangle (box, box.getHeight() * 0.5f);
    g.setColour (getNodeColour (c).withBrightness (1.0f));
    g.setFont (boldFont (14.0f / s));
    g.drawText (text, box, juce::Justification::centred, true);
}

//==============================================================================
void complex_ui_laf::drawFilterBackground (juce::Graphics& g, quor::FilterGraph& fg)
{
    drawPanel (g, fg.getLocalBounds().toFloat());
}

void complex_ui_laf::drawFilterPath (juce::Graphics& g, quor::FilterGraph& fg, const juce::Path& p)
{
    juce::Graphics::ScopedSaveState ss (g);
    excludeEdgeFrame (g, fg);
    const auto c = getNodeColour (fg);
    g.setColour (c.withAlpha ((juce::uint8) 26));
    g.fillPath (p);
    g.setColour (c.withAlpha (1.0f));
    g.strokePath (p, juce::PathStrokeType (1.5f));
}

void complex_ui_laf::drawFilterGridLines (juce::Graphics& g, quor::FilterGraph& fg, const juce::Path& grid)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    // At zoom 2 the stroke is 0.5 wide, which is again one pixel on screen. The lower bound
    // prevents a division by zero.
    g.strokePath (grid, juce::PathStrokeType (1.0f / juce::jmax (0.001f, getZoomScale (fg))));
}

//==============================================================================
void complex_ui_laf::drawAnalyserBackground (juce::Graphics& g, quor::RingBufferComponentBase&, juce::Rectangle<float> area)
{
    drawPanel (g, area);
}

void complex_ui_laf::drawAnalyserPath (juce::Graphics& g, quor::RingBufferComponentBase& ac, const juce::Path& p)
{
    // The analyser base is not a component itself; the displays inherit from both, so a cross cast
    // finds the component side. If there is none, neither bounds nor box colour are available and
    // nothing is drawn.
    const auto* c = dynamic_cast<const juce::Component*> (&ac);

    if (c == nullptr)
        return;

    juce::Graphics::ScopedSaveState ss (g);
    excludeEdgeFrame (g, *c);
    const auto colour = getNodeColour (*c);
    g.setColour (colour.withAlpha ((juce::uint8) 26));
    g.fillPath (p);
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

void complex_ui_laf::drawGoniometerDots (juce::Graphics& g, quor::RingBufferComponentBase& ac, const juce::RectangleList<float>& dots, int index)
{
    if (const auto* c = dynamic_cast<const juce::Component*> (&ac))
    {
        g.setColour (getNodeColour (*c).withAlpha (getRectangleAlpha (index)));
        g.fillRectList (dots);
    }
}

void complex_ui_laf::drawAnalyserGrid (juce::Graphics& g, quor::RingBufferComponentBase& ac, const juce::Path& p)
{
    const auto* c = dynamic_cast<const juce::Component*> (&ac);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    // Unlike the path, the grid needs no component: without one it is drawn at scale 1.
    g.strokePath (p, juce::PathStrokeType (1.0f / juce::jmax (0.001f, c != nullptr ? getZoomScale (*c) : 1.0f)));
}

//==============================================================================
void complex_ui_laf::drawAhdsrBackground (juce::Graphics& g, quor::AhdsrGraph& graph)
{
    drawAnalyserBackground (g, graph, graph.getLocalBounds().toFloat());
}

void complex_ui_laf::drawAhdsrPath (juce::Graphics& g, quor::AhdsrGraph& graph, const juce::Path& p, bool isActive)
{
    // The inactive path gets the full analyser drawing with fill and outline. The active one adds
    // only a faint fill, without an outline or the edge clipping.
    if (! isActive)
    {
        drawAnalyserPath (g, graph, p);
        return;
    }

    g.setColour (getNodeColour (graph).withAlpha ((juce::uint8) 13));
    g.fillPath (p);
}

void complex_ui_laf::drawAhdsrBall (juce::Graphics& g, quor::AhdsrGraph& graph, juce::Point<float> ballPosition)
{
    g.setColour (getNodeColour (graph).withAlpha (1.0f));
    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (ballPosition));
}

} // namespace nodeflow::data::ui::pimpl
