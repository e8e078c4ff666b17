// The editors of the analyser nodes (spectrum, waveform and goniometer displays inside the
// display buffer's data editor) and of the slider bank (its slider pack above its output
// list): what each box shows, the sizes, the displays' drawing and colours, and the slider
// count that follows the node's outputs.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/AnalyserDisplays.h"
#include "components/node_editors/EditorAttachmentTable.h"
#include "components/node_editors/SliderBankEditor.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "components/tests/WidgetTestSupport.h"
#include "node_network/nodes/WrapperNode.h"
#include "nodeflow/nodes/analyse/Analysers.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nodeflow::graphtest
{
namespace
{
using namespace analyse::ui;

struct OneNodeNetwork
{
    explicit OneNodeNetwork (juce::ValueTree node)
    {
        registerNodeGraphComponents();
        network = new DspNetwork (holder, makeNetworkTree ("net", { node }), false);
    }

    explicit OneNodeNetwork (const juce::String& path) : OneNodeNetwork (makeNodeTree (path, "n")) {}

    NodeBase* node() const { return network->getNodeWithId ("n"); }

    std::unique_ptr<juce::Component> createEditor() const
    {
        auto* w = dynamic_cast<WrapperNode*> (node());
        return std::unique_ptr<juce::Component> (w != nullptr ? w->createExtraComponent() : nullptr);
    }

    testfamily::Holder holder;
    DspNetwork::Ptr network;
};

/** The topmost row of column x inside the 1-pixel outline whose pixel is not transparent;
    the last row when none. */
int topmostPaintedRow (const juce::Image& image, int x)
{
    for (int y = 1; y < image.getHeight() - 1; ++y)
        if (image.getPixelAt (x, y).getAlpha() > 0)
            return y;

    return image.getHeight() - 1;
}

int countBrighterThan (const juce::Image& image, juce::Rectangle<int> area, int level)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() * 255.0f > (float) level ? 1 : 0;

    return n;
}

/** An analyser node with a ring buffer of its own, prepared as a network would. */
template <typename Node>
struct Connected
{
    Connected (double sampleRate, int numChannels)
    {
        node.setExternalData (sigex::ExternalData (rb.get()), 0);
        PlaybackSpecs specs;
        specs.sampleRate = sampleRate;
        specs.blockSize = 512;
        specs.numChannels = numChannels;
        node.prepare (specs);
    }

    Node node;
    quor::SimpleRingBuffer::Ptr rb { new quor::SimpleRingBuffer() };
};

/** Writes channels into a ring buffer as its analyser node would and lets it prepare the
    read buffer a display draws. */
void writeAndRead (quor::SimpleRingBuffer& rb, std::vector<std::vector<float>> channels)
{
    std::vector<const float*> p;

    for (auto& c : channels)
        p.push_back (c.data());

    rb.write (p.data(), (int) p.size(), (int) channels[0].size());
    rb.onComplexDataEvent (quor::ComplexDataUIUpdaterBase::EventType::DisplayIndex, {});
}

std::vector<float> sine (double frequency, double sampleRate, int n, float gain = 1.0f)
{
    std::vector<float> s ((size_t) n);

    for (int i = 0; i < n; ++i)
        s[(size_t) i] = gain * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

    return s;
}

/** "sb": a slider bank with n outputs. */
juce::ValueTree sliderBankTree (int numOutputs)
{
    auto node = makeNodeTree ("control.sliderbank", "n");
    juce::ValueTree p (ids::Property);
    p.setProperty (ids::ID, "NumParameters", nullptr);
    p.setProperty (ids::Value, numOutputs, nullptr);
    node.getOrCreateChildWithName (ids::Properties, nullptr).appendChild (p, nullptr);
    return node;
}
} // namespace

TEST (AnalyserEditors, EachAnalyserNodeShowsItsOwnDisplayOverItsDisplayBuffer)
{
    struct Case
    {
        const char* path;
        int propertyType, width, height;
        std::function<bool (juce::Component*)> isEditor, isDisplay;
    };

    const Case cases[] = {
        { "analyse.fft", analyse::Helpers::FFT::PropertyIndex, 512, 256,
          [] (juce::Component* c) { return dynamic_cast<fft_editor*> (c) != nullptr; },
          [] (juce::Component* c) { return dynamic_cast<simple_fft_display*> (c) != nullptr; } },
        { "analyse.oscilloscope", analyse::Helpers::Oscilloscope::PropertyIndex, 512, 200,
          [] (juce::Component* c) { return dynamic_cast<osc_editor*> (c) != nullptr; },
          [] (juce::Component* c) { return dynamic_cast<simple_osc_display*> (c) != nullptr; } },
        { "analyse.goniometer", analyse::Helpers::GonioMeter::PropertyIndex, 256, 256,
          [] (juce::Component* c) { return dynamic_cast<gon_editor*> (c) != nullptr; },
          [] (juce::Component* c) { return dynamic_cast<simple_gon_display*> (c) != nullptr; } },
    };

    ASSERT_EQ (getAnalyserEditorTable().size(), std::size (cases));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_TRUE (editors::getPathsWithEditor().contains (c.path));
        OneNodeNetwork t (c.path);
        ASSERT_NE (t.node(), nullptr);
        auto made = t.createEditor();
        ASSERT_TRUE (c.isEditor (made.get())) << "the box shows the analyser's own data editor";

        // Every one of these editors is the same template instance over another display.
        auto* editor = static_cast<data::ui::pimpl::editor_base*> (dynamic_cast<data::ui::pimpl::editor_base*> (made.get()));
        ASSERT_NE (editor, nullptr);
        auto* slot = editor->getObject();
        ASSERT_NE (slot, nullptr);
        auto* display = made->getChildren().getLast();

        for (auto* child : made->getChildren())
            if (c.isDisplay (child))
                display = child;

        ASSERT_TRUE (c.isDisplay (display)) << "the embedded component is the node's display";
        auto* ringDisplay = dynamic_cast<quor::RingBufferComponentBase*> (display);
        ASSERT_NE (ringDisplay, nullptr);
        auto* rb = ringDisplay->getRingBuffer();
        ASSERT_NE (rb, nullptr);
        EXPECT_EQ (rb, slot->getCurrentlyUsedData()) << "the display draws the slot's ring buffer";
        ASSERT_NE (rb->getPropertyObject(), nullptr);
        EXPECT_EQ (rb->getPropertyObject()->getTypeCode(), c.propertyType) << "the node's analyser type shapes the buffer";

        // The editor takes the display's fixed size and lays it out as every data editor
        // without a drag handle; the menu holds the display buffer's extras.
        EXPECT_EQ (made->getWidth(), c.width);
        EXPECT_EQ (made->getHeight(), c.height);
        EXPECT_EQ (display->getBounds(), data::ui::pimpl::editor_base::computeLayout (c.width, c.height, false).content);
        bool hasProperties = false, hasBigPopup = false;

        for (const auto& item : editor->getSourceMenuItems())
        {
            hasProperties |= item.id == data::ui::pimpl::editor_base::editPropertiesId;
            hasBigPopup |= item.id == data::ui::pimpl::editor_base::showInBigPopupId;
        }

        EXPECT_TRUE (hasProperties && hasBigPopup);

        // Sizes the box may give it: no part leaves the editor, and it paints.
        for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (20, 10), juce::Point<int> (10000, 10000) })
        {
            made->setSize (size.x, size.y);

            for (auto* child : made->getChildren())
                EXPECT_TRUE (made->getLocalBounds().contains (child->getBounds()) || child->getBounds().isEmpty())
                    << child->getBounds().toString() << " at " << size.toString();
        }

        made->setSize (c.width / 4, c.height / 4);
        quor::test::paintToImage (*made);
    }
}

TEST (AnalyserDisplays, WithoutARingBufferTheyDrawTheBackgroundOnly)
{
    // The waveform: the background colour and nothing else.
    simple_osc_display osc;
    const auto oscImage = quor::test::paintToImage (osc);
    EXPECT_EQ (oscImage.getWidth(), 512);
    EXPECT_EQ (oscImage.getHeight(), 200);

    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (256, 50), juce::Point<int> (256, 100), juce::Point<int> (511, 199) })
        EXPECT_EQ (oscImage.getPixelAt (p.x, p.y), juce::Colour (0xFF333333)) << p.toString();

    EXPECT_EQ (countBrighterThan (oscImage, oscImage.getBounds(), 0x40), 0);

    // The goniometer: background and its square's diagonals in the line colour, no dots.
    simple_gon_display gon;
    const auto gonImage = quor::test::paintToImage (gon);
    EXPECT_EQ (gonImage.getPixelAt (10, 128), juce::Colour (0xFF333333));
    EXPECT_GT (gonImage.getPixelAt (128, 128).getBrightness(), 0.9f) << "the diagonals cross at the centre";
    EXPECT_EQ (countBrighterThan (gonImage, { 100, 20, 56, 60 }, 0x40), 0) << "between the diagonals nothing is drawn";

    // The spectrum: the grey outline around a transparent inside; the sample rate falls back
    // to 44100.
    simple_fft_display fft;
    EXPECT_DOUBLE_EQ (fft.getDisplaySampleRate(), 44100.0);
    const auto fftImage = quor::test::paintToImage (fft);

    for (auto p : { juce::Point<int> (0, 100), juce::Point<int> (511, 100), juce::Point<int> (300, 0), juce::Point<int> (300, 255) })
        EXPECT_EQ (fftImage.getPixelAt (p.x, p.y), juce::Colour (simple_fft_display::outlineColour)) << p.toString();

    EXPECT_EQ (fftImage.getPixelAt (300, 100).getAlpha(), 0);
}

TEST (AnalyserDisplays, TheyDrawWhatTheNodesAnalyserTypeBuildsFromTheBuffer)
{
    constexpr double rate = 48000.0;

    // The spectrum of a 3 kHz sine: its peak column reaches higher than a column at 300 Hz;
    // the display's sample rate is the buffer's.
    {
        Connected<analyse::fft> node (rate, 1);
        auto& rb = node.rb;
        writeAndRead (*rb, { sine (3000.0, rate, 2 * rb->getLength(), 0.9f) });

        simple_fft_display fft;
        fft.setComplexDataUIBase (rb.get());
        EXPECT_DOUBLE_EQ (fft.getDisplaySampleRate(), rate);
        const auto image = quor::test::paintToImage (fft);
        const int peak = topmostPaintedRow (image, juce::roundToInt (quor::FFTDisplayBase::getFrequencyX (3000.0, 512.0f)));
        const int low = topmostPaintedRow (image, juce::roundToInt (quor::FFTDisplayBase::getFrequencyX (300.0, 512.0f)));
        EXPECT_LT (peak + 40, low) << "peak row " << peak << ", 300 Hz row " << low;
    }

    // The waveform of two channels: a full-scale sine in the upper half, silence below.
    {
        Connected<analyse::oscilloscope> node (rate, 2);
        auto& rb = node.rb;
        const int n = rb->getLength();
        writeAndRead (*rb, { sine (480.0, rate, n), std::vector<float> ((size_t) n, 0.0f) });

        simple_osc_display osc;
        osc.setComplexDataUIBase (rb.get());
        const auto image = quor::test::paintToImage (osc);
        const int upper = countBrighterThan (image, { 0, 5, 512, 40 }, 0x90);
        const int lower = countBrighterThan (image, { 0, 105, 512, 40 }, 0x90);
        EXPECT_GT (upper, 1000) << "the sine fills its half in the fill colour";
        EXPECT_LT (lower * 10, upper) << "the silent channel is a flat line";
    }

    // The goniometer's colours: the defaults, or what the special look-and-feel specifies.
    {
        simple_gon_display gon;
        EXPECT_EQ (gon.getColourForAnalyserBase (quor::RingBufferComponentBase::fillColour), juce::Colour (0xB2FFFFFF));
        auto* laf = new juce::LookAndFeel_V4();
        laf->setColour (quor::RingBufferComponentBase::fillColour, juce::Colours::red);
        gon.setSpecialLookAndFeel (laf, true);
        EXPECT_EQ (gon.getColourForAnalyserBase (quor::RingBufferComponentBase::fillColour), juce::Colours::red);
        EXPECT_EQ (gon.getColourForAnalyserBase (quor::RingBufferComponentBase::bgColour), juce::Colour (0xFF333333));

        simple_osc_display osc;
        EXPECT_EQ (osc.getColourForAnalyserBase (quor::RingBufferComponentBase::lineColour), juce::Colours::white);
        EXPECT_EQ (osc.getColourForAnalyserBase (99), juce::Colours::transparentBlack);
    }
}

TEST (AnalyserDisplays, EveryEditorOfAnAnalysersBufferShowsTheAnalysersOwnDisplay)
{
    // The generic display-buffer editor (the one the big popup opens) and the property
    // object's own display, for each analyser node.
    struct Case { const char* path; std::function<bool (juce::Component*)> isDisplay; };
    const Case cases[] = {
        { "analyse.fft", [] (juce::Component* c) { return dynamic_cast<simple_fft_display*> (c) != nullptr; } },
        { "analyse.oscilloscope", [] (juce::Component* c) { return dynamic_cast<simple_osc_display*> (c) != nullptr; } },
        { "analyse.goniometer", [] (juce::Component* c) { return dynamic_cast<simple_gon_display*> (c) != nullptr; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        OneNodeNetwork t (c.path);
        auto boxEditor = t.createEditor();
        auto* slot = dynamic_cast<data::ui::pimpl::editor_base*> (boxEditor.get())->getObject();
        ASSERT_NE (slot, nullptr);

        std::unique_ptr<juce::Component> generic (data::ui::pimpl::createEditorForHolder (slot, nullptr, false));
        auto* editor = dynamic_cast<data::ui::pimpl::displaybuffer_editor*> (generic.get());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (c.isDisplay (editor->getEmbeddedEditor())) << "the generic editor embeds the analyser's display";

        auto* rb = dynamic_cast<quor::SimpleRingBuffer*> (slot->getCurrentlyUsedData());
        ASSERT_NE (rb, nullptr);
        std::unique_ptr<quor::ComplexDataUIBase::EditorBase> own (rb->getPropertyObject()->createEditor());
        EXPECT_TRUE (c.isDisplay (dynamic_cast<juce::Component*> (own.get())));
    }
}

TEST (SliderBankEditor, ShowsOneSliderPerOutputAboveTheOutputListAndFollowsTheOutputs)
{
    OneNodeNetwork t (sliderBankTree (3));
    ASSERT_NE (t.node(), nullptr);
    auto made = t.createEditor();
    auto* editor = dynamic_cast<control::sliderbank_editor*> (made.get());
    ASSERT_NE (editor, nullptr) << "the slider bank's box shows its editor";
    EXPECT_EQ (editor->getWidth(), 256);
    EXPECT_EQ (editor->getHeight(), 200);
    EXPECT_EQ (editor->getWidth(), editors::findEditorSize ("control.sliderbank")->width);
    EXPECT_FALSE (editor->isTimerRunning()) << "the editor itself does not poll";

    auto& packEditor = editor->getSliderPackEditor();
    auto* pack = dynamic_cast<quor::SliderPack*> (packEditor.getEmbeddedEditor());
    ASSERT_NE (pack, nullptr);
    ASSERT_NE (pack->getData(), nullptr);
    EXPECT_NE (packEditor.getDragger(), nullptr) << "the slider pack editor carries the drag handle";
    EXPECT_EQ (pack->getData()->getNumSliders(), 3);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return pack->getNumSliders() == 3; }, 5000));
    EXPECT_EQ (editor->getOutputEditor().getObject(), control::sliderbank_editor::findOutputList (packEditor.getObject()));
    EXPECT_EQ (editor->getOutputEditor().dragComponents.size(), 3);

    // Layout: the slider pack over the top 130 pixels, the output list below.
    struct Layout { int w, h; juce::Rectangle<int> pack, outputs; };
    const Layout layouts[] = {
        { 256, 200, { 0, 0, 256, 130 }, { 0, 130, 256, 70 } },
        { 100, 50, { 0, 0, 100, 50 }, { 0, 50, 100, 0 } },
        { 0, 0, {}, {} },
        { 10000, 10000, { 0, 0, 10000, 130 }, { 0, 130, 10000, 9870 } },
    };

    for (const auto& l : layouts)
    {
        editor->setSize (l.w, l.h);
        EXPECT_EQ (packEditor.getBounds(), l.pack) << l.w << "x" << l.h;
        EXPECT_EQ (editor->getOutputEditor().getBounds(), l.outputs) << l.w << "x" << l.h;
    }

    editor->setSize (256, 200);

    // Removing an output removes a slider; adding two adds two.
    for (int outputs : { 2, 4 })
    {
        t.node()->setNodePropertyValue ("NumParameters", outputs);
        EXPECT_EQ (pack->getData()->getNumSliders(), outputs);
        EXPECT_TRUE (quor::test::pumpUntil ([&] { return pack->getNumSliders() == outputs; }, 5000)) << outputs;
        EXPECT_TRUE (quor::test::pumpUntil ([&] { return editor->getOutputEditor().dragComponents.size() == outputs; }, 5000)) << outputs;
    }

    quor::test::paintToImage (*editor);
}

TEST (SliderBankEditor, WithoutObjectOrOnAnotherKindOfSlotItShowsItsEmptyState)
{
    registerNodeGraphComponents();
    control::sliderbank_editor empty (nullptr, nullptr);
    EXPECT_EQ (empty.getWidth(), 256);
    EXPECT_EQ (empty.getHeight(), 200);
    EXPECT_EQ (empty.getSliderPackEditor().getEmbeddedEditor(), nullptr);
    EXPECT_EQ (empty.getOutputEditor().getObject(), nullptr);
    EXPECT_EQ (empty.getOutputEditor().dragComponents.size(), 0);
    quor::test::paintToImage (empty);

    // A plain slider pack slot (a math.pack node) is not a slider bank's: no output list.
    OneNodeNetwork pack ("math.pack");
    auto made = pack.createEditor();
    auto* packEditor = dynamic_cast<data::ui::pimpl::editor_base*> (made.get());
    ASSERT_NE (packEditor, nullptr);
    EXPECT_EQ (control::sliderbank_editor::findOutputList (packEditor->getObject()), nullptr);
}

} // namespace nodeflow::graphtest
