#include "expansions/ExpansionHandler.h"

// The product registers the expansion handler at start-up, before it builds a main controller;
// the expansion tests do the same once before main.
static const bool expansionHandlerRegistered = [] { quor::ExpansionHandler::registerWithMainControllers(); return true; }();
