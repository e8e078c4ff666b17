#pragma once

#include <cstdint>

namespace quor
{

/** A host's play position at the start of a block, as plain numbers, and where it stands a
    number of samples later: the position the host's next block would carry had its block ended
    there. It is how a block longer than its processor takes is run in parts (the VST3 wrapper's
    slices, the engine's chunks) so that each part hears what a block of that length from a host
    keeping its promise would hear.

    after (n) moves the position on as such a host does:
    - A playing transport moves its time in samples and continuous samples on by n, its
      seconds by n at the rate and its quarter note by n at the tempo and rate; without a
      known rate (or a tempo above 0) those stay.
    - A stopped one stays where it is: a host sends each block of a stopped transport the same
      position. Only the host's clock runs on, playing or not.
    - A host that loops (cycle active, its points known and finite, the end after the start)
      starts the block after one that passed the cycle's end inside the cycle, as far past its
      start as that block went past the end; a position within half a sample of the end is on
      it. The time in samples and seconds goes back with it, a cycle's length for each time the
      end was passed (the continuous time runs on). A block that starts at or after the end
      plays on, as the host's next block would; so does one whose cycle is more samples long
      than a position holds.
    - The last bar's start (with a time signature) moves on a bar at a time, and back to the
      bar the loop returns to.
    A step of no samples (or fewer) leaves the position as it is.

    Plain arithmetic: no allocation, lock or throw, for the audio thread. Each call is
    independent.
*/
struct PlayPosition
{
    double sampleRate = 0.0; ///< of the sample counts below; 0 or less (or not a number): unknown
    bool playing = false;

    int64_t samples = 0;           ///< project time, looped with the cycle
    double seconds = 0.0;          ///< project time, with the samples
    int64_t continuousSamples = 0; ///< time played, loops and all

    bool hasClock = false;
    int64_t clockNanoseconds = 0; ///< the host's system time, running on whether it plays or not

    bool hasTempo = false;
    double tempo = 0.0; ///< quarter notes a minute

    bool hasQuarters = false;
    double quarters = 0.0; ///< the position in quarter notes

    bool hasBarStart = false;
    double barStart = 0.0; ///< the last bar's start in quarter notes

    bool hasTimeSignature = false;
    int numerator = 0, denominator = 0;

    bool cycleActive = false;
    bool hasCycle = false;
    double cycleStart = 0.0, cycleEnd = 0.0; ///< quarter notes

    /** This position (a block's start) numSamples on; see the notes above. */
    PlayPosition after (int64_t numSamples) const noexcept;
};

} // namespace quor
