#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The typefaces markdown pages are set in, read from the font files the set-up script
    installs (Debian's fonts-lato and fonts-jetbrains-mono; paths fixed at build time), never
    looked up in the system by name: Lato Regular and Bold for text, JetBrains Mono for code,
    which pages ask for by the name "Consolas".

    Thread contract: each file is read once, on first use (thread-safe static); afterwards any
    thread may use the typefaces.
*/
struct MarkdownFonts
{
    static constexpr const char* lato = "Lato";
    static constexpr const char* codeFontName = "Consolas";

    /** The installed file of "Lato", "Lato Bold" or "JetBrains Mono"; a non-existing File otherwise. */
    static juce::File getFontFile (const juce::String& fontId);

    static juce::Typeface::Ptr getLatoRegular();
    static juce::Typeface::Ptr getLatoBold();
    static juce::Typeface::Ptr getMonospace();

    /** The embedded face for a font named "Lato" (bold or regular) or "Consolas"; null for any
        other font or when the file is missing. */
    static juce::Typeface::Ptr findTypefaceFor (const juce::Font& font);
};

/** A look-and-feel for markdown pages shown outside the framework's widgets: it resolves the markdown fonts to
    their embedded faces (a "Consolas" font keeps its name, so code runs are still found by
    name, but measures and draws as JetBrains Mono) and leaves every other font to JUCE.
    Message thread, like every look-and-feel.
*/
class MarkdownLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
};

} // namespace quor
