#pragma once

#include "studio/StudioConsole.h"
#include "studio/StudioDocumentationPanel.h"
#include "studio/StudioNetworkPanel.h"
#include "studio/StudioPlayer.h"
#include "studio/StudioProject.h"
#include "studio/StudioScriptPanel.h"
#include "studio/StudioTrust.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor::studio
{

/** quor-studio's main window: a bar with the play toggle and the dialog menu, the tabs
    "Interface" (the project's live interface, as the plug-in's editor shows it, with an
    on-screen keyboard whose notes go into the played blocks; while the interface's overlay
    shows a message, the tab is scrolled to it and the message fits the tab), "Script" (the
    script editor with the watch table), "Networks" (the node graph editor) and
    "Documentation" (the documentation browser), and the engine's console at the bottom.

    While the folder is not trusted a bar above the tabs asks whether to trust it (or, after a
    refusal, offers to): no modal loop, so the command protocol keeps running.

    Closing the window with unsaved scripts or networks asks before it quits. The window's
    bounds and the tab shown are kept in "StudioLayout.json" of the framework's data folder and
    restored at the next start (a damaged or foreign file is ignored).

    Thread contract: message thread only.
*/
class StudioWindow : public juce::DocumentWindow
{
public:
    class Content;

    explicit StudioWindow (StudioProject& project, StudioTrust::Answer answer = StudioTrust::Answer::trusted);
    ~StudioWindow() override;

    Content& getContent() noexcept { return *content; }

    /** Asks when something is unsaved (a box that runs no modal loop); quits the application
        when the user agrees. */
    void closeButtonPressed() override;

    /** Called when the window wants the program to end (set by the program). */
    std::function<void()> onQuit;

    /** Writes the layout file now (the window does it when it quits). */
    void saveLayout() const;

    static juce::File getLayoutFile();

private:
    void restoreLayout();
    void quit();

    std::unique_ptr<Content> content;
    bool askingToQuit = false;
};

class StudioWindow::Content : public juce::Component,
                              private juce::MidiKeyboardState::Listener,
                              private juce::ComponentListener,
                              private juce::AsyncUpdater
{
public:
    /** answer: what was kept for the folder (notAsked shows the question). */
    explicit Content (StudioProject& project, StudioTrust::Answer answer = StudioTrust::Answer::trusted);
    ~Content() override;

    /** The folder's trust as the window shows it: trusted, refused, or notAsked while the
        question is open. */
    StudioTrust::Answer getTrustState() const noexcept { return trustState; }

    /** The user's answer to the question (or to the bar's offer after a refusal): kept for the
        folder; yes compiles its scripts and offers its dialogs. */
    void answerTrust (bool trusted);

    /** Shows the tab of the name; false when there is none. */
    bool showTab (const juce::String& name);
    juce::String getCurrentTabName() const { return tabs.getCurrentTabName(); }

    StudioScriptPanel& getScriptPanel() noexcept { return *scriptPanel; }
    StudioNetworkPanel& getNetworkPanel() noexcept { return *networkPanel; }
    StudioDocumentationPanel& getDocumentationPanel() noexcept { return *docPanel; }
    StudioConsole& getConsole() noexcept { return *console; }
    StudioPlayer& getPlayer() noexcept { return player; }
    juce::Component* getInterfaceEditor() const noexcept { return interfaceEditor.get(); }
    juce::Viewport& getInterfaceViewport() noexcept { return interfaceViewport; }

    bool hasUnsavedChanges() const { return scriptPanel->hasUnsavedChanges() || networkPanel->hasUnsavedChanges(); }

    /** Opens the dialog description (a multipage dialog) in a window of its own. A dialog not
        opened (the product's data, an untrusted folder, a file that leads out of the project's
        Dialogs folder or can't be read, a description refused) fails with the console's line,
        which names the file and why. */
    juce::Result openDialog (const juce::File& file);

    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::MidiKeyboardComponent& getKeyboard() noexcept { return keyboard; }

private:
    void showDialogMenu();
    void updateTrustBar();
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    /** The interface's overlay (its message of a failed script or a missing resource) covers
        the interface, which may be larger than the tab: when it shows, or the tab or the
        interface change size while it shows, the tab scrolls to the overlay's message and the
        overlay lays the message (wrapped to the view's width) and its buttons out in the part
        of the interface the tab shows (after the viewport has taken the new sizes, hence
        asynchronously). */
    void componentVisibilityChanged (juce::Component&) override { triggerAsyncUpdate(); }
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { if (wasResized) triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { showOverlayMessageInView(); }
    void showOverlayMessageInView();

    StudioProject& project;
    StudioPlayer player;
    std::unique_ptr<StudioConsole> console;
    std::unique_ptr<juce::AudioProcessorEditor> interfaceEditor;
    juce::Viewport interfaceViewport;
    struct InterfaceTab : public juce::Component
    {
        std::function<void()> onResize;
        void resized() override { if (onResize) onResize(); }
    } interfaceTab;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard { keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };
    std::unique_ptr<StudioScriptPanel> scriptPanel;
    std::unique_ptr<StudioNetworkPanel> networkPanel;
    std::unique_ptr<StudioDocumentationPanel> docPanel;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::TextButton playButton { "Play" }, dialogButton { "Dialogs" };
    juce::Label title;
    /** Above the tabs while the folder is not trusted: the question (or, after a refusal, the
        offer to trust it) and its buttons. No modal loop, so the command protocol goes on. */
    StudioTrust::Answer trustState = StudioTrust::Answer::trusted;
    juce::Label trustText;
    juce::TextButton trustButton { "Trust" }, refuseButton { "Don't trust" };
    juce::OwnedArray<juce::DocumentWindow> dialogWindows;
};

} // namespace quor::studio
