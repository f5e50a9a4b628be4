// Both catalogs read at the same time, each on its own attachment.
#include <chrono>
#include <exception>
#include <future>
#include <string>
#include <vector>

#include "engine/upgrade/upgrade_internal.h"

namespace {

// The master's reading may go to a second thread only when nothing of the caller runs there:
// two attachments of their own, and no connection events.
bool CanReadApart(TDBCConnectionIBX* Master, TDBCConnectionIBX* Target) {
  if (!Master || !Target || Master == Target) return false;
  if (!Master->Database() || !Target->Database() || Master->Database() == Target->Database())
    return false;
  return !Master->OnBeforeConnect && !Master->OnAfterConnect && !Master->OnBeforeDisconnect &&
         !Master->OnAfterDisconnect;
}

}  // namespace

// The master is read on a second thread while the target is read on this one. What the
// master's reading reports is held and handed on here, after the target's reading and in its
// order, so that the caller's handlers run on the calling thread only and see what a reading of
// the target, then of the master, would show them; the structures are built as they would be.
bool TSchemaUpgrade::TImpl::ExtractBothAtOnce(TUpgradePass& P) {
  if (!CanReadApart(MasterConn, TargetConn))
    return ExtractSide(P, P.ExtractTarget, P.Target, TargetConn, "target") &&
           ExtractSide(P, P.ExtractMaster, P.Master, MasterConn, "master");

  enum class Kind { Error, Log, ConnError };
  struct Held {
    Kind What;
    void* Sender;
    std::string Text;
  };
  std::vector<Held> held;  // written by the second thread only, read after it ended
  std::vector<std::string> errors;
  std::string connError;
  void* progressSender = nullptr;
  int progressMax = 0;

  TIBDBExtract& e = P.ExtractMaster;
  TDBCConnectionIBX* conn = MasterConn;
  const TErrorMessageEvent prevErr = e.OnErrorMessage;
  const TLogNextLineEvent prevLog = e.OnLogNextLine;
  const auto prevProgress = e.OnProgressUpdate;
  const auto prevProcess = e.OnProcessMessages;
  const TErrorMessageEvent prevConnErr = conn->OnErrorMessage;
  e.OnErrorMessage = [&](void* Sender, const std::string& Text) {
    errors.push_back(Text);
    held.push_back({Kind::Error, Sender, Text});
  };
  e.OnLogNextLine = [&](void* Sender, const std::string& Text) {
    held.push_back({Kind::Log, Sender, Text});
  };
  e.OnProgressUpdate = [&](void* Sender, int, int Max) {
    progressSender = Sender;
    progressMax = Max;
  };
  e.OnProcessMessages = nullptr;
  conn->OnErrorMessage = [&](void* Sender, const std::string& Text) {
    connError = Text;
    held.push_back({Kind::ConnError, Sender, Text});
  };
  e.DBCConnection = conn;
  e.SetDBStructure(&P.Master);

  std::future<bool> master = std::async(std::launch::async, [&]() -> bool {
    bool ok = false;
    try {
      P.Master.Clear();
      ok = e.ExtractDatabase();
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
    conn->SetConnected(false);
    return ok;
  });
  const bool targetOk = ExtractSide(P, P.ExtractTarget, P.Target, TargetConn, "target");
  // The caller's window stays responsive while the master's reading ends.
  while (master.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) Process();
  const bool masterOk = master.get();

  e.OnErrorMessage = prevErr;
  e.OnLogNextLine = prevLog;
  e.OnProgressUpdate = prevProgress;
  e.OnProcessMessages = prevProcess;
  conn->OnErrorMessage = prevConnErr;
  if (!targetOk) return false;

  P.Errors.clear();
  for (const Held& h : held) {
    switch (h.What) {
      case Kind::Error:
        if (prevErr) prevErr(h.Sender, h.Text);
        else P.Errors.push_back(h.Text);
        break;
      case Kind::Log:
        if (prevLog) prevLog(h.Sender, h.Text);
        break;
      case Kind::ConnError:
        if (prevConnErr) prevConnErr(h.Sender, h.Text);
        else Err(h.Text);
        break;
    }
  }
  if (prevProgress && progressMax > 0) prevProgress(progressSender, progressMax, progressMax);
  Process();
  if (masterOk && errors.empty()) {
    Log(std::string("Database: ") + DatabaseName(conn) + " aberto.");
    return true;
  }
  // A connection that failed (a server that stopped answering) is why the reading failed.
  const std::string why = !connError.empty() ? connError : !errors.empty() ? errors.front() : "";
  return Fail(TUpgradeOutcome::Error, std::string("cannot read the catalog of the master database ") +
                                          DatabaseName(conn) + ": " +
                                          (why.empty() ? "unknown error" : why));
}
