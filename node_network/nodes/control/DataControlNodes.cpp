/*
 * Turns slider packs, tables and audio files into values that are sent on through the nodes'
 * parameters. In the slider and table nodes, setValue and setExternalData meet in one path: a new
 * view takes over the data block and then runs setValue with the stored lastValue, so an input and
 * a new connection share the same checks and lock. The slider bank has a second entry, the edit
 * event of its pack, which sends one output from that same lastValue. The file analyser has no
 * input value; a new file or mode leads to analyseAndSend, which remembers the last usable result.
 */
#include "node_network/nodes/control/DataControlNodes.h"

#include "node_network/core/NodeBase.h"
#include "tools/helpers/FloatSanitizers.h"

namespace nodeflow::control
{

namespace
{
/** Keeps a finite value as the node's last one (a connection made later sends it); true
    when data is connected that the value can go through now. */
bool keepFiniteValue (double v, double& lastValue, const sigex::ExternalData& data) noexcept
{
    if (! std::isfinite (v))
        return false;

    // Stored before the data check, so an input that arrives while nothing is connected is still
    // there for the next view.
    lastValue = v;
    return data.obj != nullptr;
}
} // namespace

//==============================================================================
void sliderbank_pack::initialise (NodeBase* node)
{
    sliderpack::initialise (node);

    if (node == nullptr)
        return;

    outputs = node->getValueTree().getOrCreateChildWithName (PropertyIds::SwitchTargets, nullptr);
    // The callback runs synchronously, so the pack already has its new size when the change to the
    // outputs returns; the direct call below covers outputs that exist before any change.
    outputListener.setCallback (outputs, quor::valuetree::AsyncMode::Synchronously, [this] (juce::ValueTree, bool) { resizeToOutputs(); });
    resizeToOutputs();
}

void sliderbank_pack::resizeToOutputs()
{
    // A count of 0 is ignored by the pack: it keeps at least one slider.
    if (auto* pack = dynamic_cast<quor::SliderPackData*> (getCurrentlyUsedData()))
        pack->setNumSliders (outputs.getNumChildren());
}

//==============================================================================
sliderbank::~sliderbank()
{
    if (auto* old = externalData.obj)
        old->getUpdater().removeEventListener (this);
}

void sliderbank::setExternalData (const sigex::ExternalData& d, int index)
{
    if (data_pimpl::isSameView (d, externalData))
        return;

    // The listener must leave the old pack before the base call replaces externalData, since the
    // old pointer is gone afterwards. Clearing the sliders gives them size 0, so send does nothing
    // when the new data is no slider pack or has no sliders.
    if (auto* old = externalData.obj)
        old->getUpdater().removeEventListener (this);

    data::base::setExternalData (d, index);
    sliders = {};

    if (d.numSamples > 0 && data_pimpl::asSliderPack (d) != nullptr)
    {
        d.obj->getUpdater().addEventListener (this);
        sliders.refer (d);
    }

    setValue (lastValue);
}

void sliderbank::setValue (double v)
{
    if (! keepFiniteValue (v, lastValue, externalData))
        return;

    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (externalData.obj->getDataLock());

    if (! sl.ok())
        return;

    // One lock covers the whole loop, so the outputs are sent from one state of the pack.
    for (int i = 0; i < maxOutputs; ++i)
        send (i);
}

void sliderbank::send (int index) noexcept
{
    // Expects the caller to hold the data's read lock. The index must exist both as slider and as
    // connection slot; with slider 0.5 and input 0.8 the output gets 0.4.
    if (index < sliders.size() && index < getParameter().getNumSlots())
        getParameter().call (index, (double) sliders[index] * lastValue);
}

void sliderbank::onComplexDataEvent (quor::ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    if (type != quor::ComplexDataUIUpdaterBase::EventType::ContentChange || externalData.obj == nullptr)
        return;

    // For a content change the event value is the slider index; a negative one, or one from 8 up,
    // has no output here and is dropped.
    const auto index = (int) value;

    if (! juce::isPositiveAndBelow (index, maxOutputs))
        return;

    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (externalData.obj->getDataLock());

    if (sl.ok())
        send (index);
}

//==============================================================================
void cable_pack::setExternalData (const sigex::ExternalData& d, int index)
{
    if (data_pimpl::isSameView (d, externalData))
        return;

    data::base::setExternalData (d, index);
    sliders.refer (d);

    if (sliders.size() > 0)
        setValue (lastValue);
}

void cable_pack::setValue (double v)
{
    if (! keepFiniteValue (v, lastValue, externalData))
        return;

    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (externalData.obj->getDataLock());
    const auto n = sliders.size();

    if (! sl.ok() || n <= 0)
        return;

    // Limiting happens before the cast to int, so a huge input can't overflow it. With 4 sliders,
    // 0.6 gives 2.4 and picks slider 2, while 1.0 gives 4 and is held at the last slider, 3.
    const auto i = n < 2 ? 0 : (int) juce::jlimit (0.0, (double) (n - 1), std::trunc ((double) n * v));
    getParameter().call ((double) sliders[i]);
    externalData.setDisplayedValue ((double) i);
}

//==============================================================================
void cable_table::setExternalData (const sigex::ExternalData& d, int index)
{
    if (data_pimpl::isSameView (d, externalData))
        return;

    data::base::setExternalData (d, index);
    table.refer (d);
    setValue (lastValue);
}

void cable_table::setValue (double v)
{
    if (! std::isfinite (v) || table.size() <= 0 || externalData.obj == nullptr)
        return;

    lastValue = v;

    // The lookup is read only while no writer changes it; otherwise the targets keep the
    // last value.
    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (externalData.obj->getDataLock());

    if (! sl.ok())
        return;

    const auto size = table.size();
    // The position is limited before it becomes an int, and both neighbours are limited again to
    // valid indices. With 512 entries, 0.3 gives 153.6, which is 0.6 of the way from entry 153 to
    // 154; 1.0 gives 512, where both neighbours are entry 511.
    const auto h = juce::jlimit (-2.0f, (float) size + 2.0f, (float) v * (float) size);
    const auto i = (int) h;
    const auto a = juce::jlimit (0, size - 1, i);
    const auto b = juce::jlimit (0, size - 1, i + 1);
    getParameter().call ((double) (table[a] + (table[b] - table[a]) * (h - (float) i)));
    externalData.setDisplayedValue (v);
}

//==============================================================================
void file_analyser::initialise (NodeBase* n)
{
    // Set before the property is initialised, so that a mode reported during initialise already
    // reaches setMode.
    modeProperty.setAdditionalCallback ([this] (juce::Identifier, juce::var v) { setMode (v.toString()); });
    modeProperty.initialise (n);
}

void file_analyser::setMode (const juce::String& text)
{
    mode = getModeNames().indexOf (text);

    if (mode < 0)
    {
        // 0 means that no result was found yet, as analyseAndSend never stores a 0.
        if (lastResult != 0.0)
            getParameter().call (lastResult);

        return;
    }

    // Without a file only the mode index changes; setExternalData runs the analysis with it later.
    if (auto* obj = externalData.obj)
    {
        // Tells the file's listeners that its analysis changed; the node analyses at once.
        obj->getUpdater().sendDisplayChangeMessage (quor::ComplexDataUIUpdaterBase::EventType::ContentChange, 90,
                                                    juce::sendNotificationAsync, false);
        analyseAndSend();
    }
}

void file_analyser::setExternalData (const sigex::ExternalData& d, int index)
{
    if (d.isEmpty() || d.numSamples == 0 || d.numChannels == 0 || d.data == nullptr)
        return;

    data::base::setExternalData (d, index);
    analyseAndSend();
}

void file_analyser::analyseAndSend()
{
    if (externalData.isEmpty() || externalData.data == nullptr || mode < 0)
        return;

    const auto r = analyse (mode, externalData);

    // A failed analysis leaves lastResult and the target as they were.
    if (r != 0.0 && std::isfinite (r))
    {
        lastResult = r;
        getParameter().call (r);
    }
}

double file_analyser::analyse (int m, const sigex::ExternalData& d)
{
    if (d.isXYZ || d.dataType != (int) sigex::ExternalData::DataType::AudioFile || d.data == nullptr || d.numSamples <= 0)
        return 0.0;

    const auto* const* channels = static_cast<const float* const*> (d.data);

    switch (m)
    {
        case 0:
        {
            float peak = 0.0f;

            // Covers all channels and skips samples that aren't finite, so a single infinite
            // sample can't become the peak. Samples of -0.9 and 0.5 give 0.9.
            for (int c = 0; c < d.numChannels; ++c)
                for (int i = 0; i < d.numSamples; ++i)
                    if (const auto s = std::abs (channels[c][i]); std::isfinite (s))
                        peak = juce::jmax (peak, s);

            return peak;
        }
        case 1: return d.sampleRate > 0.0 ? file_analysers::measurePitch (channels[0], d.numSamples, d.sampleRate) : 0.0;
        // 22050 samples at 44100 Hz give 500 ms; without a rate the result is 0, which isn't sent.
        case 2: return d.sampleRate > 0.0 ? (double) d.numSamples * 1000.0 / d.sampleRate : 0.0;
        default: return 0.0;
    }
}

} // namespace nodeflow::control
