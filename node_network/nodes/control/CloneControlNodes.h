#pragma once

#include "node_network/connections/DynamicChain.h"

#include <atomic>

#include "node_network/properties/NodeProperty.h"
#include "nodeflow/data/NodeDataBase.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/control/ControlBases.h"
#include "nodeflow/nodes/control/DupliLogic.h"
#include "tools/complex_data/ComplexDataUIBase.h"
#include "tools/events/QuorEvent.h"

/** The control nodes that send a value of its own to the same parameter of every clone of
    a clone container, through a clone holder (one connection to the first clone reaches
    that parameter in each clone).

    - clone_forward sends its input unscaled to every clone;
    - clone_cable sends a value per clone from its mode (duplilogic);
    - clone_pack sends slider i of its slider pack times its input to clone i.
    Each follows the container's clone count as its "NumClones" (1..128; clone_cable in
    mode "Toggle" keeps its own). "NumClones", "Value" and the other inputs send again.

    Threads: parameter and count callbacks on any thread, note-ons on the audio thread;
    every send goes through the clone holder's read lock and allocates nothing (the holder
    keeps room for 128 clones). The slider pack of clone_pack is read only while its read
    lock is granted at once (else nothing is sent).
*/
namespace nodeflow::control
{

namespace clone_pimpl
{
/** The registry entries every clone node makes. */
inline void registerCloneNode (const char* id)
{
    static const juce::Identifier cloneCable ("IsCloneCableNode");
    NodePropertyRegistry::get()->addNodeIdToProperty (id, cloneCable);
}

/** x truncated and limited to 1..128 (NaN gives 1). */
inline int toCloneCount (double x) noexcept
{
    return juce::jlimit (1, 128, (int) juce::jlimit (-1.0, 1000.0, std::isfinite (x) ? x : 1.0));
}

/** The parameter list of the clone nodes: NumClones 1..16 and Value 0..1. */
template <typename T>
void addCountAndValue (ParameterDataList& list, T& node, double valueDefault)
{
    addNodeParameter<&T::setNumClones> (list, node, "NumClones", 1.0, 16.0, 1.0, 1.0);
    addNodeParameter<&T::setValue> (list, node, "Value", 0.0, 1.0, valueDefault);
}
} // namespace clone_pimpl

/** The parts clone_forward and clone_cable share: the clone holder, count and input.

    Thread contract: the count and the input are written by the thread that sets the
    parameters (the audio thread among them, also through note-ons) and read by the editor's
    display on the message thread; they are atomics, read and written relaxed (each is a
    value of its own, no order between them is needed). */
struct clone_node_base : public pimpl::no_processing,
                         public pimpl::parameter_node_base<parameter::clone_holder>,
                         public mothernode,
                         public wrap::clone_manager::Listener
{
    explicit clone_node_base (const char* id) : parameter_node_base (juce::Identifier (id))
    {
        clone_pimpl::registerCloneNode (id);
        getParameter().setCloneCountListener (this);
    }

    int getNumClones() const noexcept { return numClones.load (std::memory_order_relaxed); }

protected:
    std::atomic<int> numClones { 1 };
    std::atomic<double> value { 0.0 };
};

/** "control.clone_forward". */
struct clone_forward : public clone_node_base,
                       public pimpl::no_mod_normalisation
{
    clone_forward();

    static const char* getDescription() { return "forwards the unscaled input parameter to all clones"; }
    static constexpr bool isNormalisedModulation() { return false; }

    void createParameters (ParameterDataList& list) { clone_pimpl::addCountAndValue (list, *this, 0.0); }

    void setNumClones (double x);
    void setValue (double v);
    void numClonesChanged (int n) override { setNumClones ((double) n); }

private:
    void sendAll() noexcept;
};

/** "control.clone_cable" with its "Mode" (Spread, Scale, Harmonics, Random, Triangle, Fixed,
    Nyquist, Ducker, Toggle; another text sends 0 from the next update). A note-on sets the
    input to frequency / 20000 in Harmonics, Fixed and Nyquist and draws new values in
    Random. */
struct clone_cable : public clone_node_base,
                     public pimpl::templated_mode
{
    clone_cable();
    ~clone_cable() override { modeProperty.setAdditionalCallback ({}); }

    static const char* getDescription() { return "Send different values to cloned nodes"; }
    static constexpr bool isNormalisedModulation() { return true; }
    static constexpr bool isProcessingQuorEvent() { return true; }

    void initialise (NodeBase* n) override;
    void handleEvent (quor::QuorEvent& e) noexcept;

    void createParameters (ParameterDataList& list)
    {
        clone_pimpl::addCountAndValue (list, *this, 0.0);
        addNodeParameter<&clone_cable::setGamma> (list, *this, "Gamma", 0.0, 1.0, 0.0);
    }

    void setNumClones (double x);
    void setValue (double v);
    void setGamma (double g);
    void numClonesChanged (int n) override;

    /** The mode from its text: the position in the mode list, -1 for another text. */
    void setMode (const juce::String& text);
    int getMode() const noexcept { return mode.load(); }

    /** The input and "Gamma" the values are spread from (read by the editor's display). */
    double getValue() const noexcept { return value.load (std::memory_order_relaxed); }
    double getGamma() const noexcept { return gamma.load (std::memory_order_relaxed); }

private:
    void sendAll() noexcept;

    NodePropertyT<juce::String> modeProperty { "Mode", juce::String ("Spread") };
    std::atomic<int> mode { 0 };
    std::atomic<double> gamma { 0.0 }; // written like the input, read by the display

    JUCE_DECLARE_WEAK_REFERENCEABLE (clone_cable)
};

/** "control.clone_pack" (hosted as dynamic_dupli_pack: with its slider-pack slot). */
struct clone_pack : public data::base,
                    public pimpl::no_processing,
                    public wrap::clone_manager::Listener,
                    public pimpl::parameter_node_base<parameter::clone_holder>,
                    public quor::ComplexDataUIUpdaterBase::EventListener
{
    clone_pack();
    ~clone_pack() override;

    static const char* getDescription() { return "control cloned parameters with a slider pack"; }
    static constexpr bool isNormalisedModulation() { return true; }

    void setExternalData (const sigex::ExternalData& d, int index) override;
    void onComplexDataEvent (quor::ComplexDataUIUpdaterBase::EventType type, juce::var newValue) override;

    void createParameters (ParameterDataList& list) { clone_pimpl::addCountAndValue (list, *this, 1.0); }

    void setNumClones (double x);
    void setValue (double v);
    void numClonesChanged (int n) override { setNumClones ((double) n); }

    int getNumClones() const noexcept { return numClones; }

private:
    /** Sends slider i times the input to clones from..to - 1 that have a slider. */
    void sendRange (int from, int to) noexcept;

    int numClones = 1;
    double value = 1.0;
    sigex::ExternalData::Block sliders;
};

} // namespace nodeflow::control
