#pragma once

#include "core/processors/MidiSequencePlayer.h"

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** The base of everything bound to one MIDI player that shows or follows its sequences (the
    MIDI overlays, the script "MidiPlayer" object): it registers itself as a sequence listener
    of the player when it is made and leaves again when it is cancelled or destroyed, holds the
    player weakly and carries the font an overlay panel gives it (14 high by default).

    Thread contract: made and destroyed on the message or the scripting thread (the player's
    listener list takes care of that); the callbacks come on the message thread.
*/
class MidiPlayerBaseType : public MidiSequencePlayer::SequenceListener
{
public:
    /** The transport icons ("Start", "Stop", "Record") that transport displays draw. */
    struct TransportPaths
    {
        /** A path in a 1 x 1 box; empty for an unknown name. */
        static juce::Path createPath (const juce::String& name);
    };

    explicit MidiPlayerBaseType (MidiSequencePlayer* player);
    ~MidiPlayerBaseType() override;

    /** Stops listening to the player (also done by the destructor). */
    void cancelUpdates();

    /** The player, or null once it is gone. */
    MidiSequencePlayer* getPlayer() const noexcept { return playerRef.get() != nullptr ? player : nullptr; }

    /** The height an overlay panel gives this view; 0 leaves it to the layout. */
    virtual int getPreferredHeight() const { return 0; }

    void setFont (const juce::Font& f) { font = f; }
    const juce::Font& getFont() const noexcept { return font; }

private:
    MidiSequencePlayer* const player;
    juce::WeakReference<Processor> playerRef;
    juce::Font font { 14.0f };
    bool listening = false;
};

} // namespace quor
