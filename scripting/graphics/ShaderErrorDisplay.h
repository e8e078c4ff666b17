#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Something that shows a script shader's compile errors: a shader passes the text of each
    compile to every display that drew it (the empty text when the code compiled), with the
    lines of the shader's own code (see ScriptShader::describeCompileError).

    Threads: called on the thread that renders the shader (the GL thread, or the message
    thread for a software paint); a display hands the text on to its own thread itself.
*/
struct ShaderErrorDisplay
{
    virtual ~ShaderErrorDisplay() = default;

    /** The latest compile's error text of the shader named shaderName (empty: it compiled). */
    virtual void showShaderCompileError (const juce::String& shaderName, const juce::String& errorText) = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ShaderErrorDisplay)
};

} // namespace quor
