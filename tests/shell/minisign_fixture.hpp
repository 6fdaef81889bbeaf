#pragma once

// Keys and signatures made by Debian's minisign tool, so the verifier is checked against the
// real format rather than against itself.

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "shell_test_support.hpp"

namespace vq::shell::testing {

inline std::string base64(const std::string& text) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string result(encoded);
  g_free(encoded);
  return result;
}

class MinisignKey {
 public:
  MinisignKey(const TempFolder& folder, const std::string& name)
      : public_file_(folder / (name + ".pub")), secret_file_(folder / (name + ".key")) {
    const ToolRun made =
        run_tool({"minisign", "-G", "-W", "-f", "-p", public_file_, "-s", secret_file_});
    EXPECT_EQ(made.status, 0) << made.output;
  }

  // The configuration's form: Base64 of the public key file.
  std::string public_key_base64() const { return base64(read_text(public_file_)); }

  // Signs `file` and answers the signature file's text. `legacy` makes an "Ed" signature over
  // the data itself instead of over its BLAKE2b-512.
  std::string sign(const std::string& file, const std::string& trusted_comment,
                   bool legacy = false) const {
    const std::string signature_file = file + ".minisig";
    std::vector<std::string> args{"minisign", "-S", "-s",           secret_file_, "-m",
                                  file,       "-x", signature_file, "-t",         trusted_comment};
    if (legacy) {
      args.push_back("-l");
    }
    const ToolRun signed_run = run_tool(args);
    EXPECT_EQ(signed_run.status, 0) << signed_run.output;
    return read_text(signature_file);
  }

 private:
  std::string public_file_;
  std::string secret_file_;
};

inline bool have_minisign() {
  return run_tool({"minisign", "-v"}).status == 0;
}

}  // namespace vq::shell::testing
