/*
 * Installs a factory that creates a new JavascriptTokeniser on each call; installing again sets an
 * equivalent factory.
 */
#include "MarkdownScriptTokeniser.h"

#include "scripting_base/debug/JavascriptTokeniser.h"
#include "tools/markdown/MarkdownCodeComponentBase.h"

namespace quor
{

void installMarkdownScriptTokeniser()
{
    MarkdownCodeComponentBase::setScriptTokeniserFactory ([] () -> juce::CodeTokeniser* { return new JavascriptTokeniser(); });
}

} // namespace quor
