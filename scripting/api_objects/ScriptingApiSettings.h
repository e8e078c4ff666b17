#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingApi
{

/** "Settings": the end user's settings. Zoom, disk mode, voice multiplier and the OpenGL
    choice live in the global settings (found as the controller or its plug-in processor);
    the audio-device methods give the no-device results (a plug-in has no device manager),
    and the MIDI-learn, MIDI-input, sample-folder, tracing and debug calls are fallbacks.
    crashAndBurn does nothing: a script must never end the host's process.

    Threads: the thread of the calling script; settings are plain fields written there.
*/
class Settings : public ApiClass,
                 public ScriptingObject
{
public:
    explicit Settings (ProcessorWithScriptingContent* owner);
    ~Settings() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Settings"); return id; }

    double getZoomLevel() const;
    void setZoomLevel (double newLevel);
    int getDiskMode() const;
    void setDiskMode (int mode);
    int getCurrentVoiceMultiplier() const;
    void setVoiceMultiplier (int newVoiceAmount);
    bool isOpenGLEnabled() const;
    void setEnableOpenGL (bool shouldBeEnabled);
};

} // namespace quor::ScriptingApi
