#pragma once

#include "scripting/graphics/ShaderBackend.h"

namespace quor
{

/** The engine's OpenGL shader backend (one per process): it works while a GL context is current
    on the drawing thread (a component painted by an attached juce::OpenGLContext); for any other
    graphics isActive is false and nothing is compiled or drawn. */
ShaderBackend& getOpenGLShaderBackend();

/** Turns OpenGL on for the whole program, once at start-up: top-level windows attach their
    context holders (useOpenGLForWindows) and script shaders draw through the OpenGL backend.
    Only a program that links this library (quor_scripting_opengl) can call it; one that does
    not, the plug-in, draws in software and its shaders report that OpenGL is not available. */
void useOpenGL();

} // namespace quor
