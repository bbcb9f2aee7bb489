// Read-only file trees embedded in the executable, served in place.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumora {

struct EmbeddedFile {
  std::string_view path;  // inside its tree, no leading "/"
  std::string_view data;
};

class EmbeddedTree {
 public:
  // Opens the tree named `root` inside a packed blob; nothing (and `err`) when the
  // blob is damaged or holds no such tree.
  static std::optional<EmbeddedTree> open(std::string_view blob, std::string_view root,
                                          std::string* err);

  std::optional<EmbeddedFile> file(std::string_view path) const;
  bool isDir(std::string_view path) const;
  size_t fileCount() const { return files_->size(); }

 private:
  std::shared_ptr<const std::unordered_map<std::string_view, std::string_view>> files_;
};

// The blob linked into the executable (empty when none is linked).
std::string_view linkedPack();

}  // namespace lumora
