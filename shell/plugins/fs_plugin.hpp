#pragma once

// Plugin "fs": file access for the page, limited to the paths of its scope. Every command that
// names a path refuses a path outside the scope with a failure that names it. The commands that
// read or open a file take only a regular file: a pipe or a device fails at once, since a pipe
// would hold one of the plugins' few workers until someone opened its other end. A read whose
// answer could not reach the page (AppOptions::max_answer_bytes) fails before it takes the
// memory: a file by its size, before it is read, and a line once it grows past the limit. The
// reads write their answers' JSON text themselves, counted as it is sent before it is written.
//
// Besides the whole-file commands, "open" {path, options: {read, write, append, truncate,
// create, createNew}} answers a resource id for "write" {rid, data: [bytes]} (answers the count
// written), and "read_text_file_lines" {path} answers one for "read_text_file_lines_next" {rid},
// which answers the next line, or null at the end.

#include <memory>

#include "shell/fs_scope.hpp"
#include "shell/plugin.hpp"

namespace vq::shell {

class FsPlugin final : public Plugin {
 public:
  FsPlugin();

  // Takes the global scope from the permission table.
  Result<Startup, std::string> start(App& app) override;

  // Null before start().
  FsScope* scope() const { return scope_.get(); }

 private:
  PluginReply exists(PluginCall& call);
  PluginReply mkdir(PluginCall& call);
  PluginReply read_dir(PluginCall& call);
  PluginTextReply read_file(PluginCall& call);
  PluginTextReply read_text_file(PluginCall& call);
  PluginReply remove(PluginCall& call);
  PluginReply write_file(PluginCall& call);
  PluginReply write_text_file(PluginCall& call);
  PluginReply open(PluginCall& call);
  PluginReply write(PluginCall& call);
  PluginReply read_text_file_lines(PluginCall& call);
  PluginTextReply read_text_file_lines_next(PluginCall& call);

  // The path in args["path"] when the scope allows it.
  Result<std::string, std::string> allowed_path(const nlohmann::json& args) const;

  std::unique_ptr<FsScope> scope_;
};

}  // namespace vq::shell
