// Fuzzes the wavetable bank readers: a bank (".qwz") is expanded and checked sound by sound,
// a map ("wavetables.qwn") header is parsed with its entries held to the input's length. A
// read never passes the input, never keeps more than the bank's value limit, and every
// accepted entry lies inside the input.

#include "compression/fuzz/DecoderFuzzFlags.h"
#include "modules/synths/WavetableBankFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor::wavetable_bank;

    std::vector<SoundData> sounds;
    juce::StringArray warnings;

    if (readBank (data, size, sounds, &warnings).wasOk())
    {
        size_t values = 0;

        for (const auto& s : sounds)
        {
            values += s.left.size();

            if (s.left.size() != (size_t) s.numTables * (size_t) s.tableLength || s.numTables < 1 || s.numTables > maxTables
                || s.tableLength < minTableLength || s.tableLength > maxTableLength
                || (! s.right.empty() && s.right.size() != s.left.size()))
                __builtin_trap();
        }

        if (values > maxValuesPerBank || sounds.size() > (size_t) maxSounds)
            __builtin_trap();
    }

    juce::Array<MapEntry> entries;

    for (const auto* project : { "KLV ORVO VIVA", "" })
    {
        if (readMapEntries (data, size, project, {}, entries).wasOk())
            for (const auto& e : entries)
                if (e.offset < 0 || e.size < 0 || (juce::uint64) (e.offset + e.size) > size)
                    __builtin_trap();
    }

    return 0;
}
