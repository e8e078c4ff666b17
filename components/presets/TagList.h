#pragma once

#include "components/presets/PresetBrowserLabels.h"
#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/presets/UserPresetHandler.h"

namespace quor
{

/** The row of tag buttons above the preset columns: one per tag of the user-preset
    handler's tag list. Clicking tags filters the preset column (a preset must carry every
    selected tag); with "Edit Tags" on, a click adds the tag to or removes it from the
    loaded preset file instead (the button blinks every 500 ms meanwhile).

    Message thread only; listeners are held weakly.
*/
class TagList : public juce::Component,
                public PresetBrowserChildComponentBase,
                public ControlledObject,
                public UserPresetHandler::Listener,
                public juce::Button::Listener,
                public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }
        virtual void tagSelectionChanged (const juce::StringArray& newSelection) = 0;
        virtual void tagCacheNeedsRebuilding() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** One tag button. */
    class Tag : public juce::Component
    {
    public:
        Tag (TagList& owner, const juce::String& name);

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }

        const juce::String& getName() const noexcept { return name; }

        TagList& owner;
        const juce::String name;
        bool value = false;    ///< the loaded preset carries the tag
        bool selected = false; ///< part of the filter selection
    };

    TagList (MainController* mc, PresetBrowser* browser);
    ~TagList() override;

    void rebuildTags();
    void toggleTag (Tag* t);

    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** True when there is at least one tag to show. */
    bool hasTags() const noexcept { return tags.size() > 0; }

    int getNumTags() const noexcept { return tags.size(); }
    Tag* getTag (int index) const noexcept { return tags[index]; }
    Tag* findTag (const juce::String& name) const;

    const juce::StringArray& getSelectedTags() const noexcept { return selectedTags; }
    const juce::StringArray& getCurrentFileTags() const noexcept { return currentFileTags; }
    const juce::File& getCurrentFile() const noexcept { return currentFile; }
    bool isEditMode() const noexcept { return tagEditMode; }
    bool getBlinkState() const noexcept { return blinkState; }
    juce::TextButton& getEditButton() noexcept { return editButton; }

    /** Takes the file whose tags are edited (a loaded preset). */
    void setCurrentFile (const juce::File& f);

    void update() override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    void userPresetLoaded (const juce::File& f) override { setCurrentFile (f); }
    void userPresetListRefreshed() override { rebuildTags(); }

private:
    void sendSelection();
    void sendCacheRebuild();

    juce::File currentFile;
    juce::StringArray currentFileTags, selectedTags;
    bool blinkState = false;
    bool tagEditMode = false;
    juce::TextButton editButton { "Edit Tags" };
    juce::OwnedArray<Tag> tags;
    juce::Array<juce::WeakReference<Listener>> listeners;
};

} // namespace quor
