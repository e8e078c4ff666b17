#pragma once

#include "scripting/graphics/DrawActions.h"
#include "scripting/graphics/GraphicsSources.h"
#include "scripting/content/ScreenshotListener.h"
#include "scripting_base/api/ScriptingObject.h"
#include "tools/blur/ShadowParameters.h"

namespace quor::ScriptedDrawActions
{

/** The records of the script graphics object: one struct per drawing call, holding the
    values converted when the script made the call and drawing them again on every replay.

    Records are made on the recording thread and never changed afterwards (except the few
    noted below); the handler's flush hands them to the message thread, which performs
    them. Most forward to one juce::Graphics call.
*/

using ActionBase = DrawActions::ActionBase;
using HashedCharPtr = dispatch::HashedCharPtr;

struct fillAll : public ActionBase
{
    explicit fillAll (juce::Colour c) : colour (c) {}
    void perform (juce::Graphics& g) override { g.fillAll (colour); }
    HashedCharPtr getDispatchId() const override { return "fillAll"; }
    const juce::Colour colour;
};

struct setColour : public ActionBase
{
    explicit setColour (juce::Colour c) : colour (c) {}
    void perform (juce::Graphics& g) override { g.setColour (colour); }
    HashedCharPtr getDispatchId() const override { return "setColour"; }
    const juce::Colour colour;
};

struct setOpacity : public ActionBase
{
    explicit setOpacity (float a) : alpha (a) {}
    void perform (juce::Graphics& g) override { g.setOpacity (alpha); }
    HashedCharPtr getDispatchId() const override { return "setOpacity"; }
    const float alpha;
};

struct setGradientFill : public ActionBase
{
    explicit setGradientFill (const juce::ColourGradient& gr) : gradient (gr) {}
    void perform (juce::Graphics& g) override { g.setGradientFill (gradient); }
    HashedCharPtr getDispatchId() const override { return "setGradientFill"; }
    const juce::ColourGradient gradient;
};

struct setFont : public ActionBase
{
    explicit setFont (const juce::Font& f) : font (f) {}
    void perform (juce::Graphics& g) override { g.setFont (font); }
    HashedCharPtr getDispatchId() const override { return "setFont"; }
    const juce::Font font;
};

struct addTransform : public ActionBase
{
    explicit addTransform (const juce::AffineTransform& t) : transform (t) {}
    void perform (juce::Graphics& g) override { g.addTransform (transform); }
    HashedCharPtr getDispatchId() const override { return "addTransform"; }
    const juce::AffineTransform transform;
};

struct fillRect : public ActionBase
{
    explicit fillRect (juce::Rectangle<float> a) : area (a) {}
    void perform (juce::Graphics& g) override { g.fillRect (area); }
    HashedCharPtr getDispatchId() const override { return "fillRect"; }
    const juce::Rectangle<float> area;
};

struct drawRect : public ActionBase
{
    drawRect (juce::Rectangle<float> a, float border) : area (a), borderSize (border) {}
    void perform (juce::Graphics& g) override { g.drawRect (area, borderSize); }
    HashedCharPtr getDispatchId() const override { return "drawRect"; }
    const juce::Rectangle<float> area;
    const float borderSize;
};

struct fillEllipse : public ActionBase
{
    explicit fillEllipse (juce::Rectangle<float> a) : area (a) {}
    void perform (juce::Graphics& g) override { g.fillEllipse (area); }
    HashedCharPtr getDispatchId() const override { return "fillEllipse"; }
    const juce::Rectangle<float> area;
};

struct drawEllipse : public ActionBase
{
    drawEllipse (juce::Rectangle<float> a, float t) : area (a), thickness (t) {}
    void perform (juce::Graphics& g) override { g.drawEllipse (area, thickness); }
    HashedCharPtr getDispatchId() const override { return "drawEllipse"; }
    const juce::Rectangle<float> area;
    const float thickness;
};

struct drawLine : public ActionBase
{
    drawLine (float x1_, float y1_, float x2_, float y2_, float t) : x1 (x1_), y1 (y1_), x2 (x2_), y2 (y2_), thickness (t) {}
    void perform (juce::Graphics& g) override { g.drawLine ({ x1, y1, x2, y2 }, thickness); }
    HashedCharPtr getDispatchId() const override { return "drawLine"; }
    const float x1, y1, x2, y2, thickness;
};

struct drawHorizontalLine : public ActionBase
{
    drawHorizontalLine (int y_, float l, float r) : y (y_), left (l), right (r) {}
    void perform (juce::Graphics& g) override { g.drawHorizontalLine (y, left, right); }
    HashedCharPtr getDispatchId() const override { return "drawHorizontalLine"; }
    const int y;
    const float left, right;
};

struct drawVerticalLine : public ActionBase
{
    drawVerticalLine (int x_, float t, float b) : x (x_), top (t), bottom (b) {}
    void perform (juce::Graphics& g) override { g.drawVerticalLine (x, top, bottom); }
    HashedCharPtr getDispatchId() const override { return "drawVerticalLine"; }
    const int x;
    const float top, bottom;
};

struct fillPath : public ActionBase
{
    explicit fillPath (const juce::Path& p) : path (p) {}
    void perform (juce::Graphics& g) override { g.fillPath (path); }
    HashedCharPtr getDispatchId() const override { return "fillPath"; }
    const juce::Path path;
};

struct drawPath : public ActionBase
{
    drawPath (const juce::Path& p, const juce::PathStrokeType& s) : path (p), stroke (s) {}
    void perform (juce::Graphics& g) override { g.strokePath (path, stroke, {}); }
    HashedCharPtr getDispatchId() const override { return "drawPath"; }
    const juce::Path path;
    const juce::PathStrokeType stroke;
};

struct drawText : public ActionBase
{
    drawText (const juce::String& t, juce::Rectangle<float> a, juce::Justification j) : text (t), area (a), justification (j) {}
    void perform (juce::Graphics& g) override { g.drawText (text, area, justification, true); }
    HashedCharPtr getDispatchId() const override { return "drawText"; }
    const juce::String text;
    const juce::Rectangle<float> area;
    const juce::Justification justification;
};

struct drawMultiLineText : public ActionBase
{
    drawMultiLineText (const juce::String& t, int x, int baseline, int width, juce::Justification j, float l)
        : text (t), startX (x), baselineY (baseline), maxLineWidth (width), justification (j), leading (l) {}

    /** Lays the text out as juce::Graphics::drawMultiLineText does and draws it, unless the
        lines run beyond what the renderer holds (many lines or a large leading). */
    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "drawMultiLineText"; }
    const juce::String text;
    const int startX, baselineY, maxLineWidth;
    const juce::Justification justification;
    const float leading;
};

/** The area is converted when recording (the painting thread never reads script values);
    a value that was no array of four numbers draws nothing. */
struct drawFittedText : public ActionBase
{
    drawFittedText (const juce::String& t, juce::Rectangle<int> a, bool valid, juce::Justification j, int lines, float scale)
        : text (t), area (a), areaIsValid (valid), justification (j), maxLines (lines), minScale (scale) {}

    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "drawFittedText"; }
    const juce::String text;
    const juce::Rectangle<int> area;
    const bool areaIsValid;
    const juce::Justification justification;
    const int maxLines;
    const float minScale;
};

struct drawImageWithin : public ActionBase
{
    drawImageWithin (const juce::Image& i, juce::Rectangle<float> a, juce::RectanglePlacement p) : image (i), area (a), placement (p) {}
    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "drawImageWithin"; }
    const juce::Image image;
    const juce::Rectangle<float> area;
    const juce::RectanglePlacement placement;
};

struct drawDropShadow : public ActionBase
{
    drawDropShadow (juce::Rectangle<int> a, const juce::DropShadow& s) : area (a), shadow (s) {}
    void perform (juce::Graphics& g) override { shadow.drawForRectangle (g, area); }
    HashedCharPtr getDispatchId() const override { return "drawDropShadow"; }
    const juce::Rectangle<int> area;
    const juce::DropShadow shadow;
};

/** Fills the clip with a new translucent colour on every replay. */
struct drawRepaintMarker : public ActionBase
{
    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "drawRepaintMarker"; }
};

/** Plain: a rounded rectangle; no corner rounded: a plain rectangle; otherwise a path with
    the chosen corners rounded. */
struct fillRoundedRect : public ActionBase
{
    fillRoundedRect (juce::Rectangle<float> a, float size, bool plainMode, const bool (&corners)[4])
        : area (a), cornerSize (size), plain (plainMode), topLeft (corners[0]), topRight (corners[1]),
          bottomLeft (corners[2]), bottomRight (corners[3]) {}

    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "fillRoundedRect"; }
    const juce::Rectangle<float> area;
    const float cornerSize;
    const bool plain, topLeft, topRight, bottomLeft, bottomRight;
};

struct drawRoundedRectangle : public ActionBase
{
    drawRoundedRectangle (juce::Rectangle<float> a, float size, float border, bool plainMode, const bool (&corners)[4])
        : area (a), cornerSize (size), borderSize (border), plain (plainMode), topLeft (corners[0]), topRight (corners[1]),
          bottomLeft (corners[2]), bottomRight (corners[3]) {}

    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "drawRoundedRectangle"; }
    const juce::Rectangle<float> area;
    const float cornerSize, borderSize;
    const bool plain, topLeft, topRight, bottomLeft, bottomRight;
};

/** Scales the image to the area's width; the y offset picks the strip that is shown. */
struct drawImage : public ActionBase
{
    drawImage (const juce::Image& i, juce::Rectangle<float> a, float s, int offset) : image (i), area (a), scale (s), yOffset (offset) {}
    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "drawImage"; }
    const juce::Image image;
    const juce::Rectangle<float> area;
    const float scale;
    const int yOffset;
};

/** The blurred shadow of the text laid out in the area (the text itself is not drawn): a
    drop shadow around the glyphs, or with `inner` a shadow inside them. Uses the font of
    the graphics context at replay. */
struct drawTextShadow : public ActionBase
{
    drawTextShadow (const juce::String& t, juce::Rectangle<float> a, juce::Justification j, const blur::ShadowParameters& s)
        : text (t), area (a), justification (j), shadow (s) {}

    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "drawTextShadow"; }
    const juce::String text;
    const juce::Rectangle<float> area;
    const juce::Justification justification;
    const blur::ShadowParameters shadow;
};

/** The shadow of everything drawn so far (the main image's alpha), at the replay's scale. */
struct addDropShadowFromAlpha : public ActionBase
{
    explicit addDropShadowFromAlpha (const juce::DropShadow& s) : shadow (s) {}
    void perform (juce::Graphics& g) override;
    bool wantsCachedImage() const override { return true; }
    HashedCharPtr getDispatchId() const override { return "addDropShadowFromAlpha"; }
    juce::DropShadow shadow; // its radius is scaled during perform and restored
};

/** The path fitted into the area inset by the radius, filled and stack-blurred; a path
    without width or height draws nothing. */
struct drawDropShadowFromPath : public ActionBase
{
    drawDropShadowFromPath (juce::Rectangle<float> a, const juce::Path& p, juce::Colour c, int r) : area (a), path (p), colour (c), radius (r) {}
    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "drawDropShadowFromPath"; }
    const juce::Rectangle<float> area;
    const juce::Path path;
    const juce::Colour colour;
    const int radius;
};

/** The spectrum image turned by a quarter turn and stretched over the area. */
struct drawFFTSpectrum : public ActionBase
{
    drawFFTSpectrum (int quality, const juce::Image& i, juce::Rectangle<float> a) : resamplingQuality (quality), image (i), area (a) {}
    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "drawFFTSpectrum"; }
    const int resamplingQuality;
    const juce::Image image;
    const juce::Rectangle<float> area;
};

/** Draws the SVG value's drawing fitted into the bounds (refitted only when they change). */
struct drawSVG : public ActionBase
{
    drawSVG (float o, juce::Rectangle<float> b, const juce::var& svg) : opacity (o), bounds (b), svgValue (svg) {}
    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "drawSVG"; }
    const float opacity;
    const juce::Rectangle<float> bounds;
    const juce::var svgValue;
};

/** Fills the area through a script shader (ScriptShader::perform) with the engine's shader
    backend (ShaderBackend::getEngineBackend), placed by the recording handler's global bounds
    and scale. Holds the handler and the shader weakly: a shader deleted after recording draws
    nothing. Its own buffer keeps the last pixels it read back (for screenshots). */
struct addShader : public ActionBase
{
    addShader (DrawActions::Handler* h, ConstScriptingObject* shader, juce::Rectangle<int> a)
        : handler (h), shaderObject (shader), area (a) {}
    void perform (juce::Graphics& g) override;
    HashedCharPtr getDispatchId() const override { return "addShader"; }
    const juce::WeakReference<DrawActions::Handler> handler;
    const juce::WeakReference<ConstScriptingObject> shaderObject;
    const juce::Rectangle<int> area;
    ScreenshotListener::CachedImageBuffer::Ptr buffer;
};

/** Draws the quarter-turned spectrum image stretched over the area (nothing for a null
    image or an empty clip). */
void drawSpectrum (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, int resamplingQuality);

} // namespace quor::ScriptedDrawActions
