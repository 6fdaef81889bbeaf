#include "shell/plugins/args.hpp"

#include "json/args.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;

// The plugins' words for an argument that cannot be taken; a null counts as missing.
std::string rejection(const char* key, const json_args::ArgError& error) {
  if (error.fault == json_args::Fault::wrong_type) {
    return std::string("invalid type for key ") + key + ": expected " + std::string(error.expected);
  }
  return std::string("missing required key ") + key;
}

template <class T>
Result<T, std::string> worded(const char* key, json_args::Taken<T> taken) {
  if (!taken) {
    return Err{rejection(key, taken.error())};
  }
  return std::move(*taken);
}

}  // namespace

Result<std::string, std::string> text_arg(const Json& args, const char* key) {
  return worded(key, json_args::text(args, key));
}

Result<std::optional<std::string>, std::string> optional_text_arg(const Json& args,
                                                                  const char* key) {
  return worded(key, json_args::optional_text(args, key));
}

Result<std::vector<std::string>, std::string> texts_arg(const Json& args, const char* key) {
  return worded(key, json_args::texts(args, key));
}

Result<std::uint64_t, std::string> unsigned_arg(const Json& args, const char* key) {
  return worded(key, json_args::natural(args, key));
}

Result<bool, std::string> flag(const Json& object, const char* key) {
  return worded(key, json_args::optional_flag(object, key));
}

Result<Json, std::string> options_arg(const Json& args, const char* key) {
  return worded(key, json_args::optional_object(args, key));
}

Result<std::vector<std::uint8_t>, std::string> bytes_arg(const Json& args, const char* key) {
  return worded(key, json_args::bytes(args, key));
}

}  // namespace vq::shell
