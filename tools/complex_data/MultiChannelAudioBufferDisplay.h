#pragma once

#include "tools/complex_data/AudioDisplayComponent.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"

#include <functional>

namespace quor
{

/** The editor of one MultiChannelAudioBuffer: its waveform with one draggable area for the
    playback range. Audio files come in by drag and drop (files from the desktop, or a text
    description naming a file) or through a file browser opened with a right or control
    click (and a left click with loadWithLeftClick); a double click unloads. Every load goes
    through the buffer's undo manager when it has one. It marks the loop range and shows the
    loaded file's name; with nothing loaded it shows how to load.

    A file is loadable when its path is absolute, it is an existing file and its extension
    (case-insensitively) is read by a format of the registered formats: JUCE's basic ones and
    whatever the engine adds through setFormatRegistration (the lossless ".vorc" format).

    Threads: buffer events arrive on whichever thread loads; the display records them and
    repaints through the message thread. Everything else runs on the message thread.
*/
class MultiChannelAudioBufferDisplay : public AudioDisplayComponent,
                                       public juce::FileDragAndDropTarget,
                                       public juce::DragAndDropTarget,
                                       public ComplexDataUIBase::EditorBase,
                                       public MultiChannelAudioBuffer::Listener,
                                       public AudioDisplayComponent::Listener
{
public:
    struct BufferLookAndFeel : public juce::LookAndFeel_V3,
                               public QuorAudioThumbnail::LookAndFeelMethods
    {
    };

    MultiChannelAudioBufferDisplay();
    ~MultiChannelAudioBufferDisplay() override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void setAudioFile (MultiChannelAudioBuffer* newBuffer);
    MultiChannelAudioBuffer* getBuffer() const noexcept { return buffer.get(); }

    void setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn) override;
    void setShowLoop (bool shouldShow);
    bool isShowingLoop() const noexcept { return showLoop; }
    void setShowFileName (bool shouldShow);
    void setLoadWithLeftClick (bool shouldLoad) noexcept { loadWithLeftClick = shouldLoad; }

    /** The buffer's reference; empty for "-1" or without a buffer. */
    juce::String getReferenceText() const;

    /** The file name part of the reference as the overlay shows it. */
    static juce::String getFileNameToShow (const juce::String& reference);

    static bool canLoadFile (const juce::String& path);

    /** Replaces how the loadable formats are registered (default: JUCE's basic formats).
        Called once at start-up, before any editor exists. */
    static void setFormatRegistration (std::function<void (juce::AudioFormatManager&)> registerFormats);

    static juce::String getHintText() { return "Drop audio file or Right click to open browser"; }
    static juce::String getFilePatterns() { return "*.wav;*.aif;*.aiff;*.WAV;*.AIFF;*.vorc;*.flac;*.VORC;*.FLAC"; }

    /** Where the browser starts: the folder of the current file when it exists, else the
        provider's root folder. */
    juce::File getBrowserStartFolder() const;

    /** Loads the reference as the user asked for it (through the undo manager). */
    void loadFromUser (const juce::String& reference);

    float getLoopStartX() const noexcept { return loopStartX; }
    float getLoopEndX() const noexcept { return loopEndX; }
    bool isDragOver() const noexcept { return dragOver; }

    // AudioDisplayComponent
    void updateRanges (SampleArea* areaToSkip) override;
    double getSampleRate() const override;
    void rangeChanged (AudioDisplayComponent* d, int changedArea) override;

    // MultiChannelAudioBuffer::Listener
    void bufferWasLoaded() override;
    void bufferWasModified() override;
    void sampleIndexChanged (int newSampleIndex) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

protected:
    /** Opens the browser for one existing file and loads the chosen one; tests replace it. */
    virtual void openFileBrowser (const juce::File& startFolder);

private:
    void applyLoaded();

    juce::WeakReference<MultiChannelAudioBuffer> buffer;
    bool dragOver = false;
    bool loadWithLeftClick = false;
    bool showLoop = false;
    bool showFileName = true;
    juce::Path loopSymbol;
    float loopStartX = 0.0f, loopEndX = 0.0f;
    juce::Colour bgColour { 0xff555555 };
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MultiChannelAudioBufferDisplay)
};

} // namespace quor
