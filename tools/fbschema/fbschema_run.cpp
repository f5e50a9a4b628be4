#include "tools/fbschema/fbschema_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "engine/script/ib_sql_exec.h"
#include "engine/script/sql_exec.h"
#include "engine/upgrade/schema_upgrade.h"
#include "tools/fbschema/fbschema_json.h"

namespace {

constexpr int kMatch = static_cast<int>(TUpgradeExit::Match);
constexpr int kDiffers = static_cast<int>(TUpgradeExit::Differs);
constexpr int kError = static_cast<int>(TUpgradeExit::Error);
constexpr int kRefused = static_cast<int>(TUpgradeExit::Refused);
// As a shell reports a program ended by SIGINT.
constexpr int kInterrupted = static_cast<int>(TUpgradeExit::Interrupted);

// Apply got as far as running statements: its report ends with the total time.
bool gStatementsRun = false;

// Engine errors that had no handler: a message box elsewhere, a message here. The catalogs are
// read on two threads.
std::vector<std::string> gBoxed;
std::mutex gBoxLock;

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

std::string FbsLogLine(const std::string& Text) {
  std::string line = Trimmed(Text);
  std::string bare = line;
  while (!bare.empty() && (bare.front() == '-' || bare.front() == ' ')) bare.erase(0, 1);
  // The catalog reading pairs the system tables' own constraints and grants on both sides:
  // no change of the run, so not shown.
  for (const char* system : {"RDB$", "MON$", "SEC$"}) {
    if (bare.rfind(std::string("ALTER TABLE ") + system, 0) == 0) return {};
    if (bare.rfind("GRANT ", 0) == 0 && bare.find(std::string(" ON ") + system) != std::string::npos)
      return {};
  }
  // The statements are named by the run itself, with their text and duration.
  if (line.rfind("< Exec SQL >", 0) == 0 || line == "<Update Description>") return {};
  // The engine's own words, said as the rest of the program says them.
  static const std::pair<std::regex, const char*> kWords[] = {
      {std::regex(R"(^Database: (.*) aberto\.$)"), "read the catalog of $1"},
      {std::regex(R"(^Script: (.*) lido\.$)"), "read the script $1"},
      {std::regex(R"(^< Extra.* Encerrada\. >$)"), "both catalogs read"},
      {std::regex(R"(^< Script executed succesfully! >$)"), "every statement ran"},
      {std::regex(R"(^---(.*)$)"), "  $1"},
  };
  for (const auto& [pattern, words] : kWords)
    if (std::regex_search(line, pattern)) return std::regex_replace(line, pattern, words);
  return line;
}

bool FbsReportLine(const std::string& Text) {
  const std::string line = Trimmed(Text);
  static const std::regex kReport(
      R"(^(running [0-9]+ statement\(s\) on the target|target now matches the master|target already matches the master.*|backup of the target written to .*)$)");
  return std::regex_match(line, kReport);
}

namespace {

// Only the line end goes: trailing blanks belong to procedure and trigger bodies.
std::string WithoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

// A database as the engine takes it, from the command line's name and login.
TUpgradeConnection Describe(const std::string& Name, const FbsArgs& Args, bool ForReading) {
  TUpgradeConnection c;
  // A local path made absolute: the -o script's CONNECT must work from any folder.
  c.Database = Name;
  if (!UpgradeIsServerName(Name) && !FbsIsScript(Args, Name)) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(Name, ec);
    if (!ec) c.Database = absolute.lexically_normal().string();
  }
  c.User = Args.User;
  c.Password = Args.Password;
  c.Role = Args.Role;
  // A character set asked for is the one texts travel in, whatever the database's default.
  c.CharSet = Args.Charset;
  c.KeepCharSet = !Args.Charset.empty();
  c.ConnectTimeout = Args.ConnectTimeout;
  c.AnswerTimeout = Args.AnswerTimeout;
  // Nothing but reading (ddl, compare, plan): never for a database that apply changes.
  c.ForReading = ForReading;
  return c;
}

// Attaches once to report a bad name, login or file clearly before any work starts. Keep: the
// attachment stays open for the catalog reading that follows.
bool CheckSide(TSchemaUpgrade& Op, TUpgradeSide Side, const std::string& Label,
               FbsConsole& Console, bool Keep) {
  std::string error;
  if (Op.CheckConnection(Side, Keep, error)) return true;
  Console.Error("cannot open " + Label + " database " + Op.DatabaseName(Side) + ": " +
                UpgradeOneLine(error));
  // The embedded engine keeps a database file to the one process that opened it.
  if (error.find("already opened with engine instance") != std::string::npos)
    Console.Error("the " + Label +
                  " database is open in another program on this machine (another upgrade?); "
                  "try again when it has finished, or go through the server");
  return false;
}

bool WriteScript(const std::vector<std::string>& Lines, const FbsArgs& Args, std::FILE* Out,
                 FbsConsole& Console) {
  std::string text;
  for (const auto& l : Lines) {
    // The executor's script already shows the connect statements with their password masked.
    text += WithoutLineEnd(l);
    text += '\n';
  }
  if (Args.OutputFile.empty()) {
    if (std::fwrite(text.data(), 1, text.size(), Out) != text.size() || std::fflush(Out) != 0) {
      Console.Error("cannot write the script to standard output");
      return false;
    }
    return true;
  }
  std::ofstream f(Args.OutputFile, std::ios::binary | std::ios::trunc);
  if (f) f.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (f) f.close();
  if (!f) {
    Console.Error("cannot write " + Args.OutputFile + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

// The upgrade operation on the two sides, its events on the console.
// Names every object of either catalog the engine cannot carry; true when there is one.
bool ReportUncarried(const TUpgradeSummary& Summary, FbsConsole& Console) {
  for (const std::string& u : Summary.Uncarried) Console.Error("not carried: " + u);
  return !Summary.Uncarried.empty();
}

// --exclude, --include and --skip as the engine takes them.
TUpgradeFilter FilterOf(const FbsArgs& Args) {
  TUpgradeFilter f;
  f.Exclude = Args.Exclude;
  f.Include = Args.Include;
  for (const auto& k : Args.Skip) {
    if (k == "grants") f.SkipGrants = true;
    if (k == "descriptions") f.SkipDescriptions = true;
  }
  return f;
}

void Wire(TSchemaUpgrade& Op, const FbsArgs& Args, FbsConsole& Console, const std::string& Phase) {
  const bool verbose = Args.Verbose;
  Op.OnLogNextLine = [&Console, verbose](void*, const std::string& Text) {
    const std::string line = FbsLogLine(Text);
    if (line.empty()) return;
    // What the report says on standard output is not said twice.
    if (verbose && !FbsReportLine(line))
      Console.Line(line);
    else
      Console.Log(line);
  };
  Op.OnErrorMessage = [&Console, verbose](void*, const std::string& Text) {
    if (verbose)
      Console.Line("error: " + UpgradeOneLine(Text));
    else
      Console.Log("error: " + UpgradeOneLine(Text));
  };
  // The statements have their own progress (FbsConsole::Statement).
  Op.OnProgressUpdate = [&Console, &Phase](void*, int Value, int Max) {
    if (Phase != "running") Console.Progress(Phase, Value, Max);
  };
  Op.Options.Filter = FilterOf(Args);
  // Engine errors without a handler would open a message box: here they are messages.
  Op.OnMessageBox = [&Console](const std::string& Text) {
    const std::lock_guard<std::mutex> g(gBoxLock);
    gBoxed.push_back(Text);
    Console.Error(UpgradeOneLine(Text));
  };
}

// Script sides are read, not opened: only database sides are checked.
bool CheckSides(const FbsArgs& Args, TSchemaUpgrade& Op, FbsConsole& Console, bool Keep) {
  const bool ms = FbsIsScript(Args, Args.Databases[0]);
  const bool ts = FbsIsScript(Args, Args.Databases[1]);
  if (ms) Op.Options.MasterScript = Args.Databases[0];
  if (ts) Op.Options.TargetScript = Args.Databases[1];
  Op.Options.ScriptCharSet = Args.Charset;
  return (ms || CheckSide(Op, TUpgradeSide::Master, "master", Console, Keep)) &&
         (ts || CheckSide(Op, TUpgradeSide::Target, "target", Console, Keep));
}

int RunCompare(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console) {
  TSchemaUpgrade op(Describe(Args.Databases[0], Args, true), Describe(Args.Databases[1], Args, true));
  std::string phase = "reading";
  Wire(op, Args, Console, phase);
  // Reading only: the checked attachments serve the reading.
  if (!CheckSides(Args, op, Console, true)) return kError;
  // Reading only: no lock, nothing finished on the target, and the catalogs only: the script
  // does not depend on the rows.
  op.Options.Lock = op.Options.Recover = op.Options.ReadData = false;
  const bool read = op.Extract() && (phase = "comparing", op.Compare());
  for (const auto& w : op.Result().Warnings) Console.Error("warning: " + w);
  if (!read) {
    Console.Error(op.Result().Error);
    return kError;
  }
  Console.EndProgress();
  if (!WriteScript(op.ScriptLines(), Args, Out, Console)) return kError;
  // An object the engine cannot carry may differ unseen: never report a match over it.
  const bool uncarried = ReportUncarried(op.Summary(), Console);
  return op.Summary().Statements == 0 && !uncarried ? kMatch : kDiffers;
}

// What the hazard needs to run: the option, or nothing can make it run.
std::string HazardNeeds(const TUpgradeHazard& H) {
  if (H.Kind == TUpgradeHazardKind::Damaged) return "repair the database first";
  if (H.Blocking) return "would fail";
  switch (H.Kind) {
    case TUpgradeHazardKind::DataRemoved:
      return "needs --allow-drop";
    case TUpgradeHazardKind::Lossy:
      return "needs --allow-lossy";
    case TUpgradeHazardKind::NotNull:
    case TUpgradeHazardKind::Violation:
      return "would fail";
    default:
      return "";
  }
}

std::string HazardText(const TUpgradeHazard& H) {
  const std::string needs = HazardNeeds(H);
  return UpgradeHazardLine(H) + (needs.empty() ? "" : " [" + needs + "]");
}

int RunPlan(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console) {
  TSchemaUpgrade op(Describe(Args.Databases[0], Args, true), Describe(Args.Databases[1], Args, true));
  std::string phase = "reading";
  Wire(op, Args, Console, phase);
  // A script side is read as compare reads it.
  if (!CheckSides(Args, op, Console, true)) return kError;
  op.Options.Lock = op.Options.Recover = false;
  const bool read = op.Extract() && (phase = "comparing", op.Compare());
  for (const auto& w : op.Result().Warnings) Console.Error("warning: " + w);
  if (!read) {
    Console.Error(op.Result().Error);
    return kError;
  }
  Console.EndProgress();
  const TUpgradeSummary& sum = op.Summary();
  const bool uncarried = ReportUncarried(sum, Console);
  if (Args.Json) {
    const std::string doc = FbsPlanJson(op, Console);
    std::fputs(doc.c_str(), Out);
    return sum.Statements == 0 && !uncarried ? kMatch : kDiffers;
  }
  if (sum.Statements == 0 && !uncarried) {
    std::fprintf(Out, "target already matches the master: nothing to do\n");
    return kMatch;
  }
  if (sum.Statements == 0) {
    // What the engine cannot carry is a difference all the same.
    std::fprintf(Out, "nothing to run, but objects the engine cannot carry may differ\n");
    return kDiffers;
  }
  const size_t objects = sum.Created.size() + sum.Altered.size() + sum.Dropped.size();
  // Several statements may change one object (a column rebuilt through a copy): both counts.
  std::fprintf(Out, "%d statement(s) on %zu object(s)\n", sum.Statements, objects);
  for (const auto& [word, list] :
       {std::pair<const char*, const std::vector<std::string>*>{"create", &sum.Created},
        {"alter", &sum.Altered},
        {"drop", &sum.Dropped}})
    for (const auto& o : *list) {
      const std::string change =
          std::string(word) == "alter" ? op.AlterChange(o) : std::string();
      std::fprintf(Out, "%s %s%s\n", word, o.c_str(),
                   change.empty() ? "" : (": " + change).c_str());
    }
  const auto& hazards = op.Result().Hazards;
  if (hazards.empty()) {
    std::fprintf(Out, "no hazards\n");
  } else {
    std::fprintf(Out, "hazards:\n");
    for (const auto& h : hazards) std::fprintf(Out, "  %s\n", HazardText(h).c_str());
  }
  return kDiffers;
}

// A creation script: the source compared with an empty database of its own kind.
int RunDdl(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console) {
  TSchemaUpgrade op;
  std::string phase = "reading";
  Wire(op, Args, Console, phase);
  op.SetDatabases(Describe(Args.Databases[0], Args, true), TUpgradeConnection{});
  op.Options.EmptyTarget = true;
  if (FbsIsScript(Args, Args.Databases[0])) {
    op.Options.MasterScript = Args.Databases[0];
    op.Options.ScriptCharSet = Args.Charset;
  } else if (!CheckSide(op, TUpgradeSide::Master, "source", Console, true)) {
    return kError;
  }
  if (!op.Extract()) {
    Console.Error(op.Result().Error);
    return kError;
  }
  phase = "comparing";
  const bool compared = op.Compare();
  for (const auto& w : op.Result().Warnings) Console.Error("warning: " + w);
  if (!compared) {
    Console.Error(op.Result().Error);
    return kError;
  }
  // What the source holds that the engine cannot carry (the empty side has nothing).
  for (const std::string& u : op.Summary().Uncarried)
    if (u.rfind("master: ", 0) == 0) Console.Error("not carried: " + u.substr(8));
  Console.EndProgress();
  return WriteScript(op.ScriptLines(), Args, Out, Console) ? kMatch : kError;
}

// Fault injection for the interruption tests: FBSCHEMA_FAULT_KILL="N" kills this process right
// after the N-th statement that changes the target, "N:MS" MS milliseconds after it began.
// FBSCHEMA_FAULT_SIGNAL="INT:N" or "TERM:N:MS" sends that signal to this process the same way.
void ArmFault(TIBSQLExec& Exec, const char* When, int Signal) {
  char* end = nullptr;
  const long n = std::strtol(When, &end, 10);
  const long ms = *end == ':' ? std::strtol(end + 1, nullptr, 10) : -1;
  auto nth = [&Exec, n](int Index) {
    int k = 0;
    for (int i = 0; i <= Index && i < Exec.Count(); ++i)
      if (UpgradeIsChangeStatement(*Exec.Items(i))) ++k;
    return k == n && UpgradeIsChangeStatement(*Exec.Items(Index));
  };
  // The handlers already there (progress, timing) keep running first.
  if (ms < 0) {
    const TStatementExecuteEvent after = Exec.OnAfterStatementExecute;
    Exec.OnAfterStatementExecute = [nth, Signal, after](void* Sender, int Index) {
      if (after) after(Sender, Index);
      if (nth(Index)) kill(getpid(), Signal);
    };
  } else {
    const TStatementExecuteEvent before = Exec.OnBeforeStatementExecute;
    Exec.OnBeforeStatementExecute = [nth, ms, Signal, before](void* Sender, int Index) {
      if (before) before(Sender, Index);
      if (!nth(Index)) return;
      std::thread([ms, Signal] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        kill(getpid(), Signal);
      }).detach();
    };
  }
}

void ArmFaultInjection(TIBSQLExec& Exec) {
  const char* killAt = std::getenv("FBSCHEMA_FAULT_KILL");
  if (killAt != nullptr && *killAt != '\0') ArmFault(Exec, killAt, SIGKILL);
  const char* signalAt = std::getenv("FBSCHEMA_FAULT_SIGNAL");
  if (signalAt == nullptr || *signalAt == '\0') return;
  const std::string setting = signalAt;
  const auto colon = setting.find(':');
  if (colon == std::string::npos) return;
  const std::string name = setting.substr(0, colon);
  const int signal = name == "INT" ? SIGINT : name == "TERM" ? SIGTERM : 0;
  if (signal != 0) ArmFault(Exec, signalAt + colon + 1, signal);
}

// Each statement that changes the target: the progress, and its duration in the log.
void TimeStatements(TIBSQLExec& Exec, int Total, FbsConsole& Console, bool Verbose) {
  struct Timing {
    int Done = 0;
    int Index = -1;
    std::chrono::steady_clock::time_point Began;
  };
  auto t = std::make_shared<Timing>();
  const TStatementExecuteEvent before = Exec.OnBeforeStatementExecute;
  const TStatementExecuteEvent after = Exec.OnAfterStatementExecute;
  Exec.OnBeforeStatementExecute = [&Exec, &Console, t, Total, before, Verbose](void* Sender,
                                                                             int Index) {
    if (before) before(Sender, Index);
    const TStatement& s = *Exec.Items(Index);
    if (s.Executed || !UpgradeIsChangeStatement(s)) return;
    if (Verbose) Console.Line("statement " + std::to_string(t->Done + 1) + "/" +
                              std::to_string(Total) + ": " + UpgradeStatementHead(s));
    t->Index = Index;
    t->Began = std::chrono::steady_clock::now();
    Console.Statement(t->Done, Total, UpgradeStatementHead(s));
  };
  Exec.OnAfterStatementExecute = [&Exec, &Console, t, Total, after](void* Sender, int Index) {
    if (t->Index == Index) {
      t->Index = -1;
      ++t->Done;
      const TStatement& s = *Exec.Items(Index);
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t->Began).count();
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%9.3f s  ", took);
      Console.Log(stamp + UpgradeStatementHead(s) +
                  (s.ErrorText.empty() ? "" : "  -- failed: " + UpgradeOneLine(s.ErrorText)));
      Console.Statement(t->Done, Total, "");
    }
    if (after) after(Sender, Index);
  };
}

void NameLockHolders(const TSchemaUpgrade& Op, const std::vector<TUpgradeFailure>& Failures,
                     FbsConsole& Console) {
  for (const auto& f : Failures) {
    if (!IsLockConflictText(f.Error)) continue;
    const auto holders = Op.LockHolders(f.Error);
    if (holders.empty()) {
      Console.Error("a lock held by another attachment stopped " + f.Statement +
                    "; its holder could not be named (see --lock-timeout)");
    } else {
      std::string all;
      for (const auto& h : holders) all += (all.empty() ? "" : "; ") + h;
      Console.Error("the lock that stopped " + f.Statement + " is held by " + all +
                    " (see --lock-timeout)");
    }
    return;  // one line: the holder is the same for every statement it stopped
  }
}

int RunApplyOn(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console, TSchemaUpgrade& op) {
  std::string phase = "reading";
  Wire(op, Args, Console, phase);
  if (!CheckSides(Args, op, Console, false)) return kError;
  op.Options.AllowDrop = Args.AllowDrop;
  op.Options.AllowLossy = Args.AllowLossy;
  const TUpgradeResult& r = op.Result();
  if (!op.Extract() || (phase = "comparing", !op.Compare())) {
    Console.Error(r.Error);
    return static_cast<int>(UpgradeExit(r));
  }
  Console.EndProgress();
  const TUpgradeSummary& sum = op.Summary();
  const bool uncarried = ReportUncarried(sum, Console);
  if (sum.Statements == 0) {
    if (uncarried) {
      std::fprintf(Out, "nothing to run, but objects the engine cannot carry may differ\n");
      return kDiffers;
    }
    std::fprintf(Out, "target already matches the master: nothing to run\n");
    return kMatch;
  }
  const std::vector<TUpgradeHazard> refused = op.RefusedHazards();
  if (!refused.empty()) {
    int drops = 0;
    for (const auto& h : refused)
      if (h.Kind == TUpgradeHazardKind::DataRemoved) ++drops;
    if (drops > 0)
      Console.Error("refused: the upgrade script drops " + std::to_string(drops) +
                    " table(s) or column(s) and their data; run again with --allow-drop to accept");
    for (const auto& h : refused) {
      if (h.Kind == TUpgradeHazardKind::DataRemoved) {
        std::string what = h.Object;
        for (auto& c : what) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // "table T" / "column T.C": the word in lower case, the name as it is.
        const auto sp = h.Object.find(' ');
        Console.Line("  would drop " + what.substr(0, sp) + h.Object.substr(sp));
      }
      Console.Line("  " + HazardText(h));
    }
    if (drops < static_cast<int>(refused.size()))
      Console.Error("refused: " + std::to_string(refused.size() - drops) +
                    " change(s) would lose or fail on the target's data; see 'fbschema plan'");
    return kRefused;
  }
  for (const auto& h : r.Hazards) Console.Line("hazard: " + HazardText(h));
  // Through an attachment in NONE the server stores every accented letter of a name, source
  // or description as "?": say so before it happens.
  const std::string texts = op.TargetTextCharSet();
  if (texts.empty() || texts == "NONE") {
    bool accented = false;
    for (const auto& l : op.ScriptLines())
      for (const char c : l) accented = accented || static_cast<unsigned char>(c) >= 0x80;
    if (accented)
      Console.Error("warning: the target has no character set of its own and none was given: "
                    "accented names, sources and descriptions are stored as \"?\"; give the set "
                    "its texts were written in with --charset");
  }
  if (Args.Backup)
    op.Options.BackupFile =
        Args.BackupFile.empty() ? UpgradeBackupFileName(op.DatabaseName(TUpgradeSide::Target))
                                : Args.BackupFile;
  // The backup's progress: bytes written against the database's size (the backup is
  // smaller, so the share is a lower bound).
  std::int64_t dbBytes = 0;
  if (const std::string name = op.DatabaseName(TUpgradeSide::Target); !UpgradeIsServerName(name)) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(name, ec);
    if (!ec) dbBytes = static_cast<std::int64_t>(size);
  }
  op.Options.OnBackupProgress = [&Console, dbBytes](std::int64_t Bytes) {
    Console.Bytes("backing up", Bytes, dbBytes);
  };
  TIBSQLExec& exec = op.SQLExec();
  op.Options.LockTimeout = Args.LockTimeout;
  TimeStatements(exec, sum.Statements, Console, Args.Verbose);
  ArmFaultInjection(exec);
  std::fprintf(Out, "running %d statement(s) on the target\n", sum.Statements);
  std::fflush(Out);
  phase = "running";
  gStatementsRun = true;
  const bool ok = op.Execute();
  Console.EndProgress();
  NameLockHolders(op, r.Failures, Console);
  if (!r.BackupFile.empty()) std::fprintf(Out, "backup of the target: %s\n", r.BackupFile.c_str());
  for (const auto& f : r.Failures)
    Console.Error("statement failed: " + f.Statement + ": " + f.Error);
  for (const auto& h : r.Hazards)
    if (h.Kind == TUpgradeHazardKind::LogicDiffers) Console.Error(UpgradeHazardLine(h));
  if (ok && uncarried) {
    std::fprintf(Out, "objects the engine cannot carry may still differ (%zu)\n",
                 sum.Uncarried.size());
    return kDiffers;
  }
  if (ok) {
    std::fprintf(Out, "target now matches the master\n");
    return kMatch;
  }
  if (r.Outcome == TUpgradeOutcome::Interrupted || r.Outcome == TUpgradeOutcome::Error ||
      r.Outcome == TUpgradeOutcome::Refused) {
    Console.Error(r.Error);
    if (!r.BackupFile.empty())
      Console.Error("the target as it was before the upgrade is in " + r.BackupFile);
    return static_cast<int>(UpgradeExit(r));
  }
  if (!r.BackupFile.empty())
    Console.Error("the target as it was before the upgrade is in " + r.BackupFile);
  if (!r.Failures.empty()) std::fprintf(Out, "%zu statement(s) failed\n", r.Failures.size());
  if (!r.Remaining.empty()) {
    std::fprintf(Out, "still different after the upgrade (%zu statement(s) left):\n",
                 r.Remaining.size());
    for (const auto& l : r.Remaining) std::fprintf(Out, "  %s\n", Console.Redact(l).c_str());
  } else {
    std::fprintf(Out, "the target matches the master despite the failed statement(s)\n");
  }
  return static_cast<int>(UpgradeExit(r));
}

int RunApply(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console) {
  if (FbsIsScript(Args, Args.Databases[1])) {
    Console.Error("apply needs a database as TARGET: " + Args.Databases[1] + " is a script");
    return kError;
  }
  TSchemaUpgrade op(Describe(Args.Databases[0], Args, false),
                    Describe(Args.Databases[1], Args, false));
  // As JSON, standard output carries the document alone: the report lines go with the messages.
  const int rc = RunApplyOn(Args, Args.Json ? stderr : Out, Console, op);
  if (Args.Json) {
    const std::string doc = FbsPlanJson(op, Console, rc);
    std::fputs(doc.c_str(), Out);
    std::fflush(Out);
  }
  return rc;
}

}  // namespace

FbsConsole::FbsConsole(std::FILE* Err, TMode Mode, std::string Secret)
    : FErr(Err), FMode(Mode), FSecret(std::move(Secret)) {}

FbsConsole::~FbsConsole() {
  if (FLog != nullptr) std::fclose(FLog);
}

bool FbsConsole::OpenLog(const std::string& Path, std::string& Error) {
  // The log holds the script and the server's messages: private, like the backup.
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  FLog = fd < 0 ? nullptr : ::fdopen(fd, "a");
  if (FLog == nullptr) {
    if (fd >= 0) ::close(fd);
    Error = "cannot write the log file " + Path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string FbsConsole::Redact(const std::string& Text) const {
  std::string out = MaskConnectPassword(Text);
  if (FSecret.empty()) return out;
  // Elsewhere only a whole word is the password: a short one must not eat into names and paths.
  const auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  };
  for (size_t p = out.find(FSecret); p != std::string::npos; p = out.find(FSecret, p + 1)) {
    const size_t e = p + FSecret.size();
    if ((p > 0 && word(out[p - 1])) || (e < out.size() && word(out[e]))) continue;
    out.replace(p, FSecret.size(), "*****");
  }
  return out;
}

void FbsConsole::EndProgress() {
  if (!FShown) return;
  std::fputs("\r\033[K", FErr);
  std::fflush(FErr);
  FShown = false;
}

void FbsConsole::Error(const std::string& Text) {
  Line("fbschema: " + Text);
}

void FbsConsole::Line(const std::string& Text) {
  EndProgress();
  const std::string line = Redact(Text) + "\n";
  std::fputs(line.c_str(), FErr);
  std::fflush(FErr);
  if (FLog != nullptr) {
    std::fputs(line.c_str(), FLog);
    std::fflush(FLog);
  }
}

void FbsConsole::Log(const std::string& Text) {
  if (FLog == nullptr) return;
  std::fputs((Redact(Text) + "\n").c_str(), FLog);
  std::fflush(FLog);
}

void FbsConsole::Show(const std::string& Phase, const std::string& Text, int Step) {
  const auto now = std::chrono::steady_clock::now();
  switch (FMode) {
    case TMode::None:
      return;
    case TMode::Terminal: {
      std::string shown = Redact(Text);
      if (shown.size() > 110) shown = shown.substr(0, 107) + "...";
      std::fprintf(FErr, "\r\033[K%s", shown.c_str());
      std::fflush(FErr);
      FShown = true;
      return;
    }
    case TMode::Plain: {
      const bool begins = Phase != FPhase;
      const bool tenth = Step >= 0 && Step != FStep;
      if (!begins && !tenth && now - FLastPlain < std::chrono::seconds(5)) return;
      FPhase = Phase;
      FStep = Step;
      FLastPlain = now;
      std::fputs((Redact(Text) + "\n").c_str(), FErr);
      std::fflush(FErr);
      return;
    }
  }
}

void FbsConsole::Progress(const std::string& Phase, int Value, int Max) {
  if (Max <= 0) return;
  const int percent = static_cast<int>(100LL * std::min(Value, Max) / Max);
  Show(Phase,
       Phase + " " + std::to_string(Value) + "/" + std::to_string(Max) + " (" +
           std::to_string(percent) + "%)",
       -1);
}

void FbsConsole::Statement(int Done, int Total, const std::string& Label) {
  const auto now = std::chrono::steady_clock::now();
  if (!FRunning) {
    FRunning = true;
    FRunStart = now;
  }
  if (Total <= 0) return;
  const int percent = static_cast<int>(100LL * std::min(Done, Total) / Total);
  std::string text = "running " + std::to_string(Done) + "/" + std::to_string(Total) + " (" +
                     std::to_string(percent) + "%)";
  const double elapsed = std::chrono::duration<double>(now - FRunStart).count();
  if (Done > 0 && elapsed >= 1.0)
    text += ", about " + FbsDuration(elapsed * (Total - Done) / Done) + " left";
  if (!Label.empty()) text += ": " + Label;
  Show("running", text, percent / 10);
}

void FbsConsole::Bytes(const std::string& Phase, std::int64_t Done, std::int64_t Total) {
  const auto mb = [](std::int64_t B) { return std::to_string(B / (1024 * 1024)) + " MB"; };
  std::string text = Phase + " " + mb(Done);
  int step = static_cast<int>(Done / (16 * 1024 * 1024));
  if (Total > 0) {
    const int percent = static_cast<int>(100 * std::min(Done, Total) / Total);
    text += " of about " + mb(Total) + " (" + std::to_string(percent) + "%)";
    step = percent / 10;
  }
  Show(Phase, text, step);
}

std::string FbsDuration(double Seconds) {
  char text[64];
  if (Seconds < 60) {
    std::snprintf(text, sizeof text, "%.1f s", Seconds);
  } else if (Seconds < 3600) {
    const long s = std::lround(Seconds);
    std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
  } else {
    const long m = std::lround(Seconds / 60);
    std::snprintf(text, sizeof text, "%ld h %02ld min", m / 60, m % 60);
  }
  return text;
}

int RunFbsCommand(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console) {
  gBoxed.clear();
  const auto began = std::chrono::steady_clock::now();
  if (!Args.LogFile.empty()) {
    std::string error;
    if (!Console.OpenLog(Args.LogFile, error)) {
      Console.Error(error);
      return kError;
    }
    const std::time_t now = std::time(nullptr);
    char stamp[40];
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string what = std::string("fbschema ") + FbsVersion() + ", " + stamp + ":";
    for (const auto& d : Args.Databases) what += " " + d;
    Console.Log(what);
  }
  int rc = kError;
  try {
    switch (Args.Command) {
      case FbsCommand::Compare:
        rc = RunCompare(Args, Out, Console);
        break;
      case FbsCommand::Apply:
        rc = RunApply(Args, Out, Console);
        break;
      case FbsCommand::Ddl:
        rc = RunDdl(Args, Out, Console);
        break;
      case FbsCommand::Plan:
        rc = RunPlan(Args, Out, Console);
        break;
      case FbsCommand::None:
        break;
    }
  } catch (const std::exception& e) {
    Console.Error(UpgradeOneLine(e.what()));
    rc = kError;
  }
  Console.EndProgress();
  // A run cut short by a signal says so, whatever failed on the way.
  if (TSchemaUpgrade::StopRequested() && rc == kError) {
    Console.Error("interrupted");
    rc = kInterrupted;
  }
  // A script built around an error the engine could only show in a box is not trustworthy.
  if (!gBoxed.empty() && rc != kError && Args.Command != FbsCommand::Apply) rc = kError;
  const std::string took = FbsDuration(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  // Scripts on standard output stay clean: the total time goes with apply's report only.
  if (Args.Command == FbsCommand::Apply && gStatementsRun) {
    // As JSON, standard output carries the document alone.
    std::FILE* report = Args.Json ? stderr : Out;
    std::fprintf(report, "total time: %s\n", took.c_str());
    std::fflush(report);
  }
  Console.Log("exit status " + std::to_string(rc) + ", total time " + took);
  return rc;
}
