// Build tool: packs folders into one blob of files that the executable embeds.
// Layout (little-endian): "LUMPACK1", u64 count, then per file u64 offset, u64 size,
// u32 name length and the name ("tree/relative/path"); file bytes follow, 16-aligned.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One file to pack: its name in the pack, the path it is read from, its size, and its data offset,
// which is filled in after sorting.
struct Entry {
  std::string name;
  fs::path source;
  // Taken when the folder is scanned. The copy loop reads exactly this many bytes and fails if the
  // file has become shorter.
  uint64_t size = 0;
  uint64_t offset = 0;
};

// Little-endian write, the inverse of get in pack.cpp.
void put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: lumora-pack OUT NAME=DIR...\n";
    return 2;
  }
  std::vector<Entry> entries;
  // Each argument after OUT is one NAME=DIR tree. The same NAME may appear more than once, and all
  // of its folders go into that tree.
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    auto eq = arg.find('=');
    if (eq == std::string::npos) {
      std::cerr << "lumora-pack: expected NAME=DIR, got " << arg << "\n";
      return 2;
    }
    std::string tree = arg.substr(0, eq);
    fs::path dir = arg.substr(eq + 1);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      std::cerr << "lumora-pack: not a folder: " << dir << "\n";
      return 1;
    }
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      // generic_string gives "/" separators on every platform, matching the "/" lookups in
      // EmbeddedTree.
      std::string rel = fs::relative(it->path(), dir).generic_string();
      entries.push_back({tree + "/" + rel, it->path(), static_cast<uint64_t>(it->file_size())});
    }
    if (ec) {
      std::cerr << "lumora-pack: " << dir << ": " << ec.message() << "\n";
      return 1;
    }
  }
  // Sorted by name so the output does not depend on the order in which folders are listed.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });

  std::string header = "LUMPACK1";
  put(header, entries.size(), 8);
  // The index size is known before any offset: 16 bytes of magic and count, plus 20 bytes and the
  // name for each entry.
  size_t indexSize = header.size();
  for (const auto& e : entries) indexSize += 8 + 8 + 4 + e.name.size();
  // Rounds up to 16. An index of 45 bytes puts the first file at 48; a 5-byte file there puts the
  // next one at 64.
  uint64_t offset = (indexSize + 15) & ~uint64_t{15};
  for (auto& e : entries) {
    e.offset = offset;
    offset = (offset + e.size + 15) & ~uint64_t{15};
  }
  for (const auto& e : entries) {
    put(header, e.offset, 8);
    put(header, e.size, 8);
    put(header, e.name.size(), 4);
    header += e.name;
  }

  // Written under a temporary name and renamed at the end, so a failed run does not replace OUT.
  std::string tmp = std::string(argv[1]) + ".tmp";
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  uint64_t pos = header.size();
  std::vector<char> buf(1 << 20);
  for (const auto& e : entries) {
    static const char zeros[16] = {};
    // Padding between files. The alignment keeps it under 16 bytes, which the zeros array covers.
    out.write(zeros, static_cast<std::streamsize>(e.offset - pos));
    std::ifstream in(e.source, std::ios::binary);
    uint64_t left = e.size;
    // Stops at end of file; the left check below then reports the shortfall.
    while (left > 0 && in) {
      auto n = static_cast<std::streamsize>(std::min<uint64_t>(left, buf.size()));
      in.read(buf.data(), n);
      out.write(buf.data(), in.gcount());
      left -= static_cast<uint64_t>(in.gcount());
    }
    if (left != 0) {
      std::cerr << "lumora-pack: short read of " << e.source << "\n";
      return 1;
    }
    pos = e.offset + e.size;
  }
  out.close();
  if (!out) {
    std::cerr << "lumora-pack: cannot write " << tmp << "\n";
    return 1;
  }
  // Replaces OUT in one step.
  fs::rename(tmp, argv[1]);
  return 0;
}
