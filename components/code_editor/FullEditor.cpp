/*
 * Lays out the editor, its two maps and their buttons, and routes view options between the
 * settings file and the parts they affect. A changed option enters through saveSetting(), which
 * finds the frame, stores the value and hands it to applySetting(); setSettingsFile() feeds stored
 * values into the same function. The buttons' toggle states decide which map is visible, and
 * resized() reads them, so a change of state takes effect when resized() runs.
 */
#include "components/code_editor/FullEditor.h"
#include "tools/code_editor/EditorSettingsFile.h"

namespace mcl
{

FullEditor::FullEditor (TextDocument& doc)
    : editor (doc),
      mapButton ("map", this, *this),
      foldMapButton ("foldmap", this, *this),
      codeMap (doc, nullptr),
      foldMap (doc)
{
    mapButton.addSelfAsListener();
    foldMapButton.addSelfAsListener();
    mapButton.setTooltip ("Show the code map");
    foldMapButton.setTooltip ("Show the fold map");

    addAndMakeVisible (editor);
    // Both maps start hidden; resized() shows them according to their buttons.
    addChildComponent (codeMap);
    addChildComponent (foldMap);
    addAndMakeVisible (mapButton);
    addAndMakeVisible (foldMapButton);

    foldMap.focusEditor = [this] { editor.focusEditor(); };
    // The frame takes no focus itself; its keyPressed() gets the keys that a focused child leaves
    // unhandled.
    setWantsKeyboardFocus (false);
}

FullEditor::~FullEditor() = default;

// Stores first and applies second. A frame without a settings file skips the storing and still
// applies the value.
void FullEditor::saveSetting (juce::Component* c, const juce::Identifier& key, const juce::var& value)
{
    auto* frame = c != nullptr ? c->findParentComponentOfClass<FullEditor>() : nullptr;

    if (frame == nullptr)
        return;

    // An option that could not be stored still holds while the editor is open; the frame has
    // no window to say it in, so it goes to the log.
    if (frame->settingsFile != juce::File())
        if (const auto r = EditorSettingsFile::store (frame->settingsFile, key, value); r.failed())
            juce::Logger::writeToLog (r.getErrorMessage());

    frame->applySetting (key, value);
}

void FullEditor::applySetting (const juce::Identifier& key, const juce::var& value)
{
    if (key == juce::Identifier ("MapWidth"))
    {
        mapWidth = juce::jlimit (0, 4096, (int) value);
        resized();
    }
    else if (key == juce::Identifier ("EnableHover"))
    {
        codeMap.hoverPreviewEnabled = (bool) value;
    }
    else if (key == juce::Identifier ("AutoAutocomplete"))
    {
        editor.autocompleteAutoShow = (bool) value;
    }
    else if (key == juce::Identifier ("ShowStickyLines"))
    {
        editor.showStickyLines = (bool) value;
        editor.repaint();
    }
    else if (key == juce::Identifier ("LineBreaks"))
    {
        editor.setLineWrap ((bool) value);
    }
    else if (key == juce::Identifier ("EnableMap"))
    {
        // The comparison ends a loop: buttonClicked() saves "EnableMap", which leads back here
        // with the value the button already has.
        if ((bool) value != mapButton.getToggleState())
            mapButton.setToggleStateAndUpdateIcon ((bool) value, true);

        resized();
    }
}

void FullEditor::setSettingsFile (const juce::File& file)
{
    settingsFile = file;
    // The loop below uses the object without a check, so read() has to return an object even when
    // there is nothing stored.
    const auto stored = EditorSettingsFile::read (file);

    for (const auto& p : stored.getDynamicObject()->getProperties())
        applySetting (p.name, p.value);
}

void FullEditor::setTokeniser (std::unique_ptr<juce::CodeTokeniser> t)
{
    // The editor takes ownership, so it must be set first; the code map is then given the
    // tokeniser that the editor holds.
    editor.setTokeniser (std::move (t));
    codeMap.setTokeniser (editor.getTokeniser());
}

void FullEditor::setLanguageManager (std::unique_ptr<LanguageManager> m)
{
    editor.setLanguageManager (std::move (m));

    // The callback keeps a plain pointer to a manager owned by the editor, so it has to be
    // replaced whenever the manager is.
    if (auto* lm = editor.getLanguageManager())
        foldMap.adjustFoldLabel = [lm] (juce::String& label) { lm->adjustFoldLabel (label); };
    else
        foldMap.adjustFoldLabel = nullptr;

    // Existing rows were labelled with the previous rewrite and have to be made again.
    foldMap.rebuild();
}

void FullEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

// Places things from the right edge inwards. At 1000 wide, a code map of 150 starts at 850, and a
// fold map of 200 at 650; the editor gets 650, or 850 while foldMapByShortcut is set. The maps
// start below the button strip of at most 32, but the editor has the full height.
void FullEditor::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto t = juce::jmin (H, 32);

    codeMap.closeHoverPreview();
    codeMap.setVisible (mapButton.getToggleState());
    foldMap.setVisible (foldMapButton.getToggleState());
    editor.getVerticalScrollbar().setVisible (! codeMap.isVisible());

    auto w = W;

    if (codeMap.isVisible())
    {
        const auto m = juce::jmin (W, mapWidth);
        codeMap.setBounds (W - m, t, m, H - t);
        w = W - m;
    }

    if (foldMap.isVisible())
    {
        const auto f = juce::jmin (w, foldMap.getPreferredWidth());
        foldMap.setBounds (w - f, t, f, H - t);

        if (! foldMapByShortcut)
            w -= f;
    }

    editor.setBounds (0, 0, w, H);

    // Keeps 18 free at the right edge, then gives each button a square cell with a margin of 4. At
    // 1000 wide the cells start at 950 and 918, so the buttons sit at 954 and 922, 24 wide.
    const auto R = W - juce::jmin (W, 18);
    const auto b1 = juce::jmin (R, t);
    mapButton.setBounds (R - b1 + 4, 4, juce::jmax (b1 - 8, 0), juce::jmax (t - 8, 0));
    const auto R2 = R - b1;
    const auto b2 = juce::jmin (R2, t);
    foldMapButton.setBounds (R2 - b2 + 4, 4, juce::jmax (b2 - 8, 0), juce::jmax (t - 8, 0));
}

void FullEditor::buttonClicked (juce::Button* b)
{
    if (b == &foldMapButton && ! foldMapByShortcut && mapButton.getToggleState())
        mapButton.setToggleStateAndUpdateIcon (false, true);

    if (b == &mapButton)
    {
        saveSetting (&editor, "EnableMap", mapButton.getToggleState());

        if (foldMapButton.getToggleState())
            foldMapButton.setToggleStateAndUpdateIcon (false, true);
    }

    resized();

    if (foldMapButton.getToggleState())
    {
        // The panel's preferred width depends on its new labels, so the layout runs again after
        // the rebuild. The earlier resized() has made the panel visible, which it must be to take
        // the focus.
        foldMap.rebuild();
        resized();

        if (foldMap.isShowing())
            foldMap.grabKeyboardFocus();
    }
    else
    {
        editor.focusEditor();
    }
}

bool FullEditor::keyPressed (const juce::KeyPress& key)
{
    if (! editor.commandMatches (key, "show_fold_map"))
        return false;

    // The click runs here, before the call returns, with the fold map laid over the editor.
    foldMapByShortcut = true;
    // The flag stays up across both calls because buttonClicked() and the resized() inside it read
    // it.
    foldMapButton.setToggleStateAndUpdateIcon (! foldMapButton.getToggleState(), true);
    buttonClicked (&foldMapButton);
    foldMapByShortcut = false;
    return true;
}

juce::Path FullEditor::createPath (const juce::String& id)
{
    const auto name = sanitiseId (id);
    juce::Path p;

    if (name == "goggles")
    {
        // Two lenses joined by a bridge.
        p.addEllipse (0.0f, 2.0f, 10.0f, 10.0f);
        p.addEllipse (14.0f, 2.0f, 10.0f, 10.0f);
        p.addRectangle (9.0f, 5.0f, 6.0f, 2.0f);
        p.addEllipse (2.5f, 4.5f, 5.0f, 5.0f);
        p.addEllipse (16.5f, 4.5f, 5.0f, 5.0f);
        // With even-odd filling the inner circles become holes, which turns the discs into rings.
        p.setUsingNonZeroWinding (false);
    }
    else if (name == "toc")
    {
        // A list: a bullet and a line per row, the middle row indented.
        for (int row = 0; row < 3; ++row)
        {
            const auto y = (float) row * 8.0f;
            const auto x = row == 1 ? 6.0f : 0.0f;
            p.addEllipse (x, y, 4.0f, 4.0f);
            // The width shrinks by the indent, so the bars end together: 7 + 17 and 13 + 11 are
            // both 24.
            p.addRectangle (x + 7.0f, y + 1.0f, 17.0f - x, 2.0f);
        }
    }

    return p;
}

} // namespace mcl
