// The archive writer of pomporo-pack, and listing and extraction through the
// game's own reader.
#include "pack.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assets/archive.h"
#include "assets/archive_format.h"

namespace fs = std::filesystem;

namespace {

struct Node {
  std::string name;   // UTF-8, as on disk
  bool folder = false;
  fs::path diskPath;
  std::vector<Node> children;
};

bool readTree(const fs::path& dir, Node* node, int depth, std::string* error) {
  if (depth > 256) {
    *error = "folders nested too deeply at " + dir.string();
    return false;
  }
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) {
    *error = "cannot read folder " + dir.string() + ": " + ec.message();
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    Node child;
    child.name = p.filename().string();
    child.diskPath = p;
    if (child.name.find('\\') != std::string::npos) {
      // The lookup splits paths at backslashes: such a file could never be found.
      *error = "name with a backslash cannot be looked up: " + p.string();
      return false;
    }
    std::error_code sec;
    bool isLink = it->is_symlink(sec);
    if (it->is_directory(sec)) {
      if (isLink) {
        *error = "symbolic link to a folder is not packed: " + p.string();
        return false;
      }
      child.folder = true;
      if (!readTree(p, &child, depth + 1, error)) return false;
    } else if (!it->is_regular_file(sec)) {
      *error = "not a regular file: " + p.string();
      return false;
    }
    node->children.push_back(std::move(child));
  }
  if (ec) {
    *error = "cannot read folder " + dir.string() + ": " + ec.message();
    return false;
  }
  std::sort(node->children.begin(), node->children.end(),
            [](const Node& a, const Node& b) { return a.name < b.name; });
  return true;
}

bool readFile(const fs::path& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

struct Entry {
  const Node* node;
  uint64_t nameAddress;
  uint64_t dataAddress = 0;   // file: data offset; folder: its directory record
  uint64_t dataSize = 0;
  uint64_t compressedSize = 0;
  bool compressed = false;
};

struct Dir {
  uint64_t self, parent, count = 0, first = 0;
};

}  // namespace

bool packFolder(const std::string& folder, const std::string& archivePath, const PackOptions& options,
                std::string* error, PackStats* stats) {
  if (options.version < 0 || options.version > ARCHIVE_MAX_VERSION) {
    *error = "format version must be 0 to 6";
    return false;
  }
  const ArchiveLayout layout = archiveLayout(options.version);
  const uint64_t codePage = layout.hasCodePage ? options.codePage : 0;
  const uint64_t allOnes = archiveAllOnes(layout);
  const uint64_t limit = layout.wide ? ~0ull : 0xffffffffull;

  Node root;
  root.folder = true;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    *error = "not a folder: " + folder;
    return false;
  }
  if (!readTree(folder, &root, 0, error)) return false;

  // Breadth first: each folder's entries lie together, the root record first.
  std::vector<Entry> entries;
  std::vector<Dir> dirs;
  std::vector<uint8_t> names;
  auto addName = [&](const Node* node, Entry* e) {
    std::string encoded;
    if (!archiveEncodeName(node->name, codePage, &encoded)) {
      *error = "name not representable in code page " + std::to_string(codePage) + ": " +
               node->diskPath.string();
      return false;
    }
    std::vector<uint8_t> record;
    if (!archiveNameRecord(encoded, codePage, &record)) {
      *error = "name too long: " + node->diskPath.string();
      return false;
    }
    e->nameAddress = names.size();
    names.insert(names.end(), record.begin(), record.end());
    return true;
  };

  entries.push_back(Entry{&root, 0});
  if (!addName(&root, &entries[0])) return false;
  dirs.push_back(Dir{0, allOnes});
  std::deque<std::pair<const Node*, size_t>> queue{{&root, 0}};
  while (!queue.empty()) {
    auto [node, dirIndex] = queue.front();
    queue.pop_front();
    dirs[dirIndex].first = entries.size() * layout.entrySize;
    dirs[dirIndex].count = node->children.size();
    std::vector<std::string> uppers;
    for (const Node& child : node->children) {
      Entry e{&child, 0};
      if (!addName(&child, &e)) return false;
      if (child.folder) {
        e.dataAddress = dirs.size() * layout.dirSize;
        dirs.push_back(Dir{entries.size() * layout.entrySize, dirIndex * layout.dirSize});
        queue.push_back({&child, dirs.size() - 1});
      }
      entries.push_back(e);
      std::string encoded;
      archiveEncodeName(child.name, codePage, &encoded);
      uppers.push_back(archiveUpperName(encoded, codePage) + (child.folder ? "/" : ""));
    }
    // Names that only differ in ASCII case hide one another from lookups.
    std::sort(uppers.begin(), uppers.end());
    for (size_t i = 1; i < uppers.size(); ++i)
      if (uppers[i] == uppers[i - 1])
        std::fprintf(stderr, "pomporo-pack: warning: names differing only in case in %s; only one can be looked up\n",
                     node == &root ? folder.c_str() : node->diskPath.string().c_str());
  }

  const std::string tmpPath = archivePath + ".tmp";
  fs::path parent = fs::path(archivePath).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  std::FILE* out = std::fopen(tmpPath.c_str(), "wb");
  if (!out) {
    *error = "cannot write " + tmpPath;
    return false;
  }
  auto fail = [&](const std::string& message) {
    std::fclose(out);
    std::remove(tmpPath.c_str());
    *error = message;
    return false;
  };

  uint8_t key[ARCHIVE_KEY_SIZE];
  if (options.unscrambled) archiveAltKey(key);
  else archiveDeriveKey(options.key, key);

  PackStats st;
  const uint64_t dataStart = layout.headerSize;
  std::vector<uint8_t> header(layout.headerSize, 0);
  if (std::fwrite(header.data(), 1, header.size(), out) != header.size()) return fail("write failed");

  uint64_t dataPos = 0;
  std::vector<uint8_t> contents;
  for (Entry& e : entries) {
    if (e.node->folder) {
      if (e.node != &root) ++st.folders;
      continue;
    }
    if (!readFile(e.node->diskPath, &contents)) return fail("cannot read " + e.node->diskPath.string());
    ++st.files;
    st.inputBytes += static_cast<int64_t>(contents.size());
    e.dataSize = contents.size();
    e.dataAddress = dataPos;
    std::vector<uint8_t> stored;
    if (options.compress && layout.hasCompression && !contents.empty() && contents.size() < 0xffffffffull) {
      stored = packCompress(contents.data(), contents.size());
      e.compressed = stored.size() < contents.size();
    }
    if (e.compressed) {
      e.compressedSize = stored.size();
      ++st.compressedFiles;
    } else {
      e.compressedSize = allOnes;
      stored.swap(contents);
    }
    uint64_t phase = layout.offsetPhase ? dataStart + dataPos : e.dataSize;
    archiveScramble(stored.data(), stored.size(), key, phase);
    if (!stored.empty() && std::fwrite(stored.data(), 1, stored.size(), out) != stored.size())
      return fail("write failed");
    dataPos += stored.size();
    if (dataStart + dataPos > limit) return fail("archive too large for format version " + std::to_string(options.version));
  }

  // The HeaderBlock: name table, file table (8-aligned), directory table.
  names.resize((names.size() + 7) & ~size_t{7}, 0);
  const uint64_t fileTableStart = names.size();
  const uint64_t dirTableStart = fileTableStart + entries.size() * layout.entrySize;
  std::vector<uint8_t> block(dirTableStart + dirs.size() * layout.dirSize, 0);
  std::memcpy(block.data(), names.data(), names.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    uint8_t* p = block.data() + fileTableStart + i * layout.entrySize;
    auto put = [&](EntryField f, uint64_t v) {
      int off, width;
      archiveEntryField(layout, f, &off, &width);
      if (width) archivePut(p + off, width, v);
    };
    put(EntryField::NameAddress, e.nameAddress);
    put(EntryField::Attributes, e.node->folder ? ARCHIVE_ATTR_FOLDER : ARCHIVE_ATTR_FILE);
    put(EntryField::DataAddress, e.dataAddress);
    put(EntryField::DataSize, e.dataSize);
    put(EntryField::CompressedSize, e.node->folder ? allOnes : e.compressedSize);
    // The three file times stay zero so that rebuilds are byte-identical.
  }
  const int w = layout.wide ? 8 : 4;
  for (size_t i = 0; i < dirs.size(); ++i) {
    uint8_t* p = block.data() + dirTableStart + i * layout.dirSize;
    archivePut(p, w, dirs[i].self);
    archivePut(p + w, w, dirs[i].parent);
    archivePut(p + 2 * w, w, dirs[i].count);
    archivePut(p + 3 * w, w, dirs[i].first);
  }
  const uint64_t headerBlockStart = dataStart + dataPos;
  if (block.size() > 0xffffffffull || headerBlockStart > limit)
    return fail("archive too large for format version " + std::to_string(options.version));
  archiveScramble(block.data(), block.size(), key, layout.offsetPhase ? headerBlockStart : 0);
  if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) return fail("write failed");

  archivePut(header.data(), 2, ARCHIVE_MAGIC);
  archivePut(header.data() + 2, 2, static_cast<uint64_t>(options.version));
  archivePut(header.data() + 4, 4, block.size());
  archivePut(header.data() + 8, w, dataStart);
  archivePut(header.data() + 8 + w, w, headerBlockStart);
  archivePut(header.data() + 8 + 2 * w, w, fileTableStart);
  archivePut(header.data() + 8 + 3 * w, w, dirTableStart);
  if (layout.hasCodePage) archivePut(header.data() + 8 + 4 * w, w, codePage);
  archiveScramble(header.data(), header.size(), key, 0);
  if (std::fseek(out, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), out) != header.size())
    return fail("write failed");
  if (std::fflush(out) != 0 || std::ferror(out)) return fail("write failed");
  std::fclose(out);
  fs::rename(tmpPath, archivePath, ec);
  if (ec) {
    std::remove(tmpPath.c_str());
    *error = "cannot replace " + archivePath + ": " + ec.message();
    return false;
  }
  st.archiveBytes = static_cast<int64_t>(headerBlockStart + block.size());
  if (stats) *stats = st;
  return true;
}

bool packList(const std::string& archivePath, const char* key, std::FILE* out, std::string* error) {
  Archive* archive = archiveOpen(archivePath.c_str(), key);
  if (!archive) {
    *error = "not an archive (or another key): " + archivePath;
    return false;
  }
  std::vector<ArchiveEntryInfo> entries;
  bool ok = archiveListEntries(archive, &entries);
  archiveClose(archive);
  if (!ok) {
    *error = "cannot list " + archivePath;
    return false;
  }
  for (const ArchiveEntryInfo& e : entries)
    if (!e.folder)
      std::fprintf(out, "%s\t%lld\t%s\n", e.path.c_str(), static_cast<long long>(e.size),
                   e.compressed ? "compressed" : "stored");
  return true;
}

// A name from an archive is written to disk only when it is one plain path
// component, so that no archive can write outside the chosen folder.
static bool safeComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

bool packExtract(const std::string& archivePath, const char* key, const std::string& dir,
                 std::string* error) {
  Archive* archive = archiveOpen(archivePath.c_str(), key);
  if (!archive) {
    *error = "not an archive (or another key): " + archivePath;
    return false;
  }
  std::vector<ArchiveEntryInfo> entries;
  if (!archiveListEntries(archive, &entries)) {
    archiveClose(archive);
    *error = "cannot list " + archivePath;
    return false;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  bool ok = true;
  std::vector<uint8_t> buffer;
  for (const ArchiveEntryInfo& e : entries) {
    fs::path target = dir;
    size_t start = 0;
    while (ok) {
      size_t slash = e.path.find('/', start);
      std::string part = e.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (!safeComponent(part)) {
        *error = "unsafe name in archive: " + e.path;
        ok = false;
      }
      target /= part;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    if (!ok) break;
    if (e.folder) {
      fs::create_directories(target, ec);
      if (ec) {
        *error = "cannot create " + target.string();
        ok = false;
        break;
      }
      continue;
    }
    ArchiveFile* file = archiveOpenEntry(archive, e);
    if (!file) {
      *error = "cannot read " + e.path + " from the archive";
      ok = false;
      break;
    }
    buffer.resize(static_cast<size_t>(archiveFileSize(file)));
    int64_t got = archiveFileRead(file, 0, buffer.data(), static_cast<int64_t>(buffer.size()));
    archiveCloseFile(file);
    std::FILE* f = got == static_cast<int64_t>(buffer.size()) ? std::fopen(target.c_str(), "wb") : nullptr;
    bool written = f && (buffer.empty() || std::fwrite(buffer.data(), 1, buffer.size(), f) == buffer.size());
    if (f && std::fclose(f) != 0) written = false;
    if (!written) {
      *error = "cannot extract " + e.path;
      ok = false;
      break;
    }
  }
  archiveClose(archive);
  return ok;
}
