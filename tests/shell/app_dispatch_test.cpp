// The command road through the shell, without a window: permission check, the program's own
// dispatch on its command thread, plugin commands on the main thread and on the workers.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/app_context.hpp"
#include "shell/app.hpp"
#include "shell/plugins/deep_link_plugin.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// A latch between the test and a command on the command thread. The waits are bounded so that a
// command run on the main thread (the fault these tests catch) fails them instead of hanging.
class Latch {
 public:
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Commands on each road a plugin command takes, under names that the permissions grant; each
// answers what `answer` gives. The one that writes its own JSON text counts its writes in
// `written` and announces `miscount` bytes more than it writes.
class RoadsPlugin final : public Plugin {
 public:
  RoadsPlugin(const std::function<Json()>& answer, std::atomic<int>& written,
              const std::size_t& miscount)
      : Plugin("fs") {
    add_command("read_file", RunOn::main_thread, [&answer](PluginCall&) { return answer(); });
    add_command("read_text_file", RunOn::worker, [&answer](PluginCall&) { return answer(); });
    add_deferred_command("read_dir",
                         [&answer](PluginCall&, Respond respond) { respond(answer()); });
    add_text_command("read_text_file_lines_next", RunOn::worker,
                     [&answer, &written, &miscount](PluginCall&) -> PluginTextReply {
                       std::string text = json_text(answer());
                       const std::size_t length = text.size() + miscount;
                       return JsonText{length,
                                       [text = std::move(text), &written](std::string& out) {
                                         ++written;
                                         out += text;
                                       }};
                     });
  }
};

class Dispatch : public ::testing::Test {
 protected:
  Dispatch() {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<DeepLinkPlugin>());
    plugins.push_back(std::make_unique<RoadsPlugin>(plugin_answer_, texts_written_, miscount_));
    app_ = std::make_unique<App>(
        build_app_context(), std::move(plugins),
        [this](std::string_view command, const Json& args, const WindowHandle& window)
            -> std::optional<InvokeReply> { return handle(command, args, window); },
        [this] {
          stop_asked_ = true;
          release_slow_.open();
        },
        AppOptions{{"velquist"}, false, kAnswerLimit});
  }

  // A small answer limit, so that its boundary is tried with kilobytes.
  static constexpr std::size_t kAnswerLimit = 4096;

  // The program's dispatch as far as these tests need it.
  std::optional<InvokeReply> handle(std::string_view command, const Json& args,
                                    const WindowHandle& window) {
    handled_.push_back(std::string(command) + " " + args.dump() + " " + window.label());
    command_threads_.push_back(std::this_thread::get_id());
    if (running_.fetch_add(1) != 0) {
      overlapped_ = true;
    }
    std::optional<InvokeReply> answer;
    if (command == "is_from_microsoft_store") {
      answer = InvokeReply(std::string("false"));
    } else if (command == "get_key_map") {
      answer = InvokeReply(Err{std::string("カギデータの取得に失敗しました。")});
    } else if (command == "slow") {
      slow_started_.open();
      answer = InvokeReply(std::string(release_slow_.wait() ? "\"done\"" : "\"timed out\""));
    } else if (command == "notify") {
      // Sends an event the way the key commands do, then answers what the main thread said.
      notify_started_.open();
      (void)window.app().run_on_main_and_wait([this]() -> Result<void, std::string> {
        main_side_.push_back(std::this_thread::get_id() == main_thread_ ? "event on main"
                                                                        : "event elsewhere");
        return {};
      });
      auto emitted = window.app().emit("update-key-map", "");
      answer = emitted ? InvokeReply(std::string("null")) : InvokeReply(Err{emitted.error()});
    } else if (command == "probe") {
      answer = InvokeReply(program_answer_());
    }
    running_.fetch_sub(1);
    return answer;
  }

  // Sends a call whose envelope, once it arrives, is kept and its command noted in `main_side_`.
  std::shared_ptr<std::optional<Json>> begin(const std::string& command,
                                             Json args = Json::object()) {
    auto envelope = std::make_shared<std::optional<Json>>();
    app_->dispatch("main", CallSite{"main", kLocalOrigin, true},
                   BridgeMessage{command, std::move(args), ""},
                   [this, envelope, command](std::string reply) {
                     main_side_.push_back("reply " + command);
                     *envelope = Json::parse(reply);
                   });
    return envelope;
  }

  static Json wait(const std::shared_ptr<std::optional<Json>>& envelope) {
    for (int i = 0; i < 100000 && !*envelope; ++i) {
      g_main_context_iteration(nullptr, TRUE);
    }
    EXPECT_TRUE(*envelope) << "a call was never answered";
    return envelope->value_or(Json());
  }

  // The reply envelope of one call from the main window's page.
  Json call(const std::string& command, Json args = Json::object(),
            CallSite site = CallSite{"main", kLocalOrigin, true}) {
    std::optional<std::string> envelope;
    app_->dispatch(std::string(site.window_label), site,
                   BridgeMessage{command, std::move(args), ""},
                   [&](std::string reply) { envelope = std::move(reply); });
    // Worker commands answer through the main loop.
    for (int i = 0; i < 1000 && !envelope; ++i) {
      g_main_context_iteration(nullptr, TRUE);
    }
    EXPECT_TRUE(envelope) << command << " was never answered";
    return envelope ? Json::parse(*envelope) : Json();
  }

  static Json ok(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }
  static Json failure(const std::string& text) { return Json{{"ok", false}, {"error", text}}; }

  // What RoadsPlugin's commands answer, and the JSON text that the program command "probe" answers.
  std::function<Json()> plugin_answer_ = [] { return Json(); };
  std::function<std::string()> program_answer_ = [] { return std::string("null"); };
  std::atomic<int> texts_written_ = 0;
  std::size_t miscount_ = 0;
  std::vector<std::string> handled_;
  std::vector<std::thread::id> command_threads_;
  std::atomic<int> running_ = 0;
  std::atomic<bool> overlapped_ = false;
  std::atomic<bool> stop_asked_ = false;
  Latch slow_started_;
  Latch release_slow_;
  Latch notify_started_;
  const std::thread::id main_thread_ = std::this_thread::get_id();
  std::vector<std::string> main_side_;  // what happened on the main thread, in order
  std::unique_ptr<App> app_;
};

TEST_F(Dispatch, ProgramCommandsGoToTheInvokeHandler) {
  EXPECT_EQ(call("is_from_microsoft_store"), ok(false));
  EXPECT_EQ(call("get_key_map", Json{{"uid", "u1"}}), failure("カギデータの取得に失敗しました。"));
  EXPECT_EQ(handled_, (std::vector<std::string>{"is_from_microsoft_store {} main",
                                                R"(get_key_map {"uid":"u1"} main)"}));
}

TEST_F(Dispatch, UnknownProgramCommandIsRejectedByTheShell) {
  EXPECT_EQ(call("Get_Key_Map"), failure("command Get_Key_Map not found"));
  EXPECT_EQ(handled_.size(), 1u);  // the dispatch was asked and declined
}

TEST_F(Dispatch, RefusedCallsRunNothing) {
  const Json refused =
      call("get_key_map", Json::object(), CallSite{"main", "https://x.test", true});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_TRUE(handled_.empty());

  const Json not_granted = call("plugin:window|close");
  EXPECT_EQ(not_granted, failure("plugin:window|close not allowed: no permission grants it"));
}

TEST_F(Dispatch, GrantedNamesWithoutACommandSayWhy) {
  const struct {
    const char* command;
    const char* text;
  } cases[] = {
      // A permission set's name, granted but naming no command.
      {"plugin:fs|scope-app-index", "command plugin:fs|scope-app-index not found"},
      {"plugin:tray|new", "plugin:tray|new: not supported on this platform"},
      {"plugin:menu|popup", "plugin:menu|popup: not supported on this platform"},
      {"plugin:image|rgba", "plugin:image|rgba: not supported on this platform"},
  };
  for (const auto& [command, text] : cases) {
    EXPECT_EQ(call(command), failure(text)) << command;
  }
  EXPECT_TRUE(handled_.empty());
}

// C libraries and system calls end text at a NUL, so "/a/b\0/c" would be checked as one path and
// used as another: such text is refused before any command, of a plugin or of the program, runs.
TEST_F(Dispatch, TextWithANulCharacterIsRefusedBeforeAnyCommandRuns) {
  using namespace std::string_literals;
  const struct {
    const char* command;
    Json args;
    const char* text;
  } cases[] = {
      {"get_key_map", Json{{"uid", "u1\0u2"s}},
       "invalid argument uid: text must not hold a NUL character"},
      {"plugin:event|listen", Json{{"event", "deep-link\0"s}},
       "invalid argument event: text must not hold a NUL character"},
      {"plugin:event|emit", Json{{"event", "x"}, {"payload", Json{{"list", {"a", "\0"s}}}}},
       "invalid argument payload.list[1]: text must not hold a NUL character"},
      {"plugin:event|emit", Json{{"event", "x"}, {"payload", Json{{"a\0b"s, 1}}}},
       "invalid argument payload: text must not hold a NUL character"},
      {"plugin:deep-link|get_current", Json("\0"s),
       "invalid argument args: text must not hold a NUL character"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command, c.args), failure(c.text)) << c.command << " " << c.args.dump();
  }
  EXPECT_TRUE(handled_.empty());
  EXPECT_EQ(call("plugin:event|listen", Json{{"event", "deep-link"}})["ok"], true);
}

// The roads a call takes to its answer: a plugin command on the main thread, on a worker, one that
// answers later, one that writes its own JSON text, and a program command on the command thread.
const char* const kRoads[] = {"plugin:fs|read_file", "plugin:fs|read_text_file",
                              "plugin:fs|read_dir", "plugin:fs|read_text_file_lines_next", "probe"};

// On a worker or the command thread an exception would end the program through std::terminate,
// and on the main thread it would cross WebKit's and GLib's C frames.
TEST_F(Dispatch, WhatACommandThrowsBecomesTheCallsFailure) {
  const struct {
    const char* name;
    std::function<void()> thrower;
    const char* text;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "out of memory"},
      {"a standard exception", [] { throw std::runtime_error("the disk went away"); },
       "the disk went away"},
      {"a JSON library exception", [] { Json(true).at("key") = 1; },
       "[json.exception.type_error.304]"},
      {"something that is no exception", [] { throw 42; }, "an unknown error"},
  };
  for (const auto& c : cases) {
    plugin_answer_ = [&]() -> Json {
      c.thrower();
      return nullptr;
    };
    program_answer_ = [&]() -> std::string {
      c.thrower();
      return "null";
    };
    for (const std::string road : kRoads) {
      SCOPED_TRACE(road + " throwing " + c.name);
      const Json answer = call(road);
      EXPECT_EQ(answer["ok"], false);
      EXPECT_TRUE(answer.value("error", "").starts_with(road + " failed: " + c.text)) << answer;
    }
  }
  plugin_answer_ = [] { return Json("still here"); };
  program_answer_ = [] { return std::string(R"("still here")"); };
  for (const std::string road : kRoads) {
    EXPECT_EQ(call(road), ok("still here")) << road;
  }
}

// WebKit holds a string of at most 2^31 - 1 characters and copies an answer several times on its
// way into the page: an answer past the limit, counted as it is sent, is refused with a failure
// that says why. The envelope {"ok":true,"value":"…"} takes 22 characters besides the text.
TEST_F(Dispatch, AnAnswerTooLargeForThePageBecomesAFailure) {
  static_assert((kAnswerLimit - 22) % 6 == 0 && (kAnswerLimit - 22) % 3 == 0);
  const std::size_t room = kAnswerLimit - 22;
  std::string kanji;
  for (std::size_t i = 0; i < room / 3; ++i) {
    kanji += "鍵";
  }
  const struct {
    const char* name;
    std::string text;
    bool fits;
  } cases[] = {
      {"plain text at the limit", std::string(room, 'x'), true},
      {"plain text one byte over", std::string(room + 1, 'x'), false},
      // Each NUL is sent as \u0000.
      {"NUL characters at the limit", std::string(room / 6, '\0'), true},
      {"NUL characters one byte over", std::string(room / 6, '\0') + 'x', false},
      // Counted in bytes of UTF-8, not in characters.
      {"three-byte characters at the limit", kanji, true},
      {"three-byte characters one byte over", kanji + 'x', false},
  };
  for (const auto& c : cases) {
    plugin_answer_ = [&] { return Json(c.text); };
    program_answer_ = [&] { return json_text(Json(c.text)); };
    for (const std::string road : kRoads) {
      SCOPED_TRACE(road + ": " + c.name);
      const Json answer = call(road);
      // The value's size alone, so that a failure does not print the answer.
      if (c.fits) {
        EXPECT_EQ(answer.value("value", "").size(), c.text.size());
        EXPECT_TRUE(answer.value("value", "") == c.text);
      } else {
        EXPECT_EQ(answer.value("error", "no failure"),
                  road + ": the answer is too large for the page (1 MiB, at most 1 MiB)");
      }
    }
  }
  // A text counted too long for the page is never written.
  EXPECT_EQ(texts_written_, std::count_if(std::begin(cases), std::end(cases),
                                          [](const auto& c) { return c.fits; }));
}

// The limit holds only as long as a command writes the text it counted.
TEST_F(Dispatch, AWrittenAnswerOfAnotherLengthThanCountedFails) {
  plugin_answer_ = [] { return Json("four"); };
  EXPECT_EQ(call("plugin:fs|read_text_file_lines_next"), ok("four"));
  miscount_ = 1;
  EXPECT_EQ(call("plugin:fs|read_text_file_lines_next"),
            failure("plugin:fs|read_text_file_lines_next failed: the answer's text is not as long "
                    "as it was counted"));
}

// The program's commands write their answers themselves; bytes there that are not UTF-8 would
// make the page's text invalid.
TEST_F(Dispatch, BytesOfAProgramAnswerThatAreNotUtf8BecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    const char* name;
    std::string written;
    Json read;
  } cases[] = {
      {"a lone continuation byte", "\"a\x80!\"", "a" + r + "!"},
      {"a sequence cut short", "\"caf\xC3\"", "caf" + r},
      {"an overlong slash", "\"\xC0\xAF\"", r + r},
      {"a surrogate", "\"\xED\xA0\x80\"", r + r + r},
      {"among valid text", "[\"鍵\xFF\",\"ok\"]", Json{"鍵" + r, "ok"}},
  };
  for (const auto& c : cases) {
    program_answer_ = [&] { return c.written; };
    EXPECT_EQ(call("probe"), ok(c.read)) << c.name;
  }
}

TEST_F(Dispatch, EventSubscriptionsGetDistinctIds) {
  const Json first = call("plugin:event|listen", Json{{"event", "update-key-map"}});
  const Json second = call("plugin:event|listen", Json{{"event", "deep-link"}});
  ASSERT_EQ(first["ok"], true);
  ASSERT_EQ(second["ok"], true);
  EXPECT_NE(first["value"], second["value"]);
  EXPECT_EQ(
      call("plugin:event|unlisten", Json{{"event", "deep-link"}, {"eventId", second["value"]}}),
      ok(nullptr));
}

TEST_F(Dispatch, EventCommandsCheckTheirArguments) {
  EXPECT_EQ(call("plugin:event|listen")["ok"], false);
  EXPECT_EQ(call("plugin:event|listen", Json{{"event", 3}})["ok"], false);
  EXPECT_EQ(call("plugin:event|listen", Json{{"event", "bad name!"}})["ok"], false);
  EXPECT_EQ(call("plugin:event|unlisten", Json{{"event", "deep-link"}})["ok"], false);
}

TEST_F(Dispatch, EmittingWithoutAWindowFails) {
  const Json answer = call("plugin:event|emit", Json{{"event", "deep-link"}, {"payload", "x"}});
  EXPECT_EQ(answer, failure("no window is open to receive events"));
  EXPECT_FALSE(app_->emit("deep-link", "x"));
}

TEST_F(Dispatch, DeepLinkCurrentRunsOnAWorker) {
  auto* deep_link = app_->plugin<DeepLinkPlugin>();
  ASSERT_NE(deep_link, nullptr);
  ASSERT_TRUE(deep_link->start(*app_));
  EXPECT_EQ(call("plugin:deep-link|get_current"), ok(nullptr));

  deep_link->handle_arguments(*app_, {"velquist", "velquist://share?id=7"});
  EXPECT_EQ(call("plugin:deep-link|get_current"), ok(Json::array({"velquist://share?id=7"})));
}

TEST_F(Dispatch, ASlowCommandLeavesTheMainThreadFree) {
  const auto slow = begin("slow");
  ASSERT_TRUE(slow_started_.wait());
  // A call the main thread answers, sent while the command runs.
  EXPECT_EQ(wait(begin("plugin:event|listen", Json{{"event", "drag-drop"}}))["ok"], true);
  release_slow_.open();
  EXPECT_EQ(wait(slow), ok("done"));
  EXPECT_EQ(main_side_, (std::vector<std::string>{"reply plugin:event|listen", "reply slow"}));
}

TEST_F(Dispatch, CommandsRunOneAtATimeInArrivalOrder) {
  const std::vector<std::string> sent{"slow", "get_key_map", "no_such_command",
                                      "is_from_microsoft_store"};
  std::vector<std::shared_ptr<std::optional<Json>>> envelopes;
  for (const auto& command : sent) {
    envelopes.push_back(begin(command));
  }
  ASSERT_TRUE(slow_started_.wait());
  release_slow_.open();
  EXPECT_EQ(wait(envelopes.back()), ok(false));
  EXPECT_EQ(wait(envelopes[2]), failure("command no_such_command not found"));
  EXPECT_EQ(main_side_,
            (std::vector<std::string>{"reply slow", "reply get_key_map", "reply no_such_command",
                                      "reply is_from_microsoft_store"}));
  EXPECT_EQ(handled_.size(), sent.size());
  EXPECT_FALSE(overlapped_);
  for (const auto& thread : command_threads_) {
    EXPECT_EQ(thread, command_threads_.front());
    EXPECT_NE(thread, main_thread_);
  }
}

// The page reloads its keys on "update-key-map"; hearing it after the reply of the command that
// sent it would leave the page with the old keys.
TEST_F(Dispatch, ACommandsEventIsHandedOverBeforeItsReply) {
  // Without a window the main thread refuses the event, and the command hears that refusal.
  EXPECT_EQ(wait(begin("notify")), failure("no window is open to receive events"));
  EXPECT_EQ(main_side_, (std::vector<std::string>{"event on main", "reply notify"}));
}

TEST_F(Dispatch, EndingWithACommandInFlightLetsItFinish) {
  const auto notify = begin("notify");
  ASSERT_TRUE(notify_started_.wait());
  // The main loop is not running: the command waits for the main thread while the App ends.
  app_.reset();
  EXPECT_EQ(*notify, failure("the application is ending"));
  EXPECT_EQ(main_side_, (std::vector<std::string>{"reply notify"}));
  // Its hand-over, still queued, must not reach the App that is gone.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Once the window has gone nobody takes the answer: the command is asked to stop rather than
// waited for until it ends by itself.
TEST_F(Dispatch, EndingAsksTheRunningCommandToStop) {
  const auto slow = begin("slow");
  ASSERT_TRUE(slow_started_.wait());
  EXPECT_FALSE(stop_asked_);
  app_.reset();
  EXPECT_TRUE(stop_asked_);
  EXPECT_EQ(*slow, ok("done"));
}

}  // namespace
}  // namespace vq::shell
