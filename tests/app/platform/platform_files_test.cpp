/*
 * Exercises the platform file helpers on real files in a temporary folder: times, sizes, copying,
 * permission changes, renaming, deleting, listing and path conversion. Each test writes its files
 * through a PlatformTempFolder and checks both the helper's result and the file state afterwards,
 * so failed calls are shown to leave existing files unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "app/platform/file_ops.h"
#include "tests/app/platform/platform_temp_folder.h"

namespace {

using Clock = std::chrono::system_clock;
using namespace std::chrono_literals;

TEST(FileOpsTest, FileTimesRoundTrip) {
  PlatformTempFolder dir;
  std::string file = dir.Write("Tabelas.tbl", "tabelas");
  // Adding 1500 ms to a whole second checks that fractions of a second survive the round trip, not
  // only whole seconds.
  for (auto when : {Clock::from_time_t(1796947200), Clock::from_time_t(946684800) + 1500ms}) {
    ASSERT_TRUE(platform::FileSetDate(file, when));
    auto age = platform::FileAge(file);
    ASSERT_TRUE(age.has_value());
    EXPECT_EQ(*age, when);
  }
  // Nothing named "nada" is ever written, so every call on it fails; a directory has no file age
  // either.
  EXPECT_FALSE(platform::FileAge(dir / "nada").has_value());
  EXPECT_FALSE(platform::FileSetDate(dir / "nada", Clock::now()));
  EXPECT_FALSE(platform::FileAge(dir.Path()).has_value());
  EXPECT_EQ(platform::FileSize(file), 7);
  EXPECT_FALSE(platform::FileSize(dir / "nada").has_value());
}

TEST(FileOpsTest, CopyKeepsTimeAndModeAndReplaces) {
  PlatformTempFolder dir;
  std::string source = dir.Write("Orbelo.exe", "versao nova");
  ::chmod(source.c_str(), 0751);
  auto when = Clock::from_time_t(1700000000);
  ASSERT_TRUE(platform::FileSetDate(source, when));
  std::string target = dir.Write("Copia.exe", "versao antiga mais longa");

  // With the third argument true the copy fails because the target exists, and the target keeps
  // its longer old text.
  EXPECT_FALSE(platform::CopyFile(source, target, true));
  EXPECT_EQ(ReadWholeFile(target), "versao antiga mais longa");
  // By default the copy replaces the target, leaves no tail of the longer old text, and carries
  // over the source's time and its 0751 mode.
  ASSERT_TRUE(platform::CopyFile(source, target));
  EXPECT_EQ(ReadWholeFile(target), "versao nova");
  EXPECT_EQ(platform::FileAge(target), when);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);

  EXPECT_FALSE(platform::CopyFile(dir / "nada", target));
  EXPECT_EQ(ReadWholeFile(target), "versao nova");
  // A missing target folder fails too, and the listing shows only the two files, with nothing
  // partial left behind.
  EXPECT_FALSE(platform::CopyFile(source, dir / "pasta-que-falta/x"));
  EXPECT_EQ(platform::ListFiles(dir.Path()), (std::vector<std::string>{"Copia.exe", "Orbelo.exe"}));
}

TEST(FileOpsTest, MakeExecutableFollowsTheReadPermissions) {
  PlatformTempFolder dir;
  // Execute bits are added where read bits are: 0600 gives 0700, 0640 gives 0750, 0400 gives 0500,
  // and 0755 stays as it is.
  const struct {
    unsigned antes, depois;
  } casos[] = {{0600, 0700}, {0644, 0755}, {0640, 0750}, {0755, 0755}, {0400, 0500}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.antes);
    std::string file = dir.Write("Orbelo.exe", "x");
    ASSERT_EQ(::chmod(file.c_str(), c.antes), 0);
    EXPECT_TRUE(platform::MakeExecutable(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.depois);
    ::chmod(file.c_str(), 0600);
  }
  EXPECT_FALSE(platform::MakeExecutable(dir / "nada"));
  EXPECT_FALSE(platform::MakeExecutable(dir.Path()));
}

TEST(FileOpsTest, RenameRefusesAnExistingNameAndDeleteOnlyFiles) {
  PlatformTempFolder dir;
  std::string a = dir.Write("Orbelo.exe", "a"), b = dir.Write("XOrbelo.exe", "b");
  EXPECT_FALSE(platform::RenameFile(a, b));
  EXPECT_EQ(ReadWholeFile(b), "b");
  EXPECT_TRUE(platform::DeleteFile(b));
  EXPECT_FALSE(platform::DeleteFile(b));
  EXPECT_TRUE(platform::RenameFile(a, b));
  EXPECT_FALSE(platform::FileExists(a));
  EXPECT_EQ(ReadWholeFile(b), "a");
  EXPECT_FALSE(platform::RenameFile(a, dir / "c"));
  std::filesystem::create_directory(dir / "sub");
  // DeleteFile refuses a directory and leaves it in place, and FileExists is false for it.
  EXPECT_FALSE(platform::DeleteFile(dir / "sub"));
  EXPECT_TRUE(platform::DirectoryExists(dir / "sub"));
  EXPECT_FALSE(platform::FileExists(dir / "sub"));
}

TEST(FileOpsTest, ListingHoldsOrdinaryVisibleFilesInCaseInsensitiveOrder) {
  PlatformTempFolder dir;
  for (const char* name : {"tabelas trc 01.tbl", "Orbelo trc 02.exe", "Tabelas trc 03.tbl",
                           ".oculto", "Versao trc 01.exe"})
    dir.Write(name, "x");
  std::filesystem::create_directory(dir / "Pasta");
  // The dot-file and the folder are left out, and letter case is ignored in sorting, so "tabelas
  // trc 01" precedes "Tabelas trc 03".
  EXPECT_EQ(platform::ListFiles(dir.Path()),
            (std::vector<std::string>{"Orbelo trc 02.exe", "tabelas trc 01.tbl",
                                      "Tabelas trc 03.tbl", "Versao trc 01.exe"}));
  EXPECT_TRUE(platform::ListFiles(dir / "nada").empty());
}

TEST(FileOpsTest, NativePathTurnsBackslashes) {
  // Backslashes become slashes, so the leading pair becomes "//".
  EXPECT_EQ(platform::NativePath("\\\\srv\\dados\\Versao.exe"), "//srv/dados/Versao.exe");
  EXPECT_EQ(platform::NativePath("/tmp/a"), "/tmp/a");
}

}  // namespace
