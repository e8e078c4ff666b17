/*
 * Shows the tag list of the user-preset handler as a row of buttons and turns clicks into one of
 * two things: a filter selection sent to the listeners, or, in edit mode, a change to the tags
 * stored for the loaded file. The handler's callbacks lead to setCurrentFile and rebuildTags,
 * which both derive the buttons' values from currentFileTags and lay the row out again. In edit
 * mode a timer flips the shared blink state, which the buttons read when they paint.
 */
#include "components/presets/TagList.h"

#include "components/presets/PresetBrowser.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/presets/PresetNotesAndTags.h"

namespace quor
{

TagList::Tag::Tag (TagList& o, const juce::String& n) : owner (o), name (n)
{
    getProperties().set ("class", ".tag-button");
}

void TagList::Tag::paint (juce::Graphics& g)
{
    owner.getPresetBrowserLookAndFeel().drawPresetBrowserTag (g, this, isMouseOver(), owner.getBlinkState(), value, selected,
                                                              name, getLocalBounds());
}

void TagList::Tag::mouseDown (const juce::MouseEvent&)
{
    owner.toggleTag (this);
}

//==============================================================================
TagList::TagList (MainController* mc, PresetBrowser* b) : PresetBrowserChildComponentBase (b), ControlledObject (mc)
{
    editButton.addListener (this);
    addAndMakeVisible (editButton);

    auto& handler = mc->getUserPresetHandler();
    handler.addPresetListener (this);
    // Registering brings later changes only, so the present tag list and the file already loaded
    // are fetched by hand.
    rebuildTags();
    setCurrentFile (handler.getCurrentlyLoadedFile());
}

TagList::~TagList()
{
    stopTimer();
    getMainController()->getUserPresetHandler().removePresetListener (this);
    editButton.removeListener (this);
}

void TagList::rebuildTags()
{
    // Deletes the old buttons, which the array owns: a Tag pointer from getTag or findTag must not
    // be kept across this call.
    tags.clear();

    for (const auto& name : getMainController()->getUserPresetHandler().getTagList())
    {
        auto* t = tags.add (new Tag (*this, name));
        t->value = currentFileTags.contains (name);
        addAndMakeVisible (t);
        t->repaint();
    }

    // Called directly: the new buttons have no bounds yet, and the row's own size has not changed.
    resized();
}

TagList::Tag* TagList::findTag (const juce::String& name) const
{
    for (auto* t : tags)
        if (t->name == name)
            return t;

    return nullptr;
}

void TagList::setCurrentFile (const juce::File& f)
{
    currentFile = f;
    // A default File means that nothing is loaded. It and a directory both hide the edit button
    // and give an empty tag list.
    const bool isFile = f != juce::File() && ! f.isDirectory();
    editButton.setVisible (isFile);
    currentFileTags = isFile ? PresetNotesAndTags::getTags (f) : juce::StringArray();

    for (auto* t : tags)
    {
        t->value = currentFileTags.contains (t->name);
        t->repaint();
    }

    resized();
}

void TagList::toggleTag (Tag* t)
{
    if (t == nullptr)
        return;

    auto& db = getMainController()->getUserPresetHandler().getTagDataBase();

    if (! tagEditMode)
    {
        // Comes before sendSelection, so that the database is built when listeners react to the
        // new selection.
        db.buildIfNeeded();
        t->selected = ! t->selected;
        t->repaint();

        if (selectedTags.contains (t->name))
            selectedTags.removeString (t->name);
        else
            selectedTags.add (t->name);

        sendSelection();
        return;
    }

    if (currentFile == juce::File() || ! currentFile.existsAsFile())
        return;

    auto newTags = currentFileTags;

    if (newTags.contains (t->name))
        newTags.removeString (t->name);
    else
        newTags.add (t->name);

    // Only a written file changes what the tag shows.
    const auto written = PresetNotesAndTags::writeTags (currentFile, newTags);

    if (written.wasOk())
        currentFileTags = newTags;
    else
        PresetBrowser::reportIfFailed ("Tags not saved", written);

    t->value = currentFileTags.contains (t->name);
    t->repaint();
    // A full rebuild rather than buildIfNeeded, since the file's tags may just have changed; it
    // precedes the message that makes listeners rebuild their caches.
    db.buildDataBase();
    sendCacheRebuild();
}

void TagList::addListener (Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void TagList::removeListener (Listener* l)
{
    // Also sweeps out entries whose listener has been deleted in the meantime.
    listeners.removeIf ([l] (const juce::WeakReference<Listener>& w) { return w.get() == l || w.get() == nullptr; });
}

void TagList::sendSelection()
{
    // The loop runs on copies, so a callback may add or remove listeners or click another tag. A
    // listener deleted by an earlier callback reads as null and is skipped.
    const auto copy = listeners;
    const auto selection = selectedTags;

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->tagSelectionChanged (selection);
}

void TagList::sendCacheRebuild()
{
    const auto copy = listeners;

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->tagCacheNeedsRebuilding();
}

void TagList::update()
{
    for (auto* t : tags)
        t->repaint();

    resized();
}

void TagList::resized()
{
    auto area = getLocalBounds();

    if (editButton.isVisible())
        editButton.setBounds (area.removeFromRight (juce::jmin (80, area.getWidth())).reduced (3));

    auto& laf = getPresetBrowserLookAndFeel();

    for (auto* t : tags)
    {
        // Text width plus 20, of which 5 go on either side as a gap: a 40 pixel name takes 60 and
        // gives a button 50 wide. Tags beyond the right edge shrink to nothing.
        const auto w = juce::jmin (area.getWidth(), (int) (laf.getTagFont (*t).getStringWidthFloat (t->name) + 20.0f));
        t->setBounds (area.removeFromLeft (w).reduced (5));
    }
}

void TagList::buttonClicked (juce::Button*)
{
    tagEditMode = ! editButton.getToggleState();
    editButton.setToggleState (tagEditMode, juce::dontSendNotification);

    if (tagEditMode)
        startTimer (500);
    else
    {
        // Leaves the buttons in the unlit phase, whichever phase the timer stopped in.
        blinkState = false;
        stopTimer();

        for (auto* t : tags)
            t->repaint();
    }
}

void TagList::timerCallback()
{
    blinkState = ! blinkState;

    for (auto* t : tags)
        t->repaint();
}

} // namespace quor
