#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/graphics/DrawActions.h"

namespace quor
{
class MainController;
}

namespace quor::ScriptingObjects
{

/** "Graphics": what a paint routine, a look-and-feel function or a drag-image routine draws
    with. It never touches pixels: each of its 50 methods converts its arguments and records
    one draw action (or changes the layer state) in its own DrawActions::Handler. The owner
    calls flush() when the routine has returned; the painting side replays the flushed list.

    Values: numbers are cleaned (anything that is not a normal finite float becomes 0),
    areas and points that are not arrays of the right length read as empty / (0, 0), bad
    colours as transparent black, unknown justifications as centred; a method that cannot
    record reports why to the debug log and records nothing (see the .cpp per method).
    Integer arguments are held at the int range (NaN gives 0); shadow radii are limited to
    0 .. 254, blur amounts to 0 .. 100.

    Geometry bound: JUCE's software renderer keeps device coordinates times 256 in ints (so
    about +-8.4 million pixels). Every coordinate, size and gradient point that is recorded
    is held inside +-maxCoordinate, line and stroke thicknesses and corner sizes inside
    +-maxThickness, and a path whose bounds reach beyond maxCoordinate is not recorded. A
    rotate or flip that would move the recording's accumulated transform more than
    maxCoordinate away is not recorded either, so with a replay scale of up to 2 the
    renderer sees at most about 5 million pixels. Values inside the bounds are recorded
    unchanged.

    Memory: one recording holds at most maxActionsPerRecording actions; the calls beyond are
    dropped, with one console line per recording.

    Threads: the recording thread of its owner (the scripting thread for panels, the
    message thread for look-and-feel functions), one at a time; the hand-over to painting
    is the handler's flush.
*/
class GraphicsObject : public ConstScriptingObject
{
public:
    static constexpr int maxActionsPerRecording = 100000;
    static constexpr float maxCoordinate = 1.0e6f;
    static constexpr float maxThickness = 1.0e4f;

    /** parent: the script object whose routine draws (a panel, a look-and-feel object or a
        dragged component); images are looked up through it when it is a
        LoadedImageSource, and addNoise measures it when it is a script component. */
    GraphicsObject (ScriptObjectOwner* owner, ConstScriptingObject* parent);
    ~GraphicsObject() override;

    static const juce::Identifier& getStaticObjectName();
    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    DrawActions::Handler& getDrawHandler() noexcept { return drawActionHandler; }

    /** Hands the recording to the painting side and starts a new one. */
    void flush();

    /** Empties the recording (the shown list stays). */
    void clearRecording();

    /** Records an action made outside the script methods (a panel's fixed image). */
    void addDrawAction (DrawActions::ActionBase* action);

    /** Actions recorded since the last flush (nested ones included). */
    int getNumRecordedActions() const noexcept { return numRecorded; }

    /** The font name, height and kerning the next getStringWidth measures with. */
    const juce::String& getCurrentFontName() const noexcept { return currentFontName; }
    float getCurrentFontHeight() const noexcept { return currentFontHeight; }
    float getCurrentKerningFactor() const noexcept { return currentKerningFactor; }

    // Script methods ================================================================

    void fillAll (const juce::var& colour);
    void setColour (const juce::var& colour);
    void setOpacity (const juce::var& alphaValue);
    void drawRect (const juce::var& area, const juce::var& borderSize);
    void fillRect (const juce::var& area);
    void drawRoundedRectangle (const juce::var& area, const juce::var& cornerData, const juce::var& borderSize);
    void fillRoundedRectangle (const juce::var& area, const juce::var& cornerData);
    void drawLine (const juce::var& x1, const juce::var& x2, const juce::var& y1, const juce::var& y2, const juce::var& lineThickness);
    void drawHorizontalLine (const juce::var& y, const juce::var& x1, const juce::var& x2);
    void drawVerticalLine (const juce::var& x, const juce::var& y1, const juce::var& y2);
    void setFont (const juce::var& fontName, const juce::var& fontSize);
    void setFontWithSpacing (const juce::var& fontName, const juce::var& fontSize, const juce::var& spacing);
    void drawText (const juce::var& text, const juce::var& area);
    void drawAlignedText (const juce::var& text, const juce::var& area, const juce::var& alignment);
    void drawAlignedTextShadow (const juce::var& text, const juce::var& area, const juce::var& alignment, const juce::var& shadowData);
    void drawFittedText (const juce::var& text, const juce::var& area, const juce::var& alignment, const juce::var& maxLines,
                         const juce::var& scale);
    void drawMultiLineText (const juce::var& text, const juce::var& xy, const juce::var& maxWidth, const juce::var& alignment,
                            const juce::var& leading);
    void drawMarkdownText (const juce::var& markdownRenderer);
    void drawSVG (const juce::var& svgObject, const juce::var& bounds, const juce::var& opacity);
    void setGradientFill (const juce::var& gradientData);
    void drawEllipse (const juce::var& area, const juce::var& lineThickness);
    void fillEllipse (const juce::var& area);
    void drawImage (const juce::var& imageName, const juce::var& area, const juce::var& xOffset, const juce::var& yOffset);
    void drawDropShadow (const juce::var& area, const juce::var& colour, const juce::var& radius);
    void drawDropShadowFromPath (const juce::var& path, const juce::var& area, const juce::var& colour, const juce::var& radius,
                                 const juce::var& offset);
    void addDropShadowFromAlpha (const juce::var& colour, const juce::var& radius);
    void drawTriangle (const juce::var& area, const juce::var& angle, const juce::var& lineThickness);
    void fillTriangle (const juce::var& area, const juce::var& angle);
    void fillPath (const juce::var& path, const juce::var& area);
    void drawPath (const juce::var& path, const juce::var& area, const juce::var& strokeStyle);
    void rotate (const juce::var& angleInRadian, const juce::var& center);
    void drawFFTSpectrum (const juce::var& fftObject, const juce::var& area);
    void beginLayer (const juce::var& drawOnParent);
    void gaussianBlur (const juce::var& blurAmount);
    void boxBlur (const juce::var& blurAmount);
    void desaturate();
    void addNoise (const juce::var& noiseAmount);
    void applyMask (const juce::var& path, const juce::var& area, const juce::var& invert);
    void flip (const juce::var& horizontally, const juce::var& totalArea);
    void applyHSL (const juce::var& hue, const juce::var& saturation, const juce::var& lightness);
    void applyGamma (const juce::var& gamma);
    void applyGradientMap (const juce::var& darkColour, const juce::var& brightColour);
    void applySharpness (const juce::var& delta);
    void applySepia();
    void applyVignette (const juce::var& amount, const juce::var& radius, const juce::var& falloff);
    bool applyShader (const juce::var& shader, const juce::var& area);
    void endLayer();
    void beginBlendLayer (const juce::var& blendMode, const juce::var& alpha);
    double getStringWidth (const juce::var& text);
    void drawRepaintMarker (const juce::var& label);

private:
    MainController* getMainController() const;
    juce::Font findFont (const juce::String& name, float size) const;
    void record (DrawActions::ActionBase* action);
    bool addPostAction (DrawActions::PostActionBase* action, const char* errorWithoutLayer);
    void recordImagePlaceholder (juce::Rectangle<float> area);

    juce::Font currentFont { 14.0f };
    juce::String currentFontName;
    float currentKerningFactor = 0.0f;
    float currentFontHeight = 13.0f;
    juce::WeakReference<ConstScriptingObject> parent;
    DrawActions::Handler drawActionHandler;
    int numRecorded = 0;
    bool capReported = false;
    juce::AffineTransform recordedTransform; // product of the rotations and flips since the last flush
    void recordTransform (const juce::AffineTransform& t);
};

} // namespace quor::ScriptingObjects
