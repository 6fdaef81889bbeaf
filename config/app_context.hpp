#pragma once

// The application context: built once at start-up from constants that the build generated out
// of config/app.json, config/permissions.json and the built page.

#include <string_view>

#include "shell/app_context.hpp"

namespace vq {

// Assembles a new context. Reads nothing and decides nothing; it needs a large stack.
shell::AppContext build_app_context();

// The context for the shell; start-up calls this once.
shell::AppContext app_context();

// The application identifier of the context, for what has to run before the context exists.
std::string_view app_identifier();

}  // namespace vq
