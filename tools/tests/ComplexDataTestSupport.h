#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tools/complex_data/ComplexDataUIBase.h"

namespace quor::test::complex_data
{

/** Records every event it hears, in order. */
struct RecordingListener : public ComplexDataUIUpdaterBase::EventListener
{
    struct Event
    {
        ComplexDataUIUpdaterBase::EventType type;
        juce::var value;
    };

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var v) override
    {
        const juce::ScopedLock sl (lock);
        events.push_back ({ t, v });
    }

    std::vector<Event> take()
    {
        const juce::ScopedLock sl (lock);
        auto e = std::move (events);
        events.clear();
        return e;
    }

    int count (ComplexDataUIUpdaterBase::EventType t)
    {
        const juce::ScopedLock sl (lock);
        int n = 0;
        for (auto& e : events)
            n += e.type == t ? 1 : 0;
        return n;
    }

    juce::CriticalSection lock;
    std::vector<Event> events;
};

/** The smallest complex data object: an int whose text form is its decimal digits. */
struct IntData : public ComplexDataUIBase
{
    bool fromBase64String (const juce::String& t) override { value = t.getIntValue(); return true; }
    juce::String toBase64String() const override { return juce::String (value); }
    int value = 0;
};

/** Decodes JUCE's memory-block text form ("<byte count>.<6-bit groups>") without
    using JUCE: each character of the table below carries 6 bits, least significant
    bits first. Used to check text forms independently of the code under test. */
inline std::vector<unsigned char> decodeMemoryBlockText (const std::string& text)
{
    static const std::string table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');

    if (dot == std::string::npos)
        return {};

    const auto numBytes = (size_t) std::stoul (text.substr (0, dot));
    std::vector<unsigned char> bytes (numBytes, 0);
    size_t bit = 0;

    for (size_t i = dot + 1; i < text.size(); ++i)
    {
        const auto digit = table.find (text[i]);

        for (int b = 0; b < 6; ++b, ++bit)
            if (((digit >> b) & 1) != 0 && bit / 8 < numBytes)
                bytes[bit / 8] |= (unsigned char) (1u << (bit % 8));
    }

    return bytes;
}

/** Reads little-endian 32-bit floats from decoded bytes. */
inline std::vector<float> floatsFromBytes (const std::vector<unsigned char>& bytes)
{
    std::vector<float> values (bytes.size() / 4);

    for (size_t i = 0; i < values.size(); ++i)
    {
        uint32_t bits = 0;
        for (int b = 0; b < 4; ++b)
            bits |= (uint32_t) bytes[i * 4 + (size_t) b] << (8 * b);
        std::memcpy (&values[i], &bits, 4);
    }

    return values;
}

} // namespace quor::test::complex_data
