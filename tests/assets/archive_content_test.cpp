// The built Data.bin holds every file of the asset catalogue and every story
// stage, found the way the game finds them: by relative path from the folder
// of the game, through the file layer's search.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "core/archive.h"

namespace {

TEST(ArchiveContent, EveryCataloguePathIsInTheBuiltDataBin) {
  const std::string bin = std::string(POMPORO_BINARY_DIR) + "/bin";
  ASSERT_EQ(access((bin + "/Data.bin").c_str(), R_OK), 0) << "Data.bin has not been built";
  ASSERT_EQ(chdir(bin.c_str()), 0);

  std::vector<std::string> paths;
  for (const AssetEntry& e : modelAssets) paths.push_back(e.path);
  for (const AssetEntry& e : textureAssets) paths.push_back(e.path);
  for (const AssetEntry& e : musicAssets) paths.push_back(e.path);
  for (const AssetEntry& e : effectAssets) paths.push_back(e.path);
  for (int i = 1; i <= STORY_STAGES; ++i) paths.push_back("Data\\Stage\\stage" + std::to_string(i) + ".map");
  ASSERT_EQ(paths.size(), static_cast<size_t>(ASSET_COUNT + STORY_STAGES));

  for (const std::string& path : paths) {
    ArchiveFile* f = nullptr;
    EXPECT_EQ(archiveFind(path.c_str(), "bin", "Rutabel", &f), ArchiveLookup::Found) << path;
    if (!f) continue;
    // The whole file reads (a compressed one decoded, a stored one unscrambled).
    std::vector<char> buf(static_cast<size_t>(archiveFileSize(f)));
    EXPECT_GT(buf.size(), 0u) << path;
    EXPECT_EQ(archiveFileRead(f, 0, buf.data(), static_cast<int64_t>(buf.size())),
              static_cast<int64_t>(buf.size()))
        << path;
    archiveCloseFile(f);
  }
  archiveCloseAll();
}

}  // namespace
