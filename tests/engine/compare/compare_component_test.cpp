// The comparer as a component: configuration errors, extraction, executor, links, events.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare_fixture.h"

using namespace compare_test;

namespace {

using Lines = std::vector<std::string>;

// Fills its structure in code, as a catalog read would, and may record an error.
class CodeExtract : public TCustomExtract {
 public:
  // The type this extractor reports; ExtractDatabase also sets it on the collection it fills.
  CodeExtract() { DatabaseType = dbInterBase; }
  std::function<void(TObjs&)> Fill;
  std::string Error;
  int Runs = 0;

  // Acts like a catalog read: it clears earlier messages and the structure, and lets Fill add
  // objects. A non-empty Error is reported through DoErrorMessage and the method returns false.
  // Runs counts the calls, so tests can tell whether an extractor was read at all.
  bool ExtractDatabase() override {
    FMsgManager.Clear();
    ++Runs;
    // Starts empty, so each run replaces what an earlier run filled instead of adding to it.
    DBStructure()->Clear();
    TObjs& objs = *DBStructure()->Objs();
    objs.SetDatabaseType(dbInterBase);
    if (Fill) Fill(objs);
    if (!Error.empty()) {
      DoErrorMessage(Error);
      return false;
    }
    return true;
  }
};

// Restores the message-box hook a test replaced.
class BoxCapture {
 public:
  // Installs a hook that records each message box text and keeps the hook it replaced.
  BoxCapture() {
    FPrevious = SetMessageBoxHook([this](const std::string& Text) { Shown.push_back(Text); });
  }
  // Puts the earlier hook back, so the capture lasts only as long as the test's scope.
  ~BoxCapture() { SetMessageBoxHook(FPrevious); }
  Lines Shown;

 private:
  TMessageBoxHook FPrevious;
};

// A statement already in the executor: Compare empties the list when it runs at all.
void AddMarker(TSQLExec& Exec) {
  Exec.AddStatement("MARKER", skStatement);
}

TEST(CompareComponent, CompareReportsMissingStructures) {
  struct Case {
    bool Master, Target;
    std::string Error;
  };
  // When both structures are missing, only the target is named.
  const std::vector<Case> cases = {
      {true, false, "TDBComparer(DBComparer1): property DBStructureTarget not assigned."},
      {false, true, "TDBComparer(DBComparer1): property DBStructureMaster not assigned."},
      {false, false, "TDBComparer(DBComparer1): property DBStructureTarget not assigned."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Error);
    Linked L;
    if (!c.Master) L.Cmp.SetDBStructureMaster(nullptr);
    if (!c.Target) L.Cmp.SetDBStructureTarget(nullptr);
    AddMarker(L.Exec);
    bool before = false;
    L.Cmp.OnBeforeCompare = [&](void*) { before = true; };
    L.Cmp.Compare();
    EXPECT_EQ(L.Errors, Lines{c.Error});
    // The marker is still the only statement and OnBeforeCompare never fired, so the check failed
    // before any comparison step.
    EXPECT_EQ(L.Exec.Count(), 1);
    EXPECT_FALSE(before);
  }
}

// With no OnErrorMessage handler, the error goes to the message box hook and is named with the
// component's Name.
TEST(CompareComponent, MissingHandlerShowsTheMessageBox) {
  BoxCapture box;
  TDBComparer cmp;
  cmp.Name = "Cmp";
  cmp.Compare();
  EXPECT_EQ(box.Shown, Lines{"TDBComparer(Cmp): property DBStructureTarget not assigned."});
}

TEST(CompareComponent, ExtractionReportsMissingExtractorsAndStructures) {
  struct Case {
    const char* Missing;
    std::string Error;
  };
  // Each case removes exactly one link, and the error names that link.
  const std::vector<Case> cases = {
      {"ExtractorTarget", "TDBComparer(DBComparer1): property ExtractorTarget not assigned."},
      {"DBStructureTarget", "TDBComparer(DBComparer1): property DBStructureTarget not assigned."},
      {"ExtractorMaster", "TDBComparer(DBComparer1): property ExtractorMaster not assigned."},
      {"DBStructureMaster", "TDBComparer(DBComparer1): property DBStructureMaster not assigned."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Missing);
    Linked L;
    CodeExtract me, te;
    me.Fill = [](TObjs& O) { Builder(O).Table("CLIENTE", {Fld("ID")}); };
    L.Cmp.ExtractorMaster = &me;
    L.Cmp.ExtractorTarget = &te;
    const std::string missing = c.Missing;
    if (missing == "ExtractorTarget") L.Cmp.ExtractorTarget = nullptr;
    if (missing == "DBStructureTarget") L.Cmp.SetDBStructureTarget(nullptr);
    if (missing == "ExtractorMaster") L.Cmp.ExtractorMaster = nullptr;
    if (missing == "DBStructureMaster") L.Cmp.SetDBStructureMaster(nullptr);
    AddMarker(L.Exec);

    // Execute would extract and then compare; a missing link must stop it before either step.
    L.Cmp.Execute();
    EXPECT_EQ(L.Errors, Lines{c.Error});
    // No comparison ran: in particular none against a master that was never read, which
    // would have dropped the target's tables.
    EXPECT_EQ(L.Exec.Count(), 1);
    EXPECT_EQ(me.Runs, 0);
  }
}

TEST(CompareComponent, ExtractionErrorStopsCompareUntilTheNextGoodExtraction) {
  BoxCapture box;
  Linked L;
  CodeExtract me, te;
  me.Fill = [](TObjs& O) { Builder(O).Table("CLIENTE", {Fld("ID")}); };
  // Only the target fails; the master would succeed if it were read.
  te.Error = "Unable to complete network request to host \"server\".";
  L.Cmp.ExtractorMaster = &me;
  L.Cmp.ExtractorTarget = &te;
  AddMarker(L.Exec);

  // The failure shows in the result and stays in MsgManager, and CanCompare refuses while it is
  // there.
  EXPECT_FALSE(L.Cmp.ExtractStructures());
  EXPECT_EQ(box.Shown, Lines{te.Error});  // the extractor has no handler of its own
  EXPECT_TRUE(L.Cmp.MsgManager().HasErrors());
  EXPECT_FALSE(L.Cmp.CanCompare());
  EXPECT_EQ(me.Runs, 0);  // the master is not read after a failed target

  // Neither call may compare while the error stands, so the marker survives as the only statement.
  L.Cmp.Compare();
  L.Cmp.Execute();
  EXPECT_EQ(L.Exec.Count(), 1);
  // Statement text ends in CR LF, even for a one-line statement.
  EXPECT_EQ(L.Exec.Items(0)->Text(), "MARKER\r\n");

  // With the error cleared, the next extraction succeeds and lifts the stop.
  te.Error.clear();
  EXPECT_TRUE(L.Cmp.ExtractStructures());
  EXPECT_TRUE(L.Cmp.CanCompare());
  L.Cmp.Compare();
  bool created = false;
  // CLIENTE exists only in the master, so a working comparison must create it.
  for (int i = 0; i < L.Exec.Count(); ++i)
    created |= L.Exec.Items(i)->Text() == "CREATE TABLE CLIENTE(ID INTEGER)\r\n";
  EXPECT_TRUE(created);
}

TEST(CompareComponent, ExecuteExtractsBothSidesThenCompares) {
  Linked L;
  CodeExtract me, te;
  me.Fill = [](TObjs& O) {
    Builder(O).Table("CLIENTE", {Fld("ID"), Fld("NOME", FldType::VarChar, 40)});
  };
  // The target also carries settings that Execute copies back into the comparer.
  te.Fill = [](TObjs& O) {
    Builder(O).Table("CLIENTE", {Fld("ID")});
    DescribeTarget(O);
    O.IBServerOptions.SetDBCharSet("WIN1252");
    O.IBServerOptions.SQLDialect = 3;
  };
  L.Cmp.ExtractorMaster = &me;
  L.Cmp.ExtractorTarget = &te;
  L.Cmp.SetShowFullLog(false);
  // Every kind except grants; both extractors must receive this same set.
  L.Cmp.CompareObjects = TCmpObjSetType::All() - TCmpObjSetType{coGrant};
  L.Cmp.IBServerOptions.IBCompareOptions.DbCharsetCompare = false;
  // This dialect 1 is replaced by the target's dialect 3 after extraction.
  L.Cmp.IBServerOptions.SQLDialect = 1;

  Lines events;
  // Builds a handler that checks the sender is the comparer and records the event name.
  auto record = [&](const char* Name) {
    return [&events, &L, Name](void* Sender) {
      EXPECT_EQ(Sender, &L.Cmp);
      events.push_back(Name);
    };
  };
  L.Cmp.OnBeforeExtract = record("BeforeExtract");
  L.Cmp.OnBeforeExtractTarget = record("BeforeExtractTarget");
  L.Cmp.OnAfterExtractTarget = record("AfterExtractTarget");
  L.Cmp.OnBeforeExtractMaster = record("BeforeExtractMaster");
  L.Cmp.OnAfterExtractMaster = record("AfterExtractMaster");
  L.Cmp.OnAfterExtract = record("AfterExtract");
  L.Cmp.OnBeforeCompare = record("BeforeCompare");
  L.Cmp.OnAfterCompare = record("AfterCompare");

  L.Cmp.Execute();

  // The target is read before the master, each inside its own before/after pair within the extract
  // pair, and the comparison follows.
  EXPECT_EQ(events, (Lines{"BeforeExtract", "BeforeExtractTarget", "AfterExtractTarget",
                           "BeforeExtractMaster", "AfterExtractMaster", "AfterExtract",
                           "BeforeCompare", "AfterCompare"}));
  EXPECT_TRUE(L.Errors.empty());
  for (CodeExtract* e : {&me, &te}) {
    EXPECT_FALSE(e->ShowFullLog);
    EXPECT_EQ(e->ExtractObjects, L.Cmp.CompareObjects);  // only compared kinds are read
  }
  EXPECT_EQ(L.MasterS.Extractor, &me);
  EXPECT_EQ(L.TargetS.Extractor, &te);
  EXPECT_EQ(L.TargetObjs().CompareObjects, L.Cmp.CompareObjects);
  // The target's settings come back into the comparer.
  EXPECT_EQ(L.Cmp.ConnectionOptions().DatabaseName, "server:/dados/ORBELO.FDB");
  EXPECT_EQ(L.Cmp.IBServerOptions.SQLDialect, 3);
  EXPECT_EQ(L.Cmp.IBServerOptions.GetDBCharSet(), "WIN1252");
  EXPECT_EQ(L.Cmp.IBServerOptions.DatabaseOptions.PageSize, 8192);
  EXPECT_EQ(L.Cmp.DatabaseType, dbInterBase);

  const Lines body = L.Body();
  // NOME exists only in the master, so the target gets it as an added column.
  EXPECT_NE(LineOf(body, "ALTER TABLE CLIENTE ADD NOME VARCHAR(40);"), -1) << Joined(body);
}

TEST(CompareComponent, InternalExecutorReceivesScriptAndHandlers) {
  TDBStructure master, target;
  for (TDBStructure* s : {&master, &target}) s->SetDatabaseType(dbInterBase);
  DescribeTarget(*target.Objs());
  Builder(*master.Objs()).Table("NOVA", {Fld("ID")});
  TDBComparer cmp;
  cmp.DatabaseType = dbInterBase;
  Lines errors, log;
  std::vector<int> progress;
  cmp.OnErrorMessage = [&](void*, const std::string& T) { errors.push_back(T); };
  cmp.OnLogNextLine = [&](void*, const std::string& T) { log.push_back(T); };
  cmp.OnProgressUpdate = [&](void*, int V, int) { progress.push_back(V); };
  cmp.SetDBStructureMaster(&master);
  cmp.SetDBStructureTarget(&target);
  // No executor exists until the first Compare creates an internal one.
  EXPECT_EQ(cmp.SQLExec(), nullptr);

  cmp.Compare();
  auto* exec = dynamic_cast<TSQLExec*>(cmp.SQLExec());
  ASSERT_NE(exec, nullptr);
  EXPECT_EQ(exec->DatabaseType, dbInterBase);
  // The target collection writes into the executor that the comparer created.
  EXPECT_EQ(target.Objs()->SQLExec, exec);
  Lines script;
  exec->GetScript(script, false);
  EXPECT_NE(LineOf(script, "CREATE TABLE NOVA(ID INTEGER);"), -1) << Joined(script);

  // Calls on the internal executor reach the comparer's handlers.
  exec->DoErrorMessage("falhou");
  exec->DoLogNextLine("linha");
  exec->DoProgressUpdate(3, 9);
  EXPECT_EQ(errors, Lines{"falhou"});
  // The comparer logged its own start line before the executor's line.
  EXPECT_EQ(log, (Lines{"Comparing databases...", "linha"}));
  // The handler records only the value, so the total of 9 is not kept.
  EXPECT_EQ(progress, std::vector<int>{3});

  // An assigned executor replaces the internal one; nothing keeps pointing at the freed one.
  TSQLExec own;
  own.DatabaseType = dbInterBase;
  // Both collections' links are cleared at once; the next Compare relinks the target to the
  // assigned executor.
  cmp.SetSQLExec(&own);
  EXPECT_EQ(cmp.SQLExec(), &own);
  EXPECT_EQ(master.Objs()->SQLExec, nullptr);
  EXPECT_EQ(target.Objs()->SQLExec, nullptr);
  cmp.Compare();
  EXPECT_EQ(target.Objs()->SQLExec, &own);
  EXPECT_GT(own.Count(), 0);
  // Unassigned before own goes out of scope, so the comparer keeps no pointer to it.
  cmp.SetSQLExec(nullptr);
}

TEST(CompareComponent, CompareCopiesOptionsBetweenCollectionsAndExecutor) {
  Linked L;
  // Compare overwrites these executor values, and the checks below see them changed.
  L.Exec.IBServerOptions.IBCompareOptions.UseRECONNECT = false;
  L.Exec.IBServerOptions.SQLServerVersion = st_InterBase_75;
  L.TargetObjs().IBServerOptions.SQLDialect = 3;
  // A comparer option that both collections must receive.
  L.Cmp.IBServerOptions.IBCompareOptions.UpdateFieldPosition = false;
  L.Cmp.Compare();
  // The executor takes the target collection's options, whatever it had before.
  EXPECT_TRUE(L.Exec.IBServerOptions.IBCompareOptions.UseRECONNECT);
  EXPECT_EQ(L.Exec.IBServerOptions.SQLServerVersion, st_FireBird_15);
  EXPECT_EQ(L.Exec.IBServerOptions.GetDBCharSet(), "WIN1252");
  EXPECT_EQ(L.Exec.ConnectionOptions.DatabaseName, "server:/dados/ORBELO.FDB");
  // Both collections take the comparer's compare options.
  for (TObjs* o : {&L.MasterObjs(), &L.TargetObjs()}) {
    EXPECT_FALSE(o->IBServerOptions.IBCompareOptions.UpdateFieldPosition);
    EXPECT_TRUE(o->IBServerOptions.IBCompareOptions.AllowDataTypeConversion);
    EXPECT_EQ(o->SQLExec, &L.Exec);
  }
  // The stored password keeps its single quote; only the statement text doubles it.
  EXPECT_EQ(L.Cmp.ConnectionOptions().Password, "pa'ss");
}

TEST(CompareComponent, PasswordRunsButIsNeverShown) {
  Linked L;
  L.Cmp.Compare();
  const TStatement* connect = nullptr;
  for (int i = 0; i < L.Exec.Count(); ++i)
    if (L.Exec.Items(i)->StmtKind == skConnect) connect = L.Exec.Items(i);
  ASSERT_NE(connect, nullptr);
  // The runnable text doubles the quote inside the SQL string literal.
  EXPECT_EQ(connect->Text(),
            "CONNECT 'server:/dados/ORBELO.FDB' USER 'SYSDBA' PASSWORD 'pa''ss'\r\n");
  EXPECT_EQ(connect->DisplayText().find("pa''ss"), std::string::npos);
  const std::string script = Joined(L.Script());
  EXPECT_EQ(script.find("pa''ss"), std::string::npos);
  // The written script shows a mask in place of the password.
  EXPECT_NE(script.find("PASSWORD '*****'"), std::string::npos);
  // Looks for the undoubled form, so no log line holds the raw password.
  for (const std::string& line : L.Log) EXPECT_EQ(line.find("pa'"), std::string::npos);
}

TEST(CompareComponent, LinkingStructuresSetsRolesAndReplacesTheOldLink) {
  TDBStructure a, b, c;
  CodeExtract ea;
  ea.DatabaseType = dbInterBase;
  ea.SetDBStructure(&a);
  TDBComparer cmp;
  cmp.SetShowFullLog(false);
  // Linking the master passes the comparer's log setting to the extractor and takes the
  // extractor's database type.
  cmp.SetDBStructureMaster(&a);
  EXPECT_FALSE(ea.ShowFullLog);
  EXPECT_EQ(cmp.DatabaseType, dbInterBase);
  // Role 1 marks the master and role 2 the target; OtherObjs stays null until both sides are set.
  EXPECT_EQ(a.Objs()->Role, 1);
  EXPECT_EQ(a.Objs()->OtherObjs, nullptr);

  cmp.SetDBStructureTarget(&b);
  EXPECT_EQ(b.Objs()->Role, 2);
  EXPECT_EQ(a.Objs()->OtherObjs, b.Objs());
  EXPECT_EQ(b.Objs()->OtherObjs, a.Objs());
  EXPECT_EQ(a.Extractor, &ea);  // the comparer's link does not take the extractor's place

  // Relinking the master unpairs a on both sides and pairs c with b.
  cmp.SetDBStructureMaster(&c);
  EXPECT_EQ(a.Objs()->OtherObjs, nullptr);
  EXPECT_EQ(c.Objs()->OtherObjs, b.Objs());
  EXPECT_EQ(b.Objs()->OtherObjs, c.Objs());
  EXPECT_EQ(c.Objs()->Role, 1);

  cmp.SetShowFullLog(true);
  // Later settings reach only the structures that are still linked.
  EXPECT_FALSE(ea.ShowFullLog);  // a is no longer linked
}

TEST(CompareComponent, DestroyedStructureIsForgotten) {
  Linked L;
  auto extra = std::make_unique<TDBStructure>();
  L.Cmp.SetDBStructureTarget(extra.get());
  EXPECT_EQ(L.Cmp.DBStructureTarget(), extra.get());
  // Destroying the structure makes the comparer forget it and unpairs the master's collection.
  extra.reset();
  EXPECT_EQ(L.Cmp.DBStructureTarget(), nullptr);
  EXPECT_EQ(L.MasterObjs().OtherObjs, nullptr);
  L.Cmp.Compare();
  // The comparer then reports the target as not assigned instead of using the freed structure.
  EXPECT_EQ(L.Errors, Lines{"TDBComparer(DBComparer1): property DBStructureTarget not assigned."});

  // A comparer that goes first leaves the structures usable.
  auto cmp = std::make_unique<TDBComparer>();
  cmp->OnErrorMessage = [](void*, const std::string&) {};
  TDBStructure s;
  cmp->SetDBStructureMaster(&s);
  cmp->Compare();
  cmp.reset();
  // Clearing the structure after its comparer is gone must not reach back into the freed comparer.
  s.Clear();
}

TEST(CompareComponent, FirstViewPhaseErrorIsReportedAndComparisonGoesOn) {
  Linked L;
  for (Builder* b : {&L.M, &L.T}) b->Table("CONTA", {Fld("ID")});
  L.M.View("V_CONTA", {"ID"}, "SELECT ID FROM CONTA");
  L.M.Generator("G_NOVO");
  // Refuses only the first view creation; a later attempt goes through.
  int refusals = 1;
  // A throwing OnStatementAdd stands for a failure while a statement is added.
  L.Exec.OnStatementAdd = [&](TStatement* S, bool&) {
    if (S->ObjType == otView && S->Action == saCreate && refusals-- > 0)
      throw std::runtime_error("view V_CONTA refused");
  };
  L.Cmp.Compare();
  // The first view pass's error goes to the error handler, and Compare carries on.
  EXPECT_EQ(L.Errors, Lines{"view V_CONTA refused"});
  const Lines body = L.Body();
  const int generator = LineOf(body, "CREATE GENERATOR G_NOVO;");
  const int view = LineOf(body, "CREATE VIEW V_CONTA(");
  EXPECT_NE(generator, -1) << Joined(body);
  EXPECT_GT(view, generator);  // created by the second view pass
}

TEST(CompareComponent, ErrorsOfOtherPhasesReachTheCaller) {
  Linked L;
  L.M.Table("NOVA", {Fld("ID")});
  // Every table creation throws; outside the first view pass, the exception leaves Compare.
  L.Exec.OnStatementAdd = [](TStatement* S, bool&) {
    if (S->ObjType == otTable && S->Action == saCreate) throw std::runtime_error("no space");
  };
  bool after = false;
  L.Cmp.OnAfterCompare = [&](void*) { after = true; };
  EXPECT_THROW(L.Cmp.Compare(), std::runtime_error);
  // The exception skips OnAfterCompare and is not turned into an error message.
  EXPECT_FALSE(after);
  EXPECT_TRUE(L.Errors.empty());
}

}  // namespace
