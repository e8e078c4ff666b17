// The oscillator's display: its 256 points against a numpy model of the display's law, the
// buffer shape it enforces, the path it builds and the box osc_display paints.

#include "nodeflow/nodes/core/Oscillator.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

namespace
{
// Runs the Python model in a separate process and reads its 256 points back from a temporary file
// as raw doubles. On failure it returns an empty vector, so callers must check the size before
// indexing.
std::vector<double> osdModel (int mode, double multiplier, double phase)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    // The file is deleted when this object goes out of scope, so its data has to be loaded before
    // the function returns.
    const juce::TemporaryFile out (".f64");
    juce::String output;
    const int code = quor::test::runProgram ({ "/usr/bin/python3", juce::File (root).getChildFile ("nodeflow/tests/osc_display_model.py").getFullPathName(),
                                               juce::String (mode), juce::String (multiplier, 9), juce::String (phase, 9),
                                               out.getFile().getFullPathName() }, &output, 60000);
    EXPECT_EQ (code, 0) << output;

    std::vector<double> result (256);
    juce::MemoryBlock data;

    // The size must match exactly, 256 * 8 = 2048 bytes, because the memcpy below copies as many
    // bytes as the file held into the vector.
    if (code != 0 || ! out.getFile().loadFileAsData (data) || data.getSize() != result.size() * sizeof (double))
    {
        ADD_FAILURE() << "the display model wrote no result";
        return {};
    }

    std::memcpy (result.data(), data.getData(), data.getSize());
    return result;
}

/** An oscillator node with a connected display buffer. */
struct DisplayedOscillator
{
    // rb is declared after osc but is already built here, since all members are initialised before
    // the constructor body runs.
    DisplayedOscillator() { osc.connectToRingBuffer (rb.get()); }

    /** What a display reads next: the buffer's own event handling fills the 256 points. */
    const juce::AudioBuffer<float>& read()
    {
        // Every call refills the buffer, so settings changed after connecting show up in the next
        // read. The result is a reference to the ring buffer's own data: copy it to keep it beyond
        // another read.
        rb->onComplexDataEvent (quor::ComplexDataUIUpdaterBase::EventType::DisplayIndex, {});
        return rb->getReadBuffer();
    }

    nodeflow::core::oscillator<1> osc;
    quor::SimpleRingBuffer::Ptr rb { new quor::SimpleRingBuffer() };
};
} // namespace

TEST (OscillatorDisplayObject, ThePointsEqualTheNumpyModelOfTheBandLimitedShapes)
{
    struct Case { int mode; double multiplier; double phase; };
    const Case cases[] = {
        { 0, 1.0, 0.0 }, { 0, 2.0, 0.3 }, { 1, 1.0, 0.0 }, { 1, 2.0, 0.0 }, { 1, 1.5, 0.25 },
        { 2, 1.0, 0.0 }, { 2, 3.0, 0.1 }, { 3, 1.0, 0.0 }, { 3, 2.0, 0.6 },
    };

    for (const auto& c : cases)
    {
        DisplayedOscillator d;
        d.osc.setMode ((double) c.mode);
        d.osc.setRatio (c.multiplier);
        d.osc.setPhase (c.phase);
        d.osc.setGain (0.25); // the display shows the shape, not the level

        const auto& b = d.read();
        ASSERT_EQ (b.getNumChannels(), 1);
        ASSERT_EQ (b.getNumSamples(), 256);
        // The oscillator takes the phase as a fraction of a period and the model takes it
        // multiplied by 2048, so 0.25 is passed as 512.
        const auto model = osdModel (c.mode, c.multiplier, c.phase * 2048.0);
        // Stops the test when the model failed and returned nothing, before the loop indexes into
        // it.
        ASSERT_EQ (model.size(), 256u);

        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (b.getSample (0, i), model[(size_t) i], 1.0e-6) << c.mode << " x" << c.multiplier << " at " << i;
    }
}

TEST (OscillatorDisplayObject, MultiplierTwoShowsTwoPeriodsAndNoiseRedrawsEachTime)
{
    DisplayedOscillator d;
    d.osc.setMode (2.0);
    d.osc.setRatio (2.0);
    const auto b = d.read();

    // Two periods over 256 points make each one 128 points long, so point i must equal point i +
    // 128.
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR (b.getSample (0, i), b.getSample (0, i + 128), 1.0e-6f) << i;

    // Each fill of the read buffer (each refresh) draws new noise.
    d.osc.setMode (4.0);
    juce::AudioBuffer<float> first (1, 256), second (1, 256);
    d.rb->getPropertyObject()->transformReadBuffer (first);
    d.rb->getPropertyObject()->transformReadBuffer (second);
    int same = 0;

    for (int i = 0; i < 256; ++i)
    {
        // Counts equal samples instead of demanding none, since two random draws may coincide now
        // and then; up to 3 of 256 are accepted.
        same += first.getSample (0, i) == second.getSample (0, i) ? 1 : 0;
        ASSERT_LE (std::abs (first.getSample (0, i)), 1.0f);
    }

    EXPECT_LT (same, 4);
}

TEST (OscillatorDisplayObject, TheBufferKeepsOneChannelOf256Samples)
{
    DisplayedOscillator d;
    auto* properties = d.rb->getPropertyObject();
    ASSERT_EQ (properties->getTypeCode(), 9000);

    d.rb->setProperty ("BufferLength", 512);
    d.rb->setProperty ("NumChannels", 2);
    // Neither request takes effect: the length stays 256 instead of 512, and the channel count
    // stays 1 instead of 2.
    EXPECT_EQ (d.rb->getLength(), 256);
    EXPECT_EQ (d.rb->getNumChannels(), 1);

    // The values are passed by reference and corrected in place. For the two names that fix the
    // shape the call returns true; for another name it returns false and leaves the 7 alone.
    int length = 512, channels = 2, other = 7;
    EXPECT_TRUE (properties->checkIntProperty ("BufferLength", length));
    EXPECT_TRUE (properties->checkIntProperty ("NumChannels", channels));
    EXPECT_FALSE (properties->checkIntProperty ("Other", other));
    EXPECT_EQ (length, 256);
    EXPECT_EQ (channels, 1);
    EXPECT_EQ (other, 7);
}

TEST (OscillatorDisplayObject, ThePathFillsTheAreaAndTheDisplayDrawsACentred180PixelBox)
{
    DisplayedOscillator d;
    d.osc.setMode (1.0);
    d.read();

    const juce::Rectangle<float> area (12.0f, 5.0f, 180.0f, 60.0f);
    const auto p = d.rb->getPropertyObject()->createPath ({ 0, 256 }, { -1.0f, 1.0f }, area, 0.0);
    EXPECT_NEAR (p.getBounds().getX(), area.getX(), 1.0e-3f);
    EXPECT_NEAR (p.getBounds().getRight(), area.getRight(), 1.0e-3f);
    EXPECT_NEAR (p.getBounds().getY(), area.getY(), 1.0e-3f);
    EXPECT_NEAR (p.getBounds().getBottom(), area.getBottom(), 1.0e-3f);

    // The caller owns the editor that createEditor returns. The display pointer below is only a
    // typed view of it and must not be deleted.
    std::unique_ptr<quor::ComplexDataUIBase::EditorBase> editor (d.rb->getPropertyObject()->createEditor());
    auto* display = dynamic_cast<quor::osc_display*> (editor.get());
    ASSERT_NE (display, nullptr);
    display->setComplexDataUIBase (d.rb.get());

    struct Case { int width; float boxX; };
    // The box keeps its 180 pixels and is centred, so x = (width - 180) / 2. A width of 300 gives
    // 60, while 150 gives -15 and the box runs over both sides.
    const Case cases[] = { { 150, -15.0f }, { 300, 60.0f }, { 200, 10.0f } };

    for (const auto& c : cases)
    {
        display->setSize (c.width, 80);
        const auto box = display->getWaveformArea();
        EXPECT_FLOAT_EQ (box.getWidth(), 180.0f) << c.width;
        EXPECT_FLOAT_EQ (box.getX(), c.boxX) << c.width;
        EXPECT_FLOAT_EQ (box.getY(), 3.0f);
        EXPECT_FLOAT_EQ (box.getHeight(), 74.0f);
        EXPECT_NEAR (display->getPath().getBounds().getWidth(), 180.0f, 1.0e-3f) << c.width;

        // Painted on black: the box's top edge (the grid, a 1-pixel line on a pixel border)
        // across the box, nothing left of it.
        juce::Image image (juce::Image::RGB, c.width, 80, true);
        {
            // The inner scope destroys the graphics context before the pixels are read, so the
            // drawing has been finished by then.
            juce::Graphics g (image);
            display->paint (g);
        }

        // Keeps both sample points inside the image. At width 150 the box spans -15 to 165, so
        // they become 0 and 149; at 300 they are 61 and 239.
        const int left = juce::jmax (0, (int) box.getX() + 1), right = juce::jmin (c.width - 1, (int) box.getRight() - 1);
        EXPECT_GT (image.getPixelAt (left, 3).getBrightness(), 0.3f) << c.width;
        EXPECT_GT (image.getPixelAt (right, 3).getBrightness(), 0.3f) << c.width;

        // Only a box that starts more than 5 pixels in has a pixel to test on its left. Width 150
        // is left out, as x would be -20.
        if (box.getX() > 5.0f)
        {
            EXPECT_LT (image.getPixelAt ((int) box.getX() - 5, 3).getBrightness(), 0.1f) << c.width;
        }
    }

    // Detaches the display from the buffer before the editor and the oscillator go out of scope.
    display->setComplexDataUIBase (nullptr);
}
