#pragma once

#include "components/multipage/MultipageAsset.h"

namespace quor::multipage
{

class State;

/** Why an asset gives nothing usable for the kind an element asks of it, in words for the user:
    a reference without its closing brace, no asset of that id, an asset that was not loaded (a
    missing or refused file, embedded bytes that do not expand), one for another operating
    system, an empty one, one of another kind, or bytes that do not read as that kind (an image
    that does not decode, a font FreeType cannot open, text that is not UTF-8, a style sheet
    that does not parse, an archive that is no zip, audio no reader takes). Empty when the
    asset is usable.

    Every place that uses an asset asks this first and shows a non-empty answer where the asset
    is used (the element's help popup, the dialog's message strip, the task's failure) and in the
    log, so no asset fails silently.

    Thread contract: reads the State's asset list and the asset's bytes; the message thread, or
    the job thread for the tasks (the list is only replaced by a reset, which stops the jobs first). */
juce::String describeAssetProblem (const State& state, const juce::String& reference, Asset::Type expected);

/** The same checks on an asset already found. */
juce::String describeAssetProblem (const Asset& asset, Asset::Type expected);

/** Whether the file name has the extension of an audio format the dialog's readers take. */
bool isAudioFileName (const juce::String& filename);

} // namespace quor::multipage
