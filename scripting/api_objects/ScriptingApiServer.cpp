#include "scripting/api_objects/ScriptingApiServer.h"

#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::ScriptingApi
{

using api_wrapper::addUnavailable;

namespace
{
constexpr const char* needsServer = "needs the global server (HTTP calls and downloads)";
}

Server::Server (ProcessorWithScriptingContent* owner)
    : ApiClass (5),
      ScriptingObject (owner)
{
    addConstant ("StatusNoConnection", 0);
    addConstant ("StatusOK", 200);
    addConstant ("StatusNotFound", 404);
    addConstant ("StatusServerError", 500);
    addConstant ("StatusAuthenticationFail", 403);

    addUnavailable (*this, "setBaseURL", 1, needsServer);
    addUnavailable (*this, "callWithPOST", 3, needsServer);
    addUnavailable (*this, "callWithGET", 3, needsServer);
    addUnavailable (*this, "setHttpHeader", 1, needsServer);
    addUnavailable (*this, "downloadFile", 4, needsServer);
    addUnavailable (*this, "getPendingDownloads", 0, needsServer);
    addUnavailable (*this, "getPendingCalls", 0, needsServer);
    addUnavailable (*this, "isOnline", 0, needsServer);
    addUnavailable (*this, "resendLastCall", 0, needsServer);
    addUnavailable (*this, "setNumAllowedDownloads", 1, needsServer);
    addUnavailable (*this, "setServerCallback", 1, needsServer);
    addUnavailable (*this, "cleanFinishedDownloads", 0, needsServer);
    api_wrapper::add<&Server::isEmailAddress> (*this, "isEmailAddress");
    addUnavailable (*this, "setTimeoutMessageString", 1, needsServer);
    addUnavailable (*this, "setEnforceTrailingSlash", 1, needsServer);
}

Server::~Server() = default;

bool Server::isEmailAddress (juce::String text) const
{
    return juce::URL::isProbablyAnEmailAddress (text);
}

} // namespace quor::ScriptingApi
