/*
 * Connects the convolution engine to the node's data slot and parameter list. A new data view is
 * stored by the base, its object is read back through getImpulseAudioFile, and then the impulse
 * reloads. Parameter changes arrive through callbacks bound to this object.
 */
#include "nodeflow/nodes/filters/ConvolutionNode.h"

namespace nodeflow::filters
{

quor::MultiChannelAudioBuffer* convolution::getImpulseAudioFile()
{
    // Null when the slot has no object or one of another type, so callers must check.
    return dynamic_cast<quor::MultiChannelAudioBuffer*> (externalData.obj);
}

const quor::MultiChannelAudioBuffer* convolution::getImpulseAudioFile() const
{
    return dynamic_cast<const quor::MultiChannelAudioBuffer*> (externalData.obj);
}

void convolution::prepare (PlaybackSpecs specs)
{
    // Checked first, so a rejected call leaves the engine's earlier preparation untouched.
    if (specs.blockSize == 1)
        Error::throwError (Error::IllegalFrameCall);

    ConvolutionEffectBase::prepare (specs.sampleRate, specs.blockSize);
}

void convolution::setExternalData (const sigex::ExternalData& d, int index)
{
    // Must run first, because getImpulseAudioFile reads the stored view, not d.
    base::setExternalData (d, index);

    // Samples or an object alone will do: 2 channels of 512 samples with null data but a valid obj
    // still reload.
    const bool empty = d.isEmpty() || d.numSamples == 0 || d.numChannels == 0 || (d.data == nullptr && d.obj == nullptr);

    if (empty)
        return;

    if (auto* file = getImpulseAudioFile())
        file->setDisabledXYZProviders ({ juce::Identifier ("SampleMap"), juce::Identifier ("SFZ") });

    triggerReload (juce::sendNotificationSync);
}

void convolution::createParameters (ParameterDataList& list)
{
    auto add = [&list] (ParameterDescription p, int index, double defaultValue)
    {
        p.index = index;
        p.defaultValue = (float) defaultValue;
        list.add (p);
    };

    {
        ParameterDescription p ("Gate");
        p.setValueNames ({ "Off", "On" });
        p.callback.bind<&convolution::setGate> (*this);
        add (p, 0, 1.0);
    }
    {
        ParameterDescription p ("Predelay", InvertibleParameterRange (0.0, 1000.0, 1.0));
        p.callback.bind<&convolution::setPredelayParameter> (*this);
        add (p, 1, 0.0);
    }
    {
        ParameterDescription p ("Damping", InvertibleParameterRange (-100.0, 0.0, 0.1));
        // Puts -12 dB at mid-travel, where a linear range would have -50.
        p.setSkewForCentre (-12.0);
        p.callback.bind<&convolution::setDampingParameter> (*this);
        add (p, 2, 0.0);
    }
    {
        ParameterDescription p ("HiCut", InvertibleParameterRange (20.0, 20000.0, 1.0));
        p.setSkewForCentre (1000.0);
        p.callback.bind<&convolution::setHighCutParameter> (*this);
        add (p, 3, 20000.0);
    }
    {
        ParameterDescription p ("Multithread");
        p.setValueNames ({ "Off", "On" });
        // The setter switches at 0.5, so the default 0.0 means Off.
        p.callback.bind<&convolution::setMultithreadingParameter> (*this);
        add (p, 4, 0.0);
    }
}

} // namespace nodeflow::filters
