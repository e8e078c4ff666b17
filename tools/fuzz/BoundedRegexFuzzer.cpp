// libFuzzer entry: bytes as a pattern and a text for the bounded regular-expression matcher
// (scripts hand it both). Every input must compile or be refused, and every search must
// end within its budget without reading outside the text.

#include "tools/regex/BoundedRegex.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The first zero byte splits the input into the pattern and the text.
    const std::string input (reinterpret_cast<const char*> (data), size);
    const auto split = input.find ('\0');
    const auto pattern = input.substr (0, split);
    const auto text = split == std::string::npos ? std::string() : input.substr (split + 1);

    quor::BoundedRegex re (pattern);

    if (! re.isValid())
        return 0;

    quor::BoundedRegex::Budget budget;
    budget.stepsLeft = 200000;
    quor::BoundedRegex::Match match;

    if (re.search (text.data(), text.size(), match, budget) == quor::BoundedRegex::Status::matched)
    {
        if (match.groups.size() != (size_t) re.getNumGroups() + 1)
            __builtin_trap();

        for (const auto& [start, end] : match.groups)
            if (start > end || end > (int) text.size() || (start < 0 && end >= 0))
                __builtin_trap();
    }

    return 0;
}
