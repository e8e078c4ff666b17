#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

class Processor;

/** A rule that forbids some module types in one place of the tree. */
class BaseConstrainer
{
public:
    virtual ~BaseConstrainer() = default;
};

/** The module factory of one chain: the list of module types the chain can hold (type id
    and display name, in a fixed order), creation by position in that list, and an
    optional constrainer that forbids some of the listed types in this particular chain.

    The type index that createProcessor takes is the position in the full list
    (getTypeNames), as getProcessorTypeIndex returns it, never a position among the
    allowed types. createProcessor does not consult the constrainer: callers that must
    respect it (editors, scripts, the module-tree restore) test allowType first.

    Thread contract: the type list is fixed at construction; constrainers are set on the
    message thread. Reading the lists is safe from any thread that does not race a
    constrainer change.
*/
class FactoryType
{
public:
    /** One listed module type. The index is only used while a popup menu is built. */
    struct ProcessorEntry
    {
        ProcessorEntry() = default;
        ProcessorEntry (const juce::Identifier& typeId, const juce::String& displayName) : type (typeId), name (displayName) {}

        juce::Identifier type;
        juce::String name;
        int index = -1;
    };

    /** Forbids types of a factory: true from allowType keeps a type, the description tells
        the user the rule ("No container modules"). */
    class Constrainer : public BaseConstrainer
    {
    public:
        virtual bool allowType (const juce::Identifier& typeName) = 0;
        virtual juce::String getDescription() const = 0;
    };

    explicit FactoryType (Processor* ownerProcessor);
    virtual ~FactoryType();

    /** Adds the allowed types sorted by display name (natural order), item id = first id +
        the type's position among the allowed types; returns the first id + their count. */
    virtual int fillPopupMenu (juce::PopupMenu& m, int firstIndex = 1);

    /** A new processor of the type at that position of the full list, or null for an index
        outside the list. The caller owns the result. */
    virtual Processor* createProcessor (int typeIndex, const juce::String& id) = 0;

    /** Position of the type id in the full list, -1 when the family does not list it. */
    virtual int getProcessorTypeIndex (const juce::Identifier& typeName) const;

    /** The number of allowed types. */
    virtual int getNumProcessors();

    /** False when the constrainer refuses the type, else whether the full list holds it. */
    virtual bool allowType (const juce::Identifier& typeName);

    /** The full list in order, without the types that allowType refuses. */
    virtual juce::Array<ProcessorEntry> getAllowedTypes();

    /** Makes the constrainer current; with ownership it also replaces (and deletes) the
        owned one. Null removes the current constrainer. */
    virtual void setConstrainer (Constrainer* newConstrainer, bool ownConstrainer = true);

    /** The family's full type list. */
    virtual const juce::Array<ProcessorEntry>& getTypeNames() const = 0;

    Constrainer* getConstrainer() const noexcept { return constrainer; }
    Processor* getOwnerProcessor() const noexcept;

protected:
    juce::WeakReference<Processor> owner;

private:
    std::unique_ptr<Constrainer> ownedConstrainer;
    Constrainer* constrainer = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FactoryType)
};

/** A factory that lists no type and creates nothing. The MIDI processor and modulator
    chains hold one until their concrete module types are built; until then those chains
    are filled directly through their handlers. */
class EmptyFactoryType : public FactoryType
{
public:
    using FactoryType::FactoryType;
    Processor* createProcessor (int, const juce::String&) override { return nullptr; }
    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

private:
    juce::Array<ProcessorEntry> types;
};

/** A constrainer that refuses a fixed list of types (type id and display name each). */
class ListConstrainer : public FactoryType::Constrainer
{
public:
    bool allowType (const juce::Identifier& typeName) override;

    const juce::Array<FactoryType::ProcessorEntry>& getForbiddenTypes() const noexcept { return forbiddenModules; }

protected:
    juce::Array<FactoryType::ProcessorEntry> forbiddenModules;
};

/** No containers inside a synth group: refuses "SynthChain", "GlobalModulatorContainer"
    and "SynthGroup". */
class SynthGroupConstrainer : public ListConstrainer
{
public:
    SynthGroupConstrainer();
    juce::String getDescription() const override { return "No container modules"; }
};

/** Only polyphonic effects inside a synth group: every type id that holds "poly" (any
    case), and "StereoFX". */
class SynthGroupFXConstrainer : public FactoryType::Constrainer
{
public:
    bool allowType (const juce::Identifier& typeName) override;
    juce::String getDescription() const override { return "Only Polyphonic FX"; }
};

/** No modules that need per-voice MIDI input: refuses "HarmonicFilter", "StereoFX",
    "PolyshapeFX" and every type of the given voice-start and envelope type lists (taken
    once, when the constrainer is built). */
class NoMidiInputConstrainer : public ListConstrainer
{
public:
    NoMidiInputConstrainer (const juce::Array<FactoryType::ProcessorEntry>& voiceStartTypes,
                            const juce::Array<FactoryType::ProcessorEntry>& envelopeTypes);

    juce::String getDescription() const override { return "No voice modulators"; }
};

/** The chain of the global modulator container: every type is allowed there (the rule
    only names itself, "No global modulators"). */
class NoGlobalsConstrainer : public FactoryType::Constrainer
{
public:
    bool allowType (const juce::Identifier&) override { return true; }
    juce::String getDescription() const override { return "No global modulators"; }
};

/** The internal chains of the LFO: refuses every type id that begins with
    "GlobalEnvelope" (so "GlobalEnvelopeModulator"), which has no voice there. */
class NoGlobalEnvelopeConstrainer : public FactoryType::Constrainer
{
public:
    bool allowType (const juce::Identifier& typeName) override { return ! typeName.toString().startsWith ("GlobalEnvelope"); }
    juce::String getDescription() const override { return "No global modulators"; }
};

} // namespace quor
