#pragma once
// Dated backups of the check run, their restore in the post-update run, and pruning.
#include <string>

#include "app/run/run_state.h"

namespace orbelo::run {

// Backup name of a file in the update folder: "Orbelo trc " + stamp + ".exe",
// "Tabelas trc " + stamp + ".tbl", "Versao trc " + stamp + ".exe"; empty for other names.
std::string NomeBackup(const std::string& arquivo, const std::string& carimbo);

// C15: for "Orbelo.exe", "Tabelas.tbl" and "Versao.exe" present in PastaAtualizacao,
// copy the file to its backup name (its date kept). The file itself stays where stations
// copy it from until a verified download replaces it, so a run that is killed or waits on an
// error box never leaves the folder without it. A backup of the same day is never replaced: a
// second accepted update that day keeps the first backup, the files of before the first
// update. Failures are silent.
void FazerBackupsDatados(EstadoAtualizacao& estado);

// Puts the day's backup of arquivo ("Orbelo.exe", "Tabelas.tbl" or "Versao.exe") back in
// PastaAtualizacao, replacing what is there. False when there is no such backup or the
// rename failed.
bool RestaurarBackup(EstadoAtualizacao& estado, const std::string& arquivo);

// P7: "Orbelo.exe" and "Tabelas.tbl" missing from PastaAtualizacao come back from the
// day's backups.
void RestaurarBackupsAusentes(EstadoAtualizacao& estado);

// P9 (after an error): the day's "Orbelo trc" backup replaces "Orbelo.exe"; a missing
// "Tabelas.tbl" comes back from its backup.
void RestaurarBackupsErro(EstadoAtualizacao& estado);

// After a failed compatibilization: "Orbelo.exe" and "Tabelas.tbl" are replaced by the day's
// backups (where they exist), so the stations keep the client that matches the old schema.
void RestaurarArquivosCliente(EstadoAtualizacao& estado);

// Keeps the two files of latest modification day whose names begin with prefixo (exact
// case) among the ordinary files of pasta, and deletes the rest. Ties keep the file first
// in name order (compared without regard to letter case).
// Database backups (".fbk") are a kind of their own: with banco false they are never counted,
// so a database named like the client program cannot push out the program's backups.
void LimparBackupsPrefixo(const std::string& pasta, const std::string& prefixo, bool banco = false);

// Z5: appends "\" to PastaAtualizacao when missing, prunes "Orbelo trc", "Tabelas trc",
// "Versao trc" there and "Orbelo21", "Orbelo30", "Versao trc" in PastaPrograma. The customer
// database's backups (NomeBackupBanco) are pruned there the same way: each is a whole copy.
void LimparBackups(EstadoAtualizacao& estado);

}  // namespace orbelo::run
