#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <array>

namespace quor::ScriptingObjects
{

/** "MidiList": 128 integer slots indexed like MIDI note numbers, -1 meaning empty, with the
    count of set slots kept in step by every write. l[i] reads and writes slot i.

    Text form: the slots as 512 bytes of little-endian 32-bit integers in standard Base64
    (684 characters). Reading a text stops at its first character outside the alphabet;
    whatever decoded replaces the first slots, and the count is recounted afterwards.

    Threads: the thread of the calling script; no lock (the list belongs to one script).
    No method allocates except the two text conversions.
*/
class MidiList : public ConstScriptingObject,
                 public AssignableObject
{
public:
    static constexpr int numSlots = 128;

    explicit MidiList (ProcessorWithScriptingContent* owner);
    ~MidiList() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("MidiList"); return id; }

    void fill (int valueToFill);
    void clear();
    int getValue (int index) const;
    int getValueAmount (int valueToCheck) const;
    int getIndex (int value) const;
    bool isEmpty() const;
    void setRange (int startIndex, int numToFill, int value);
    int getNumSetValues() const;
    void setValue (int index, int value);
    void restoreFromBase64String (juce::String base64encodedValues);
    juce::String getBase64String() const;

    // AssignableObject
    juce::var getAssignedValue (int index) const override;
    void assign (int index, juce::var newValue) override;

    static constexpr int numBytes = numSlots * 4;

private:
    void recount() noexcept;

    /** The slots as little-endian bytes (numBytes). */
    void toBytes (uint8_t* bytes) const noexcept;

    std::array<int, numSlots> values;
    int numSetValues = 0;
};

} // namespace quor::ScriptingObjects
