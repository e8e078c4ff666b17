#pragma once

#include "core/processors/FactoryType.h"
#include "core/processors/ModuleTypeRegistry.h"

#include <memory>

namespace quor
{

/** The factory of MIDI processor chains.

    Its list: the four own types at indexes 0 to 3 ("ScriptProcessor", "Transposer",
    "MidiPlayer", "ChokeGroupProcessor"), then the entries of the built-in MIDI processor
    factory (indexes 4 and up, see setBuiltInFactoryMaker), then any further type registered
    with registerType. A create request for an index of the built-in entries goes to that
    factory unchanged.

    The types live in libraries above this one, which register their creators once at
    start-up (quor::registerScriptingTypes): "ScriptProcessor" with registerType, the
    built-in processors with setBuiltInFactoryMaker. An own type that nobody registered
    stays listed, creates nothing and writes "<type> is not available in this build" to the
    console, so a module tree that names it loads everything else.

    Threads: registration runs at start-up on the message thread, before chains are built;
    a factory copies the lists when it is constructed (with the chain); createProcessor on
    the thread that builds the tree (message or loading thread).
*/
class MidiProcessorChainFactoryType : public FactoryType
{
public:
    /** Makes a new MIDI processor (owned by the caller) for the main controller with the
        chain's id; MIDI processors have no voices, the count given is 1. */
    using Creator = ModuleTypeRegistry::Creator;

    /** Makes the factory of the built-in MIDI processors for a chain's owner. Its
        createProcessor takes the type indexes of this factory's list (4 and up). */
    using BuiltInFactoryMaker = std::unique_ptr<FactoryType> (*) (Processor* owner);

    static constexpr int numOwnTypes = 4;

    /** Adds the type's creator to every factory constructed afterwards; a second
        registration of the same type id replaces the first. */
    static void registerType (const juce::Identifier& typeId, const juce::String& displayName, Creator create);

    /** Takes the type's creator out of the factories constructed afterwards. */
    static void unregisterType (const juce::Identifier& typeId);

    /** Whether a creator is registered for the type id. */
    static bool isTypeRegistered (const juce::Identifier& typeId);

    /** Sets the maker of the built-in processors' factory (null removes it). */
    static void setBuiltInFactoryMaker (BuiltInFactoryMaker maker) noexcept;

    /** The own types at indexes 0 to 3: type id and display name. */
    static const juce::Array<ProcessorEntry>& getOwnTypes();

    explicit MidiProcessorChainFactoryType (Processor* ownerProcessor);
    ~MidiProcessorChainFactoryType() override;

    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

private:
    Processor* createOwnType (int typeIndex, const juce::String& id);

    juce::Array<ProcessorEntry> types;
    juce::Array<Creator> ownCreators;   // one per own type; null when not registered
    juce::Array<Creator> extraCreators; // the types after the built-in entries
    std::unique_ptr<FactoryType> builtIn;
    int numBuiltIn = 0;
};

} // namespace quor
