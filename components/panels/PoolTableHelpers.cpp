#include "components/panels/PoolTableHelpers.h"

#include "tools/midi/QuorMidiSequence.h"

namespace quor
{

juce::Image PoolTableHelpers::getPreviewImage (const SharedFileReference<juce::MidiFile>* midi, float width)
{
    const auto w = juce::jmax (1, (int) width);
    juce::Image image (juce::Image::ARGB, w, midiPreviewHeight, true);

    if (midi == nullptr)
        return image;

    QuorMidiSequence sequence;
    sequence.loadFrom (midi->getContent());

    juce::Graphics g (image);
    g.setColour (juce::Colours::white);

    for (const auto& r : sequence.getRectangleList ({ 0.0f, 0.0f, (float) w, (float) midiPreviewHeight }))
        g.fillRect (r);

    return image;
}

} // namespace quor
