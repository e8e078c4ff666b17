#pragma once

#include "modules/sampler/ModulatorSampler.h"

#include <vector>

namespace quor
{

/** The sounds of a sampler sorted by their "RRGroup" property (one list per group, index =
    group - 1), so that a note-on tests only the sounds of the group it plays.

    Thread contract:
    - rebuild (handleAsyncUpdate) runs on the message thread: it reads the sounds under a read
      hold of the sampler's sound lock and swaps the new lists in under the collector's write
      lock; the old lists are freed after it.
    - clearSounds runs where sounds are deleted (loading thread, or while no audio runs): the
      lists go under the write lock, so no note-on meets a deleted sound.
    - collectSounds runs on the audio thread and takes a read hold (spinning while a rebuild
      swaps, which takes no longer than a swap) unless the calling thread is the writer.
    - The sample-map callbacks arrive on the message thread and only schedule a rebuild.
    The lists hold counted references, so a sound removed between two rebuilds stays valid
    (its delete-pending mark keeps it from being started).
*/
class ModulatorSampler::GroupedRoundRobinCollector : public ModulatorSynth::SoundCollectorBase,
                                                     public SampleMap::Listener,
                                                     public juce::AsyncUpdater
{
public:
    using SoundList = std::vector<ModulatorSynthSound::Ptr>;

    explicit GroupedRoundRobinCollector (ModulatorSampler& s);
    ~GroupedRoundRobinCollector() override;

    void collectSounds (const QuorEvent& e, FixedPointerStack<ModulatorSynthSound>& soundsToBeStarted) override;

    void sampleMapWasChanged (const PoolReference&) override { triggerAsyncUpdate(); }
    void samplePropertyWasChanged (ModulatorSynthSound*, const juce::Identifier& id, const juce::var&) override;
    void sampleAmountChanged() override { triggerAsyncUpdate(); }
    void sampleMapCleared() override { triggerAsyncUpdate(); }

    void handleAsyncUpdate() override;
    void clearSounds();

    /** The number of groups of the last rebuild and the sounds in one (group 1-based). */
    int getNumGroups() const;
    int getNumSoundsInGroup (int group) const;

    /** Collections that met a full sound stack (each refused the sounds past it). */
    int getNumStackOverflows() const noexcept { return numStackOverflows.load(); }

private:
    juce::WeakReference<ModulatorSampler> sampler;
    mutable ReadWriteSpinLock lock;
    std::vector<SoundList> groups;
    std::atomic<int> numStackOverflows { 0 };

    JUCE_DECLARE_NON_COPYABLE (GroupedRoundRobinCollector)
};

} // namespace quor
