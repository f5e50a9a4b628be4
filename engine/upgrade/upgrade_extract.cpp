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

// What the master's reading reports is held and handed on later, on the calling thread and
// after the target's reading, so that the caller's handlers run on the calling thread only and
// see what a reading of the target, then of the master, would show them; the structures are
// built as they would be.
TMasterReading::TMasterReading(TUpgradePass& P, TDBCConnectionIBX* Conn) : FPass(P), FConn(Conn) {
  TIBDBExtract& e = P.ExtractMaster;
  FPrevErr = e.OnErrorMessage;
  FPrevLog = e.OnLogNextLine;
  FPrevProgress = e.OnProgressUpdate;
  FPrevProcess = e.OnProcessMessages;
  FPrevConnErr = Conn->OnErrorMessage;
  e.OnErrorMessage = [this](void* Sender, const std::string& Text) {
    FErrors.push_back(Text);
    FHeld.push_back({Kind::Error, Sender, Text});
  };
  e.OnLogNextLine = [this](void* Sender, const std::string& Text) {
    FHeld.push_back({Kind::Log, Sender, Text});
  };
  e.OnProgressUpdate = [this](void* Sender, int, int Max) {
    FProgressSender = Sender;
    FProgressMax = Max;
  };
  e.OnProcessMessages = nullptr;
  Conn->OnErrorMessage = [this](void* Sender, const std::string& Text) {
    FConnError = Text;
    FHeld.push_back({Kind::ConnError, Sender, Text});
  };
  e.DBCConnection = Conn;
  e.SetDBStructure(&P.Master);
  FDone = std::async(std::launch::async, [this]() -> bool {
    bool ok = false;
    try {
      FPass.Master.Clear();
      ok = FPass.ExtractMaster.ExtractDatabase();
    } catch (const std::exception& x) {
      FErrors.push_back(x.what());
    }
    FConn->SetConnected(false);
    return ok;
  });
}

TMasterReading::~TMasterReading() {
  if (!FWaited) Wait(nullptr);
}

void TMasterReading::Wait(const std::function<void()>& Process) {
  if (FWaited) return;
  // The caller's window stays responsive while the master's reading ends.
  while (FDone.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (Process) Process();
  FOk = FDone.get();
  FWaited = true;
  TIBDBExtract& e = FPass.ExtractMaster;
  e.OnErrorMessage = FPrevErr;
  e.OnLogNextLine = FPrevLog;
  e.OnProgressUpdate = FPrevProgress;
  e.OnProcessMessages = FPrevProcess;
  FConn->OnErrorMessage = FPrevConnErr;
}

void TMasterReading::HandOn(std::vector<std::string>& PassErrors,
                            const std::function<void(const std::string&)>& Err) {
  for (const Held& h : FHeld) {
    switch (h.What) {
      case Kind::Error:
        if (FPrevErr) FPrevErr(h.Sender, h.Text);
        else PassErrors.push_back(h.Text);
        break;
      case Kind::Log:
        if (FPrevLog) FPrevLog(h.Sender, h.Text);
        break;
      case Kind::ConnError:
        if (FPrevConnErr) FPrevConnErr(h.Sender, h.Text);
        else Err(h.Text);
        break;
    }
  }
  if (FPrevProgress && FProgressMax > 0) FPrevProgress(FProgressSender, FProgressMax, FProgressMax);
}

std::string TMasterReading::Why() const {
  return !FConnError.empty() ? FConnError : !FErrors.empty() ? FErrors.front() : std::string();
}

std::unique_ptr<TMasterReading> TSchemaUpgrade::TImpl::StartMasterReading(TUpgradePass& P) {
  if (!Self.Options.MasterScript.empty() || !Self.Options.TargetScript.empty() ||
      !CanReadApart(MasterConn, TargetConn))
    return nullptr;
  return std::make_unique<TMasterReading>(P, MasterConn);
}

bool TSchemaUpgrade::TImpl::FinishBoth(TUpgradePass& P, std::unique_ptr<TMasterReading> Master) {
  const bool targetOk = ExtractSide(P, P.ExtractTarget, P.Target, TargetConn, "target");
  Master->Wait([this] { Process(); });
  if (!targetOk) return false;

  P.Errors.clear();
  Master->HandOn(P.Errors, [this](const std::string& Text) { Err(Text); });
  Process();
  if (Master->Ok()) {
    Log(std::string("Database: ") + DatabaseName(MasterConn) + " aberto.");
    return true;
  }
  const std::string why = Master->Why();
  return Fail(TUpgradeOutcome::Error, std::string("cannot read the catalog of the master database ") +
                                          DatabaseName(MasterConn) + ": " +
                                          (why.empty() ? "unknown error" : why));
}

// The master is read on a second thread while the target is read on this one.
bool TSchemaUpgrade::TImpl::ExtractBothAtOnce(TUpgradePass& P) {
  if (!CanReadApart(MasterConn, TargetConn))
    return ExtractSide(P, P.ExtractTarget, P.Target, TargetConn, "target") &&
           ExtractSide(P, P.ExtractMaster, P.Master, MasterConn, "master");
  return FinishBoth(P, std::make_unique<TMasterReading>(P, MasterConn));
}
