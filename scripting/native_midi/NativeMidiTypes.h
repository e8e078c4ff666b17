#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace quor::native_midi
{

/** The built-in MIDI processor types in the order of the MIDI-processor factory, which
    lists them at type indexes 4 to 11 (after its own four types). */
enum class TypeIndex
{
    legato = 4,
    ccSwapper,
    releaseTrigger,
    ccToNote,
    channelFilter,
    channelSetter,
    midiMuter,
    arpeggiator
};

/** What the user and the module tree see of one type: its type id, display name and
    description (two descriptions end in a blank, as saved files and editors expect). */
struct TypeInfo
{
    const char* typeId;
    const char* displayName;
    const char* description;
};

constexpr int firstTypeIndex = (int) TypeIndex::legato;
constexpr int numTypes = 8;

inline const std::array<TypeInfo, numTypes>& getTypeInfos()
{
    static const std::array<TypeInfo, numTypes> infos { {
        { "LegatoWithRetrigger", "Legato with Retrigger", "Enables monophonic mode and retriggers the pressed key if there was a key release. " },
        { "CCSwapper", "CC Swapper", "Swaps two control change numbers." },
        { "ReleaseTrigger", "Release Trigger", "Allows release trigger functionality with a time variant decrease of the velocity. " },
        { "CC2Note", "MIDI CC to Note Generator", "deprecated" },
        { "ChannelFilter", "MIDI Channel Filter", "Filters messages that do not fit the given channel." },
        { "ChannelSetter", "MIDI Channel Setter", "Changes the MIDI channel of every incoming message." },
        { "MidiMuter", "MidiMuter", "Mutes the incoming note-on messages, but leaves everything else through." },
        { "Arpeggiator", "Arpeggiator", "A arpeggiator module" },
    } };

    return infos;
}

inline const TypeInfo& getTypeInfo (TypeIndex index)
{
    return getTypeInfos()[(size_t) ((int) index - firstTypeIndex)];
}

/** The type id as an identifier made once: an Identifier made from text takes the string
    pool's lock, and the type is asked for on the audio thread too. */
inline const juce::Identifier& getTypeId (TypeIndex index)
{
    static const auto ids = []
    {
        std::array<juce::Identifier, numTypes> result;

        for (size_t i = 0; i < result.size(); ++i)
            result[i] = juce::Identifier (getTypeInfos()[i].typeId);

        return result;
    }();

    return ids[(size_t) ((int) index - firstTypeIndex)];
}

/** The type's id, display name and description as the processor operations return them. */
#define QUOR_DECLARE_NATIVE_MIDI_TYPE(index)                                                                      \
    static juce::Identifier getClassType() { return native_midi::getTypeId (index); }                              \
    juce::Identifier getType() const override { return getClassType(); }                                         \
    juce::String getName() const override { return native_midi::getTypeInfo (index).displayName; }               \
    juce::String getDescription() const override { return native_midi::getTypeInfo (index).description; }

} // namespace quor::native_midi
