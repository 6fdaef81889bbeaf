#include "shell/updater/https_get.hpp"

#include <curl/curl.h>

#include <memory>

#include "c_handle.hpp"

namespace vq::shell::updater {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kLowSpeedBytesPerSecond = 1;
constexpr long kLowSpeedSeconds = 60;
constexpr long kMaxRedirects = 5;

using CurlPtr = CHandle<CURL, curl_easy_cleanup>;
using CurlHeaders = CHandle<curl_slist, curl_slist_free_all>;

struct Download {
  std::vector<std::uint8_t>* body;
  std::size_t max_bytes;
  bool too_large = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const std::size_t bytes = size * count;
  if (download->body->size() + bytes > download->max_bytes) {
    download->too_large = true;
    return 0;  // stops the transfer
  }
  download->body->insert(download->body->end(), data, data + bytes);
  return bytes;
}

bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace

Result<HttpsAnswer, std::string> https_get(const std::string& url, const HttpsOptions& options) {
  if (!curl_ready()) {
    return Err{std::string("the network library cannot start")};
  }
  const CurlPtr curl(curl_easy_init());
  if (!curl) {
    return Err{std::string("the network library cannot start")};
  }
  HttpsAnswer answer;
  Download download{&answer.body, options.max_bytes};
  char error_text[CURL_ERROR_SIZE] = {};
  CurlHeaders headers;
  if (!options.accept.empty()) {
    headers.reset(curl_slist_append(nullptr, ("Accept: " + options.accept).c_str()));
  }
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // runs on worker threads
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "velquist-updater");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode result = curl_easy_perform(handle);
  if (download.too_large || result == CURLE_FILESIZE_EXCEEDED) {
    return Err{"the answer from " + url + " is larger than " + std::to_string(options.max_bytes) +
               " bytes"};
  }
  if (result != CURLE_OK) {
    const std::string why = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
    return Err{"cannot fetch " + url + ": " + why};
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  if (answer.status < 200 || answer.status > 299) {
    return Err{"cannot fetch " + url + ": the server answered with status " +
               std::to_string(answer.status)};
  }
  return answer;
}

}  // namespace vq::shell::updater
