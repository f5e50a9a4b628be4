#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/platform/minisign_verify.h"
#include "tests/app/platform/platform_temp_folder.h"

namespace {

// Runs the real signing tool; the key pair and the signatures live in the test's folder.
int RunTool(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string Quote(const std::string& s) {
  return "'" + s + "'";
}

class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunTool("minisign -G -W -p " + Quote(dir_ / "chave.pub") + " -s " +
                      Quote(dir_ / "chave.key")),
              0);
    ASSERT_EQ(RunTool("minisign -G -W -p " + Quote(dir_ / "outra.pub") + " -s " +
                      Quote(dir_ / "outra.key")),
              0);
    file_ = dir_.Write("Versao.exe", std::string(100000, 'v') + "fim");
    publicKey_ = ReadWholeFile(dir_ / "chave.pub");
  }

  std::string Sign(const std::string& file, const std::string& key, bool legacy = false) {
    std::string sig = file + ".minisig";
    EXPECT_EQ(RunTool("minisign -S -W " + std::string(legacy ? "-l " : "") + "-s " +
                      Quote(dir_ / key) + " -t 'arquivo Versao.txt' -m " + Quote(file)),
              0);
    return ReadWholeFile(sig);
  }

  PlatformTempFolder dir_;
  std::string file_, publicKey_;
};

TEST_F(SignatureTest, SignedFileVerifiesWithKeyFileOrBareKeyLine) {
  std::string signature = Sign(file_, "chave.key");
  auto check = platform::VerifyMinisign(file_, signature, publicKey_);
  EXPECT_TRUE(check.ok) << check.reason;
  EXPECT_EQ(check.trustedComment, "arquivo Versao.txt");

  std::string bareLine = publicKey_.substr(publicKey_.find('\n') + 1);
  EXPECT_TRUE(platform::VerifyMinisign(file_, signature, bareLine).ok);
  EXPECT_TRUE(platform::VerifyMinisignFile(file_, file_ + ".minisig", bareLine).ok);
}

// The legacy form signs the whole file at once: checking it means holding the file in memory,
// so it is refused even when genuine.
TEST_F(SignatureTest, LegacyFormatIsRefusedEvenWhenGenuine) {
  std::string signature = Sign(file_, "chave.key", true);
  auto check = platform::VerifyMinisign(file_, signature, publicKey_);
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.reason, "legacy signature format not accepted");
  EXPECT_TRUE(check.trustedComment.empty());
}

TEST_F(SignatureTest, TamperedOrForeignInputsFail) {
  std::string signature = Sign(file_, "chave.key");
  std::string foreign = Sign(dir_.Write("Outro.exe", "x"), "outra.key");
  std::string tamperedComment = signature;
  tamperedComment.replace(tamperedComment.find("arquivo Versao.txt"), 7, "ARQUIVO");

  struct Case {
    const char* name;
    std::string fileContent;  // empty: unchanged
    std::string signature;
    std::string key;
    const char* reason;
  };
  const Case cases[] = {
      {"one byte changed", std::string(100000, 'v') + "fiM", signature, publicKey_,
       "does not match the file"},
      {"file cut short", std::string(100000, 'v'), signature, publicKey_,
       "does not match the file"},
      {"another key", "", signature, ReadWholeFile(dir_ / "outra.pub"), "another key"},
      {"signature of another key", "", foreign, publicKey_, "another key"},
      {"trusted comment altered", "", tamperedComment, publicKey_, "trusted comment"},
      {"no signature", "", "", publicKey_, "missing"},
      {"garbage signature", "", "untrusted comment: x\nnot base64\ntrusted comment: y\nzz\n",
       publicKey_, "malformed"},
      {"garbage key", "", signature, "RWQ-not-a-key", "invalid public key"},
      {"no key", "", signature, "", "invalid public key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = file_;
    if (!c.fileContent.empty()) file = dir_.Write("Alterado.exe", c.fileContent);
    auto check = platform::VerifyMinisign(file, c.signature, c.key);
    EXPECT_FALSE(check.ok);
    EXPECT_NE(check.reason.find(c.reason), std::string::npos) << check.reason;
  }
}

TEST_F(SignatureTest, MissingFileOrSignatureFileFails) {
  std::string signature = Sign(file_, "chave.key");
  EXPECT_FALSE(platform::VerifyMinisign(dir_ / "nada.exe", signature, publicKey_).ok);
  auto check = platform::VerifyMinisignFile(file_, dir_ / "nada.minisig", publicKey_);
  EXPECT_FALSE(check.ok);
  EXPECT_NE(check.reason.find("nada.minisig"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(SignatureTest, OversizedSignatureIsRefusedUnread) {
  // A sparse 2 GiB file: refused after reading its first few kilobytes.
  const std::string huge = dir_ / "Grande.minisig";
  { std::ofstream create(huge, std::ios::binary); }
  std::filesystem::resize_file(huge, std::uintmax_t{2} << 30);
  auto check = platform::VerifyMinisignFile(file_, huge, publicKey_);
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.reason, "signature too large");

  std::string padded = Sign(file_, "chave.key") + std::string(platform::kMaxSignatureBytes, '\n');
  EXPECT_FALSE(platform::VerifyMinisign(file_, padded, publicKey_).ok);
}

}  // namespace
