/*
 * Builds the two editors for audio slots filled from a sample map or an SFZ file, each with the
 * slot's zones above a control. A choice in the control becomes a reference, the provider's prefix
 * plus a map name or file path, and goes to the slot through fromBase64String. The sample-map
 * editor also listens to its slot and reads the reference back, so its combo box follows changes
 * made elsewhere. registerEditors installs the factory that picks the editor by provider type.
 * Provider and slot may vanish while an editor is open, so each action looks them up again first.
 */
#include "frontend/panels/SampleMapProviderEditors.h"

#include "compression/pools/PoolCollection.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "core/main_controller/MainController.h"
#include "tools/platform/WindowScreen.h"

namespace quor
{

namespace
{
// The SFZ provider derives from the sample-map provider, so it is tested for first and any other
// provider gets the sample-map editor. Nothing here keeps the new editor; the caller owns it.
ComplexDataUIBase::EditorBase* createProviderEditor (XYZSampleMapProvider& provider, MultiChannelAudioBuffer* slot)
{
    ComplexDataUIBase::EditorBase* editor = nullptr;

    if (auto* sfz = dynamic_cast<XYZSFZProvider*> (&provider))
        editor = new XYZSFZProvider::Editor (*sfz);
    else
        editor = new XYZSampleMapProvider::Editor (provider);

    // Comes after construction, so the combo box already has its items when the slot's reference
    // is looked up in it.
    editor->setComplexDataUIBase (slot);
    return editor;
}

/** The reference part behind the provider's prefix, or empty. */
juce::String restOf (const XYZSampleMapProvider& p, const juce::String& reference)
{
    // "{XYZ::SampleMap}Piano" gives "Piano"; a reference with another provider's prefix gives an
    // empty string.
    const auto prefix = p.getWildcard();
    return reference.contains (prefix) ? reference.fromFirstOccurrenceOf (prefix, false, false) : juce::String();
}

/** The bottom 28 pixels for the control; of the rest 10 free at the top and the bottom. */
void layOut (juce::Rectangle<int> area, juce::Component& display, juce::Component& control, int controlWidth)
{
    // In an area 200 high the control gets y 172 to 200 and the display y 10 to 162. At 28 or less
    // the control takes the whole height and the display gets none.
    const auto bottom = area.removeFromBottom (juce::jmin (28, area.getHeight()));
    control.setBounds (bottom.withWidth (controlWidth));
    area.removeFromBottom (juce::jmin (10, area.getHeight()));
    area.removeFromTop (juce::jmin (10, area.getHeight()));
    display.setBounds (area);
}
} // namespace

// ==== sample-map editor =====================================================

XYZSampleMapProvider::Editor::Editor (XYZSampleMapProvider& p) : provider (&p)
{
    addAndMakeVisible (display);
    addAndMakeVisible (mapSelector);
    mapSelector.setColour (juce::ComboBox::textColourId, juce::Colour (0xffaaaaaa));

    // Item ids start at 1 because a combo box uses id 0 for "nothing selected".
    if (auto* pools = p.getMainController()->getResourcePools())
        mapSelector.addItemList (pools->getSampleMapPool().getReferenceTexts(), 1);

    mapSelector.addListener (this);
}

XYZSampleMapProvider::Editor::~Editor()
{
    if (auto* s = slot.get())
        s->getUpdater().removeEventListener (this);
}

void XYZSampleMapProvider::Editor::registerEditors()
{
    XYZSampleMapProvider::setEditorFactory (createProviderEditor);
}

void XYZSampleMapProvider::Editor::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    display.setComplexDataUIBase (newData);

    // The listener moves from the old slot to the new one. Null detaches the editor, and the combo
    // box then keeps its last choice.
    if (auto* old = slot.get())
        old->getUpdater().removeEventListener (this);

    slot = newData;

    if (auto* s = slot.get())
        s->getUpdater().addEventListener (this);

    updateSelection();
}

void XYZSampleMapProvider::Editor::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    // The selection is updated later on the message thread, not inside the event, and the editor
    // may be deleted before that, hence the SafePointer.
    if (type != ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Editor> (this)]
        {
            if (safe != nullptr)
                safe->updateSelection();
        });
}

void XYZSampleMapProvider::Editor::updateSelection()
{
    auto* s = slot.get();
    auto* p = provider.get();

    if (s == nullptr || p == nullptr)
        return;

    const auto name = restOf (*p, s->toBase64String());

    if (name.isEmpty())
        return;

    // Without a notification, since comboBoxChanged would otherwise write the reference just read
    // back into the slot. A name that is not in the list leaves the selection as it was.
    for (int i = 0; i < mapSelector.getNumItems(); ++i)
        if (mapSelector.getItemText (i) == name)
            mapSelector.setSelectedItemIndex (i, juce::dontSendNotification);
}

void XYZSampleMapProvider::Editor::comboBoxChanged (juce::ComboBox*)
{
    auto* p = provider.get();

    if (auto* s = slot.get(); s != nullptr && p != nullptr && mapSelector.getSelectedId() > 0)
        s->fromBase64String (p->getWildcard() + mapSelector.getText());
}

void XYZSampleMapProvider::Editor::resized()
{
    layOut (getLocalBounds(), display, mapSelector, juce::jmax (0, getWidth() - 10));
}

// ==== SFZ editor ============================================================

XYZSFZProvider::Editor::Editor (XYZSFZProvider& p) : provider (&p)
{
    addAndMakeVisible (display);
    addAndMakeVisible (dropTarget);
}

void XYZSFZProvider::Editor::loadSfzFile (const juce::File& f)
{
    auto* p = provider.get();

    // This editor keeps no slot of its own; it asks the display, which was given it in
    // setComplexDataUIBase.
    if (auto* s = display.getSlot(); s != nullptr && p != nullptr)
        s->fromBase64String (p->getWildcard() + f.getFullPathName());
}

void XYZSFZProvider::Editor::resized()
{
    layOut (getLocalBounds(), display, dropTarget, getWidth());
}

bool XYZSFZProvider::Editor::DropTarget::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File (files[0]).getFileExtension().equalsIgnoreCase (".sfz");
}

void XYZSFZProvider::Editor::DropTarget::fileDragEnter (const juce::StringArray&, int, int)
{
    hover = true;
    repaint();
}

void XYZSFZProvider::Editor::DropTarget::fileDragExit (const juce::StringArray&)
{
    hover = false;
    repaint();
}

void XYZSFZProvider::Editor::DropTarget::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop ends the drag without a fileDragExit, so the highlight has to be cleared here as
    // well.
    hover = false;
    repaint();

    if (isInterestedInFileDrag (files))
        parent.loadSfzFile (juce::File (files[0]));
}

void XYZSFZProvider::Editor::DropTarget::mouseDown (const juce::MouseEvent&)
{
    if (! WindowScreen::isAvailableFor ("Load SFZ file"))
        return;

    juce::FileChooser chooser ("Load SFZ file", {}, "*.sfz");

    // Blocks until the chooser closes; cancelling returns false and leaves the slot's reference
    // alone.
    if (chooser.browseForFileToOpen())
        parent.loadSfzFile (chooser.getResult());
}

void XYZSFZProvider::Editor::DropTarget::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float radius = b.getHeight() / 2.0f;
    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle (b, radius);
    g.setColour (juce::Colour (0xff060609));
    g.drawRoundedRectangle (b.reduced (0.5f), radius, 1.0f);

    // 0.6 at rest, 0.7 under the mouse, 0.8 during a drag and 0.9 with both.
    const float alpha = (hover ? 0.8f : 0.6f) + (isMouseOver() ? 0.1f : 0.0f);
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

} // namespace quor
