/*
 * Runs the download helpers against a LoopbackHttpServer that serves one temporary folder while
 * downloads land in another. The fixture fills a 600 KiB file so transfers arrive in pieces, and
 * each test checks the result fields (ok, status, error, failure, attempts, resumedFrom) together
 * with what remains on disk. Server modes, set per test or per path, produce the failures under
 * test, and the server's recorded requests and Range headers show what the client asked for. Most
 * failure cases also check that the target keeps its earlier content and no leftover file remains.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/platform/http_download.h"
#include "tests/app/platform/platform_temp_folder.h"
#include "tests/support/net/loopback_http_server.h"

using platform::DownloadFile;
using testnet::LoopbackHttpServer;

namespace {

class HttpDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Start();
    // Large enough to arrive in several pieces.
    content_.resize(600 * 1024);
    // The pattern repeats every 23 bytes, so a piece stored at the wrong offset would break the
    // final comparison.
    for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>('a' + i % 23);
    served_.Write("Versao.txt", content_);
  }

  // Files in the local folder other than the given one: leftovers of a transfer.
  std::vector<std::string> OtherFiles(const std::string& keep) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(local_.Path()))
      if (e.path().filename() != keep) names.push_back(e.path().filename().string());
    return names;
  }

  // served_ is declared before server_, so it is constructed first and its path exists when
  // server_ is built from it.
  PlatformTempFolder served_, local_;
  LoopbackHttpServer server_{served_.Path()};
  std::string content_;
};

TEST_F(HttpDownloadTest, StatusOkStoresTheBodyAndReportsProgress) {
  std::string target = local_ / "Versao.exe";
  local_.Write("Versao.exe", "old updater");
  // Both start at values no real count takes, so the final checks prove the callback saw the real
  // numbers.
  std::int64_t last = -1, total = -2;
  int calls = 0;
  auto result = DownloadFile(server_.BaseUrl() + "Versao.txt", target,
                             [&](std::int64_t received, std::int64_t announced) {
                               EXPECT_GE(received, last);
                               last = received;
                               total = announced;
                               ++calls;
                               return true;
                             });
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(ReadWholeFile(target), content_);
  EXPECT_GT(calls, 1);
  EXPECT_EQ(last, static_cast<std::int64_t>(content_.size()));
  EXPECT_EQ(total, static_cast<std::int64_t>(content_.size()));
  EXPECT_TRUE(OtherFiles("Versao.exe").empty());
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"/Versao.txt"});
}

TEST_F(HttpDownloadTest, FailuresLeaveTheTargetUntouched) {
  struct Case {
    const char* name;
    LoopbackHttpServer::Mode mode;
    std::string url;  // empty: the served file
    long status;
  };
  const Case cases[] = {
      {"404 from the server", LoopbackHttpServer::Mode::NotFound, "", 404},
      {"missing file", LoopbackHttpServer::Mode::Files, server_.BaseUrl() + "Orbelo.txt", 404},
      {"closed port", LoopbackHttpServer::Mode::Files,
       "http://127.0.0.1:" + std::to_string(testnet::ClosedLoopbackPort()) + "/Versao.txt", 0},
      {"foreign scheme", LoopbackHttpServer::Mode::Files, "file:///etc/hostname", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetMode(c.mode);
    std::string target = local_.Write("Versao.exe", "old updater");
    auto result = DownloadFile(c.url.empty() ? server_.BaseUrl() + "Versao.txt" : c.url, target);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, c.status);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(ReadWholeFile(target), "old updater");
    EXPECT_TRUE(OtherFiles("Versao.exe").empty());

    // A failure never creates a file that was not there.
    std::string fresh = local_ / "Novo.exe";
    // With an empty case URL this asks for "x", a name the served folder does not hold, so every
    // case is a failure for a file that did not exist beforehand.
    EXPECT_FALSE(platform::BaixarArquivo(c.url.empty() ? server_.BaseUrl() + "x" : c.url, fresh));
    EXPECT_FALSE(std::filesystem::exists(fresh));
  }
}

TEST_F(HttpDownloadTest, EmptyBodyWithStatusOkIsAnEmptyFile) {
  server_.SetMode(LoopbackHttpServer::Mode::EmptyOk);
  std::string target = local_.Write("AtualizacaoTemp.ini", "previous text");
  // A 200 with no body succeeds and truncates the existing target to zero bytes instead of keeping
  // its old text.
  EXPECT_TRUE(platform::BaixarArquivo(server_.BaseUrl() + "Atualizacao.ini", target));
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

TEST_F(HttpDownloadTest, StallingServerFailsWithinTheStallLimit) {
  for (auto mode :
       {LoopbackHttpServer::Mode::StallSilent, LoopbackHttpServer::Mode::StallMidBody}) {
    // One mode never answers and the other stops partway through the body; both must end at the
    // same stall bound.
    SCOPED_TRACE(mode == LoopbackHttpServer::Mode::StallSilent ? "silent" : "mid-body");
    server_.SetMode(mode);
    std::string target = local_.Write("Versao.exe", "old updater");
    platform::HttpOptions options;
    // With a one-second stall bound, 15 s leaves a wide margin for slow machines while still
    // catching a transfer that hangs.
    options.lowSpeedTimeSec = 1;
    auto start = std::chrono::steady_clock::now();
    auto result = DownloadFile(server_.BaseUrl() + "Versao.txt", target, {}, options);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.ok);
    EXPECT_LT(elapsed, std::chrono::seconds(15));
    EXPECT_EQ(ReadWholeFile(target), "old updater");
    EXPECT_TRUE(OtherFiles("Versao.exe").empty());
  }
}

TEST_F(HttpDownloadTest, ProgressCallbackCanCancel) {
  std::string target = local_ / "Versao.exe";
  auto result = DownloadFile(server_.BaseUrl() + "Versao.txt", target,
                             [](std::int64_t received, std::int64_t) { return received == 0; });
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(std::filesystem::exists(target));
  // An empty keep lists every file, so the cancelled download left nothing behind, partial target
  // included.
  EXPECT_TRUE(OtherFiles("").empty());
}

TEST_F(HttpDownloadTest, UnwritableTargetFolderFails) {
  std::string target = local_ / "missing-folder/Versao.exe";
  auto result = DownloadFile(server_.BaseUrl() + "Versao.txt", target);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
}

}  // namespace

namespace {

// Each bound ends the transfer with its own failure kind, and nothing is left behind.
TEST_F(HttpDownloadTest, BoundsEndTheTransferWithTheirOwnFailure) {
  struct Case {
    const char* name;
    LoopbackHttpServer::Mode mode;
    platform::HttpOptions options;
    platform::DownloadFailure failure;
  };
  // Each option set narrows one bound: maxBytes 1000 is far below the 600 KiB file, 300 KiB ends a
  // body that never ends, 1500 ms overall must run out during the trickle, and 1 s catches the
  // silent server.
  platform::HttpOptions tooSmall;
  tooSmall.maxBytes = 1000;
  platform::HttpOptions endless;
  endless.maxBytes = 300 * 1024;
  platform::HttpOptions slow;
  slow.totalTimeoutMs = 1500;
  platform::HttpOptions stall;
  stall.lowSpeedTimeSec = 1;
  const Case cases[] = {
      {"announced length over the bound", LoopbackHttpServer::Mode::Files, tooSmall,
       platform::DownloadFailure::TooLarge},
      {"endless body", LoopbackHttpServer::Mode::Endless, endless,
       platform::DownloadFailure::TooLarge},
      {"trickle past the overall limit", LoopbackHttpServer::Mode::Trickle, slow,
       platform::DownloadFailure::TimeLimit},
      {"silent server", LoopbackHttpServer::Mode::StallSilent, stall,
       platform::DownloadFailure::Stalled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case, stopped after both calls, so no case sees another case's mode.
    LoopbackHttpServer server(served_.Path());
    server.Start();
    server.SetMode(c.mode);
    const std::string target = local_ / "Versao.exe";
    local_.Write("Versao.exe", "old updater");
    // Both download forms must report the same failure kind: to a temporary file, whose tempFile
    // stays empty, and to memory, whose text stays empty.
    auto file = platform::DownloadToTemp(server.BaseUrl() + "Versao.txt", target, {}, c.options);
    EXPECT_FALSE(file.ok);
    EXPECT_EQ(file.failure, c.failure) << file.error;
    EXPECT_TRUE(file.tempFile.empty());
    std::string text;
    auto memory = platform::DownloadText(server.BaseUrl() + "Versao.txt", text, c.options);
    server.Stop();
    EXPECT_FALSE(memory.ok);
    EXPECT_EQ(memory.failure, c.failure) << memory.error;
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(ReadWholeFile(target), "old updater");
    EXPECT_TRUE(OtherFiles("Versao.exe").empty());
  }
}

TEST_F(HttpDownloadTest, DownloadToTempLeavesTheTargetToTheCaller) {
  const std::string target = local_ / "Versao.exe";
  local_.Write("Versao.exe", "old updater");
  auto result = platform::DownloadToTemp(server_.BaseUrl() + "Versao.txt", target);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(ReadWholeFile(target), "old updater");
  // rfind at position 0 is a prefix test: the temporary name starts with the target path plus
  // ".baixando".
  EXPECT_EQ(result.tempFile.rfind(target + ".baixando", 0), 0u) << result.tempFile;
  // The whole body sits in the temporary file while the target still holds its old text; moving it
  // into place is the caller's step.
  EXPECT_EQ(ReadWholeFile(result.tempFile), content_);
}

}  // namespace

namespace {

// A link that drops halfway: the next try asks for the rest with a Range request and the file
// comes out whole; with one try only, the drop is the result.
TEST_F(HttpDownloadTest, DroppedTransferResumesFromTheByteItReached) {
  struct Case {
    const char* name;
    int attempts;
    bool ok;
  };
  for (const Case& c : {Case{"one try", 1, false}, Case{"two tries", 2, true}}) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server(served_.Path());
    server.Start();
    server.SetPathMode("/Versao.txt", LoopbackHttpServer::Mode::CutOnce);
    platform::HttpOptions options;
    options.attempts = c.attempts;
    options.retryDelayMs = 0;
    const std::string target = local_ / "Versao.exe";
    std::filesystem::remove(target);
    auto result = DownloadFile(server.BaseUrl() + "Versao.txt", target, {}, options);
    EXPECT_EQ(result.ok, c.ok) << result.error;
    if (!c.ok) {
      EXPECT_FALSE(std::filesystem::exists(target));
      // A single request with no Range header, recorded as an empty string.
      EXPECT_EQ(server.Ranges(), std::vector<std::string>{""});
      continue;
    }
    EXPECT_EQ(ReadWholeFile(target), content_);
    EXPECT_EQ(result.attempts, 2);
    // The cut comes at half the file: 614400 / 2 = 307200, so the second request asks for
    // "bytes=307200-".
    const std::string half = std::to_string(content_.size() / 2);
    EXPECT_EQ(result.resumedFrom, static_cast<std::int64_t>(content_.size() / 2));
    EXPECT_EQ(server.Ranges(), (std::vector<std::string>{"", "bytes=" + half + "-"}));
    EXPECT_TRUE(OtherFiles("Versao.exe").empty());
  }
}

// A server that answers a range with the whole file (or refuses it): read again from the start.
TEST_F(HttpDownloadTest, ServerWithoutRangesSendsTheFileAgainFromTheStart) {
  // Each try stalls partway through the body; two tries end as Stalled, and resumedFrom 0 shows
  // the second try started again from byte 0 instead of appending to the first try's bytes.
  server_.SetPathMode("/Versao.txt", LoopbackHttpServer::Mode::StallMidBody);
  platform::HttpOptions options;
  options.attempts = 2;
  options.retryDelayMs = 0;
  options.lowSpeedTimeSec = 1;
  const std::string target = local_ / "Versao.exe";
  auto result = DownloadFile(server_.BaseUrl() + "Versao.txt", target, {}, options);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failure, platform::DownloadFailure::Stalled);
  EXPECT_EQ(result.attempts, 2);
  EXPECT_EQ(result.resumedFrom, 0);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(OtherFiles("").empty());
}

}  // namespace

namespace {

// The proxy setting is used instead of a direct connection: through a proxy that is not there
// the reachable server is not reached.
TEST_F(HttpDownloadTest, ProxySettingIsWhereTheRequestGoes) {
  platform::HttpOptions options;
  // Nothing listens on this port, so the connection fails.
  options.proxy = "http://127.0.0.1:" + std::to_string(testnet::ClosedLoopbackPort());
  auto result = DownloadFile(server_.BaseUrl() + "Versao.txt", local_ / "Versao.exe", {}, options);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failure, platform::DownloadFailure::Connection);
  // An empty request log at the reachable server shows no direct connection was tried.
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
