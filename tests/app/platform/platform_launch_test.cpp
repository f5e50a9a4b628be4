/*
 * Checks the batch runner and ShellOpen with a small shell script that records its working folder,
 * parent process and arguments. BatchText builds the ten-line batch layout, LerBatch reads it into
 * a plan (wait, copy source and target, program, arguments, folder), and IniciarBatch starts it
 * detached, so tests poll for the script's output file instead of waiting on a child. Batches that
 * differ from the layout in the tested ways are refused. ShellOpen is checked to pass arguments
 * unchanged, to ignore letter case in the program name, and to fail on programs that cannot run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/platform/batch_runner.h"
#include "app/platform/process_launch.h"
#include "tests/app/platform/platform_temp_folder.h"

namespace {

using namespace std::chrono_literals;

// A stand-in program: writes its folder, its parent process and its arguments to "saida.txt".
const char kStub[] =
    "#!/bin/sh\n"
    "{ pwd; echo \"$PPID\"; for a in \"$@\"; do echo \"[$a]\"; done; } > saida.tmp"
    " && mv saida.tmp saida.txt\n";

// Polls every 50 ms until the file exists or the limit passes, returning "" on timeout; the script
// writes saida.tmp and renames it, so the file is complete once it appears.
std::string WaitForFile(const std::string& file, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(file)) return ReadWholeFile(file);
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

// Only the copy, start and wait lines vary between tests; every line ends in CRLF.
std::string BatchText(const std::string& copyLine, const std::string& startLine,
                      const std::string& waitLine = "set espera=2") {
  const std::string lines[] = {"echo off",
                               "mode con cols=62 lines=22",
                               "setlocal enabledelayedexpansion",
                               "title Aguarde...",
                               waitLine,
                               "@choice /T %espera% /C y /CS /D y",
                               copyLine,
                               "rem vai executar o versao.exe sem baixar novamente os arquivos",
                               startLine,
                               "Exit"};
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// The canonical path resolves symbolic links in the temporary folder's path before it is compared
// with what the script prints.
std::string CanonicalFolder(const PlatformTempFolder& f) {
  return std::filesystem::canonical(f.Path()).string();
}

TEST(BatchRunnerTest, RunsTheGeneratedLinesDetached) {
  PlatformTempFolder programa, atualizacao;
  atualizacao.Write("Versao.exe", kStub);  // downloaded: not executable yet
  ::chmod((atualizacao / "Versao.exe").c_str(), 0644);
  programa.Write("Versao.exe", "old updater");
  // The copy line is "Copy", the source path, then the /v/y switches with no space before them.
  std::string batch = programa.Write(
      "VersaoAux.bat",
      BatchText("Copy " + atualizacao.Path() + "/Versao.exe/v/y", "Start versao.exe 2 3"));

  auto start = std::chrono::steady_clock::now();
  auto result = platform::IniciarBatch(batch);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);  // the caller is free to end at once

  std::string out = WaitForFile(programa / "saida.txt", 20s);
  // At least 1.9 s: the batch's wait of 2 seconds ran before the copy and the start.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
  std::string pid = std::to_string(::getpid());
  EXPECT_EQ(out.substr(0, out.find('\n')), CanonicalFolder(programa));
  EXPECT_NE(out.find("\n[2]\n[3]\n"), std::string::npos) << out;
  // The PID is searched between newlines, so only a whole line equal to this process's PID
  // matches.
  EXPECT_EQ(out.find("\n" + pid + "\n"), std::string::npos) << "still a child of the caller";
  EXPECT_EQ(ReadWholeFile(programa / "Versao.exe"), kStub);
  // The copy replaced the old updater and is executable, though the downloaded file was 0644.
  EXPECT_EQ(::access((programa / "Versao.exe").c_str(), X_OK), 0);
}

// The pause only waits for the updater that wrote the batch: once that process has ended, the
// new updater is copied and started, long before a pause of 30 s would end.
TEST(BatchRunnerTest, StartsOnceTheCallerHasEnded) {
  PlatformTempFolder programa, atualizacao;
  atualizacao.Write("Versao.exe", kStub);
  programa.Write("Versao.exe", "old updater");
  std::string batch =
      programa.Write("VersaoAux.bat", BatchText("Copy " + atualizacao.Path() + "/Versao.exe/v/y",
                                                "Start versao.exe 2 3", "set espera=30"));

  const auto start = std::chrono::steady_clock::now();
  // The forked child starts the batch and exits at once; waiting for it makes sure the batch's
  // caller is already gone.
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  // _exit skips the forked copy's exit handlers and test-framework teardown.
  if (caller == 0) ::_exit(platform::IniciarBatch(batch).ok ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(caller, &status, 0), caller);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::string out = WaitForFile(programa / "saida.txt", 20s);
  EXPECT_NE(out.find("\n[2]\n[3]\n"), std::string::npos) << out;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(ReadWholeFile(programa / "Versao.exe"), kStub);
}

TEST(BatchRunnerTest, ReadsThePlanOfEachGeneratedForm) {
  PlatformTempFolder programa;
  struct Case {
    const char* name;
    std::string copyLine, startLine;
    std::string source;
    std::vector<std::string> args;
  };
  // The cases show how the plan is read: a trailing space adds no empty argument, a backslash in
  // the source becomes a slash, and a bare file name resolves in the batch's own folder.
  const Case cases[] = {
      {"digit 3",
       "Copy /srv/dados/Versao.exe/v/y",
       "Start versao.exe 2 3",
       "/srv/dados/Versao.exe",
       {"2", "3"}},
      {"no digit",
       "Copy /srv/dados/Versao.exe/v/y",
       "Start versao.exe 2 ",
       "/srv/dados/Versao.exe",
       {"2"}},
      {"backslash separator",
       "Copy /srv/dados\\Versao.exe/v/y",
       "Start versao.exe 2 3",
       "/srv/dados/Versao.exe",
       {"2", "3"}},
      {"no update folder",
       "Copy Versao.exe/v/y",
       "Start versao.exe 2 3",
       programa / "Versao.exe",
       {"2", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result =
        platform::LerBatch(programa.Write("VersaoAux.bat", BatchText(c.copyLine, c.startLine)));
    ASSERT_TRUE(result.ok) << result.error;
    // The default wait line sets 2.
    EXPECT_EQ(result.plan.waitSeconds, 2u);
    EXPECT_EQ(result.plan.copySource, c.source);
    EXPECT_EQ(result.plan.copyTarget, programa / "Versao.exe");
    EXPECT_EQ(result.plan.program, programa / "Versao.exe");
    EXPECT_EQ(result.plan.args, c.args);
    EXPECT_EQ(result.plan.folder, programa.Path());
  }
  // Plain LF line ends are read the same way.
  std::string text = BatchText("Copy /a/Versao.exe/v/y", "Start versao.exe 2 3");
  std::erase(text, '\r');
  EXPECT_TRUE(platform::LerBatch(programa.Write("VersaoAux.bat", text)).ok);
}

TEST(BatchRunnerTest, RefusesAnythingButTheGeneratedLines) {
  PlatformTempFolder programa;
  const std::string copy = "Copy /srv/Versao.exe/v/y", startLine = "Start versao.exe 2 3";
  // extra has a line after Exit; missing loses its first line, "echo off".
  std::string extra = BatchText(copy, startLine) + "del *.*\r\n";
  std::string missing = BatchText(copy, startLine);
  missing.erase(0, missing.find('\n') + 1);
  struct Case {
    const char* name;
    std::string text;
  };
  // Each case changes one part: a different program or command, another source or destination,
  // switches dropped, text after the wait number, a wait of 99999 seconds, or a line added or
  // removed.
  const Case cases[] = {
      {"foreign program started", BatchText(copy, "Start rm -rf /")},
      {"foreign command in place of start", BatchText(copy, "del versao.exe")},
      {"another file copied", BatchText("Copy /srv/evil.sh/v/y", startLine)},
      {"copy to another place", BatchText("Copy /srv/Versao.exe /etc/v/y", startLine)},
      {"copy without switches", BatchText("Copy /srv/Versao.exe", startLine)},
      {"wait is not a number", BatchText(copy, startLine, "set espera=2 & calc")},
      {"endless wait", BatchText(copy, startLine, "set espera=99999")},
      {"extra line", extra},
      {"missing line", missing},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string batch = programa.Write("VersaoAux.bat", c.text);
    auto result = platform::IniciarBatch(batch);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
  }
  // A batch file that does not exist also fails.
  EXPECT_FALSE(platform::IniciarBatch(programa / "Nenhum.bat").ok);
}

TEST(ShellOpenTest, StartsTheProgramWithItsArgumentsUnchanged) {
  PlatformTempFolder programa;
  std::string stub = programa.Write("Orbelo.exe", kStub);
  ::chmod(stub.c_str(), 0755);
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string expected;
  };
  // Arguments reach the program as given, without a shell, so "touch invadido" never runs and
  // $(id) is not expanded; the full-path case has no arguments and so no bracketed lines.
  const Case cases[] = {
      {"argument 1", "Orbelo.exe", {"1"}, "[1]\n"},
      {"letter case of the name ignored", "orbelo.EXE", {"1"}, "[1]\n"},
      {"shell characters stay text",
       "Orbelo.exe",
       {"1; touch invadido", "$(id)", "a b"},
       "[1; touch invadido]\n[$(id)]\n[a b]\n"},
      {"full path", stub, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(programa / "saida.txt");
    auto result = platform::ShellOpen(c.program, c.args, programa.Path());
    ASSERT_TRUE(result.ok) << result.error;
    std::string out = WaitForFile(programa / "saida.txt", 10s);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.substr(0, out.find('\n')), CanonicalFolder(programa));
    // The arguments start after the second newline, past the folder and parent-process lines.
    auto argsAt = out.find('\n', out.find('\n') + 1) + 1;
    EXPECT_EQ(out.substr(argsAt), c.expected);
  }
  // No file named "invadido" was created by any case.
  EXPECT_FALSE(std::filesystem::exists(programa / "invadido"));
}

TEST(ShellOpenTest, MissingOrNonExecutableProgramFails) {
  PlatformTempFolder programa;
  programa.Write("Dados.exe", "not a program");
  ::chmod((programa / "Dados.exe").c_str(), 0644);
  std::string broken = programa.Write("Quebrado.exe", "#!/nonexistent/interpreter\n");
  ::chmod(broken.c_str(), 0755);
  // A missing file, one without execute permission, a script whose interpreter is missing, and an
  // empty name each fail with an error text.
  for (const char* program : {"Nenhum.exe", "Dados.exe", "Quebrado.exe", ""}) {
    SCOPED_TRACE(program);
    auto result = platform::ShellOpen(program, {"1"}, programa.Path());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
  }
}

}  // namespace
