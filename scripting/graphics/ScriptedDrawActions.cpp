/*
 * Replays recorded drawing steps onto a juce::Graphics, covering text, images, rounded shapes,
 * shadows, spectrum images, SVGs and shaders. A step reads the values stored in its action and
 * returns early where its input gives nothing to draw. The two shadows built here are first
 * rendered into a temporary image, blurred there and then placed on the target. Two steps reach
 * objects that live outside the action, the SVG source with its remembered fit and the shader with
 * its compiled program, so what one draw leaves there affects the next.
 */
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/graphics/StackBlur.h"
#include "scripting/graphics/ScriptShader.h"

namespace quor::ScriptedDrawActions
{

void drawFittedText::perform (juce::Graphics& g)
{
    if (areaIsValid)
        g.drawFittedText (text, area, justification, maxLines, minScale);
}

void drawMultiLineText::perform (juce::Graphics& g)
{
    // Lines run rightwards from startX, so a start at or past the clip's right edge would show
    // nothing and the layout is spared.
    if (text.isEmpty() || startX >= g.getClipBounds().getRight())
        return;

    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (g.getCurrentFont(), text, (float) startX, (float) baselineY, (float) maxLineWidth, justification, leading);

    // The renderer holds device coordinates times 256 in ints; text laid out far beyond the
    // recorded geometry's bound is off any display.
    constexpr float limit = 2.0e6f;
    // A count of -1 takes the glyphs up to the end, and true includes whitespace in the bounds.
    const auto b = glyphs.getBoundingBox (0, -1, true);

    if (b.getX() >= -limit && b.getY() >= -limit && b.getRight() <= limit && b.getBottom() <= limit)
        glyphs.draw (g);
}

void drawImageWithin::perform (juce::Graphics& g)
{
    // The casts cut towards zero, so an x of 10.9 draws at 10. The final false keeps the image's
    // own colours instead of using it as a mask.
    g.drawImageWithin (image, (int) area.getX(), (int) area.getY(), (int) area.getWidth(), (int) area.getHeight(), placement, false);
}

void drawRepaintMarker::perform (juce::Graphics& g)
{
    // A new hue for each paint makes a repainted area visibly change colour; alpha 76 of 255
    // (about 30 %) leaves the content below readable.
    const auto hue = juce::Random::getSystemRandom().nextFloat();
    g.fillAll (juce::Colour::fromHSL (hue, 0.33f, 0.5f, 1.0f).withAlpha ((juce::uint8) 76));
}

namespace
{
    juce::Path roundedPath (juce::Rectangle<float> a, float size, bool tl, bool tr, bool bl, bool br)
    {
        juce::Path p;
        p.addRoundedRectangle (a.getX(), a.getY(), a.getWidth(), a.getHeight(), size, size, tl, tr, bl, br);
        return p;
    }
}

void fillRoundedRect::perform (juce::Graphics& g)
{
    if (plain)
        g.fillRoundedRectangle (area, cornerSize);
    else if (! (topLeft || topRight || bottomLeft || bottomRight))
        g.fillRect (area);
    else
        g.fillPath (roundedPath (area, cornerSize, topLeft, topRight, bottomLeft, bottomRight));
}

// The stroked path is centred on the outline while drawRect stays inside the area: with a border
// of 4, the path reaches 2 beyond the area and the rectangle does not.
void drawRoundedRectangle::perform (juce::Graphics& g)
{
    if (plain)
        g.drawRoundedRectangle (area, cornerSize, borderSize);
    else if (! (topLeft || topRight || bottomLeft || bottomRight))
        g.drawRect (area, borderSize);
    else
        g.strokePath (roundedPath (area, cornerSize, topLeft, topRight, bottomLeft, bottomRight), juce::PathStrokeType (borderSize), {});
}

void drawImage::perform (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    // A very narrow area gives a huge scale: the source height is held to the int range.
    const auto sourceHeight = (int) juce::jlimit (-1.0e9, 1.0e9, (double) area.getHeight() * (double) scale);

    // Takes a full-width strip of the image starting at row yOffset. An area 100 high with scale 2
    // shows 200 source rows.
    g.drawImage (image, (int) area.getX(), (int) area.getY(), (int) area.getWidth(), (int) area.getHeight(),
                 0, yOffset, image.getWidth(), sourceHeight, false);
}

void drawTextShadow::perform (juce::Graphics& g)
{
    if (text.isEmpty() || area.isEmpty() || g.isClipEmpty())
        return;

    juce::GlyphArrangement glyphs;
    // The line is laid out at the origin, cut with an ellipsis at the area's width, and moved into
    // the area by the justification afterwards.
    glyphs.addCurtailedLineOfText (g.getCurrentFont(), text, 0.0f, 0.0f, area.getWidth(), true);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification);

    juce::Path textPath;
    glyphs.createPath (textPath);

    if (textPath.isEmpty())
        return;

    const auto r = juce::jlimit (0, 254, shadow.radius);
    const auto spread = juce::jlimit (0, 254, shadow.spread);
    const auto offset = shadow.offset.toFloat();
    // Room on each side for the spread, the blur and two spare pixels: radius 10 and spread 3 give
    // 15. Without it the blur would be cut off at the image's edge.
    const auto margin = (float) (r + spread + 2);

    // The shadow is drawn into an image around the glyphs (an inner shadow: around the area).
    const auto imageArea = (shadow.inner ? area : textPath.getBounds()).expanded (margin).getSmallestIntegerContainer();

    if (imageArea.isEmpty() || imageArea.getWidth() > 8192 || imageArea.getHeight() > 8192)
        return;

    // One channel is enough, since the image holds coverage and the colour is applied when it is
    // drawn.
    juce::Image shadowImage (juce::Image::SingleChannel, imageArea.getWidth(), imageArea.getHeight(), true);

    {
        juce::Graphics sg (shadowImage);
        sg.addTransform (juce::AffineTransform::translation ((float) -imageArea.getX(), (float) -imageArea.getY()));
        sg.setColour (juce::Colours::white);

        if (shadow.inner)
        {
            // Everything but the glyphs casts the inner shadow.
            juce::Path outside;
            outside.addRectangle (imageArea.toFloat());
            outside.addPath (textPath);
            // With the even-odd rule a point inside a glyph lies in both the rectangle and the
            // glyph and is left out, which cuts the letters out of the fill.
            outside.setUsingNonZeroWinding (false);
            sg.fillPath (outside);
        }
        else
        {
            sg.fillPath (textPath);

            // A stroke is centred on the outline, so a spread of 3 needs a width of 6 to grow the
            // glyphs by 3.
            if (spread > 0)
                sg.strokePath (textPath, juce::PathStrokeType ((float) spread * 2.0f));
        }
    }

    if (r > 0)
        ImageEffects::applyStackBlur (shadowImage, r);

    const juce::Graphics::ScopedSaveState ss (g);

    // The clip keeps the inner shadow within the letters; the saved state removes it again
    // afterwards.
    if (shadow.inner)
        g.reduceClipRegion (textPath);

    g.setColour (shadow.colour);
    // The final true fills the image's alpha with the current colour, so setColour must come
    // first.
    g.drawImageAt (shadowImage, imageArea.getX() + (int) offset.x, imageArea.getY() + (int) offset.y, true);
}

void addDropShadowFromAlpha::perform (juce::Graphics& g)
{
    if (! mainImage.isValid() || mainImage.getWidth() == 0 || mainImage.getHeight() == 0)
        return;

    // The action can be drawn repeatedly, so the scaled radius is put back at the end. Otherwise a
    // radius of 10 at scale 2 would become 20, then 40.
    const auto storedRadius = shadow.radius;
    shadow.radius = (int) ((float) storedRadius * scaleFactor);

    if (shadow.radius > 0)
    {
        // The image covers the visible part from imageOrigin on: it is placed back there.
        const juce::Graphics::ScopedSaveState ss (g);
        g.addTransform (juce::AffineTransform::translation ((float) imageOrigin.x * scaleFactor, (float) imageOrigin.y * scaleFactor));
        // The transform added last acts first, so the image is shrunk before it is moved.
        g.addTransform (juce::AffineTransform::scale (1.0f / scaleFactor));
        shadow.drawForImage (g, mainImage);
    }

    shadow.radius = storedRadius;
}

void drawDropShadowFromPath::perform (juce::Graphics& g)
{
    const auto bounds = path.getBounds();

    // A path without width or height cannot be fitted (it would be scaled by infinity).
    if (path.isEmpty() || bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    const auto r = (float) radius;
    const auto s = scaleFactor;

    // The shape sits one radius inside the shadow image. An area of 100 x 50 with radius 10 at
    // scale 2 gives a shape of 200 x 100 at (20, 20) in an image of 240 x 140.
    const auto inner = juce::Rectangle<float> (r, r, area.getWidth(), area.getHeight()) * s;

    if (inner.isEmpty())
        return;

    // A copy is fitted, so the stored path is unchanged for the next draw.
    auto fitted = path;
    fitted.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                               .scaled (inner.getWidth() / bounds.getWidth(), inner.getHeight() / bounds.getHeight())
                               .translated (inner.getX(), inner.getY()));

    const auto outer = juce::Rectangle<float> (area.getX() - r, area.getY() - r,
                                               juce::jmax (0.0f, area.getWidth() + 2.0f * r),
                                               juce::jmax (0.0f, area.getHeight() + 2.0f * r)) * s;

    const auto w = (int) outer.getWidth();
    const auto h = (int) outer.getHeight();

    // Shadows larger than any display are skipped rather than allocated.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return;

    juce::Image shadowImage (juce::Image::ARGB, w, h, true);

    {
        juce::Graphics sg (shadowImage);
        sg.setColour (colour);

        if (! sg.isClipEmpty())
            sg.fillPath (fitted);
    }

    ImageEffects::applyStackBlur (shadowImage, radius);

    if (! g.isClipEmpty())
        g.drawImageTransformed (shadowImage, juce::AffineTransform::translation ((float) (int) outer.getX(), (float) (int) outer.getY()));
}

void drawSpectrum (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, int resamplingQuality)
{
    const juce::Graphics::ScopedSaveState ss (g);
    g.setImageResamplingQuality ((juce::Graphics::ResamplingQuality) juce::jlimit (0, 2, resamplingQuality));

    if (! image.isValid() || g.isClipEmpty() || area.isEmpty())
        return;

    // After the quarter turn the image's height runs across the area. A 200 x 100 image in a 300 x
    // 80 area is scaled by 300 / 100 = 3 across and 80 / 200 = 0.4 down.
    const auto iw = (float) image.getWidth();
    const auto ih = (float) image.getHeight();
    const auto centre = area.toFloat().getCentre();

    // Turned by 3/2 pi about the image centre, then stretched so the image width spans the
    // area's height and its height the area's width, centred on the area.
    const auto t = juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 1.5f, iw * 0.5f, ih * 0.5f)
                       .translated (-iw * 0.5f, -ih * 0.5f)
                       .scaled ((float) area.getWidth() / ih, (float) area.getHeight() / iw)
                       .translated (centre.x, centre.y);

    g.drawImageTransformed (image, t);
}

void drawFFTSpectrum::perform (juce::Graphics& g)
{
    drawSpectrum (g, image, area.toNearestInt(), resamplingQuality);
}

void drawSVG::perform (juce::Graphics& g)
{
    auto* source = dynamic_cast<ScriptingObjects::SvgSource*> (svgValue.getObject());

    if (source == nullptr)
        return;

    auto* drawable = source->getDrawable();

    if (drawable == nullptr)
        return;

    // The fit is remembered on the source because the transform belongs to its drawable. Actions
    // that share a source but use different bounds refit it in turn.
    if (source->lastFittedBounds != bounds)
    {
        drawable->setTransformToFit (bounds, juce::RectanglePlacement::centred);
        source->lastFittedBounds = bounds;
    }

    drawable->draw (g, opacity);
}

void addShader::perform (juce::Graphics& g)
{
    auto* shader = dynamic_cast<ScriptingObjects::ScriptShader*> (shaderObject.get());

    if (shader == nullptr || ! shader->hasProgram())
        return;

    // Registering on each draw is harmless, as a display is kept once. It must come before
    // perform, which may compile and report to the displays known by then. Without a handler the
    // scale is 1 and the bounds are empty.
    auto* h = handler.get();

    // The panel that draws the shader shows its compile errors.
    shader->addErrorDisplay (h);

    const auto k = h != nullptr ? h->getScaleFactor() : 1.0f;
    const auto global = h != nullptr ? h->getGlobalBounds() : juce::Rectangle<int>();
    // Logical height times scale gives physical pixels: 600 at 1.5 is 900.
    const auto topHeight = h != nullptr ? juce::roundToInt ((float) h->getTopLevelBounds().getHeight() * k) : 0;

    // The buffer goes in by reference, so an image read back during this draw stays with the
    // action.
    shader->perform (g, ShaderBackend::getEngineBackend(), area, global, topHeight, k, buffer);
}

} // namespace quor::ScriptedDrawActions
