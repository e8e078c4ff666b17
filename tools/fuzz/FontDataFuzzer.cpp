// libFuzzer entry for font bytes from outside (a project's or an expansion's "CustomFonts"):
// FontData refuses what FreeType cannot open or what gives no height, and a typeface it makes
// reads its glyph outlines, advances and kerning on first use, here for printable ASCII and a
// few others, and draws a line of them. A crash, a sanitizer report, a glyph that is not
// finite or a hang is a finding.
//
//   ./quor-font-data-fuzzer -max_total_time=600 -max_len=300000 /tmp/fonts build/fuzz-seeds/fonts

#include "tools/platform/FontData.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/JuceRuntime.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quor::fuzz::keepJuceRuntime();

    juce::String problem;
    const auto typeface = quor::FontData::createTypeface (data, size, &problem);

    if (typeface == nullptr)
    {
        if (problem.isEmpty() && quor::FontData::check (data, size).failed())
            __builtin_trap(); // a refusal always says why
        return 0;
    }

    juce::String text;

    for (juce::juce_wchar c = 32; c < 127; ++c)
        text << juce::String::charToString (c);

    text << juce::String::charToString (0xe9) << juce::String::charToString (0x20ac) << juce::String::charToString (0xfffd);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions (text, glyphs, offsets);

    for (auto x : offsets)
        if (! std::isfinite (x))
            __builtin_trap();

    for (auto glyph : glyphs)
    {
        juce::Path outline;
        typeface->getOutlineForGlyph (glyph, outline);
        const auto bounds = outline.getBounds();

        if (! std::isfinite (bounds.getX()) || ! std::isfinite (bounds.getY()) || ! std::isfinite (bounds.getWidth()) || ! std::isfinite (bounds.getHeight()))
            __builtin_trap();
    }

    juce::Image canvas (juce::Image::ARGB, 96, 24, true);
    juce::Graphics g (canvas);
    g.setFont (juce::Font (typeface).withHeight (14.0f));
    g.drawText (text, canvas.getBounds(), juce::Justification::centredLeft, false);
    return 0;
}
