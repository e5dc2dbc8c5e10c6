#pragma once
// check_update and start_update (bodies declared with every command's in
// commands/handlers.hpp). Both wait on the network, so dispatch runs them as long tasks, on
// a thread each, never on the worker pool that answers the page. Their requests have no
// fields.
#include "commands/handlers.hpp"
