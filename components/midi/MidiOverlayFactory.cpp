/*
 * Maps overlay names to functions that construct the matching component for a player. The
 * constructor fills the table once, and getOverlayNames and create both walk it in that order. The
 * single instance is built on first request and clears its own pointer when it is destroyed.
 */
#include "components/midi/MidiOverlayFactory.h"

#include "components/midi/MidiFileDragAndDropper.h"
#include "components/midi/MidiLooper.h"
#include "components/midi/SimpleCCViewer.h"
#include "components/midi/SimpleMidiViewer.h"

namespace quor
{

namespace
{
MidiOverlayFactory* instance = nullptr;

// One instantiation per overlay class gives the table entries a common signature; the caller takes
// over the raw pointer.
template <class OverlayType>
MidiPlayerBaseType* createOverlay (MidiSequencePlayer* player)
{
    return new OverlayType (player);
}
} // namespace

MidiOverlayFactory& MidiOverlayFactory::getInstance()
{
    if (instance == nullptr)
        instance = new MidiOverlayFactory();

    return *instance;
}

MidiOverlayFactory::MidiOverlayFactory()
{
    static const juce::Identifier dragAndDrop ("Drag 'n Drop"), viewer ("Midi Viewer"), looper ("Looper"), ccViewer ("CC Viewer");

    entries.add ({ createOverlay<MidiFileDragAndDropper>, dragAndDrop });
    entries.add ({ createOverlay<SimpleMidiViewer>, viewer });
    entries.add ({ createOverlay<MidiLooper>, looper });
    entries.add ({ createOverlay<SimpleCCViewer>, ccViewer });
}

MidiOverlayFactory::~MidiOverlayFactory()
{
    // Keeps getInstance from handing out a deleted object.
    if (instance == this)
        instance = nullptr;
}

juce::StringArray MidiOverlayFactory::getOverlayNames() const
{
    juce::StringArray names;

    for (const auto& e : entries)
        names.add (e.name.toString());

    return names;
}

MidiPlayerBaseType* MidiOverlayFactory::create (const juce::Identifier& name, MidiSequencePlayer* player) const
{
    for (const auto& e : entries)
        if (e.name == name)
            return e.create (player);

    // An unknown name is an ordinary result, so callers have to test for null.
    return nullptr;
}

} // namespace quor
