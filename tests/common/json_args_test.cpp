// The shared reader of a call's named arguments: which fault each wrong argument is, what it
// expected and which member it found. The commands' and the plugins' own texts are pinned by
// their tests.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "json/args.hpp"

namespace vq::json_args {
namespace {

using Json = nlohmann::json;

// A reader that gives an empty optional still yields a comparable line; for optional<string> this
// non-template overload is chosen over the template as an equally exact match.
Json value_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json("nothing");
}

// Any other value goes to nlohmann::json as it is, so a list of strings or bytes dumps as an array
// such as [0,255].
template <class T>
Json value_json(const T& value) {
  return Json(value);
}

// "value <json>", or "<fault>, expected <what>[, found <json>]".
template <class T>
std::string outcome(const Taken<T>& taken) {
  // A Taken holding a value prints "value " and its compact dump, e.g. value "v".
  if (taken) {
    return "value " + value_json(*taken).dump();
  }
  const ArgError& error = taken.error();
  // Every fault that is neither missing nor null prints as wrong type.
  const char* fault = error.fault == Fault::missing ? "missing"
                      : error.fault == Fault::null  ? "null"
                                                    : "wrong type";
  std::string text = std::string(fault) + ", expected " + std::string(error.expected);
  // found points at the member in the arguments and is null when there was no member, which is why
  // the missing cases end after the expected text.
  if (error.found != nullptr) {
    text += ", found " + error.found->dump();
  }
  return text;
}

using Reader = std::function<std::string(const Json&)>;

template <class T>
Reader reader(Taken<T> (*read)(const Json&, std::string_view)) {
  // Every reader is asked for the member "k", so each case puts its value under that name.
  return [read](const Json& args) { return outcome(read(args, "k")); };
}

TEST(JsonArgs, EachReaderTakesItsTypeAndNamesTheFaultOfAnyOther) {
  // T is deduced from each reader's return type, so one helper wraps readers of strings, lists,
  // numbers, flags and objects.
  const Reader text = reader(json_args::text);
  const Reader optional_text = reader(json_args::optional_text);
  const Reader texts = reader(json_args::texts);
  const Reader natural = reader(json_args::natural);
  const Reader optional_flag = reader(json_args::optional_flag);
  const Reader optional_object = reader(json_args::optional_object);
  const Reader bytes = reader(json_args::bytes);
  // Arguments that are no object, or are null, count as missing, just as an absent name or one
  // differing in case does. Optional readers give their empty value ("nothing", false, {}) for a
  // missing or null member but still fault on a wrong type. natural takes 7 whether parsed or
  // built signed, yet refuses -1 and 1.0, and bytes refuses any item outside 0 to 255.
  const struct {
    const char* name;
    // A reference to the Readers declared above, which outlive the table, so no std::function is
    // copied per case.
    const Reader& read;
    Json args;
    std::string expected;
  } cases[] = {
      {"text", text, {{"k", "v"}}, R"(value "v")"},
      {"empty text", text, {{"k", ""}}, R"(value "")"},
      {"text missing", text, Json::object(), "missing, expected a string"},
      {"arguments no object", text, Json::array({"v"}), "missing, expected a string"},
      {"arguments null", text, Json(), "missing, expected a string"},
      {"name differs in case", text, {{"K", "v"}}, "missing, expected a string"},
      {"text null", text, {{"k", nullptr}}, "null, expected a string, found null"},
      {"text a number", text, {{"k", 5}}, "wrong type, expected a string, found 5"},
      {"optional text", optional_text, {{"k", "v"}}, R"(value "v")"},
      {"optional text missing", optional_text, Json::object(), R"(value "nothing")"},
      {"optional text null", optional_text, {{"k", nullptr}}, R"(value "nothing")"},
      {"optional text a flag",
       optional_text,
       {{"k", true}},
       "wrong type, expected a string, found true"},
      {"texts", texts, {{"k", {"a", "b"}}}, R"(value ["a","b"])"},
      {"texts with a number",
       texts,
       {{"k", {"a", 1}}},
       R"(wrong type, expected a list of strings, found ["a",1])"},
      {"texts a text", texts, {{"k", "a"}}, R"(wrong type, expected a list of strings, found "a")"},
      {"texts null", texts, {{"k", nullptr}}, "null, expected a list of strings, found null"},
      {"natural", natural, Json::parse(R"({"k": 7})"), "value 7"},
      {"natural built signed", natural, {{"k", std::int64_t{7}}}, "value 7"},
      {"natural negative",
       natural,
       {{"k", -1}},
       "wrong type, expected an unsigned integer, found -1"},
      {"natural fraction",
       natural,
       {{"k", 1.0}},
       "wrong type, expected an unsigned integer, found 1.0"},
      {"natural missing", natural, Json::object(), "missing, expected an unsigned integer"},
      {"flag", optional_flag, {{"k", true}}, "value true"},
      {"flag missing", optional_flag, Json::object(), "value false"},
      {"flag null", optional_flag, {{"k", nullptr}}, "value false"},
      {"flag a text",
       optional_flag,
       {{"k", "yes"}},
       R"(wrong type, expected a boolean, found "yes")"},
      {"object", optional_object, {{"k", {{"a", 1}}}}, R"(value {"a":1})"},
      {"object missing", optional_object, Json::object(), "value {}"},
      {"object null", optional_object, {{"k", nullptr}}, "value {}"},
      {"object a list",
       optional_object,
       {{"k", Json::array()}},
       "wrong type, expected an object, found []"},
      {"bytes", bytes, {{"k", {0, 255}}}, "value [0,255]"},
      {"bytes above 255",
       bytes,
       {{"k", {1, 256}}},
       "wrong type, expected a list of bytes, found [1,256]"},
      {"bytes negative", bytes, {{"k", {-1}}}, "wrong type, expected a list of bytes, found [-1]"},
      {"bytes a text", bytes, {{"k", "ab"}}, R"(wrong type, expected a list of bytes, found "ab")"},
      {"bytes missing", bytes, Json::object(), "missing, expected a list of bytes"},
  };
  // Each failure names its case, since the comparison alone shows only the two texts.
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(c.args), c.expected) << c.name;
  }
}

TEST(JsonArgs, AFaultPointsAtTheMemberInTheArguments) {
  const Json args{{"k", 5}};
  const auto taken = json_args::text(args, "k");
  ASSERT_FALSE(taken);
  // found is the address of the member inside args, not of a copy, so a caller can point at the
  // very member at fault.
  EXPECT_EQ(taken.error().found, &args["k"]);
  // member gives that same address for a name present and nullptr for one absent.
  EXPECT_EQ(member(args, "k"), &args["k"]);
  EXPECT_EQ(member(args, "other"), nullptr);
}

}  // namespace
}  // namespace vq::json_args
