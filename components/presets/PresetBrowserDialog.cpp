/*
 * Asks the browser's questions in a dialog: a name for add or rename, a yes or no for delete and
 * replace. Questions wait on actionStack and the last one pushed is shown; refresh derives
 * visibility, text field and keyboard focus from it. Both buttons end in buttonClicked, which
 * takes that question off, carries it out through the browser on OK, and refreshes so that an
 * older question comes up again. Return and Escape lead to the same two buttons, from the name
 * field or from the window itself.
 */
#include "components/look_and_feel/AlertWindowLookAndFeel.h"
#include "components/presets/PresetBrowser.h"
#include "components/presets/PresetBrowserFiles.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"

namespace quor
{

// The buttons are held by reference and must live as long as the label.
PresetBrowser::ModalWindow::NameLabel::NameLabel (PresetBrowser* b, juce::Button& ok, juce::Button& cancel)
    : BetterLabel (b), okButton (ok), cancelButton (cancel)
{
}

// The buttons' clicks run from the message loop (triggerClick posts them), after the label has
// closed its editor: the typed name is the label's text by then.
void PresetBrowser::ModalWindow::NameLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    BetterLabel::textEditorReturnKeyPressed (editor);
    okButton.triggerClick();
}

// The base call puts the old text back and closes the editor; without the click on Cancel the
// question would stay open.
void PresetBrowser::ModalWindow::NameLabel::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    BetterLabel::textEditorEscapeKeyPressed (editor);
    cancelButton.triggerClick();
}

PresetBrowser::ModalWindow::ModalWindow (PresetBrowser* b)
    : PresetBrowserChildComponentBase (b), inputLabel (b, okButton, cancelButton)
{
    getProperties().set ("class", ".modal");
    alertLaf = std::make_unique<AlertWindowLookAndFeel>();

    addAndMakeVisible (inputLabel);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    inputLabel.setEditable (true, true, false);
    inputLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    inputLabel.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    inputLabel.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    inputLabel.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::white);
    inputLabel.setColour (juce::TextEditor::highlightColourId, juce::Colours::white);
    inputLabel.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    inputLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff90ffb1));
    inputLabel.setFont (getPresetBrowserLookAndFeel().font);

    okButton.addListener (this);
    cancelButton.addListener (this);
    okButton.setLookAndFeel (alertLaf.get());
    cancelButton.setLookAndFeel (alertLaf.get());
    // Delete and Replace show no text field, so the window itself has to take the focus for
    // keyPressed to get Return and Escape.
    setWantsKeyboardFocus (true);
}

PresetBrowser::ModalWindow::~ModalWindow()
{
    okButton.removeListener (this);
    cancelButton.removeListener (this);
    // The buttons do not own alertLaf, so they must let go of it before it is destroyed.
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void PresetBrowser::ModalWindow::askToReplace (const juce::File& source, const juce::File& target)
{
    // Column -1 leaves the noun out of the title: a replace is not tied to a column.
    actionStack.add ({ DialogAction::Replace, target, source, -1, -1 });
    refresh();
}

void PresetBrowser::ModalWindow::askToDelete (int columnIndex, const juce::File& file)
{
    actionStack.add ({ DialogAction::Delete, {}, file, columnIndex, -1 });
    refresh();
}

void PresetBrowser::ModalWindow::pushAction (DialogAction action, const juce::String& preEnteredText, int columnIndex,
                                             int rowIndex, const juce::File& entry)
{
    // Set before refresh, which opens the editor on the label's current text.
    inputLabel.setText (preEnteredText, juce::dontSendNotification);
    actionStack.add ({ action, {}, entry, columnIndex, rowIndex });
    refresh();
}

PresetBrowser::ModalWindow::Action PresetBrowser::ModalWindow::getCurrentAction() const
{
    // An empty stack answers with a default Action, which has to mean Idle, as refresh hides the
    // dialog by it.
    return actionStack.isEmpty() ? Action() : actionStack.getLast();
}

void PresetBrowser::ModalWindow::refresh()
{
    const auto a = getCurrentAction();
    inputLabel.setVisible (a.action == DialogAction::Rename || a.action == DialogAction::Add);
    // Comes before the focus calls below, because JUCE gives keyboard focus to components that are
    // on screen.
    setVisible (a.action != DialogAction::Idle);
    repaint();

    if (inputLabel.isVisible())
        inputLabel.showEditor();
    else if (isShowing())
        grabKeyboardFocus();
}

juce::String PresetBrowser::ModalWindow::getTitleText() const
{
    const auto a = getCurrentAction();

    // Indexed by the enum's value, so the order has to follow DialogAction. Add with column 1
    // gives "Add new Category".
    static const char* verbs[] = { "", "Rename ", "Add new ", "Delete ", "Replace " };
    const juce::String verb = verbs[(int) a.action];

    if (a.action == DialogAction::Idle)
        return {};

    const juce::String noun = a.columnIndex == 2 ? "User Preset" : a.columnIndex == 1 ? "Category" : a.columnIndex == 0 ? "Bank" : "";
    return verb + noun;
}

juce::String PresetBrowser::ModalWindow::getMessageText() const
{
    const auto a = getCurrentAction();

    switch (a.action)
    {
        case DialogAction::Rename:
        case DialogAction::Add: return "Enter the name";
        case DialogAction::Delete: return "Are you sure you want to delete the file " + a.sourceFile.getFileNameWithoutExtension() + "?";
        case DialogAction::Replace: return "Are you sure you want to replace the file " + a.targetFile.getFileNameWithoutExtension() + "?";
        case DialogAction::Idle: break;
    }

    return {};
}

void PresetBrowser::ModalWindow::perform (const Action& a)
{
    auto* browser = getPresetBrowser();

    if (browser == nullptr)
        return;

    switch (a.action)
    {
        case DialogAction::Rename:
            browser->renameColumnEntry (a.columnIndex, a.sourceFile, inputLabel.getText());
            break;

        case DialogAction::Add:
            browser->addEntry (a.columnIndex, inputLabel.getText());
            break;

        case DialogAction::Delete:
            browser->deleteColumnEntry (a.columnIndex, a.sourceFile);
            break;

        case DialogAction::Replace:
        {
            auto& handler = browser->getMainController()->getUserPresetHandler();
            // Asked before the files move: replacePreset takes the source away, and the handler is
            // then pointed at the target, where the content now is.
            const bool sourceWasLoaded = handler.getCurrentlyLoadedFile() == a.sourceFile;
            const auto r = PresetBrowserFiles::replacePreset (a.sourceFile, a.targetFile);

            reportIfFailed ("Preset not replaced", r);

            if (r.wasOk() && sourceWasLoaded)
                handler.setCurrentlyLoadedFile (a.targetFile);

            browser->rescanPresets();
            browser->refreshColumns();
            browser->revealLoadedPreset();
            break;
        }

        case DialogAction::Idle: break;
    }
}

void PresetBrowser::ModalWindow::buttonClicked (juce::Button* b)
{
    // Clicks from the keyboard are posted, so a second one can arrive when the stack is already
    // empty.
    if (actionStack.isEmpty())
        return;

    // Removed before it is carried out, so that a question pushed during perform stays on the
    // stack and is shown by the final refresh. After a successful replace the source has been
    // moved and deleteFile below finds nothing; the file name test keeps a user's own preset when
    // its replace is cancelled.
    const auto a = actionStack.removeAndReturn (actionStack.size() - 1);

    if (b == &okButton)
        perform (a);

    // A cancelled or failed save leaves no temporary file behind.
    if (a.action == DialogAction::Replace && a.sourceFile.getFileName() == PresetBrowserFiles::temporarySaveFileName)
        a.sourceFile.deleteFile();

    refresh();
}

void PresetBrowser::ModalWindow::paint (juce::Graphics& g)
{
    // The label's bounds place the box even while the label is hidden. 300 x 30 grown by 50 on
    // each side is 400 x 130, and its lower edge meets that of the buttons, which end 20 + 30
    // below the label.
    const auto area = inputLabel.getBounds().expanded (50);
    const juce::Rectangle<int> a (area.getX(), area.getY(), juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    const auto labelArea = inputLabel.isVisible() ? inputLabel.getBounds() : juce::Rectangle<int>();
    getPresetBrowserLookAndFeel().drawPresetBrowserDialog (g, *this, a, labelArea, getTitleText(), getMessageText());
}

void PresetBrowser::ModalWindow::resized()
{
    inputLabel.setBounds (getLocalBounds().withSizeKeepingCentre (300, 30));
    okButton.setBounds (inputLabel.getX(), inputLabel.getBottom() + 20, 100, 30);
    cancelButton.setBounds (inputLabel.getRight() - 100, inputLabel.getBottom() + 20, 100, 30);
}

// Serves the questions without a text field; returning true keeps the key from travelling on to
// the parent components.
bool PresetBrowser::ModalWindow::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        okButton.triggerClick();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        cancelButton.triggerClick();
        return true;
    }

    return false;
}

} // namespace quor
