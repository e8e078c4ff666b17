#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/nodes/control/ControlBases.h"
#include "nodeflow/nodes/control/DisplaySnapshot.h"
#include "nodeflow/nodes/control/MultiLogic.h"
#include "nodeflow/wrap/IllegalPoly.h"

#include <type_traits>
#include <utility>

namespace nodeflow::control
{

namespace pimpl
{
/** Lists the logic's id under "UseUnnormalisedModulation" (with its raw parameters) for
    logics whose output is not normalised; nothing for the others. */
template <typename LogicType, bool Unnormalised = ! LogicType::isNormalisedModulation() && ! std::is_same_v<LogicType, multilogic::blend>>
struct mod_normalisation_of;

template <typename LogicType>
struct mod_normalisation_of<LogicType, true> : public no_mod_normalisation
{
    mod_normalisation_of()
        : no_mod_normalisation (juce::Identifier (LogicType::getId()), LogicType::getUnscaledParameters()) {}
};

template <typename LogicType>
struct mod_normalisation_of<LogicType, false>
{
};
} // namespace pimpl

/** A control node that combines several parameter inputs into one value sent through its
    single parameter output (a ParameterType holder, the network's output holder).

    NV is 1 (one logic state) or 256 (one per voice). A parameter input writes the state of
    the voice being rendered, or every state outside voice rendering, then runs the send
    step:
    - NV = 1: a pending state is computed and sent at once;
    - NV = 256: only while a voice renders (a voice handler is set and the current voice is
      not -1) that voice's pending state is sent. So a change made outside voice rendering
      marks every voice, and each sends its own value at its next process call.
    Process and frame calls run the send step (delay_cable first counts its delay).

    Thread contract: parameter inputs run on the thread that sets the parameter (the audio
    thread among them) and the processing calls on the audio thread; the states have no
    lock of their own. Sending takes only the holder's read lock; nothing allocates. The
    editors never read the states: every input and send publishes a copy of the first
    voice's state into a DisplaySnapshot, which getUIData reads whole on the message
    thread.
*/
template <int NV, typename ParameterType, typename LogicType>
struct multi_parameter : public mothernode,
                         public polyphonic_base,
                         public pimpl::combined_parameter_base<LogicType>,
                         public pimpl::parameter_node_base<ParameterType>,
                         public pimpl::no_processing,
                         public pimpl::mod_normalisation_of<LogicType>
{
    using LogicStateType = LogicType;

    multi_parameter()
        : polyphonic_base (getStaticId()),
          pimpl::parameter_node_base<ParameterType> (getStaticId())
    {
    }

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id (LogicType::getId());
        return id;
    }

    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isNormalisedModulation() { return LogicType::isNormalisedModulation(); }
    static juce::String getDescription() { return LogicType::getDescription(); }

    void prepare (PlaybackSpecs specs) override
    {
        voiceHandler = specs.voiceIndex;
        state.prepare (specs);
        publishDisplay();
    }

    /** Only logic_op has a reset: its inputs return to unset for the affected voices. */
    void reset() noexcept
    {
        if constexpr (std::is_same_v<LogicType, multilogic::logic_op>)
        {
            state.forEachCurrent ([] (LogicType& s) { s.clearInputs(); });
            publishDisplay();
        }
    }

    void process (ProcessBlockData& d) noexcept { advanceAndSend (d.numSamples); }

    template <size_t C>
    void processFrame (std::array<float, C>&) noexcept { advanceAndSend (1); }

    template <int P>
    void setParameter (double value) noexcept
    {
        state.forEachCurrent ([value] (LogicType& s) { s.template setParameter<P> (value); });
        sendPending();
        publishDisplay();
    }

    void createParameters (ParameterDataList& list)
    {
        auto descriptions = LogicType::getParameterDescriptions();
        bindCallbacks (descriptions, std::make_index_sequence<LogicType::NumParameters>());
        list.addArray (descriptions);
    }

    /** The last published copy of the first voice's state (never a half-written one). */
    LogicType getUIData() const override { return display.read(); }

    const DisplaySnapshot<LogicType>& getDisplaySnapshot() const noexcept { return display; }

    /** The state of the voice the calling thread acts on (tests). */
    LogicType& getCurrentState() noexcept { return state.get(); }

private:
    template <size_t... P>
    void bindCallbacks (ParameterDataList& list, std::index_sequence<P...>)
    {
        (list.getReference ((int) P).callback.template bind<&multi_parameter::template setParameter<(int) P>> (*this), ...);
    }

    void advanceAndSend (int numSamples) noexcept
    {
        if constexpr (std::is_same_v<LogicType, multilogic::delay_cable>)
            state.get().advance (numSamples);
        else
            juce::ignoreUnused (numSamples);

        sendPending();
    }

    /** The send step (see the class comment). */
    void sendPending() noexcept
    {
        if constexpr (NV > 1)
        {
            if (voiceHandler == nullptr || VoiceIndexHandler::getCurrentVoice (voiceHandler) == -1)
                return;
        }

        auto& s = state.get();

        if (s.pending)
        {
            this->getParameter().call (s.getValue());
            publishDisplay();
        }
    }

    void publishDisplay() noexcept
    {
        display.publish ([this] { return *state.begin(); });
    }

    VoiceIndexHandler* voiceHandler = nullptr;
    PerVoiceData<LogicType, NV> state;
    DisplaySnapshot<LogicType> display;
};

} // namespace nodeflow::control
