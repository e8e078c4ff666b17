#pragma once

#include "node_network/core/NetworkIds.h"
#include "node_network/data/DynamicDataHolder.h"
#include "node_network/data/DynamicParameterList.h"
#include "node_network/properties/NodeProperty.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/control/ControlBases.h"
#include "nodeflow/nodes/control/FileAnalyserPitch.h"
#include "tools/helpers/FloatSanitizers.h"

#include <cmath>

/** The control nodes that work on one complex data object instead of the signal: they
    resize or write a slider pack, or read a slider pack, a table or an audio file and send
    values to the parameters they are connected to.

    Common rules:
    - Data is read (and slider values written) only while the data's read lock is granted
      at once. When it is not (a writer is resizing or editing), the step is skipped and
      the targets keep the last value sent. Nothing waits on a lock here, so the value
      paths are safe on the audio thread; they allocate nothing (except a resize, which
      the data object does).
    - setExternalData comes from the slot holder under the data's write lock (message
      thread); parameter callbacks from any thread; data events from the data's event
      channel (synchronously on the changing thread, or on the message thread).
*/
namespace nodeflow::control
{

namespace data_pimpl
{
inline quor::SliderPackData* asSliderPack (const sigex::ExternalData& d) noexcept
{
    return d.dataType == (int) sigex::ExternalData::DataType::SliderPack ? dynamic_cast<quor::SliderPackData*> (d.obj) : nullptr;
}

/** Whether a new view shows the same data as the old one: the slot holder hands the view
    again after every content change, which is not a new connection (nothing is resent). */
inline bool isSameView (const sigex::ExternalData& a, const sigex::ExternalData& b) noexcept
{
    return a.obj == b.obj && a.data == b.data && a.numSamples == b.numSamples && a.numChannels == b.numChannels;
}

/** The values of a slider pack or table view (channel 0), with their count. */
struct ValueBlock
{
    void refer (const sigex::ExternalData& d) noexcept { block = d.numSamples > 0 ? d.getChannelBlock (0) : sigex::ExternalData::Block {}; }
    int size() const noexcept { return block.data != nullptr ? block.size : 0; }
    float operator[] (int i) const noexcept { return block.data[i]; }

    sigex::ExternalData::Block block;
};
} // namespace data_pimpl

//==============================================================================
/** "control.pack_resizer": "NumSliders" sets the slider count of its slider pack (rounded,
    halves to even, limited to 1..128, so 0 gives one slider). */
struct pack_resizer : public data::base,
                      public pimpl::no_parameter,
                      public pimpl::no_processing
{
    static const char* getDescription() { return "Dynamically resizes a slider pack"; }
    static constexpr bool isNormalisedModulation() { return true; }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&pack_resizer::setNumSliders> (list, *this, "NumSliders", 0.0, 128.0, 0.0, 1.0);
    }

    void setNumSliders (double v)
    {
        if (! isUsableParameterValue (v))
            return;

        if (auto* pack = data_pimpl::asSliderPack (externalData))
            pack->setNumSliders (juce::jlimit (1, 128, (int) std::nearbyint (v)));
    }
};

/** "control.pack<N>_writer": parameter i ("Value1" .. "ValueN") writes slider i of its pack,
    which it keeps at exactly N sliders. */
template <int N>
struct pack_writer : public data::base,
                     public pimpl::no_parameter,
                     public pimpl::no_processing
{
    static const char* getDescription() { return "Writes the values from the parameter sliders into a slider pack"; }
    static constexpr bool isNormalisedModulation() { return true; }

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id ("pack" + juce::String (N) + "_writer");
        return id;
    }

    void setExternalData (const sigex::ExternalData& d, int index) override
    {
        data::base::setExternalData (d, index);

        if (auto* pack = data_pimpl::asSliderPack (d))
            pack->setNumSliders (N);
    }

    void createParameters (ParameterDataList& list) { addParameters (list, std::make_index_sequence<N>()); }

    template <int P>
    void setValue (double v)
    {
        auto* pack = data_pimpl::asSliderPack (externalData);

        if (pack == nullptr || ! std::isfinite (v))
            return;

        bool written = false;

        {
            const quor::ReadWriteSpinLock::ScopedTryReadLock sl (pack->getDataLock());
            const auto values = externalData.getChannelBlock (0);

            if (sl.ok() && values.data != nullptr && P < values.size)
            {
                auto f = (float) v;
                values.data[P] = quor::FloatSanitizers::sanitizeFloat (f);
                written = true;
            }
        }

        // What setValue (index, value, async notification) reports, without its waiting lock.
        if (written)
            pack->getUpdater().sendDisplayChangeMessage (quor::ComplexDataUIUpdaterBase::EventType::ContentChange, P,
                                                         juce::sendNotificationAsync, true);
    }

private:
    template <size_t... P>
    void addParameters (ParameterDataList& list, std::index_sequence<P...>)
    {
        (addNodeParameter<&pack_writer::template setValue<(int) P>> (list, *this, ("Value" + juce::String ((int) P + 1)).toRawUTF8(), 0.0, 1.0, 0.0), ...);
    }
};

//==============================================================================
/** The slider-pack slot of a slider bank: keeps the pack as large as the node has outputs
    (the children of its "SwitchTargets"), at initialise and whenever outputs come or go. */
class sliderbank_pack : public data::dynamic::sliderpack
{
public:
    using sliderpack::sliderpack;

    void initialise (NodeBase* node) override;

private:
    void resizeToOutputs();

    juce::ValueTree outputs;
    quor::valuetree::ChildListener outputListener;
};

/** "control.sliderbank": "Value" v sends slider(i) * v to output i, for the outputs that
    exist both as slider and as output, the first eight at most. Editing slider i sends it
    again to output i alone. */
struct sliderbank : public data::base,
                    public pimpl::parameter_node_base<parameter::dynamic_list>,
                    public pimpl::no_processing,
                    public quor::ComplexDataUIUpdaterBase::EventListener
{
    static constexpr int maxOutputs = 8;

    sliderbank() : parameter_node_base ("sliderbank") {}
    ~sliderbank() override;

    static const char* getDescription() { return "Scale a value with a slider pack and send it to multiple targets"; }
    static constexpr bool isNormalisedModulation() { return true; }

    void initialise (NodeBase* n) override { getParameter().initialise (n); }
    void setExternalData (const sigex::ExternalData& d, int index) override;
    void onComplexDataEvent (quor::ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&sliderbank::setValue> (list, *this, "Value", 0.0, 1.0, 0.0);
    }

    void setValue (double v);

private:
    void send (int index) noexcept;

    double lastValue = 0.0;
    data_pimpl::ValueBlock sliders;
};

/** "control.cable_pack": "Value" v sends slider(int(n v)) (n sliders, no interpolation)
    and shows that slider as the pack's display position. */
struct cable_pack : public data::base,
                    public pimpl::parameter_node_base<parameter::dynamic_base_holder>,
                    public pimpl::no_processing
{
    cable_pack() : parameter_node_base ("cable_pack") {}

    static const char* getDescription() { return "Uses a slider pack to modify a modulation signal"; }
    static constexpr bool isNormalisedModulation() { return true; }

    void setExternalData (const sigex::ExternalData& d, int index) override;

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&cable_pack::setValue> (list, *this, "Value", 0.0, 1.0, 0.0);
    }

    void setValue (double v);

private:
    double lastValue = 0.0;
    data_pimpl::ValueBlock sliders;
};

/** "control.cable_table": "Value" v sends the table read at 512 v (linear, ends held) and
    shows v as the table's display position. */
struct cable_table : public data::base,
                     public pimpl::parameter_node_base<parameter::dynamic_base_holder>,
                     public pimpl::no_processing
{
    cable_table() : parameter_node_base ("cable_table") {}

    static const char* getDescription() { return "Modify a modulation signal using a lookup table"; }
    static constexpr bool isNormalisedModulation() { return true; }

    void setExternalData (const sigex::ExternalData& d, int index) override;

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&cable_table::setValue> (list, *this, "Value", 0.0, 1.0, 0.0);
    }

    void setValue (double v);

private:
    double lastValue = 0.0;
    data_pimpl::ValueBlock table;
};

/** "control.file_analyser": when its audio file is loaded (or the "Mode" changes), sends
    the file's "Peak" (largest magnitude), "Pitch" (Hz, the median of the window estimates
    of channel 0) or "Length" (ms), unnormalised. A result of 0 (silence, no pitch, no
    rate) is not sent; an unknown mode sends the last result again. */
struct file_analyser : public data::base,
                       public pimpl::no_processing,
                       public pimpl::templated_mode,
                       public pimpl::no_mod_normalisation,
                       public pimpl::parameter_node_base<parameter::dynamic_base_holder>
{
    file_analyser()
        : templated_mode ("file_analyser", "file_analysers"),
          no_mod_normalisation ("file_analyser", {}),
          parameter_node_base ("file_analyser")
    {
    }

    ~file_analyser() override { modeProperty.setAdditionalCallback ({}); }

    static const char* getDescription() { return "Extracts file information (pitch, length, etc) and sends it as modulation signal on file load"; }
    static constexpr bool isNormalisedModulation() { return false; }

    static const juce::StringArray& getModeNames()
    {
        static const juce::StringArray names { "Peak", "Pitch", "Length" };
        return names;
    }

    void initialise (NodeBase* n) override;
    void setExternalData (const sigex::ExternalData& d, int index) override;

    /** The result of the mode for the view (0 for an unknown mode). Allocates (pitch). */
    static double analyse (int mode, const sigex::ExternalData& d);

    int getMode() const noexcept { return mode; }
    double getLastResult() const noexcept { return lastResult; }

private:
    void setMode (const juce::String& text);
    void analyseAndSend();

    NodePropertyT<juce::String> modeProperty { "Mode", juce::String ("Peak") };
    int mode = 0;
    double lastResult = 0.0;
};

} // namespace nodeflow::control
