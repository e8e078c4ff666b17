/*
 * Keeps a list of lines and the text of a read-only editor in step. A timer calls update, which
 * handles a clear request and then passes each queued message to append.
 */
#include "studio/StudioConsole.h"

namespace quor::studio
{

StudioConsole::StudioConsole (MainController& m) : mc (m)
{
    view.setMultiLine (true);
    view.setReadOnly (true);
    view.setCaretVisible (false);
    view.setScrollbarsShown (true);
    view.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
    view.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff202020));
    view.setColour (juce::TextEditor::textColourId, juce::Colour (0xffd0d0d0));
    addAndMakeVisible (view);
    setName ("Console");
    startTimer (50);
}

void StudioConsole::update()
{
    // Clearing comes before draining, so messages drained in this same call stay visible.
    if (mc.getConsoleHandler().takeClearRequest())
    {
        lines.clear();
        view.clear();
    }

    mc.getConsoleHandler().drainConsole ([this] (const CodeHandler::ConsoleMessage& m) { append (m.text, m.level); });
}

void StudioConsole::append (const juce::String& text, int level)
{
    for (const auto& line : juce::StringArray::fromLines (text))
        lines.add (line);

    // With 4,998 lines kept, a five-line message makes 5,003: the three oldest go and the view is
    // rebuilt from the list.
    if (lines.size() > maxLines)
    {
        lines.removeRange (0, lines.size() - maxLines);
        view.setText (lines.joinIntoString ("\n") + "\n", false);
    }
    else
    {
        view.moveCaretToEnd();
        // The colour applies to text inserted from now on; earlier text keeps its own.
        view.setColour (juce::TextEditor::textColourId, level > 0 ? juce::Colour (0xffff6060) : juce::Colour (0xffd0d0d0));
        view.insertTextAtCaret (text + "\n");
    }

    view.moveCaretToEnd();
}

void StudioConsole::resized()
{
    view.setBounds (getLocalBounds());
}

} // namespace quor::studio
