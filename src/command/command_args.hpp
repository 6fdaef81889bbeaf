#pragma once

// Takes a command's arguments from the page's JSON object, in the order the command lists them.
// The first one that cannot be taken rejects the call with a text naming the command and the
// argument, and the later ones are not looked at.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "json/args.hpp"
#include "key/key.hpp"
#include "result.hpp"

namespace vq {

// A member that must be a JSON string (an empty one included).
struct Text {
  using Value = std::string;
  std::string_view key;
};

// A member that may be missing or null (no value) or a JSON string.
struct OptionalText {
  using Value = std::optional<std::string>;
  std::string_view key;
};

// A member holding a `Key` in either of its JSON forms.
struct KeyRecord {
  using Value = Key;
  std::string_view key;
};

class CommandArgs {
 public:
  CommandArgs(std::string_view command, const nlohmann::json& args)
      : command_(command), args_(args) {}

  // The values of `kinds`, in order, or the rejection of the first that cannot be taken.
  template <class... Kinds>
  Result<std::tuple<typename Kinds::Value...>, std::string> take(Kinds... kinds) const {
    std::tuple<std::optional<typename Kinds::Value>...> taken;
    std::string rejection;
    const bool complete = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (take_into(kinds, std::get<I>(taken), rejection) && ...);
    }
    (std::index_sequence_for<Kinds...>{});
    if (!complete) {
      return Err{std::move(rejection)};
    }
    return std::apply([](auto&... values) { return std::tuple{std::move(*values)...}; }, taken);
  }

 private:
  template <class Kind>
  bool take_into(const Kind& kind, std::optional<typename Kind::Value>& into,
                 std::string& rejection) const {
    auto value = take_one(kind);
    if (!value) {
      rejection = std::move(value).error();
      return false;
    }
    into.emplace(std::move(*value));
    return true;
  }

  Result<std::string, std::string> take_one(Text kind) const;
  Result<std::optional<std::string>, std::string> take_one(OptionalText kind) const;
  Result<Key, std::string> take_one(KeyRecord kind) const;

  template <class T>
  Result<T, std::string> worded(std::string_view key, json_args::Taken<T> taken) const;
  std::string rejection(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const nlohmann::json& args_;
};

}  // namespace vq
