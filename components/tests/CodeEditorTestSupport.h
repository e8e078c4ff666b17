/*
 * Lets a test drive a text editor with key presses, mouse events and painting, without opening a
 * window, and read the outcome as short strings. EditorRig joins a code document, a text model on
 * it and an editor on that model: input goes in through the editor, text is read back from the
 * document and selections from the model. Positions hold the line in x and the column in y, both
 * counted from zero. The pixel counter examines images such as the one the rig paints.
 */
#pragma once

#include <gtest/gtest.h>

#include "components/code_editor/TextEditor.h"
#include "components/look_and_feel/FrameworkFonts.h"

namespace mcl::test
{

/** "caretLine:caretColumn-anchorLine:anchorColumn" per selection, joined by spaces. */
inline juce::String selectionsOf (const TextDocument& doc)
{
    juce::StringArray parts;

    for (const auto& s : doc.getSelections())
        parts.add (juce::String (s.caret.x) + ":" + juce::String (s.caret.y) + "-" + juce::String (s.anchor.x) + ":" + juce::String (s.anchor.y));

    return parts.joinIntoString (" ");
}

/** A code document, its text model and an editor on it (800 × 600, manual clock), in the order
    C++ destroys them safely. */
struct EditorRig
{
    explicit EditorRig (const juce::String& text, int width = 800, int height = 600)
    {
        code.replaceAllContent (text);
        // Loading the text is itself an edit, so its history is dropped: undo in a test goes back
        // no further than the starting text.
        code.clearUndoHistory();
        doc = std::make_unique<TextDocument> (code, &selectionUndo);
        doc->setFont (quor::FrameworkFonts::getSourceCodeProRegular (15.0f));
        editor = std::make_unique<TextEditor> (*doc);
        editor->setClock (&clock);
        editor->setBounds (0, 0, width, height);
    }

    // The editor goes first, while the model and the clock it was given still exist.
    ~EditorRig() { editor.reset(); }

    juce::String text() const { return code.getAllContent(); }
    juce::String line (int i) const { return code.getLine (i).trimCharactersAtEnd ("\r\n"); }

    bool key (int code_, juce::ModifierKeys mods = {}, juce::juce_wchar c = 0)
    {
        return editor->keyPressed (juce::KeyPress (code_, mods, c));
    }

    /** Types each character as its own key press. */
    void type (const juce::String& s)
    {
        // The character serves as key code and as text, with no modifiers. An empty string sends
        // nothing.
        for (auto p = s.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            editor->keyPressed (juce::KeyPress ((int) c, {}, c));
        }
    }

    void select (std::initializer_list<Selection> list) { doc->setSelections (juce::Array<Selection> (list), false); }
    void caretAt (int line_, int column) { select ({ Selection ({ line_, column }) }); }

    /** "caretLine:caretColumn-anchorLine:anchorColumn" per selection, joined by spaces. */
    juce::String selections() const
    {
        return selectionsOf (*doc);
    }

    /** The component point at the middle of a character cell. */
    juce::Point<float> pointOf (int line_, int column)
    {
        // The transform brings in the current scroll and zoom, so a point holds only until the
        // view changes.
        const auto r = doc->getCellRect ({ line_, column }, 0).transformedBy (editor->getViewTransform());
        return r.getCentre();
    }

    juce::MouseEvent mouseEvent (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 int clicks = 1, juce::Point<float> downAt = { -1.0f, -1.0f })
    {
        // A negative x in downAt means no drag: the press is placed at p and the event reports no
        // movement. With any other downAt the event is a drag that began there.
        const auto down = downAt.x < 0.0f ? p : downAt;
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(), juce::Time::getCurrentTime(), down,
                                 juce::Time::getCurrentTime(), clicks, downAt.x >= 0.0f);
    }

    juce::Image paintImage()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    juce::CodeDocument code;
    juce::UndoManager selectionUndo;
    std::unique_ptr<TextDocument> doc;
    ManualClock clock;
    std::unique_ptr<TextEditor> editor;
};

// JUCE's command modifier is the Ctrl key on Windows and Linux and the Command key on macOS.
inline const juce::ModifierKeys ctrl { juce::ModifierKeys::commandModifier };
inline const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys ctrlShift { juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier };

} // namespace mcl::test

namespace mcl::test
{
/** The number of pixels of an area (clipped to the image) that pass a test. */
inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    // Clipping first keeps positions outside the image from reaching the test; an area wholly
    // outside counts 0.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;

    return n;
}

} // namespace mcl::test
