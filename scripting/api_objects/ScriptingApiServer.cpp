#include "scripting/api_objects/ScriptingApiServer.h"

#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::ScriptingApi
{

using api_wrapper::addFallback;
using api_wrapper::Fallback;

Server::Server (ProcessorWithScriptingContent* owner)
    : ApiClass (5),
      ScriptingObject (owner)
{
    addConstant ("StatusNoConnection", 0);
    addConstant ("StatusOK", 200);
    addConstant ("StatusNotFound", 404);
    addConstant ("StatusServerError", 500);
    addConstant ("StatusAuthenticationFail", 403);

    addFallback (*this, "setBaseURL", 1, Fallback::undefinedValue);
    addFallback (*this, "callWithPOST", 3, Fallback::undefinedValue);
    addFallback (*this, "callWithGET", 3, Fallback::undefinedValue);
    addFallback (*this, "setHttpHeader", 1, Fallback::undefinedValue);
    addFallback (*this, "downloadFile", 4, Fallback::voidValue);
    addFallback (*this, "getPendingDownloads", 0, Fallback::emptyArray);
    addFallback (*this, "getPendingCalls", 0, Fallback::emptyArray);
    addFallback (*this, "isOnline", 0, Fallback::falseValue);
    addFallback (*this, "resendLastCall", 0, Fallback::falseValue);
    addFallback (*this, "setNumAllowedDownloads", 1, Fallback::undefinedValue);
    addFallback (*this, "setServerCallback", 1, Fallback::undefinedValue);
    addFallback (*this, "cleanFinishedDownloads", 0, Fallback::undefinedValue);
    api_wrapper::add<&Server::isEmailAddress> (*this, "isEmailAddress");
    addFallback (*this, "setTimeoutMessageString", 1, Fallback::undefinedValue);
    addFallback (*this, "setEnforceTrailingSlash", 1, Fallback::undefinedValue);
}

Server::~Server() = default;

bool Server::isEmailAddress (juce::String text) const
{
    return juce::URL::isProbablyAnEmailAddress (text);
}

} // namespace quor::ScriptingApi
