// Fuzzes the SVG text that scripts hand to Content.createSVG: the input is tried both as the
// compressed Base64 form and as a plain SVG document. A refusal carries a reason and no
// drawable; a drawable made from the text draws into a small image without fault.

#include "scripting/graphics/SVGObject.h"
#include "tools/platform/OutsideData.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/JuceRuntime.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using quor::ScriptingObjects::SVGObject;

    // Larger inputs only test the size refusals, which the seeds cover.
    if (size > 1 << 20)
        return 0;

    quor::fuzz::keepJuceRuntime();

    // Text only from strict UTF-8, as every reader of outside bytes makes it.
    juce::String text;

    if (quor::outside_data::toText (data, size, text).failed())
        return 0;

    juce::String expanded;
    const auto read = SVGObject::readCompressedText (text, expanded);

    if (read.failed() == read.getErrorMessage().isEmpty() || (read.failed() && expanded.isNotEmpty()))
        __builtin_trap();

    for (const auto& svg : { text, expanded })
    {
        std::unique_ptr<juce::Drawable> drawable;
        const auto r = SVGObject::parseDrawable (svg, drawable);

        if (r.failed() != (drawable == nullptr))
            __builtin_trap();

        if (drawable != nullptr)
        {
            juce::Image image (juce::Image::ARGB, 24, 16, true);
            juce::Graphics g (image);
            drawable->setTransformToFit ({ 0.0f, 0.0f, 24.0f, 16.0f }, juce::RectanglePlacement::centred);
            drawable->draw (g, 1.0f);
        }
    }

    return 0;
}
