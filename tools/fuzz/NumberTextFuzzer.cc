// Fuzzes number_text::read against std::strtod, and number_text::write against std::snprintf,
// under the "C" locale this program runs in: any text (up to 4 kB, cut at a zero byte as a C
// string is) reads to strtod's value (a nan's sign too) and ends where strtod's end pointer
// does, and leaves errno as it was; the value read is written in %f, %e and %g with a
// precision taken from the first byte as snprintf writes it.

#include "tools/fuzz/FuzzTimeout.h"
#include "tools/text/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
bool sameValue (double a, double b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) && std::signbit (a) == std::signbit (b);

    return a == b && std::signbit (a) == std::signbit (b);
}

void checkWritten (double value, int precision)
{
    using quor::number_text::Notation;
    static char ours[1200], theirs[1200];
    const std::pair<Notation, const char*> conversions[] = { { Notation::fixed, "%.*f" },
                                                              { Notation::scientific, "%.*e" },
                                                              { Notation::general, "%.*g" } };

    for (const auto& [notation, conversion] : conversions)
    {
        const auto length = quor::number_text::write (ours, sizeof (ours), value, notation, precision);

        if (length != std::snprintf (theirs, sizeof (theirs), conversion, precision, value) || std::strcmp (ours, theirs) != 0)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;

    const std::string text (reinterpret_cast<const char*> (data), size);

    errno = 0;
    const char* ourEnd = nullptr;
    const auto ours = quor::number_text::read (text.c_str(), &ourEnd);

    if (errno != 0)
        __builtin_trap();

    char* theirEnd = nullptr;
    const auto theirs = std::strtod (text.c_str(), &theirEnd);

    if (! sameValue (ours, theirs) || ourEnd != theirEnd)
        __builtin_trap();

    checkWritten (ours, size > 0 ? data[0] % 40 : 6);
    return 0;
}
