#include "core/processors/MidiPlayerBaseType.h"

namespace quor
{

MidiSequencePlayer::SequenceListener::~SequenceListener() = default;
MidiSequencePlayer::PlaybackListener::~PlaybackListener() = default;
MidiSequencePlayer::EventRecordProcessor::~EventRecordProcessor() = default;

//==============================================================================
juce::Path MidiPlayerBaseType::TransportPaths::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "Start")
        p.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);
    else if (name == "Stop")
        p.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    else if (name == "Record")
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);

    return p;
}

MidiPlayerBaseType::MidiPlayerBaseType (MidiSequencePlayer* p) : player (p), playerRef (p)
{
    if (player != nullptr)
    {
        player->addSequenceListener (this);
        listening = true;
    }
}

MidiPlayerBaseType::~MidiPlayerBaseType()
{
    cancelUpdates();
}

void MidiPlayerBaseType::cancelUpdates()
{
    if (! listening)
        return;

    listening = false;

    if (auto* p = getPlayer())
        p->removeSequenceListener (this);
}

} // namespace quor
