/*
 * Compiles a pattern with PCRE2 and runs it over the names of a sampler's sounds to update a
 * selection. The entry point gathers the sounds and their file names first, then passes them to
 * the template evaluation, which has no need of the sampler itself. An expression that fails to
 * compile stays without code and matches nothing.
 */
#include "modules/sampler/SoundPatternSelection.h"

#include "modules/sampler/ModulatorSampler.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace quor
{

namespace pattern_selection
{
// A backtracking engine with a step limit: ECMAScript patterns compile as they are (PCRE2's
// syntax is a superset for what names need), and a pattern that explodes stops at the limit.
struct Expression::Code
{
    pcre2_code* compiled = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_match_data* data = nullptr;

    // PCRE2's free functions accept null, so a failed create call needs no check here.
    ~Code()
    {
        pcre2_match_data_free (data);
        pcre2_match_context_free (context);
        pcre2_code_free (compiled);
    }
};

Expression::Expression (const juce::String& pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    const auto utf8 = pattern.toStdString();
    // PCRE2_DOLLAR_ENDONLY makes "$" match only at the very end, not before a final newline.
    auto* compiled = pcre2_compile ((PCRE2_SPTR) utf8.data(), utf8.size(),
                                    PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY,
                                    &error, &offset, nullptr);

    if (compiled == nullptr)
        return;

    code = new Code();
    code->compiled = compiled;
    code->context = pcre2_match_context_create (nullptr);
    code->data = pcre2_match_data_create_from_pattern (compiled, nullptr);
    pcre2_set_match_limit (code->context, (uint32_t) matchLimit);
    pcre2_set_depth_limit (code->context, (uint32_t) matchLimit);
}

Expression::~Expression()
{
    delete code;
}

int Expression::search (const juce::String& subject) const
{
    // An invalid expression also gives 0, so only isValid() tells it from a plain miss.
    if (code == nullptr)
        return 0;

    const auto utf8 = subject.toStdString();
    const int rc = pcre2_match (code->compiled, (PCRE2_SPTR) utf8.data(), utf8.size(), 0, 0, code->data, code->context);

    if (rc >= 0)
        return 1;

    // Every PCRE2 error other than "no match" becomes -1, not just the step limit.
    return rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
}
} // namespace pattern_selection

void selectSoundsByPattern (const juce::String& pattern, ModulatorSampler& sampler, SampleSelection& selection)
{
    juce::Array<pattern_selection::Candidate<ModulatorSamplerSound::Ptr>> candidates;

    // The Ptr in each candidate keeps its sound alive after the walk ends.
    sampler.forEachSound ([&candidates] (ModulatorSamplerSound& s) {
        candidates.add ({ ModulatorSamplerSound::Ptr (&s), s.getPropertyAsString (ModulatorSamplerSound::Ids::FileName) });
        return true;
    });

    pattern_selection::select (pattern, candidates, selection);
}

} // namespace quor
