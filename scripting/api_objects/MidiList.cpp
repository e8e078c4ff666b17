/*
 * Keeps 128 integers for a script together with a running count of the slots that are not -1, and
 * converts them to and from Base64 text. setValue adjusts the count for a single slot, and
 * setRange and assign write through it; fill sets the count directly, and restoreFromBase64String,
 * which overwrites the slots in bulk, calls recount at the end. The count lets isEmpty,
 * getValueAmount and getIndex answer for an empty list without a scan, so a new way of writing
 * values has to update it too.
 */
#include "scripting/api_objects/MidiList.h"

#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::ScriptingObjects
{

namespace
{
constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of the alphabet: 'A' gives 0, 'a' 26, '0' 52. Anything else, "=" and the terminating
// zero included, gives -1.
int decodeChar (juce::juce_wchar c) noexcept
{
    if (c >= 'A' && c <= 'Z') return (int) (c - 'A');
    if (c >= 'a' && c <= 'z') return (int) (c - 'a') + 26;
    if (c >= '0' && c <= '9') return (int) (c - '0') + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
} // namespace

MidiList::MidiList (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0)
{
    values.fill (-1);

    using M = MidiList;
    api_wrapper::add<&M::fill> (*this, "fill");
    api_wrapper::add<&M::clear> (*this, "clear");
    api_wrapper::add<&M::getValue> (*this, "getValue");
    api_wrapper::add<&M::getValueAmount> (*this, "getValueAmount");
    api_wrapper::add<&M::getIndex> (*this, "getIndex");
    api_wrapper::add<&M::isEmpty> (*this, "isEmpty");
    api_wrapper::add<&M::setRange> (*this, "setRange");
    api_wrapper::add<&M::getNumSetValues> (*this, "getNumSetValues");
    api_wrapper::add<&M::setValue> (*this, "setValue");
    api_wrapper::add<&M::restoreFromBase64String> (*this, "restoreFromBase64String");
    api_wrapper::add<&M::getBase64String> (*this, "getBase64String");
}

MidiList::~MidiList() = default;

void MidiList::fill (int valueToFill)
{
    values.fill (valueToFill);
    numSetValues = valueToFill == -1 ? 0 : numSlots;
}

void MidiList::clear()
{
    fill (-1);
}

int MidiList::getValue (int index) const
{
    // The unsigned cast turns a negative index into a huge one, so a single comparison refuses
    // both ends.
    return (unsigned) index < (unsigned) numSlots ? values[(size_t) index] : -1;
}

int MidiList::getValueAmount (int valueToCheck) const
{
    if (numSetValues == 0)
        return valueToCheck == -1 ? numSlots : 0;

    int n = 0;

    for (auto v : values)
        n += v == valueToCheck ? 1 : 0;

    return n;
}

int MidiList::getIndex (int value) const
{
    if (numSetValues == 0)
        return -1;

    for (int i = 0; i < numSlots; ++i)
        if (values[(size_t) i] == value)
            return i;

    return -1;
}

bool MidiList::isEmpty() const
{
    return numSetValues == 0;
}

void MidiList::setValue (int index, int value)
{
    if ((unsigned) index >= (unsigned) numSlots)
        return;

    auto& slot = values[(size_t) index];

    // The count moves just when a slot changes between empty and set; replacing 5 by 7, or -1 by
    // -1, leaves it alone.
    if (slot == -1 && value != -1)
        ++numSetValues;
    else if (slot != -1 && value == -1)
        --numSetValues;

    slot = value;
}

void MidiList::setRange (int startIndex, int numToFill, int value)
{
    // The room above the start is 128 - start, so the fill can reach the last slot.
    const int start = juce::jlimit (0, numSlots - 1, startIndex);
    // With a start of 120 and a length of 20, n is 8. A zero or negative length fills nothing.
    const int n = juce::jmin (numToFill, numSlots - start);

    for (int i = 0; i < n; ++i)
        setValue (start + i, value);
}

int MidiList::getNumSetValues() const
{
    return numSetValues;
}

juce::String MidiList::getBase64String() const
{
    uint8_t bytes[numBytes];
    toBytes (bytes);

    juce::String text;
    text.preallocateBytes (700);

    // 512 bytes make 170 full groups and a last one of two bytes, which ends in a single "=".
    for (int i = 0; i < (int) sizeof (bytes); i += 3)
    {
        const int remaining = juce::jmin (3, (int) sizeof (bytes) - i);
        const uint32_t chunk = ((uint32_t) bytes[i] << 16)
                             | (remaining > 1 ? (uint32_t) bytes[i + 1] << 8 : 0u)
                             | (remaining > 2 ? (uint32_t) bytes[i + 2] : 0u);

        text << alphabet[(chunk >> 18) & 63] << alphabet[(chunk >> 12) & 63]
             << (remaining > 1 ? alphabet[(chunk >> 6) & 63] : '=')
             << (remaining > 2 ? alphabet[chunk & 63] : '=');
    }

    return text;
}

void MidiList::restoreFromBase64String (juce::String base64encodedValues)
{
    uint8_t raw[numBytes];
    // Starts from the present slots, so that whatever the text does not reach keeps its value.
    toBytes (raw);
    const int capacity = numBytes;
    int written = 0;
    auto p = base64encodedValues.getCharPointer();

    // Groups of four characters; stop at the first character outside the alphabet or at a
    // "=" in the first two places. Bytes past 512 are dropped.
    while (written < capacity)
    {
        int digits[4] = { -1, -1, -1, -1 };
        int numDigits = 0;

        for (; numDigits < 4; ++numDigits)
        {
            // Reading the terminating zero leaves the group short, which ends the outer loop as
            // well, so the pointer is not read again past the end.
            const auto c = p.getAndAdvance();

            if (c == 0)
                break;

            if (c == '=' && numDigits >= 2)
                break;

            digits[numDigits] = decodeChar (c);

            if (digits[numDigits] < 0)
                break;
        }

        // One digit carries six bits, too few for a byte.
        if (numDigits < 2)
            break;

        const uint32_t chunk = ((uint32_t) digits[0] << 18) | ((uint32_t) digits[1] << 12)
                             | (numDigits > 2 ? (uint32_t) digits[2] << 6 : 0u) | (numDigits > 3 ? (uint32_t) digits[3] : 0u);
        const uint8_t decoded[3] = { (uint8_t) (chunk >> 16), (uint8_t) (chunk >> 8), (uint8_t) chunk };

        // n digits give n - 1 bytes: "/w==" has the digits 63 and 48, which give the one byte 255.
        for (int i = 0; i < numDigits - 1 && written < capacity; ++i)
            raw[written++] = decoded[i];

        if (numDigits < 4)
            break;
    }

    // A text that ends inside a slot replaces just that slot's low bytes: "AAAA" zeroes three
    // bytes, and a slot that held -1 becomes -16777216.
    for (int i = 0; i < numSlots; ++i)
        values[(size_t) i] = (int) juce::ByteOrder::littleEndianInt (raw + i * 4);

    recount();
}

void MidiList::toBytes (uint8_t* bytes) const noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        const auto v = (uint32_t) values[(size_t) i];

        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = (uint8_t) (v >> (8 * b));
    }
}

void MidiList::recount() noexcept
{
    numSetValues = 0;

    for (auto v : values)
        numSetValues += v != -1 ? 1 : 0;
}

juce::var MidiList::getAssignedValue (int index) const
{
    return getValue (index);
}

void MidiList::assign (int index, juce::var newValue)
{
    setValue (index, api_wrapper::toIntSaturating (newValue));
}

} // namespace quor::ScriptingObjects
