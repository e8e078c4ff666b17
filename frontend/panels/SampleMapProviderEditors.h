#pragma once

#include "components/widgets/SimpleSampleMapDisplay.h"
#include "modules/sampler/XYZSampleMapProvider.h"

namespace quor
{

/** The editor of an audio-file slot filled by the "SampleMap" provider: the slot's zones over
    a combo box of the sample maps in the resource pool; choosing one gives the slot the
    reference "{XYZ::SampleMap}" + the map's reference text. The combo box follows the slot's
    reference when it changes elsewhere.

    Message thread only; the provider and the slot are held weakly. */
class XYZSampleMapProvider::Editor : public juce::Component,
                                     public ComplexDataUIBase::EditorBase,
                                     public ComplexDataUIUpdaterBase::EventListener,
                                     public juce::ComboBox::Listener
{
public:
    explicit Editor (XYZSampleMapProvider& provider);
    ~Editor() override;

    /** Makes the front end's editors for both providers. */
    static void registerEditors();

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** Selects the map the slot's reference names (without a notification). */
    void updateSelection();

    SimpleSampleMapDisplay& getDisplay() noexcept { return display; }
    juce::ComboBox& getMapSelector() noexcept { return mapSelector; }
    void resized() override;

private:
    juce::WeakReference<XYZSampleMapProvider> provider;
    juce::WeakReference<ComplexDataUIBase> slot;
    SimpleSampleMapDisplay display;
    juce::ComboBox mapSelector;
};

/** The editor of a slot filled by the "SFZ" provider: the zones over a drop target that
    takes one ".sfz" file (or, on a click, a file chosen in a browser) and gives the slot
    "{XYZ::SFZ}" + its full path. Message thread only. */
class XYZSFZProvider::Editor : public juce::Component,
                               public ComplexDataUIBase::EditorBase
{
public:
    /** A rounded field that accepts a drag of exactly one ".sfz" file. */
    class DropTarget : public juce::Component,
                       public juce::FileDragAndDropTarget
    {
    public:
        explicit DropTarget (Editor& owner) : parent (owner) {}

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void fileDragEnter (const juce::StringArray&, int, int) override;
        void fileDragExit (const juce::StringArray&) override;
        void filesDropped (const juce::StringArray& files, int, int) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void paint (juce::Graphics& g) override;

        bool isHovering() const noexcept { return hover; }

        static constexpr const char* text = "Drop SFZ file or right click to open browser";

    private:
        Editor& parent;
        bool hover = false;
    };

    explicit Editor (XYZSFZProvider& provider);

    void setComplexDataUIBase (ComplexDataUIBase* newData) override { display.setComplexDataUIBase (newData); }

    /** Gives the slot the reference of the file (when the provider still exists). */
    void loadSfzFile (const juce::File& f);

    SimpleSampleMapDisplay& getDisplay() noexcept { return display; }
    DropTarget& getDropTarget() noexcept { return dropTarget; }
    void resized() override;

private:
    juce::WeakReference<XYZSampleMapProvider> provider;
    SimpleSampleMapDisplay display;
    DropTarget dropTarget { *this };
};

} // namespace quor
