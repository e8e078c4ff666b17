#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/graphics/GraphicsSources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor::ScriptingObjects
{

/** "SVG": one vector drawing handed to a script as text (Content.createSVG) and drawn by
    Graphics.drawSVG. It has no script methods; scripts keep it and pass it to drawSVG.

    The text is the memory-block Base64 form of a zstd frame (no dictionary) of the SVG
    document's UTF-8 text. The constructor decodes and expands it on the script's thread;
    the XML parse and the drawable are made on the message thread by a posted call that
    holds the object weakly (ParseLink), so an object released before that call runs is never touched.

    Outside bytes: the Base64 is read by BoundedBase64 and the expansion stopped at
    maxTextBytes (a zstd bomb stops there); the expanded bytes must be UTF-8 without zero
    bytes; the XML goes through BoundedXmlReader (at most maxElements tags, maxDepth levels,
    no entity declarations); a <use> element may not link to another <use> (JUCE's SVG
    reader follows such chains with no cycle check). Any refusal leaves the
    drawable empty for good, and getLoadResult says what was refused and where.

    Threads: constructed on the script's thread, which writes the decode result before it
    posts the parse; the drawable, the fitted bounds and the parse result are written and
    read only on the message thread.
*/
class SVGObject : public ConstScriptingObject,
                  public SvgSource
{
public:
    static constexpr size_t maxTextBytes = 4 * 1024 * 1024;
    static constexpr int maxElements = 100000;
    static constexpr int maxDepth = 64;

    SVGObject (ScriptObjectOwner* owner, const juce::String& base64Text);
    ~SVGObject() override;

    static const juce::Identifier& getStaticObjectName();
    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    /** Null while the parse is pending and for good when the text was refused. */
    juce::Drawable* getDrawable() override { return drawable.get(); }

    /** Fits the drawing into the area (only when the area changed since the last fit) and
        draws it with the opacity. Nothing while there is no drawable. Message thread. */
    void draw (juce::Graphics& g, juce::Rectangle<float> area, float opacity);

    /** Ok while pending and after a good parse; else the reason. Message thread once the
        posted parse ran (the decode part is known from construction on). */
    juce::Result getLoadResult() const { return loadResult; }

    /** True once the posted parse has run (whatever its result). Message thread. */
    bool isParsed() const noexcept { return parsed; }

    /** The SVG text inside the memory-block Base64 of a zstd frame, within maxTextBytes. */
    static juce::Result readCompressedText (const juce::String& base64Text, juce::String& svgText);

    /** The drawable of an SVG document's text, after the checks above. A text that is XML
        but no SVG JUCE can draw fails too. */
    static juce::Result parseDrawable (const juce::String& svgText, std::unique_ptr<juce::Drawable>& result);

private:
    /** Sends the reason of a refused text to the owner's console (a soft error). */
    void reportRefusal() const;

    /** The weak link of the posted parse: the destructor clears target under the lock, and
        the message thread installs its result under the same lock only while target is set,
        so the install never meets a half-destroyed object whichever thread releases it. */
    struct ParseLink
    {
        juce::CriticalSection lock;
        SVGObject* target = nullptr;
    };

    std::shared_ptr<ParseLink> parseLink;
    std::unique_ptr<juce::Drawable> drawable;
    juce::Result loadResult = juce::Result::ok();
    bool parsed = false;
};

} // namespace quor::ScriptingObjects
