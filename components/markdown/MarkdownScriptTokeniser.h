#pragma once

namespace quor
{

/** Lets the documentation's code blocks colour script code ("javascript", "floating-tile",
    "scriptcontent", ...) with the script editors' tokeniser: installs its factory in the code
    components (which live below the scripting library). Idempotent; call on the message thread
    before pages with code are shown (the markdown preview and the help button do). */
void installMarkdownScriptTokeniser();

} // namespace quor
