#pragma once

#include <string>
#include <utility>

#include "result.hpp"

namespace vq {

// A command's answer: on success one JSON value written as compact text, on failure the text that
// the page receives unchanged.
using CommandReply = Result<std::string, std::string>;

// null for a success, or the failure's text.
inline CommandReply reply_null(Result<void, std::string> outcome) {
  if (!outcome) {
    return Err{std::move(outcome).error()};
  }
  return std::string("null");
}

}  // namespace vq
