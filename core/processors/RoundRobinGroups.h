#pragma once

namespace quor
{

/** What scripts and the built-in MIDI processors need of a sampler's round-robin groups
    (the sampler lives in a higher area and implements this).

    Thread contract: nothing locks or allocates. The round-robin switch is atomic (any
    thread); the active group is the audio thread's state: set and read it from the audio
    thread's callbacks (where scripts and MIDI processors run) or while no audio runs.
*/
class RoundRobinGroups
{
public:
    virtual ~RoundRobinGroups() = default;

    /** On (the default): the active group advances with every note-on. */
    virtual void enableRoundRobin (bool shouldAdvance) noexcept = 0;
    virtual bool isRoundRobinEnabled() const noexcept = 0;

    /** Makes the group (1-based) the active one; false, changing nothing, above the group count. */
    virtual bool setActiveGroup (int group) noexcept = 0;
    virtual int getActiveRRGroup() const noexcept = 0;
};

} // namespace quor
