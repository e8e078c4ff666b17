#pragma once

#include "core/processors/FactoryType.h"
#include "core/processors/ModuleTypeRegistry.h"

#include <memory>

namespace quor
{

class MainController;

/** The factory of one modulator family (voice-start, time-variant or envelope). Its list
    is the engine's fixed list of the family in index order (9 voice-start, 7 time-variant,
    8 envelope types), so stored type indices and menus never depend on what is built;
    types registered beyond that list (test modules) follow it in registration order.

    The modulator classes live in libraries above the processor tree: they register a
    creator once at start-up (quor::registerModuleTypes) instead of being named here. A
    listed type nothing registered (the script modulators and "NodeflowVoiceKiller" until
    the scripting side registers them) creates nothing:
    createProcessor returns null and
    a module-tree restore logs the skipped child. Created modules get the owner's main
    controller, the id, the factory's voice amount and its modulation mode.

    Thread contract: registerType runs at start-up on the message thread, before chains are
    built; a factory copies the creators when it is constructed.
*/
class ModulatorFamilyFactoryType : public FactoryType
{
public:
    enum class Family
    {
        VoiceStart = 0,
        TimeVariant,
        Envelope
    };

    /** Makes a new modulator (owned by the caller) with the id, voice amount and mode. */
    using Creator = ModuleTypeRegistry::ModulatorCreator;

    /** Adds the type to the family's factories constructed afterwards. */
    static void registerType (Family family, const juce::Identifier& typeId, const juce::String& displayName, Creator create);

    /** Takes a registered type out of the family's factories constructed afterwards (a
        listed type then creates nothing again). */
    static void unregisterType (Family family, const juce::Identifier& typeId);

    static bool isTypeRegistered (Family family, const juce::Identifier& typeId);

    /** The engine's fixed list of the family (type id and display name, in index order). */
    static const juce::Array<ProcessorEntry>& getListedTypes (Family family);

    /** Whether a module of the listed or registered type at that index can be made. */
    bool canCreate (int typeIndex) const noexcept { return creators[typeIndex] != nullptr; }

    ModulatorFamilyFactoryType (Family family, int numVoices, int mode, Processor* ownerProcessor);

    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

    Family getFamily() const noexcept { return family; }
    int getMode() const noexcept { return mode; }

private:
    const Family family;
    const int numVoices;
    const int mode;
    juce::Array<ProcessorEntry> types;
    juce::Array<Creator> creators;
};

/** Voice-start modulators ("Constant", "Velocity", ...): voice amount and mode. */
class VoiceStartModulatorFactoryType : public ModulatorFamilyFactoryType
{
public:
    VoiceStartModulatorFactoryType (int numVoices, int mode, Processor* ownerProcessor)
        : ModulatorFamilyFactoryType (Family::VoiceStart, numVoices, mode, ownerProcessor) {}
};

/** Time-variant modulators ("LFO", ..., "Hardcoded Timevariant Modulator"): the mode. */
class TimeVariantModulatorFactoryType : public ModulatorFamilyFactoryType
{
public:
    TimeVariantModulatorFactoryType (int mode, Processor* ownerProcessor)
        : ModulatorFamilyFactoryType (Family::TimeVariant, 1, mode, ownerProcessor) {}
};

/** Envelopes ("SimpleEnvelope", "AHDSR", ...): voice amount and mode. */
class EnvelopeModulatorFactoryType : public ModulatorFamilyFactoryType
{
public:
    EnvelopeModulatorFactoryType (int numVoices, int mode, Processor* ownerProcessor)
        : ModulatorFamilyFactoryType (Family::Envelope, numVoices, mode, ownerProcessor) {}
};

/** The factory of a modulator chain: the allowed voice-start, time-variant and envelope
    types, in that order, taken once at construction. Creation asks the three family
    factories in that order; a constrainer set here is passed on to the three (without
    ownership), so their lists and allowType follow it too. */
class ModulatorChainFactoryType : public FactoryType
{
public:
    ModulatorChainFactoryType (int numVoices, int mode, Processor* ownerProcessor);
    ~ModulatorChainFactoryType() override;

    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }
    void setConstrainer (Constrainer* newConstrainer, bool ownConstrainer = true) override;

    /** Three sub-menus, "VoiceStart", "TimeVariant" and "Envelopes", with consecutive ids. */
    int fillPopupMenu (juce::PopupMenu& m, int firstIndex = 1) override;

private:
    VoiceStartModulatorFactoryType voiceStartFactory;
    TimeVariantModulatorFactoryType timeVariantFactory;
    EnvelopeModulatorFactoryType envelopeFactory;
    juce::Array<ProcessorEntry> types;
};

} // namespace quor
