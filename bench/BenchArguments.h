#pragma once

#include <climits>
#include <cstdlib>
#include <cstring>

namespace quor::bench
{

/** A bench's command line, read by position (1 is the first word after the program's name):
    whole numbers such as round or block counts, each with its default and its bounds, and
    words such as a mode or a case's name. What is not a number reads as 0 and is then held
    in the bounds, as are numbers past them. */
class BenchArguments
{
public:
    BenchArguments (int argc, char** argv) noexcept : count (argc), words (argv) {}

    /** The number of words, the program's name included. */
    int size() const noexcept { return count; }

    bool has (int position) const noexcept { return position > 0 && position < count; }

    /** The word at the position, or an empty text where there is none. */
    const char* word (int position) const noexcept { return has (position) ? words[position] : ""; }

    /** Whether the word at the position is the given one. */
    bool is (int position, const char* expected) const noexcept { return has (position) && std::strcmp (words[position], expected) == 0; }

    /** The whole number at the position held in lowest..highest, or fallback where there is none. */
    int wholeNumber (int position, int fallback, int lowest, int highest = INT_MAX) const noexcept
    {
        if (! has (position))
            return fallback;

        const auto read = std::strtoll (words[position], nullptr, 10);
        return read < lowest ? lowest : (read > highest ? highest : (int) read);
    }

    /** Whether the whole number at the position lies in lowest..highest (true where there is
        none: its fallback stands), for a bench that refuses a number past its bounds. */
    bool isWithin (int position, int lowest, int highest) const noexcept
    {
        if (! has (position))
            return true;

        const auto read = std::strtoll (words[position], nullptr, 10);
        return read >= lowest && read <= highest;
    }

    /** The number at the position, or fallback where there is none (0 for a word that is not one). */
    double number (int position, double fallback) const noexcept { return has (position) ? std::atof (words[position]) : fallback; }

private:
    int count;
    char** words;
};

} // namespace quor::bench
