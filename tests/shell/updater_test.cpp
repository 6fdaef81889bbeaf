// The updater against a local HTTPS feed with a certificate authority made for the test:
// check → download → install starts a test installer, which records how it was started.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "minisign_fixture.hpp"
#include "shell/plugins/updater_plugin.hpp"
#include "shell/updater/installer.hpp"
#include "shell/updater/minisign.hpp"

namespace vq::shell {
namespace {

using Json = nlohmann::json;
using testing::failed;
using testing::ok;

// A certificate authority and a certificate for 127.0.0.1 that it signed.
bool make_test_authority(const testing::TempFolder& folder) {
  testing::write_text(folder / "server.ext",
                      "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                      "extendedKeyUsage=serverAuth\n");
  const std::vector<std::vector<std::string>> steps{
      {"openssl",
       "req",
       "-x509",
       "-newkey",
       "ec",
       "-pkeyopt",
       "ec_paramgen_curve:P-256",
       "-nodes",
       "-keyout",
       folder / "ca.key",
       "-out",
       folder / "ca.pem",
       "-days",
       "1",
       "-subj",
       "/CN=Velquist test authority",
       "-addext",
       "basicConstraints=critical,CA:TRUE",
       "-addext",
       "keyUsage=critical,keyCertSign"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
       "-keyout", folder / "server.key", "-out", folder / "server.csr", "-subj", "/CN=127.0.0.1"},
      {"openssl", "x509", "-req", "-in", folder / "server.csr", "-CA", folder / "ca.pem", "-CAkey",
       folder / "ca.key", "-CAcreateserial", "-out", folder / "server.pem", "-days", "1",
       "-extfile", folder / "server.ext"},
  };
  for (const auto& step : steps) {
    const auto run = testing::run_tool(step);
    if (run.status != 0) {
      ADD_FAILURE() << step[1] << ": " << run.output;
      return false;
    }
  }
  return true;
}

// The trusted comment as packaging/make_feed_entry.py signs it.
std::string release_comment(const std::string& version) {
  return "timestamp:1748772000\tfile:velquist-1.1.5.run\tversion:" + version;
}

// https_feed.py serving a folder; stops when its standard input closes.
class LocalFeed {
 public:
  LocalFeed(const std::string& folder, const std::string& cert, const std::string& key) {
    const std::string script = std::string(VQ_TEST_SHELL_DIR) + "/https_feed.py";
    const char* argv[] = {"python3",    script.c_str(), folder.c_str(),
                          cert.c_str(), key.c_str(),    nullptr};
    int out = -1;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                  nullptr, nullptr, &pid_, &stdin_, &out, nullptr, nullptr)) {
      ADD_FAILURE() << "cannot start the local feed";
      return;
    }
    std::string line;
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') {
      line += c;
    }
    ::close(out);
    port_ = std::atoi(line.c_str());
  }
  LocalFeed(const LocalFeed&) = delete;
  LocalFeed& operator=(const LocalFeed&) = delete;
  ~LocalFeed() {
    if (stdin_ >= 0) {
      ::close(stdin_);
    }
    if (pid_ > 0) {
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  bool running() const { return port_ > 0; }

 private:
  GPid pid_ = 0;
  int stdin_ = -1;
  int port_ = 0;
};

class Updates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testing::have_minisign() || testing::run_tool({"openssl", "version"}).status != 0) {
      return;
    }
    folder_ = new testing::TempFolder();
    if (!make_test_authority(*folder_)) {
      return;
    }
    trusted_ = new testing::MinisignKey(*folder_, "trusted");
    testing::MinisignKey other(*folder_, "other");
    const std::filesystem::path feed = folder_->path() / "feed";
    for (const char* sub :
         {"installers", "velquist/release", "same", "foreign", "older", "windows-only"}) {
      std::filesystem::create_directories(feed / sub);
    }
    // Records its arguments, its folder's and its own permissions, whether it leads its own
    // session, then removes its folder. It starts nothing.
    testing::write_text(installer(),
                        "#!/bin/sh\n"
                        "folder=$(dirname \"$0\")\n"
                        "{ printf '%s\\n' \"$@\"; stat -c %a \"$folder\" \"$0\";\n"
                        "  test \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ && echo own-session;\n"
                        "} > '" +
                            record() +
                            ".part'\n"
                            "mv '" +
                            record() + ".part' '" + record() +
                            "'\n"
                            "rm -rf \"$folder\"\n");
    const std::string trusted_signature =
        testing::base64(trusted_->sign(installer(), release_comment("1.1.5")));
    const std::string foreign_signature =
        testing::base64(other.sign(installer(), release_comment("1.1.5")));
    const std::string older_signature =
        testing::base64(trusted_->sign(installer(), release_comment("1.1.3")));
    const auto manifest = [](const char* version, const Json& platforms) {
      return Json{{"version", version},
                  {"notes", "修正とセキュリティ更新"},
                  {"pub_date", "2025-06-01T10:00:00Z"},
                  {"platforms", platforms}}
          .dump();
    };
    const Json entry{{"url", "/installers/velquist-1.1.5.run"}};
    testing::write_text(feed / "velquist/release/latest.json",
                        manifest("1.1.5", {{"linux-x86_64", entry}}));
    testing::write_text(feed / "same/latest.json", manifest("1.1.4", {{"linux-x86_64", entry}}));
    testing::write_text(feed / "foreign/latest.json", manifest("1.1.5", {{"linux-x86_64", entry}}));
    testing::write_text(feed / "older/latest.json", manifest("1.1.5", {{"linux-x86_64", entry}}));
    testing::write_text(feed / "windows-only/latest.json",
                        manifest("1.1.5", {{"windows-x86_64", entry}}));
    feed_ = new LocalFeed(feed.string(), *folder_ / "server.pem", *folder_ / "server.key");
    // The manifests name the installer by its full address, which needs the port.
    for (const auto& [name, signature] :
         {std::pair{"velquist/release", trusted_signature}, std::pair{"same", trusted_signature},
          std::pair{"foreign", foreign_signature}, std::pair{"older", older_signature}}) {
      const auto path = feed / name / "latest.json";
      Json written = Json::parse(testing::read_text(path));
      written["platforms"]["linux-x86_64"] =
          Json{{"url", feed_->url("/installers/velquist-1.1.5.run")}, {"signature", signature}};
      testing::write_text(path, written.dump());
    }
  }
  static void TearDownTestSuite() {
    delete feed_;
    delete trusted_;
    delete folder_;
    feed_ = nullptr;
  }
  void SetUp() override {
    if (feed_ == nullptr || !feed_->running()) {
      GTEST_SKIP() << "minisign, openssl or python3 is missing";
    }
    std::filesystem::remove(record());
  }

  static std::string record() { return *folder_ / "installer-record.txt"; }
  static std::string installer() { return *folder_ / "feed/installers/velquist-1.1.5.run"; }

  // Settings that read `feed_paths` and trust the test authority (or the system's).
  static updater::UpdaterSettings settings_for(const std::vector<std::string>& feed_paths,
                                               bool test_authority = true) {
    updater::UpdaterSettings settings;
    for (const auto& path : feed_paths) {
      settings.endpoints.push_back(path.starts_with("/") ? feed_->url(path) : path);
    }
    settings.pubkey = trusted_->public_key_base64();
    settings.ca_file = test_authority ? *folder_ / "ca.pem" : "";
    return settings;
  }

  // A shell whose updater reads `feed_paths`.
  static std::unique_ptr<testing::ShellApp> shell_for(const std::vector<std::string>& feed_paths,
                                                      bool test_authority = true) {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<UpdaterPlugin>(settings_for(feed_paths, test_authority)));
    auto shell = std::make_unique<testing::ShellApp>(std::move(plugins));
    shell->start(*shell->app().plugin<UpdaterPlugin>());
    return shell;
  }

  static testing::TempFolder* folder_;
  static testing::MinisignKey* trusted_;
  static LocalFeed* feed_;
};

testing::TempFolder* Updates::folder_ = nullptr;
testing::MinisignKey* Updates::trusted_ = nullptr;
LocalFeed* Updates::feed_ = nullptr;

TEST_F(Updates, CheckDownloadInstallHandsOverToTheInstaller) {
  auto shell = shell_for({"/velquist/release/latest.json"});
  Json update = shell->value("plugin:updater|check");
  ASSERT_TRUE(update.is_object()) << update;
  const Json rid = update["rid"];
  update.erase("rid");
  EXPECT_EQ(update, (Json{{"available", true},
                          {"currentVersion", "1.1.4"},
                          {"version", "1.1.5"},
                          {"date", "2025-06-01T10:00:00Z"},
                          {"body", "修正とセキュリティ更新"}}));
  EXPECT_EQ(shell->call("plugin:updater|install", Json{{"rid", rid}}),
            failed("missing required key bytesRid"));
  const Json bytes_rid = shell->value("plugin:updater|download", Json{{"rid", rid}});
  ASSERT_TRUE(bytes_rid.is_number_unsigned()) << bytes_rid;
  EXPECT_NE(bytes_rid, rid);
  EXPECT_FALSE(shell->app().exit_status());
  EXPECT_EQ(shell->call("plugin:updater|install", Json{{"rid", bytes_rid}, {"bytesRid", rid}}),
            failed("resource id " + rid.dump() + " is invalid"))
      << "an update is not an installer";

  EXPECT_EQ(shell->call("plugin:updater|install", Json{{"rid", rid}, {"bytesRid", bytes_rid}}),
            ok(nullptr));
  for (int i = 0; i < 1000 && !std::filesystem::exists(record()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shell->app().exit_status(), 0) << "the program ends after starting the installer";
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(testing::read_text(record()),
            "--passive\n--update\n--relaunch\n" + program + "\n700\n700\nown-session\n");
}

TEST_F(Updates, NoUpdateWhenTheFeedHasTheRunningVersion) {
  auto shell = shell_for({"/same/latest.json"});
  EXPECT_EQ(shell->call("plugin:updater|check"), ok(nullptr));
}

TEST_F(Updates, AnInstallerThatIsNotTheSignedReleaseIsNeverStarted) {
  const struct {
    const char* name;
    const char* feed_path;
    const char* error;
  } cases[] = {
      {"signed with another key", "/foreign/latest.json",
       "the update's signature does not verify: the signature was made with another key"},
      {"an older signed release offered as 1.1.5", "/older/latest.json",
       "the update's signature is for 1.1.3, which is not newer than the running 1.1.4"},
  };
  for (const auto& c : cases) {
    auto shell = shell_for({c.feed_path});
    const Json rid = shell->value("plugin:updater|check")["rid"];
    EXPECT_EQ(shell->call("plugin:updater|download", Json{{"rid", rid}}), failed(c.error))
        << c.name;
    EXPECT_EQ(shell->call("plugin:updater|download_and_install", Json{{"rid", rid}}),
              failed(c.error))
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(record())) << c.name;
    EXPECT_FALSE(shell->app().exit_status()) << c.name;
  }
}

// The manifest is not signed: whoever serves the feed can offer any installer the key ever signed
// under any version. Only the version in the signature's trusted comment tells them apart.
TEST_F(Updates, TheInstallerIsSignedAsTheOfferedNewerVersion) {
  const auto signed_as = [](const std::string& comment) {
    return testing::base64(trusted_->sign(installer(), comment));
  };
  std::string older_claiming_offered = trusted_->sign(installer(), release_comment("1.1.3"));
  older_claiming_offered.replace(older_claiming_offered.find("version:1.1.3"), 13, "version:1.1.5");
  const struct {
    const char* name;
    std::string signature_base64;
    std::optional<std::string> error;  // none: the installer's bytes
  } cases[] = {
      {"signed as the offered version", signed_as(release_comment("1.1.5")), std::nullopt},
      {"an older release offered as newer", signed_as(release_comment("1.1.3")),
       "the update's signature is for 1.1.3, which is not newer than the running 1.1.4"},
      {"the running release offered as newer", signed_as(release_comment("1.1.4")),
       "the update's signature is for 1.1.4, which is not newer than the running 1.1.4"},
      {"another newer release than the offered one", signed_as(release_comment("1.1.6")),
       "the update's signature is for 1.1.6, not for the offered 1.1.5"},
      {"signed before the comment held the version", signed_as("velquist 1.1.5 velquist-1.1.5.run"),
       "the update's signature does not name one version"},
      {"two versions", signed_as(release_comment("1.1.5") + "\tversion:1.1.3"),
       "the update's signature does not name one version"},
      {"a signed version that is none", signed_as(release_comment("1.1")),
       "the update's signed version: invalid semantic version \"1.1\""},
      {"an older release's comment changed to the offered version",
       testing::base64(older_claiming_offered),
       "the update's signature does not verify: the trusted comment's signature does not verify"},
  };
  const updater::Updater engine(settings_for({}), *updater::parse_version("1.1.4"));
  const std::string installer_text = testing::read_text(installer());
  for (const auto& c : cases) {
    const updater::Release offered{*updater::parse_version("1.1.5"),
                                   "1.1.5",
                                   std::nullopt,
                                   std::nullopt,
                                   feed_->url("/installers/velquist-1.1.5.run"),
                                   c.signature_base64};
    auto downloaded = engine.download(offered);
    const std::string outcome =
        downloaded ? std::string(downloaded->begin(), downloaded->end()) : downloaded.error();
    EXPECT_EQ(outcome, c.error.value_or(installer_text)) << c.name;
  }
}

TEST_F(Updates, TheInstallerAndItsUpdateAreClosedApart) {
  auto shell = shell_for({"/velquist/release/latest.json"});
  const Json rid = shell->value("plugin:updater|check")["rid"];
  const Json bytes_rid = shell->value("plugin:updater|download", Json{{"rid", rid}});
  EXPECT_EQ(shell->call("plugin:resources|close", Json{{"rid", bytes_rid}}), ok(nullptr));
  EXPECT_EQ(shell->call("plugin:updater|install", Json{{"rid", rid}, {"bytesRid", bytes_rid}}),
            failed("resource id " + bytes_rid.dump() + " is invalid"));

  EXPECT_EQ(shell->call("plugin:resources|close", Json{{"rid", rid}}), ok(nullptr));
  EXPECT_EQ(shell->call("plugin:updater|download", Json{{"rid", rid}}),
            failed("resource id " + rid.dump() + " is invalid"));
  EXPECT_FALSE(std::filesystem::exists(record()));
}

TEST_F(Updates, FailingChecks) {
  const struct {
    const char* name;
    std::vector<std::string> endpoints;
    bool test_authority;
    std::string error_start;
  } cases[] = {
      {"newer without this target",
       {"/windows-only/latest.json"},
       true,
       "the update manifest has no entry for the target linux-x86_64"},
      {"no manifest there",
       {"/missing/latest.json"},
       true,
       "cannot fetch " + feed_->url("/missing/latest.json") +
           ": the server answered with status 404"},
      {"a server the system does not trust",
       {"/velquist/release/latest.json"},
       false,
       "cannot fetch " + feed_->url("/velquist/release/latest.json") + ": SSL certificate problem"},
      {"plain HTTP",
       {"http://127.0.0.1:9/latest.json"},
       true,
       "cannot fetch http://127.0.0.1:9/latest.json: "},
  };
  for (const auto& c : cases) {
    auto shell = shell_for(c.endpoints, c.test_authority);
    const std::string error = shell->failure("plugin:updater|check");
    EXPECT_TRUE(error.starts_with(c.error_start)) << c.name << ": " << error;
  }
}

TEST_F(Updates, ALaterEndpointAnswersWhenAnEarlierOneFails) {
  auto shell = shell_for({"/missing/latest.json", "/velquist/release/latest.json"});
  EXPECT_EQ(shell->value("plugin:updater|check")["version"], "1.1.5");
}

TEST(UpdaterSettings, ReadFromTheConfiguration) {
  auto settings = updater::settings_from_json(
      Json{{"endpoints", {"https://u.test/latest.json"}}, {"pubkey", "cHVi"}});
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->endpoints, std::vector<std::string>{"https://u.test/latest.json"});
  EXPECT_EQ(settings->pubkey, "cHVi");
  EXPECT_TRUE(settings->ca_file.empty()) << "the configuration keeps the system's authorities";
  EXPECT_FALSE(updater::settings_from_json(Json{{"endpoints", "x"}, {"pubkey", "k"}}));
  EXPECT_FALSE(updater::settings_from_json(Json{{"endpoints", {1}}, {"pubkey", "k"}}));
  auto own_authority = updater::settings_from_json(
      Json{{"endpoints", Json::array()}, {"pubkey", "k"}, {"caFile", "/t/ca.pem"}});
  ASSERT_TRUE(own_authority);
  EXPECT_EQ(own_authority->ca_file, "/t/ca.pem");
  EXPECT_FALSE(updater::settings_from_json(
      Json{{"endpoints", Json::array()}, {"pubkey", "k"}, {"caFile", true}}));

  // The program's own configuration holds a usable key and an HTTPS feed.
  testing::ShellApp shell({});
  UpdaterPlugin plugin;
  ASSERT_TRUE(plugin.start(shell.app()));
  const auto& configured = shell.app().context().config.plugins.at("updater");
  auto from_context = updater::settings_from_json(configured);
  ASSERT_TRUE(from_context);
  EXPECT_TRUE(from_context->ca_file.empty()) << "the program trusts the system's authorities";
  for (const auto& endpoint : from_context->endpoints) {
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  }
  auto key_text = updater::decode_base64(from_context->pubkey);
  ASSERT_TRUE(key_text);
  EXPECT_TRUE(updater::parse_public_key(*key_text));
}

TEST(InstallerName, FromTheLastPartOfTheAddress) {
  EXPECT_EQ(updater::installer_name("https://u.test/r/velquist-1.1.5.run"), "velquist-1.1.5.run");
  EXPECT_EQ(updater::installer_name("https://u.test/r/setup.sh?x=1"), "setup.sh");
  EXPECT_EQ(updater::installer_name("https://u.test/"), "velquist-installer");
  EXPECT_EQ(updater::installer_name("https://u.test/r/a%20b"), "velquist-installer");
  EXPECT_EQ(updater::installer_name("https://u.test/.hidden"), "velquist-installer");
}

}  // namespace
}  // namespace vq::shell
