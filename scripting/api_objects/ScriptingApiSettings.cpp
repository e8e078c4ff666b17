#include "scripting/api_objects/ScriptingApiSettings.h"

#include "core/main_controller/MainController.h"
#include "core/settings/GlobalSettingManager.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"

namespace quor::ScriptingApi
{

using api_wrapper::addFallback;
using api_wrapper::Fallback;

Settings::Settings (ProcessorWithScriptingContent* owner)
    : ApiClass (0),
      ScriptingObject (owner)
{
    api_wrapper::add<&Settings::getZoomLevel> (*this, "getZoomLevel");
    api_wrapper::add<&Settings::setZoomLevel> (*this, "setZoomLevel");
    api_wrapper::add<&Settings::getDiskMode> (*this, "getDiskMode");
    api_wrapper::add<&Settings::setDiskMode> (*this, "setDiskMode");
    addFallback (*this, "getAvailableDeviceTypes", 0, Fallback::emptyArray);
    addFallback (*this, "getCurrentAudioDeviceType", 0, Fallback::emptyString);
    addFallback (*this, "setAudioDeviceType", 1, Fallback::undefinedValue);
    addFallback (*this, "getAvailableDeviceNames", 0, Fallback::emptyArray);
    addFallback (*this, "getCurrentAudioDevice", 0, Fallback::emptyString);
    addFallback (*this, "setAudioDevice", 1, Fallback::undefinedValue);
    addFallback (*this, "getAvailableOutputChannels", 0, Fallback::emptyArray);
    addFallback (*this, "getCurrentOutputChannel", 0, Fallback::zero);
    addFallback (*this, "setOutputChannel", 1, Fallback::undefinedValue);
    addFallback (*this, "getAvailableBufferSizes", 0, Fallback::emptyArray);
    addFallback (*this, "getCurrentBufferSize", 0, Fallback::zero);
    addFallback (*this, "setBufferSize", 1, Fallback::undefinedValue);
    addFallback (*this, "getAvailableSampleRates", 0, Fallback::emptyArray);
    addFallback (*this, "getCurrentSampleRate", 0, Fallback::minusOne);
    addFallback (*this, "setSampleRate", 1, Fallback::undefinedValue);
    api_wrapper::add<&Settings::getCurrentVoiceMultiplier> (*this, "getCurrentVoiceMultiplier");
    api_wrapper::add<&Settings::setVoiceMultiplier> (*this, "setVoiceMultiplier");
    addFallback (*this, "clearMidiLearn", 0, Fallback::undefinedValue);
    addFallback (*this, "getMidiInputDevices", 0, Fallback::emptyArray);
    addFallback (*this, "toggleMidiInput", 2, Fallback::undefinedValue);
    addFallback (*this, "isMidiInputEnabled", 1, Fallback::falseValue);
    addFallback (*this, "toggleMidiChannel", 2, Fallback::undefinedValue);
    addFallback (*this, "isMidiChannelEnabled", 1, Fallback::falseValue);
    addFallback (*this, "getUserDesktopSize", 0, Fallback::emptyArray);
    api_wrapper::add<&Settings::isOpenGLEnabled> (*this, "isOpenGLEnabled");
    api_wrapper::add<&Settings::setEnableOpenGL> (*this, "setEnableOpenGL");
    addFallback (*this, "setEnableDebugMode", 1, Fallback::undefinedValue);
    addFallback (*this, "setSampleFolder", 1, Fallback::undefinedValue);
    addFallback (*this, "startPerfettoTracing", 0, Fallback::undefinedValue);
    addFallback (*this, "stopPerfettoTracing", 1, Fallback::undefinedValue);
    addFallback (*this, "crashAndBurn", 0, Fallback::undefinedValue);
}

Settings::~Settings() = default;

double Settings::getZoomLevel() const
{
    auto* s = api_owner::getSettings (getOwnerProcessor());
    return (double) (float) (s != nullptr ? s->globalScaleFactor : 1.0);
}

void Settings::setZoomLevel (double newLevel)
{
    if (auto* s = api_owner::getSettings (getOwnerProcessor()))
        s->applyScaleFactor (juce::jlimit (0.25, 2.0, newLevel), (int) juce::sendNotificationAsync);
}

int Settings::getDiskMode() const
{
    auto* s = api_owner::getSettings (getOwnerProcessor());
    return s != nullptr ? s->diskMode : 0;
}

void Settings::setDiskMode (int mode)
{
    if (auto* s = api_owner::getSettings (getOwnerProcessor()))
        s->diskMode = mode;
}

int Settings::getCurrentVoiceMultiplier() const
{
    auto* s = api_owner::getSettings (getOwnerProcessor());
    return s != nullptr ? s->voiceAmountMultiplier : 2;
}

void Settings::setVoiceMultiplier (int newVoiceAmount)
{
    if (auto* s = api_owner::getSettings (getOwnerProcessor()))
        s->voiceAmountMultiplier = newVoiceAmount;
}

bool Settings::isOpenGLEnabled() const
{
    auto* s = api_owner::getSettings (getOwnerProcessor());
    return s != nullptr && s->useOpenGL;
}

void Settings::setEnableOpenGL (bool shouldBeEnabled)
{
    if (auto* s = api_owner::getSettings (getOwnerProcessor()))
        s->useOpenGL = shouldBeEnabled;
}

} // namespace quor::ScriptingApi
