/*
 * Builds the studio's main window: a play and dialog bar, a trust bar while the folder is not
 * trusted, four tabs and a console. StudioWindow deals with the frame, the kept layout and
 * quitting, while its Content owns the editor, panels, player and dialog windows. A trust answer
 * goes through answerTrust() to the kept file and the project, then updateTrustBar() shows or
 * hides the bar and lays the window out anew. Dialogs come from the menu or by file through
 * openDialog(), which checks trust, path and text before a DialogWindow is made. Closing with
 * unsaved changes asks first, and quit() keeps the layout before it calls onQuit. The parts hold
 * plain references and pointers to one another, so the order in which they are made and destroyed
 * matters.
 */
#include "studio/StudioWindow.h"

#include "components/multipage/DescriptionCheck.h"
#include "components/multipage/MultipageDialog.h"
#include "components/panels/DeactiveOverlay.h"
#include "frontend/FrontendProcessorEditor.h"
#include "tools/platform/ApplicationDataFolder.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor::studio
{

namespace
{
// resized() and paint() both place the trust bar by barHeight and trustBarHeight, so the painted
// band stays behind its controls. The first size of the content adds up barHeight, consoleHeight
// and keyboardHeight too.
constexpr int barHeight = 32;
constexpr int consoleHeight = 160;
constexpr int keyboardHeight = 60;
constexpr int trustBarHeight = 36;
const juce::Colour trustBarColour (0xff6a4a00);

/** A dialog in a window of its own, owning its state; closing the window ends the dialog. */
class DialogWindow : public juce::DocumentWindow
{
public:
    // The state is made in the initialiser list because the dialog built in the body works on a
    // reference to it.
    DialogWindow (const juce::String& name, const juce::var& description, const juce::File& projectFolder,
                  std::function<void (DialogWindow*)> closed)
        : juce::DocumentWindow (name, juce::Colours::black, juce::DocumentWindow::closeButton, true),
          state (std::make_unique<multipage::State> (description, projectFolder)), onClosed (std::move (closed))
    {
        dialog = std::make_unique<multipage::Dialog> (description, *state);
        // The dialog itself calls this when it finishes, and closing leads to its deletion. The
        // close is therefore posted to the message loop, and the SafePointer drops it if the
        // window has gone by then.
        dialog->setFinishCallback ([this] { juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<DialogWindow> (this)]
                                                                             { if (safe != nullptr) safe->closeButtonPressed(); }); });
        dialog->applyStyleSheet();
        dialog->refreshCurrentPage();
        // The size is settled before the dialog becomes the content, because the window then takes
        // its own size from it. A dialog 350 wide and 500 high opens at 400 by 500.
        dialog->setSize (juce::jmax (400, dialog->getWidth()), juce::jmax (300, dialog->getHeight()));
        setUsingNativeTitleBar (false);
        setContentNonOwned (dialog.get(), true);
        setResizable (true, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    ~DialogWindow() override
    {
        // The window holds only a plain pointer to the dialog, so it lets go of it first. The
        // dialog goes before the state it refers to.
        clearContentComponent();
        dialog.reset();
        state.reset();
    }

    void closeButtonPressed() override
    {
        // The window does not delete itself: the owner's callback removes it. Without a callback
        // the button does nothing.
        if (onClosed)
            onClosed (this);
    }

private:
    std::unique_ptr<multipage::State> state;
    std::unique_ptr<multipage::Dialog> dialog;
    std::function<void (DialogWindow*)> onClosed;
};
} // namespace

//==============================================================================
StudioWindow::StudioWindow (StudioProject& project, StudioTrust::Answer answer)
    : juce::DocumentWindow ("quor-studio - " + (project.isEmbeddedProduct() ? juce::String ("KLV ORVO VIVA") : project.getFolder().getFullPathName()),
                            juce::Colour (0xff161616), juce::DocumentWindow::allButtons, true)
{
    // The content sets its own size at the end of its constructor, and setContentNonOwned below
    // fits the window to that size.
    content = std::make_unique<Content> (project, answer);
    setUsingNativeTitleBar (false);
    setResizable (true, false);
    setContentNonOwned (content.get(), true);
    setTopLeftPosition (0, 0);
    // Comes after the default size and position, which stay when no usable layout is read, and
    // before the window shows, so that it does not jump. It needs the content in place to choose
    // the tab.
    restoreLayout();
    setVisible (true);
}

// The path does not depend on the project, so one layout serves every project.
juce::File StudioWindow::getLayoutFile()
{
    return ApplicationDataFolder::getFrameworkFolder().getChildFile ("StudioLayout.json");
}

void StudioWindow::saveLayout() const
{
    auto* o = new juce::DynamicObject();
    const auto b = getBounds();
    o->setProperty ("x", b.getX());
    o->setProperty ("y", b.getY());
    o->setProperty ("width", b.getWidth());
    o->setProperty ("height", b.getHeight());
    o->setProperty ("tab", content->getCurrentTabName());

    // The folder is made, then through a sibling whose write is checked: JUCE's replaceWithText
    // would put a layout cut by a full disk in place of the file. A layout not kept is no error:
    // the next start shows the one kept before.
    const auto text = juce::JSON::toString (juce::var (o));
    const auto file = getLayoutFile();

    if (file.getParentDirectory().createDirectory().wasOk())
        SiblingFileWriter::replaceText (file, text, "\r\n");
}

void StudioWindow::restoreLayout()
{
    juce::var layout;

    if (outside_data::readJson (getLayoutFile(), 64 * 1024, 8, layout).failed() || ! layout.isObject())
        return;

    // A missing number reads as 0, so a file without a width fails the test for 400 below and the
    // default bounds stay. On a primary display of 1920 by 1080 at the origin, a window kept at x
    // 1200 with width 900 would end at 2100, and is not taken back either.
    const juce::Rectangle<int> b ((int) layout["x"], (int) layout["y"], (int) layout["width"], (int) layout["height"]);

    // Only a size that fits the screen is taken back.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        if (b.getWidth() >= 400 && b.getHeight() >= 300 && display->totalArea.contains (b))
            setBounds (b);

    // The tab is restored even when the bounds were not. A name that is no tab leaves the current
    // one shown.
    content->showTab (layout["tab"].toString());
}

StudioWindow::~StudioWindow()
{
    // The window does not own the content, so it drops its pointer before the content is
    // destroyed.
    clearContentComponent();
    content.reset();
}

// Without unsaved changes the window quits at once; otherwise the answer comes later, in the
// callback of the box, and this method returns before it.
void StudioWindow::closeButtonPressed()
{
    if (! content->hasUnsavedChanges())
    {
        quit();
        return;
    }

    // Asked without a modal loop: the command protocol and the rest of the program keep
    // running while the box is open. A second close while it asks opens no second box.
    if (askingToQuit)
        return;

    askingToQuit = true;
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle ("Unsaved changes")
                             .withMessage ("Scripts or networks of the project have changes that are not saved. Quit anyway?")
                             .withButton ("Quit")
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);

    juce::AlertWindow::showAsync (options, [safe = juce::Component::SafePointer<StudioWindow> (this)] (int result)
    {
        // The box can outlive the window, for instance when the program quits by another way while
        // it is open.
        if (safe == nullptr)
            return;

        // Cleared for every answer, so that after Cancel a later close asks again.
        safe->askingToQuit = false;

        if (result == 1)
            safe->quit();
    });
}

// The layout is taken first, while the window and its tabs still exist, since onQuit may begin the
// shutdown. Without onQuit only the layout is kept.
void StudioWindow::quit()
{
    saveLayout();

    if (onQuit)
        onQuit();
}

//==============================================================================
StudioWindow::Content::Content (StudioProject& p, StudioTrust::Answer answer)
    : project (p), player (p.getProcessor()), trustState (p.isTrusted() ? StudioTrust::Answer::trusted : answer)
{
    // Made before the script panel, which takes a reference to it, and before updateTrustBar(),
    // whose call of resized() places it.
    console = std::make_unique<StudioConsole> (project.getProcessor());
    // The editor is owned here from now on. It may be null, and the code below then leaves the
    // viewport empty and counts on 800 by 600 for the size.
    interfaceEditor.reset (project.getProcessor().createEditorIfNeeded());

    if (interfaceEditor != nullptr)
    {
        interfaceEditor->setName ("Interface");
        interfaceViewport.setViewedComponent (interfaceEditor.get(), false);

        // Only this kind of editor has the overlay. The destructor takes the listener off again
        // while the editor still exists.
        if (auto* editor = dynamic_cast<FrontendProcessorEditor*> (interfaceEditor.get()))
            if (auto* overlay = editor->getOverlay())
                overlay->addComponentListener (this);
    }

    scriptPanel = std::make_unique<StudioScriptPanel> (project, *console);
    networkPanel = std::make_unique<StudioNetworkPanel> (project);
    docPanel = std::make_unique<StudioDocumentationPanel> (project.getDocumentationFolder());

    const auto tabColour = juce::Colour (0xff2a2a2a);
    interfaceTab.addAndMakeVisible (interfaceViewport);
    interfaceTab.addAndMakeVisible (keyboard);
    keyboard.setName ("Keyboard");
    keyboardState.addListener (this);
    // The keyboard keeps its height at the bottom and the viewport gets the rest. The update is
    // asynchronous, so several resizes in a row lead to one update after the layout has settled.
    interfaceTab.onResize = [this]
    {
        auto inner = interfaceTab.getLocalBounds();
        keyboard.setBounds (inner.removeFromBottom (keyboardHeight));
        interfaceViewport.setBounds (inner);
        triggerAsyncUpdate();
    };
    // The last argument of each addTab is false: the tabs don't delete their components, which are
    // members of this class.
    tabs.addTab ("Interface", tabColour, &interfaceTab, false);
    tabs.addTab ("Script", tabColour, scriptPanel.get(), false);
    tabs.addTab ("Networks", tabColour, networkPanel.get(), false);
    tabs.addTab ("Documentation", tabColour, docPanel.get(), false);
    addAndMakeVisible (tabs);
    addAndMakeVisible (*console);

    playButton.setClickingTogglesState (true);
    // The button has already toggled when onClick runs, so the state read here is the new one: on
    // starts the player, off stops it.
    playButton.onClick = [this] { playButton.getToggleState() ? player.start() : player.stop(); };
    addAndMakeVisible (playButton);

    dialogButton.onClick = [this] { showDialogMenu(); };
    addAndMakeVisible (dialogButton);

    trustText.setColour (juce::Label::textColourId, juce::Colours::white);
    trustText.setColour (juce::Label::backgroundColourId, trustBarColour);
    trustButton.onClick = [this] { answerTrust (true); };
    refuseButton.onClick = [this] { answerTrust (false); };
    // Added hidden; updateTrustBar() decides which of the three show.
    addChildComponent (trustText);
    addChildComponent (trustButton);
    addChildComponent (refuseButton);
    updateTrustBar();

    title.setText (project.isEmbeddedProduct() ? juce::String ("KLV ORVO VIVA (the product's own data)") : project.getFolder().getFullPathName(),
                   juce::dontSendNotification);
    title.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    addAndMakeVisible (title);

    const auto w = interfaceEditor != nullptr ? interfaceEditor->getWidth() : 800;
    const auto h = interfaceEditor != nullptr ? interfaceEditor->getHeight() : 600;
    // An interface of 1000 by 600 gives 1020 by 892 (600 + 32 + 160 + 60 + 40). One 800 wide gives
    // 820, raised to 900, and one 700 high gives 992, cut to 980. Set last, so that resized() lays
    // out the finished set of components.
    setSize (juce::jlimit (900, 1260, w + 20), juce::jlimit (600, 980, h + barHeight + consoleHeight + keyboardHeight + 40));
}

StudioWindow::Content::~Content()
{
    // Takes back an update still waiting, so none runs on parts already gone. From here on users
    // go before what they use: listeners before the editor, tabs before their panels, the script
    // panel before the console.
    cancelPendingUpdate();

    if (auto* editor = dynamic_cast<FrontendProcessorEditor*> (interfaceEditor.get()))
        if (auto* overlay = editor->getOverlay())
            overlay->removeComponentListener (this);

    keyboardState.removeListener (this);
    player.stop();
    dialogWindows.clear();
    tabs.clearTabs();
    docPanel.reset();
    networkPanel.reset();
    scriptPanel.reset();
    // The viewport only points to the editor, so it is emptied before the editor is deleted.
    interfaceViewport.setViewedComponent (nullptr, false);
    interfaceEditor.reset();
    console.reset();
}

// Scrolls the Interface tab to the overlay's message and has the overlay wrap it to the visible
// part. It does nothing without an overlay, or while the overlay is hidden or has no active state.
void StudioWindow::Content::showOverlayMessageInView()
{
    auto* editor = dynamic_cast<FrontendProcessorEditor*> (interfaceEditor.get());
    auto* overlay = editor != nullptr ? editor->getOverlay() : nullptr;

    if (overlay == nullptr || ! overlay->isVisible() || ! overlay->hasActiveStates())
        return;

    const auto viewWidth = interfaceViewport.getMaximumVisibleWidth();
    const auto viewHeight = interfaceViewport.getMaximumVisibleHeight();

    if (viewWidth <= 0 || viewHeight <= 0)
        return;

    // The message's label where the whole overlay puts it, in the editor's pixels (the
    // interface's scale included), centred in the view; a view lower than the label shows its
    // top, where the text starts.
    overlay->setShownArea ({});
    const auto& label = overlay->getLabel();
    const auto area = editor->getLocalArea (&label, label.getLocalBounds());
    // With a view 500 high, a label 100 high at y 300 has its centre at 350, so the view starts at
    // 100. A label 700 high would start the view at its own top.
    const auto y = area.getHeight() <= viewHeight ? area.getCentreY() - viewHeight / 2 : area.getY();
    // The viewport holds the position within the interface, so a label near an edge may end up off
    // centre. That is why the step below reads the view area back instead of using these numbers.
    interfaceViewport.setViewPosition (area.getCentreX() - viewWidth / 2, y);

    // Then the overlay lays the message out in the part of it the view shows: wrapped to the
    // view's width, where it wrapped to the interface's and a view narrower cut its ends.
    overlay->setShownArea (overlay->getLocalArea (editor, interfaceViewport.getViewArea()));
}

// Brings the bar in line with trustState: both buttons while the question is open, only the trust
// button after a refusal, nothing once trusted.
void StudioWindow::Content::updateTrustBar()
{
    const auto asking = trustState == StudioTrust::Answer::notAsked;
    const auto refused = trustState == StudioTrust::Answer::refused;
    trustText.setText (asking ? "Trust this folder? Its scripts can read, write and delete files anywhere as soon as they run. "
                                "Until you trust it, its scripts are shown read-only and its dialogs are not offered."
                              : "This folder is not trusted: its scripts are shown read-only, not run, and its dialogs are not offered.",
                       juce::dontSendNotification);
    trustText.setVisible (asking || refused);
    trustButton.setVisible (asking || refused);
    refuseButton.setVisible (asking);
    // Goes by the project, not by trustState, so the project must be told of the trust before this
    // runs.
    dialogButton.setEnabled (project.isTrusted() && ! project.getDialogFiles().isEmpty());
    // Showing or hiding the bar moves everything below it, which a change of visibility alone
    // would not do.
    resized();
}

// Once the project is trusted further answers are ignored, so this can't take trust back. A
// refusal can still be turned into trust.
void StudioWindow::Content::answerTrust (bool trusted)
{
    if (project.isTrusted())
        return;

    // A failed write is only reported: the answer still holds for this run.
    if (! StudioTrust::remember (project.getFolder(), trusted))
        project.getProcessor().getConsoleHandler().writeToConsole ("The answer can't be kept in " + StudioTrust::getFile().getFullPathName()
                                                                   + ": the folder will be asked about again.", 1);

    if (trusted)
    {
        project.trust();
        trustState = StudioTrust::Answer::trusted;
    }
    else
    {
        project.getProcessor().getConsoleHandler().writeToConsole ("The folder " + project.getFolder().getFullPathName()
                                                                   + " is kept as not trusted: its scripts stay read-only and are not run.");
        trustState = StudioTrust::Answer::refused;
    }

    // Both read the new answer, so they come after the project and trustState have changed.
    scriptPanel->updateReadOnly();
    updateTrustBar();
}

// Notes of the on-screen keyboard go to the player as MIDI messages. The velocity runs from 0 to 1
// and JUCE scales it to 0 to 127.
void StudioWindow::Content::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    player.addMidi (juce::MidiMessage::noteOn (channel, note, velocity));
}

void StudioWindow::Content::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    player.addMidi (juce::MidiMessage::noteOff (channel, note, velocity));
}

// Upper and lower case don't matter: "script" finds "Script". An unknown name changes nothing and
// gives false.
bool StudioWindow::Content::showTab (const juce::String& name)
{
    const auto names = tabs.getTabNames();
    const auto index = names.indexOf (name, true);

    if (index < 0)
        return false;

    tabs.setCurrentTabIndex (index);
    return true;
}

void StudioWindow::Content::showDialogMenu()
{
    juce::PopupMenu m;
    const auto files = project.getDialogFiles();

    for (int i = 0; i < files.size(); ++i)
        m.addItem (i + 1, files[i].getFileNameWithoutExtension());

    // A menu closed without a choice gives 0, so items count from 1 and item 3 is files[2]. The
    // list is captured by value: the number refers to the files the menu showed, even if the
    // folder has changed since.
    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&dialogButton), [this, files] (int result)
    {
        if (result > 0)
            openDialog (files[result - 1]); // a dialog not opened says why in the console
    });
}

// Makes its checks from the cheapest on and opens a window only when all pass.
juce::Result StudioWindow::Content::openDialog (const juce::File& file)
{
    juce::String text;
    auto& consoleHandler = project.getProcessor().getConsoleHandler();
    // Every refusal goes to the console and back to the caller with the same text, so a user of
    // the menu, which ignores the result, still learns the reason.
    const auto refuse = [&consoleHandler] (const juce::String& message)
    {
        consoleHandler.writeToConsole (message, 1);
        return juce::Result::fail (message);
    };

    if (file == juce::File())
        return refuse ("The product's own data has no dialogs (a project's dialogs are in its Dialogs folder).");

    if (! project.isTrusted())
        return refuse ("The dialog " + file.getFullPathName() + " is not opened: the folder is not trusted.");

    // The menu lists only the links of Dialogs/ that point to a file in it (FolderWalk): a
    // dialog asked for by name is held to the same, so a link the folder holds to a file
    // elsewhere on the machine is not read as a dialog.
    if (const auto dialogs = project.getFolder().getChildFile ("Dialogs"); file.existsAsFile() && ! ResolvedPath::isBelow (file, dialogs))
        return refuse ("The dialog " + file.getFullPathName() + " is not opened: it leads out of the project's Dialogs folder "
                       + dialogs.getFullPathName() + " (to " + ResolvedPath::resolve (file).getFullPathName() + ")");

    // A file that does not exist skips the folder test above and comes to this read.
    if (const auto r = outside_data::readText (file, multipage::DescriptionCheck::maxDataLength, text); r.failed())
        return refuse ("The dialog " + file.getFullPathName() + " can't be read: " + r.getErrorMessage());

    juce::var description;

    // The text is checked before a window is built from it.
    if (const auto r = multipage::DescriptionCheck::checkText (text, description); r.failed())
        return refuse ("The dialog " + file.getFullPathName() + " is refused: " + r.getErrorMessage());

    // The array owns the window. Several dialogs can be open at once, even of the same file.
    dialogWindows.add (new DialogWindow (file.getFileNameWithoutExtension(), description, project.getFolder(),
                                         [safe = juce::Component::SafePointer<Content> (this)] (DialogWindow* w)
                                         {
                                             // Called from inside the window's own
                                             // closeButtonPressed(), so the removal, which deletes
                                             // it, waits for the message loop. If the content has
                                             // gone, its destructor has already deleted the window
                                             // and w is not touched. A second close posted before
                                             // the first removal finds nothing to remove.
                                             juce::MessageManager::callAsync ([safe, w] { if (safe != nullptr) safe->dialogWindows.removeObject (w); });
                                         }));
    return juce::Result::ok();
}

void StudioWindow::Content::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff161616));

    if (trustText.isVisible())
    {
        // Fills the whole band, as the label and the buttons leave gaps between and around them.
        g.setColour (trustBarColour);
        g.fillRect (0, barHeight, getWidth(), trustBarHeight);
    }
}

// Each part is cut from what the ones before left over, so the order of the cuts is the layout:
// top bar, trust bar, console, and the tabs get the rest.
void StudioWindow::Content::resized()
{
    auto b = getLocalBounds();
    auto bar = b.removeFromTop (barHeight).reduced (4, 3);
    playButton.setBounds (bar.removeFromLeft (70));
    bar.removeFromLeft (6);
    dialogButton.setBounds (bar.removeFromLeft (90));
    bar.removeFromLeft (10);
    title.setBounds (bar);

    if (trustText.isVisible())
    {
        auto trustBar = b.removeFromTop (trustBarHeight);
        // 220 less 4 on each side leaves 212, just the 110, 6 and 96 taken below. Without the
        // refuse button the trust button moves to the right end.
        auto buttons = trustBar.removeFromRight (220).reduced (4);

        if (refuseButton.isVisible())
        {
            refuseButton.setBounds (buttons.removeFromRight (110));
            buttons.removeFromRight (6);
        }

        trustButton.setBounds (buttons.removeFromRight (96));
        trustText.setBounds (trustBar);
    }

    console->setBounds (b.removeFromBottom (consoleHeight));
    tabs.setBounds (b);
}

} // namespace quor::studio
