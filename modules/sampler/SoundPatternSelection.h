#pragma once

#include "modules/sampler/ModulatorSamplerSound.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

class ModulatorSampler;

using SampleSelection = juce::SelectedItemSet<ModulatorSamplerSound::Ptr>;

/** Selects sampler sounds by a pattern matched against their file names (the scripts'
    selectSounds and createSelection).

    Grammar: an optional "add:" or "sub:" prefix, then one regular expression (ECMAScript
    syntax, searched anywhere in the name) or pieces joined by "&". Without a prefix the
    selection is emptied first; "sub:" removes what matches; pieces joined by "&" add what
    every piece selects (each piece evaluated into an empty selection of its own). A pattern
    that does not compile ends the evaluation where it stands, silently.

    Bounded: a match that backtracks past matchLimit steps on one name ends the evaluation
    as an invalid pattern would (logged); at most maxPieces pieces are evaluated.

    Thread contract: the message or scripting thread; the sounds are read under the
    sampler's sound walk (see ModulatorSampler::forEachSound).
*/
namespace pattern_selection
{
constexpr int matchLimit = 20000;
constexpr int maxPieces = 32;

/** A compiled expression; invalid when the text does not compile. */
class Expression
{
public:
    explicit Expression (const juce::String& pattern);
    ~Expression();

    bool isValid() const noexcept { return code != nullptr; }

    /** 1 on a match, 0 without one, -1 when the match ran past the step limit. */
    int search (const juce::String& subject) const;

private:
    struct Code;
    Code* code = nullptr;
    JUCE_DECLARE_NON_COPYABLE (Expression)
};

template <class Item>
struct Candidate
{
    Item item;
    juce::String name;
};

/** The evaluation over candidates in walk order. */
template <class Item>
void select (const juce::String& pattern, const juce::Array<Candidate<Item>>& candidates, juce::SelectedItemSet<Item>& selection);
} // namespace pattern_selection

/** Updates the selection in place from the sampler's sounds ("FileName" display texts). */
void selectSoundsByPattern (const juce::String& pattern, ModulatorSampler& sampler, SampleSelection& selection);

} // namespace quor

#include "modules/sampler/SoundPatternSelection.inl"
