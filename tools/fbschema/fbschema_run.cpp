#include "tools/fbschema/fbschema_run.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/access/dbc_connection_ibx.h"
#include "engine/compare/db_comparer.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/model/db_structure.h"
#include "engine/model/msg.h"
#include "engine/model/objs.h"
#include "engine/parse/script_extract.h"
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

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Only the line end goes: trailing blanks belong to procedure and trigger bodies.
std::string WithoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

// One database: the component and its engine connection, alive for the whole command.
struct Side {
  std::string Label;
  FbDatabase Database;
  TDBCConnectionIBX Conn;
  std::string LastError;

  Side(const std::string& TheLabel, const std::string& Name, const FbsArgs& Args)
      : Label(TheLabel) {
    Database.setDatabaseName(Name);
    Database.params().add("user_name=" + Args.User);
    if (!Args.Password.empty()) Database.params().setValue("password", Args.Password);
    // A character set asked for is the one texts travel in, whatever the database's default.
    if (!Args.Charset.empty()) Database.params().setValue("lc_ctype", Args.Charset);
    Conn.KeepCharSet = !Args.Charset.empty();
    if (Args.ConnectTimeout > 0)
      Database.params().setValue("connect_timeout", std::to_string(Args.ConnectTimeout));
    if (Args.AnswerTimeout > 0)
      Database.params().setValue("answer_timeout", std::to_string(Args.AnswerTimeout));
    Conn.Name = TheLabel;
    Conn.SetDatabase(&Database);
    Conn.SetDatabaseType(dbInterBase);
    Conn.SetConnectionType(1);
    Conn.OnErrorMessage = [this](void*, const std::string& Text) { LastError = Text; };
  }

  const std::string& Name() const { return Database.databaseName(); }

  // Nothing but reading runs on this database (ddl, compare, plan): the embedded engine gets a
  // page cache of 256 pages instead of its 2,048, since a catalog reading touches about a
  // thousand pages and reads most of them once. Never for a database that apply changes.
  void ForReading() { Database.params().setValue("cache_pages", "256"); }

  // Attaches once to report a bad name, login or file clearly before any work starts. Keep:
  // the attachment stays open for the catalog reading that follows.
  bool Check(FbsConsole& Console, bool Keep = false) {
    LastError.clear();
    Conn.SetConnected(true);
    if (!Conn.GetConnected()) {
      Console.Error("cannot open " + Label + " database " + Name() + ": " +
                    UpgradeOneLine(LastError.empty() ? "connection refused" : LastError));
      // The embedded engine keeps a database file to the one process that opened it.
      if (LastError.find("already opened with engine instance") != std::string::npos)
        Console.Error("the " + Label +
                      " database is open in another program on this machine (another upgrade?); "
                      "try again when it has finished, or go through the server");
      return false;
    }
    if (!Keep) Conn.SetConnected(false);
    return true;
  }
};

// Both catalogs, the comparer and the executor of one comparison, wired as the updater's
// compatibilization does it.
struct Comparison {
  TDBStructure Master, Target;
  TIBDBExtract ExtractMaster, ExtractTarget;
  TIBSQLExec Exec;
  TDBComparer Cmp;
  std::vector<std::string> Errors;  // extraction and comparison errors
  FbsConsole& Console;
  bool Verbose;

  Comparison(FbsConsole& TheConsole, bool IsVerbose, TDBCCustomConnection* TargetConn)
      : Console(TheConsole), Verbose(IsVerbose) {
    Exec.Name = "IBSQLExec";
    Exec.SetDBCConnection(TargetConn);
    Exec.IBServerOptions.SQLServerVersion = st_FireBird_2x;
    TIBCompareOptions& eo = Exec.IBServerOptions.IBCompareOptions;
    eo.DbCharsetCompare = eo.FldCharsetCompare = eo.ModifySystemTables = true;
    eo.AllowDataTypeConversion = true;

    Cmp.Name = "DBComparer";
    Cmp.DatabaseType = dbInterBase;
    Cmp.IBServerOptions.SQLServerVersion = st_FireBird_2x;
    TIBCompareOptions& o = Cmp.IBServerOptions.IBCompareOptions;
    o.DbCharsetCompare = o.FldCharsetCompare = o.ModifySystemTables = true;
    o.AllowDataTypeConversion = true;
    o.IgnoreIBEObjects = false;

    auto err = [this](void*, const std::string& Text) {
      Errors.push_back(Text);
      if (Verbose) Console.Line("error: " + UpgradeOneLine(Text));
    };
    auto log = [this](void*, const std::string& Text) {
      if (Verbose) Console.Line(Trimmed(Text));
    };
    for (TIBDBExtract* e : {&ExtractMaster, &ExtractTarget}) {
      e->OnErrorMessage = err;
      e->OnLogNextLine = log;
    }
    ExtractMaster.Name = "IBDBExtract1";
    ExtractTarget.Name = "IBDBExtract2";
    ExtractMaster.OnProgressUpdate = [this](void*, int v, int m) {
      Console.Progress("reading master", v, m);
    };
    ExtractTarget.OnProgressUpdate = [this](void*, int v, int m) {
      Console.Progress("reading target", v, m);
    };
    Cmp.OnErrorMessage = err;
    Cmp.OnLogNextLine = log;
    Cmp.OnProgressUpdate = [this](void*, int v, int m) { Console.Progress("comparing", v, m); };
    Exec.OnLogNextLine = log;
    Exec.OnProgressUpdate = [this](void*, int v, int m) { Console.Progress("running", v, m); };
    // Statement errors are stored on their statements and reported after the run.
    Exec.OnErrorMessage = [this](void*, const std::string& Text) {
      if (Verbose) Console.Line("error: " + UpgradeOneLine(Text));
    };
    Cmp.SetSQLExec(&Exec);
    Cmp.SetDBStructureMaster(&Master);
    Cmp.SetDBStructureTarget(&Target);
  }

  ~Comparison() { Cmp.SetSQLExec(nullptr); }

  bool Extract(TIBDBExtract& E, TDBStructure& S, Side& From) {
    E.DBCConnection = &From.Conn;
    E.SetDBStructure(&S);
    Errors.clear();
    From.LastError.clear();
    if (Verbose) Console.Line("reading the " + From.Label + " database " + From.Name());
    const bool ok = E.ExtractDatabase();
    From.Conn.SetConnected(false);
    if (ok && Errors.empty()) return true;
    std::string why = !Errors.empty() ? Errors.front() : From.LastError;
    Console.Error("cannot read the catalog of " + From.Label + " database " + From.Name() + ": " +
                  UpgradeOneLine(why.empty() ? "unknown error" : why));
    return false;
  }

  // Builds the script; false (reported) on an error of the comparer.
  bool Compare() {
    Errors.clear();
    try {
      Cmp.Compare();
    } catch (const std::exception& e) {
      Console.Error(std::string("comparison failed: ") + UpgradeOneLine(e.what()));
      return false;
    }
    Console.EndProgress();
    if (!Errors.empty()) {
      Console.Error("comparison failed: " + UpgradeOneLine(Errors.front()));
      return false;
    }
    return true;
  }

  std::vector<std::string> Script() {
    std::vector<std::string> lines;
    Exec.GetScript(lines, false);
    return lines;
  }
};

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

void Wire(TSchemaUpgrade& Op, const FbsArgs& Args, FbsConsole& Console) {
  const bool verbose = Args.Verbose;
  Op.OnLogNextLine = [&Console, verbose](void*, const std::string& Text) {
    if (verbose) Console.Line(Trimmed(Text));
  };
  Op.OnErrorMessage = [&Console, verbose](void*, const std::string& Text) {
    if (verbose) Console.Line("error: " + UpgradeOneLine(Text));
  };
  Op.OnProgressUpdate = [&Console](void*, int Value, int Max) {
    Console.Progress("working", Value, Max);
  };
}

// Script sides are read, not opened: only database sides are checked.
bool CheckSides(const FbsArgs& Args, Side& Master, Side& Target, TSchemaUpgrade& Op,
                FbsConsole& Console, bool Keep) {
  const bool ms = FbsIsScript(Args, Args.Databases[0]);
  const bool ts = FbsIsScript(Args, Args.Databases[1]);
  if (ms) Op.Options.MasterScript = Args.Databases[0];
  if (ts) Op.Options.TargetScript = Args.Databases[1];
  Op.Options.ScriptCharSet = Args.Charset;
  return (ms || Master.Check(Console, Keep)) && (ts || Target.Check(Console, Keep));
}

int RunCompare(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console) {
  Side master("master", Args.Databases[0], Args);
  Side target("target", Args.Databases[1], Args);
  master.ForReading();
  target.ForReading();
  TSchemaUpgrade op(&master.Conn, &target.Conn);
  // Reading only: the checked attachments serve the reading.
  if (!CheckSides(Args, master, target, op, Console, true)) return kError;
  Wire(op, Args, Console);
  // Reading only: no lock, nothing finished on the target, and the catalogs only: the script
  // does not depend on the rows.
  op.Options.Lock = op.Options.Recover = op.Options.ReadData = false;
  const bool read = op.Extract() && op.Compare();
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
  Side master("master", Args.Databases[0], Args);
  Side target("target", Args.Databases[1], Args);
  master.ForReading();
  target.ForReading();
  TSchemaUpgrade op(&master.Conn, &target.Conn);
  // A script side is read as compare reads it.
  if (!CheckSides(Args, master, target, op, Console, true)) return kError;
  Wire(op, Args, Console);
  op.Options.Lock = op.Options.Recover = false;
  const bool read = op.Extract() && op.Compare();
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
  std::fprintf(Out, "%d statement(s)\n", sum.Statements);
  for (const auto& [word, list] :
       {std::pair<const char*, const std::vector<std::string>*>{"create", &sum.Created},
        {"alter", &sum.Altered},
        {"drop", &sum.Dropped}})
    for (const auto& o : *list) std::fprintf(Out, "%s %s\n", word, o.c_str());
  const auto& hazards = op.Result().Hazards;
  if (hazards.empty()) {
    std::fprintf(Out, "no hazards\n");
  } else {
    std::fprintf(Out, "hazards:\n");
    for (const auto& h : hazards) std::fprintf(Out, "  %s\n", HazardText(h).c_str());
  }
  return kDiffers;
}

bool IsSystemName(const std::string& Name) {
  for (const char* p : {"RDB$", "MON$", "SEC$"})
    if (Name.rfind(p, 0) == 0) return true;
  return false;
}

// The catalog reading keeps the constraints and PUBLIC grants of the system tables so that
// both sides of a comparison pair them; a creation script must not contain them.
void DropSystemObjects(TObjs& Objs) {
  for (int i = Objs.Constraints.Count() - 1; i >= 0; --i)
    if (auto* c = dynamic_cast<TCtrData*>(Objs.Constraints[i]); c && IsSystemName(c->TableName))
      Objs.Constraints.Delete(i);
  for (int i = Objs.Grants.Count() - 1; i >= 0; --i)
    if (auto* g = dynamic_cast<TGntData*>(Objs.Grants[i]); g && IsSystemName(g->ObjectName))
      Objs.Grants.Delete(i);
}

int RunDdl(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console) {
  Side source("source", Args.Databases[0], Args);
  source.ForReading();
  Comparison c(Console, Args.Verbose, nullptr);
  if (FbsIsScript(Args, Args.Databases[0])) {
    std::string error;
    if (!ReadScriptStructure(Args.Databases[0], Args.Charset, "", c.Master, error)) {
      Console.Error("cannot read the script " + UpgradeOneLine(error));
      return kError;
    }
  } else if (!source.Check(Console, true) || !c.Extract(c.ExtractMaster, c.Master, source)) {
    return kError;
  }
  DropSystemObjects(*c.Master.Objs());
  for (const std::string& u : c.Master.Objs()->Uncarried) Console.Error("not carried: " + u);
  // The empty side: same product, dialect and character set, no connection, no server.
  TObjs* empty = c.Target.Objs();
  empty->SetDatabaseType(dbInterBase);
  empty->IBServerOptions.SetDBCharSet(c.Master.Objs()->IBServerOptions.GetDBCharSet());
  // The script's texts are those of the source: its SET NAMES names their character set.
  empty->IBServerOptions.SetTextCharSet(c.Master.Objs()->IBServerOptions.GetTextCharSet());
  empty->IBServerOptions.SQLDialect = c.Master.Objs()->IBServerOptions.SQLDialect;
  // The script is for a server of the source's kind (one of ODS 12 takes descriptions only
  // through COMMENT ON), and its header describes the source.
  empty->IBServerOptions.DatabaseOptions.Assign(c.Master.Objs()->IBServerOptions.DatabaseOptions);
  empty->ConnectionOptions.Reset();
  // The creation script is for the interactive tool, which has no RECONNECT command.
  empty->IBServerOptions.IBCompareOptions.UseRECONNECT = false;
  c.Cmp.IBServerOptions.IBCompareOptions.UseRECONNECT = false;
  if (!c.Compare()) return kError;
  return WriteScript(c.Script(), Args, Out, Console) ? kMatch : kError;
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
  if (ms < 0) {
    Exec.OnAfterStatementExecute = [nth, Signal](void*, int Index) {
      if (nth(Index)) kill(getpid(), Signal);
    };
  } else {
    Exec.OnBeforeStatementExecute = [nth, ms, Signal](void*, int Index) {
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

int RunApplyOn(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console, Side& master, Side& target,
               TSchemaUpgrade& op) {
  if (!CheckSides(Args, master, target, op, Console, false)) return kError;
  Wire(op, Args, Console);
  op.Options.AllowDrop = Args.AllowDrop;
  op.Options.AllowLossy = Args.AllowLossy;
  const TUpgradeResult& r = op.Result();
  if (!op.Extract() || !op.Compare()) {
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
  const std::string& texts = target.Conn.EngineOptions().GetTextCharSet();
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
        Args.BackupFile.empty() ? UpgradeBackupFileName(target.Name()) : Args.BackupFile;
  ArmFaultInjection(op.SQLExec());
  std::fprintf(Out, "running %d statement(s) on the target\n", sum.Statements);
  std::fflush(Out);
  const bool ok = op.Execute();
  Console.EndProgress();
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
  Side master("master", Args.Databases[0], Args);
  Side target("target", Args.Databases[1], Args);
  if (FbsIsScript(Args, Args.Databases[1])) {
    Console.Error("apply needs a database as TARGET: " + Args.Databases[1] + " is a script");
    return kError;
  }
  TSchemaUpgrade op(&master.Conn, &target.Conn);
  // As JSON, standard output carries the document alone: the report lines go with the messages.
  const int rc = RunApplyOn(Args, Args.Json ? stderr : Out, Console, master, target, op);
  if (Args.Json) {
    const std::string doc = FbsPlanJson(op, Console, rc);
    std::fputs(doc.c_str(), Out);
    std::fflush(Out);
  }
  return rc;
}

}  // namespace

FbsConsole::FbsConsole(std::FILE* Err, bool Progress, std::string Secret)
    : FErr(Err), FProgress(Progress), FSecret(std::move(Secret)) {}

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
  std::fputs((Redact(Text) + "\n").c_str(), FErr);
  std::fflush(FErr);
}

void FbsConsole::Progress(const std::string& Phase, int Value, int Max) {
  if (!FProgress || Max <= 0) return;
  std::fprintf(FErr, "\r\033[K%s %d/%d", Phase.c_str(), Value, Max);
  std::fflush(FErr);
  FShown = true;
}

int RunFbsCommand(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console) {
  // Engine errors without a handler would open a message box: here they are messages.
  std::vector<std::string> boxed;
  std::mutex boxLock;  // the catalogs are read on two threads
  const TMessageBoxHook previous = SetMessageBoxHook([&](const std::string& Text) {
    const std::lock_guard<std::mutex> g(boxLock);
    boxed.push_back(Text);
    Console.Error(UpgradeOneLine(Text));
  });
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
  SetMessageBoxHook(previous);
  // A run cut short by a signal says so, whatever failed on the way.
  if (TSchemaUpgrade::StopRequested() && rc == kError) {
    Console.Error("interrupted");
    rc = kInterrupted;
  }
  // A script built around an error the engine could only show in a box is not trustworthy.
  if (!boxed.empty() && rc != kError && Args.Command != FbsCommand::Apply) rc = kError;
  return rc;
}
