// The archive writer of pomporo-pack, and listing and extraction through the
// game's own reader.
#include "pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "core/archive.h"
#include "core/archive_format.h"

namespace fs = std::filesystem;

namespace {

// One file or folder of the tree to pack, as readTree finds it on disk. Children are kept sorted
// by name bytes, so the archive's layout depends only on the names in the tree.
struct Node {
  std::string name;   // UTF-8, as on disk
  bool folder = false;
  bool checksums = false;   // the checksum entry, made by the packer
  fs::path diskPath;
  std::vector<Node> children;
};

// Recursively fills node->children, with depth counting from 0 at the root. It stops at the first
// problem, so a partial tree is never packed. A symbolic link to a regular file passes, because
// is_regular_file follows the link, and the target's bytes are packed.
bool readTree(const fs::path& dir, Node* node, int depth, std::string* error) {
  if (depth > PACK_MAX_DEPTH) {
    *error = "folders nested too deeply at " + dir.string();
    return false;
  }
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) {
    *error = "cannot read folder " + dir.string() + ": " + ec.message();
    return false;
  }
  // increment(ec) is used instead of ++ so that a read error in the middle of a listing lands in
  // ec rather than throwing. The loop then breaks, and the check after it reports the error.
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
    // Errors in sec are not reported separately. A failed query reads as false, so such an entry
    // falls through to the "not a regular file" error.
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
  // The order directory_iterator yields is unspecified. Sorting gives the same entry order on
  // every run, so rebuilds of one tree produce the same bytes.
  std::sort(node->children.begin(), node->children.end(),
            [](const Node& a, const Node& b) { return a.name < b.name; });
  return true;
}

// Replaces the contents of *bytes with the whole file; the caller reuses one vector for every
// file. It returns false only when the file cannot be opened or the stream goes bad, because eof
// and failbit after reading to the end are expected.
bool readFile(const fs::path& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// One row of the file table, in breadth-first order. Its index times layout.entrySize is the
// entry's address, which Dir.self, Dir.first and the checksum records all use.
struct Entry {
  const Node* node;
  uint64_t nameAddress;
  uint64_t dataAddress = 0;   // file: data offset; folder: its directory record
  uint64_t dataSize = 0;
  uint64_t compressedSize = 0;
  bool compressed = false;
};

// One directory record. self is the address of the folder's own entry, and parent is the address
// of the parent's record, or allOnes for the root. The folder's count children are the consecutive
// entries starting at address first.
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
  // The version is range-checked above before archiveLayout sees it.
  const ArchiveLayout layout = archiveLayout(options.version);
  // Layouts without a code page encode names, and write the code page, as 0.
  const uint64_t codePage = layout.hasCodePage ? options.codePage : 0;
  const uint64_t allOnes = archiveAllOnes(layout);
  // Narrow layouts keep addresses in 4 bytes, so any data or header block address past 0xffffffff
  // is refused later.
  const uint64_t limit = layout.wide ? ~0ull : 0xffffffffull;

  Node root;
  root.folder = true;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    *error = "not a folder: " + folder;
    return false;
  }
  if (!readTree(folder, &root, 0, error)) return false;
  if (options.checksums) {
    // The packer's own entry takes the place of any file of its name.
    auto& top = root.children;
    top.erase(std::remove_if(top.begin(), top.end(), [](const Node& n) { return n.name == ARCHIVE_CHECKSUMS_NAME; }),
              top.end());
    Node sums;
    sums.name = ARCHIVE_CHECKSUMS_NAME;
    sums.checksums = true;
    // lower_bound with the same comparison as readTree keeps the top level sorted after the
    // checksum entry is inserted.
    top.insert(std::lower_bound(top.begin(), top.end(), sums, [](const Node& a, const Node& b) { return a.name < b.name; }),
               sums);
  }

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

  // The root gets entry 0 at address 0 and a name record of its own. Its Dir has self 0 and parent
  // allOnes.
  entries.push_back(Entry{&root, 0});
  if (!addName(&root, &entries[0])) return false;
  dirs.push_back(Dir{0, allOnes});
  // Each popped folder appends all of its children in one consecutive run, so first and count
  // describe that run. For example, a root holding folder "a" and file "b": the root's first is
  // 1*entrySize with count 2, "a" is entry 1 and its Dir has self 1*entrySize and parent 0, "b" is
  // entry 2, and when "a" is popped its first is 3*entrySize.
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
      // The return value can be ignored here because addName has just encoded this same name with
      // the same code page successfully.
      archiveEncodeName(child.name, codePage, &encoded);
      // The trailing '/' on folders means a file and a folder with equal uppercase names do not
      // match, so only two files or two folders trigger the warning.
      uppers.push_back(archiveUpperName(encoded, codePage) + (child.folder ? "/" : ""));
    }
    // Names that only differ in ASCII case hide one another from lookups.
    std::sort(uppers.begin(), uppers.end());
    // Once sorted, equal names are adjacent. Each equal neighbour pair prints a warning, but
    // packing continues.
    for (size_t i = 1; i < uppers.size(); ++i)
      if (uppers[i] == uppers[i - 1])
        std::fprintf(stderr, "pomporo-pack: warning: names differing only in case in %s; only one can be looked up\n",
                     node == &root ? folder.c_str() : node->diskPath.string().c_str());
  }

  // The archive is written to ARCHIVE.tmp and renamed over archivePath at the end, so an existing
  // archive is only ever replaced by a complete one.
  const std::string tmpPath = archivePath + ".tmp";
  fs::path parent = fs::path(archivePath).parent_path();
  // Errors from create_directories are not checked here; a missing folder shows up when fopen
  // fails.
  if (!parent.empty()) fs::create_directories(parent, ec);
  std::FILE* out = std::fopen(tmpPath.c_str(), "wb");
  if (!out) {
    *error = "cannot write " + tmpPath;
    return false;
  }
  // Closes and deletes the temporary file, then returns false, so every error site can simply
  // return fail(...).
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
  // The zeroed header reserves headerSize bytes. The real header is built and written over this
  // placeholder at the end, once the header block's address and size are known.
  std::vector<uint8_t> header(layout.headerSize, 0);
  if (std::fwrite(header.data(), 1, header.size(), out) != header.size()) return fail("write failed");

  uint64_t dataPos = 0;
  std::vector<uint8_t> contents;
  // The checksums, by file entry, for the checksum entry written last (so
  // that no other file's data moves).
  std::vector<uint8_t> sums;
  Entry* sumsEntry = nullptr;
  // File data is written in entry order. dataPos counts bytes written after the header, so each
  // dataAddress is relative to dataStart.
  for (Entry& e : entries) {
    if (e.node->folder) {
      if (e.node != &root) ++st.folders;
      continue;
    }
    if (e.node->checksums) {
      sumsEntry = &e;
      continue;
    }
    if (!readFile(e.node->diskPath, &contents)) return fail("cannot read " + e.node->diskPath.string());
    ++st.files;
    st.inputBytes += static_cast<int64_t>(contents.size());
    // The checksum covers the uncompressed contents and is keyed by the entry's file-table
    // address, which is its index times entrySize.
    if (options.checksums)
      archiveAppendChecksum(&sums, static_cast<uint64_t>(&e - entries.data()) * layout.entrySize,
                            archiveChecksum(contents.data(), contents.size()));
    e.dataSize = contents.size();
    e.dataAddress = dataPos;
    std::vector<uint8_t> stored;
    // Compression is tried only for non-empty files under 0xffffffff bytes, and only when both the
    // options and the layout allow it. The result is kept only if strictly smaller: a 100-byte
    // file that compresses to 100 bytes is stored. A stored file is marked by compressedSize
    // allOnes, and its contents are swapped into stored rather than copied.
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
    // With offsetPhase the scramble phase is the bytes' absolute offset in the file, dataStart +
    // dataPos. Without it, the phase is the file's uncompressed size.
    uint64_t phase = layout.offsetPhase ? dataStart + dataPos : e.dataSize;
    archiveScramble(stored.data(), stored.size(), key, phase);
    if (!stored.empty() && std::fwrite(stored.data(), 1, stored.size(), out) != stored.size())
      return fail("write failed");
    dataPos += stored.size();
    if (dataStart + dataPos > limit) return fail("archive too large for format version " + std::to_string(options.version));
  }

  // The checksum table is written after all other data, so it covers every file. It is always
  // stored uncompressed, and because its dataSize equals the stored size, the non-offset phase is
  // stored.size().
  if (sumsEntry) {
    std::vector<uint8_t> stored = archiveChecksumTable(sums);
    sumsEntry->dataSize = stored.size();
    sumsEntry->dataAddress = dataPos;
    sumsEntry->compressedSize = allOnes;
    archiveScramble(stored.data(), stored.size(), key, layout.offsetPhase ? dataStart + dataPos : stored.size());
    if (std::fwrite(stored.data(), 1, stored.size(), out) != stored.size()) return fail("write failed");
    dataPos += stored.size();
    if (dataStart + dataPos > limit) return fail("archive too large for format version " + std::to_string(options.version));
  }

  // The HeaderBlock: name table, file table (8-aligned), directory table.
  names.resize((names.size() + 7) & ~size_t{7}, 0);
  // Zero padding to a multiple of 8 makes the file table start 8-aligned; for example, 13 bytes of
  // names grow to 16.
  const uint64_t fileTableStart = names.size();
  const uint64_t dirTableStart = fileTableStart + entries.size() * layout.entrySize;
  // The block holds the name table, then the file table, then the directory table. fileTableStart
  // and dirTableStart are offsets within the block.
  std::vector<uint8_t> block(dirTableStart + dirs.size() * layout.dirSize, 0);
  std::memcpy(block.data(), names.data(), names.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    uint8_t* p = block.data() + fileTableStart + i * layout.entrySize;
    // Writes one field at the offset the layout gives for this version. A width of 0 means the
    // field does not exist in this version, and it is skipped.
    auto put = [&](EntryField f, uint64_t v) {
      int off, width;
      archiveEntryField(layout, f, &off, &width);
      if (width) archivePut(p + off, width, v);
    };
    put(EntryField::NameAddress, e.nameAddress);
    put(EntryField::Attributes, e.node->folder ? ARCHIVE_ATTR_FOLDER : ARCHIVE_ATTR_FILE);
    put(EntryField::DataAddress, e.dataAddress);
    put(EntryField::DataSize, e.dataSize);
    // A folder's compressedSize is always allOnes. Its dataAddress already holds the address of
    // its directory record.
    put(EntryField::CompressedSize, e.node->folder ? allOnes : e.compressedSize);
    // The three file times stay zero so that rebuilds are byte-identical.
  }
  // Each directory record holds four w-byte fields: self, parent, count and first.
  const int w = layout.wide ? 8 : 4;
  for (size_t i = 0; i < dirs.size(); ++i) {
    uint8_t* p = block.data() + dirTableStart + i * layout.dirSize;
    archivePut(p, w, dirs[i].self);
    archivePut(p + w, w, dirs[i].parent);
    archivePut(p + 2 * w, w, dirs[i].count);
    archivePut(p + 3 * w, w, dirs[i].first);
  }
  const uint64_t headerBlockStart = dataStart + dataPos;
  // The block's size goes into a 4-byte header field, so it must fit in 32 bits in every layout.
  if (block.size() > 0xffffffffull || headerBlockStart > limit)
    return fail("archive too large for format version " + std::to_string(options.version));
  archiveScramble(block.data(), block.size(), key, layout.offsetPhase ? headerBlockStart : 0);
  if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) return fail("write failed");

  // The header holds magic (2 bytes), version (2), block size (4), then w-byte fields: data start,
  // header block address, file table offset and directory table offset, plus the code page when
  // the layout has one. It is scrambled with phase 0 and written over the placeholder.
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
  // Flushing and checking ferror before the rename catches buffered write errors that would
  // otherwise leave a truncated archive in place.
  if (std::fflush(out) != 0 || std::ferror(out)) return fail("write failed");
  std::fclose(out);
  fs::rename(tmpPath, archivePath, ec);
  if (ec) {
    std::remove(tmpPath.c_str());
    *error = "cannot replace " + archivePath + ": " + ec.message();
    return false;
  }
  // Header, data and header block together make up the whole file size.
  st.archiveBytes = static_cast<int64_t>(headerBlockStart + block.size());
  if (stats) *stats = st;
  return true;
}

// A name as one line of a listing: control characters (C0, DEL and C1, which
// a terminal may act on), the backslash and bytes that are not UTF-8 are
// written as escapes, so a listing shows every name and nothing else.
static std::string printable(const std::string& name) {
  std::string out;
  char esc[8];
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Doubling the backslash keeps a name's own backslash apart from the escapes this function
    // adds.
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    } else if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9f) {
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned char>(name[i + 1]));
      out += esc;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool packList(const std::string& archivePath, const char* key, std::FILE* out, std::string* error) {
  // The archive is opened with the game's reader, so the listing shows what that reader would see.
  Archive* archive = archiveOpen(archivePath.c_str(), key);
  if (!archive) {
    *error = "not an archive (or another key): " + archivePath;
    if (!archiveLastProblem().empty()) *error += " (" + archiveLastProblem() + ")";
    return false;
  }
  std::vector<ArchiveEntryInfo> entries;
  bool ok = archiveListEntries(archive, &entries);
  // The archive is closed before printing, since only the copied list is needed. Folders are
  // skipped, and each file line shows the size the reader reports.
  archiveClose(archive);
  if (!ok) {
    *error = "cannot list " + archivePath + ": a name is not valid text or a path is longer than " +
             std::to_string(ARCHIVE_MAX_LISTED_PATH) + " bytes";
    return false;
  }
  for (const ArchiveEntryInfo& e : entries)
    if (!e.folder)
      std::fprintf(out, "%s\t%lld\t%s\n", printable(e.path).c_str(), static_cast<long long>(e.size),
                   e.compressed ? "compressed" : "stored");
  return true;
}

// A name from an archive is written to disk only when it is one plain path
// component, so that no archive can write outside the chosen folder.
static bool safeComponent(const std::string& name) {
  // A name containing NUL would be cut short in the C calls that create it, so it is refused along
  // with separators, "." and "..".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

namespace {

// Folders open while extracting: each entry is created relative to its
// folder's descriptor, so nothing already in the target folder (a link to
// elsewhere, say) can redirect a write.
struct OpenFolder {
  // The index of the folder's entry in the listed entries. It is compared with each entry's parent
  // to find that entry's folder descriptor.
  int64_t index;   // -1 for the target folder itself
  int fd;
};

// Creates a file of `name` in the folder `dirFd`: never through a link, and
// an existing plain file is removed first, so a hard link to a file elsewhere
// is not written through either.
int createEntryFile(int dirFd, const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // O_EXCL with O_NOFOLLOW fails with EEXIST for anything already at the name, including a
    // dangling link. Any other error is returned as it is.
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISLNK(st.st_mode) ? ELOOP : EEXIST;
      return -1;
    }
    // Only a regular file is removed, and the create is then retried once. If something takes the
    // name again in between, the second pass ends with EEXIST.
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as failure, so the loop cannot spin without progress. Partial writes
    // continue from done.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool packExtract(const std::string& archivePath, const char* key, const std::string& dir,
                 std::string* error) {
  Archive* archive = archiveOpen(archivePath.c_str(), key);
  if (!archive) {
    *error = "not an archive (or another key): " + archivePath;
    if (!archiveLastProblem().empty()) *error += " (" + archiveLastProblem() + ")";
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
  // Errors from create_directories are ignored; a failure shows up as this open failing with
  // errno.
  const int rootFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    archiveClose(archive);
    *error = "cannot open folder " + dir + ": " + std::strerror(errno);
    return false;
  }
  // The bottom of the stack is the target folder with index -1. Each folder entry pushes its own
  // index, so an entry's parent is found by popping until it matches.
  std::vector<OpenFolder> open{{-1, rootFd}};
  // Two entries of one name in a folder would write over each other.
  std::set<std::pair<int64_t, std::string>> seen;
  bool ok = true;
  std::vector<uint8_t> buffer;
  for (size_t i = 0; i < entries.size() && ok; ++i) {
    const ArchiveEntryInfo& e = entries[i];
    const std::string shown = printable(e.path);
    if (!safeComponent(e.name)) {
      *error = "unsafe name in archive: " + shown;
      ok = false;
      break;
    }
    // Uniqueness is checked per pair of parent and name, so the same name in different folders is
    // allowed.
    if (!seen.insert({e.parent, e.name}).second) {
      *error = "name found twice in one folder of the archive: " + shown;
      ok = false;
      break;
    }
    // The listing is depth first: the entry's folder is on the stack.
    while (open.back().index != e.parent) {
      ::close(open.back().fd);
      open.pop_back();
    }
    const int parentFd = open.back().fd;
    if (e.folder) {
      if (e.depth >= PACK_MAX_DEPTH) {
        *error = "folders nested too deeply at " + shown;
        ok = false;
        break;
      }
      // An existing folder is accepted. The O_NOFOLLOW|O_DIRECTORY open below then fails with
      // ELOOP or ENOTDIR if what is there is a link or a file.
      if (::mkdirat(parentFd, e.name.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = "cannot create " + shown + ": " + std::strerror(errno);
        ok = false;
        break;
      }
      const int fd = ::openat(parentFd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        *error = "cannot enter " + shown + (errno == ELOOP || errno == ENOTDIR ? ": something other than a folder (a link?) is there" : std::string(": ") + std::strerror(errno));
        ok = false;
        break;
      }
      open.push_back({static_cast<int64_t>(i), fd});
      continue;
    }
    ArchiveFile* file = archiveOpenEntry(archive, e);
    if (!file) {
      *error = "cannot read " + shown + " from the archive";
      if (!archiveLastProblem().empty()) *error += " (" + archiveLastProblem() + ")";
      ok = false;
      break;
    }
    // The whole file is read into one reused buffer. A short read counts as an error.
    buffer.resize(static_cast<size_t>(archiveFileSize(file)));
    int64_t got = archiveFileRead(file, 0, buffer.data(), static_cast<int64_t>(buffer.size()));
    archiveCloseFile(file);
    if (got != static_cast<int64_t>(buffer.size())) {
      *error = "cannot read " + shown + " from the archive";
      ok = false;
      break;
    }
    const int fd = createEntryFile(parentFd, e.name);
    if (fd < 0) {
      *error = "cannot create " + shown + (errno == ELOOP ? ": a link is there, and it is not followed" : std::string(": ") + std::strerror(errno));
      ok = false;
      break;
    }
    bool written = writeAll(fd, buffer);
    // close can report write errors that write did not, so its result counts too.
    if (::close(fd) != 0) written = false;
    if (!written) {
      *error = "cannot write " + shown;
      ok = false;
    }
  }
  // Every folder still open is closed on success and on error alike, including rootFd.
  for (const OpenFolder& f : open) ::close(f.fd);
  archiveClose(archive);
  return ok;
}
