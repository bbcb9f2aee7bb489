/*
 * Reads the blob format the packer writes: a header, then an index giving each file's offset, size
 * and name. EmbeddedTree::open walks the index once, bounds-checks each entry and keeps only names
 * under the requested tree, mapping their relative names to views into the blob. file and isDir
 * then only consult that map. Nothing is copied, so the blob must outlive every tree and file
 * view.
 */
#include "embed/pack.h"

#include <cstdint>
#include <cstring>

namespace lumora {
namespace {

// Little-endian read of `bytes` bytes starting at `at`; the caller checks the range first. For
// example, bytes 01 02 give 0x0201.
uint64_t get(std::string_view b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return v;
}

}  // namespace

std::optional<EmbeddedTree> EmbeddedTree::open(std::string_view blob, std::string_view root,
                                               std::string* err) {
  auto fail = [&](const char* why) -> std::optional<EmbeddedTree> {
    if (err) *err = why;
    return std::nullopt;
  };
  // Needs the 8-byte magic plus the 8-byte count.
  if (blob.size() < 16 || blob.substr(0, 8) != "LUMPACK1") return fail("bad pack header");
  uint64_t count = get(blob, 8, 8);
  auto files = std::make_shared<std::unordered_map<std::string_view, std::string_view>>();
  size_t at = 16;
  std::string prefix = std::string(root) + "/";
  for (uint64_t i = 0; i < count; ++i) {
    // Each index entry has 20 fixed bytes: two u64 fields and a u32 name length.
    if (at + 20 > blob.size()) return fail("truncated pack index");
    uint64_t off = get(blob, at, 8);
    uint64_t size = get(blob, at + 8, 8);
    uint64_t nameLen = get(blob, at + 16, 4);
    at += 20;
    // Written as a subtraction so a huge nameLen cannot overflow at + nameLen.
    if (nameLen > blob.size() - at) return fail("truncated pack index");
    std::string_view name = blob.substr(at, nameLen);
    at += nameLen;
    // off is checked first, so blob.size() - off cannot wrap.
    if (off > blob.size() || size > blob.size() - off) return fail("pack entry out of range");
    // Entries of other trees are skipped. For root "web", the entry "web/app.js" is stored as
    // "app.js". A repeated name keeps the first entry, because emplace does not replace.
    if (name.substr(0, prefix.size()) == prefix)
      files->emplace(name.substr(prefix.size()), blob.substr(off, size));
  }
  // A tree with no files counts as absent.
  if (files->empty()) return fail("tree not found in pack");
  EmbeddedTree t;
  t.files_ = std::move(files);
  return t;
}

std::optional<EmbeddedFile> EmbeddedTree::file(std::string_view path) const {
  auto it = files_->find(path);
  if (it == files_->end()) return std::nullopt;
  return EmbeddedFile{it->first, it->second};
}

// Linear scan: a folder exists only as a prefix of some file name, so an empty folder is never a
// directory here.
bool EmbeddedTree::isDir(std::string_view path) const {
  std::string prefix = std::string(path) + "/";
  for (const auto& [name, _] : *files_)
    if (name.substr(0, prefix.size()) == prefix) return true;
  return false;
}

}  // namespace lumora
