#pragma once

#include "tools/complex_data/MultiChannelAudioBuffer.h"

namespace quor
{

class MainController;

/** The file provider of every audio-file object that processors create.

    A wildcard reference ("{PROJECT_FOLDER}...", "{EXP::...}") is loaded through the main
    controller's audio-file pool when it has one (the object gets a copy of the pooled
    samples and the file's sample rate). Other references are plain audio files by
    absolute path or by a path below the root folder (either separator). A relative
    reference that climbs out of the root ("..") is refused, so a preset cannot name files
    outside the folder it was given. A refused or unreadable file fails the load, which
    keeps the object's previous content (MultiChannelAudioBuffer's rule).

    Loads run on the thread that asks for them (message or loading thread), never the
    audio thread.
*/
class PooledAudioFileDataProvider : public AudioFileDataProvider
{
public:
    explicit PooledAudioFileDataProvider (MainController* mc) : mainController (mc) {}

    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override;

    /** The file of the reference; a non-existent File for a refused one. */
    juce::File parseFileReference (const juce::String& reference) override;

    MainController* getMainController() const noexcept { return mainController; }

private:
    /** Null when the reference is no pool reference or the engine has no pool. */
    MultiChannelAudioBuffer::SampleReference::Ptr loadFromPool (const juce::String& reference);

    MainController* mainController;
};

} // namespace quor
