// Feeds arbitrary bytes to the favourites reader: it reads or refuses with a located reason,
// never recursing or allocating without bound; what it reads, written out again, reads back
// as the same entries.
#include "components/presets/PresetFavoritesReader.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;

    const auto r = quor::PresetFavoritesReader::read (reinterpret_cast<const char*> (data), size, 1000);

    if (r.error.isNotEmpty())
    {
        if (! r.entries.empty() || ! r.error.contains ("at byte"))
            __builtin_trap();

        return 0;
    }

    if (r.entries.size() > 1000)
        __builtin_trap();

    const auto text = quor::PresetFavoritesReader::write (r.entries);
    const auto again = quor::PresetFavoritesReader::read (text.data(), text.size(), 1000);

    if (again.error.isNotEmpty() || again.entries.size() != r.entries.size())
        __builtin_trap();

    for (size_t i = 0; i < r.entries.size(); ++i)
        if (again.entries[i].key != r.entries[i].key || again.entries[i].favorite != r.entries[i].favorite)
            __builtin_trap();

    return 0;
}
