#pragma once

// Fetching one resource over HTTPS with libcurl: the server's certificate and name are always
// verified, and redirects may lead only to other HTTPS addresses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "result.hpp"

namespace vq::shell::updater {

struct HttpsOptions {
  std::size_t max_bytes = 0;
  std::string accept;   // the Accept header; empty for none
  std::string ca_file;  // trust only these authorities; empty for the system's
};

struct HttpsAnswer {
  long status = 0;
  std::vector<std::uint8_t> body;
};

// Fails on transport errors, an answer larger than max_bytes and a status outside 200–299.
Result<HttpsAnswer, std::string> https_get(const std::string& url, const HttpsOptions& options);

}  // namespace vq::shell::updater
