#pragma once

#include <gtest/gtest.h>

#include "tools/code_editor/TextDocument.h"

namespace mcl::test
{

inline const char* jetBrainsMonoPath = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf";

/** JetBrains Mono read from its file (Debian fonts-jetbrains-mono), not looked up by name. */
inline juce::Font loadJetBrainsMono (float height)
{
    static juce::Typeface::Ptr typeface = [] {
        juce::MemoryBlock data;

        if (! juce::File (jetBrainsMonoPath).loadFileAsData (data))
            return juce::Typeface::Ptr();

        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }();

    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font();
}

/** A code document with its text model, in the order C++ destroys them safely. */
struct EditorFixture
{
    explicit EditorFixture (const juce::String& text, float fontHeight = 15.0f, float spacing = 1.0f)
    {
        code.replaceAllContent (text);
        doc = std::make_unique<TextDocument> (code, &undo);
        doc->setFont (loadJetBrainsMono (fontHeight), spacing);
    }

    float cellWidth() const { return doc->getCellBounds().getWidth(); }

    juce::UndoManager undo;
    juce::CodeDocument code;
    std::unique_ptr<TextDocument> doc;
};

inline juce::String lineTextOf (const juce::CodeDocument& code, int line)
{
    return code.getLine (line).trimCharactersAtEnd ("\r\n");
}

} // namespace mcl::test
