#pragma once
// Pieces of the schema compatibilization that need no window: the reference database's
// connection string and the name of the customer database's backup.
#include <string>

namespace orbelo::run {

// The reference database as the customer's server reaches it. bancoMaster is the local path
// of the downloaded reference database; bancoDados the customer's connection string.
//  - a "305" in bancoDados (a port such as 3050) puts "/" + its four characters + ":" first;
//  - then "localhost" or "192.168" in bancoDados (any case) puts "localhost:" first, or only
//    "localhost" when the port was put there.
std::string CompletarBancoMaster(const std::string& bancoDados, const std::string& bancoMaster);

// Backup of the customer database in pasta (ending in a separator): the database file's name
// without its extension + " trc " + carimbo + ".fbk". A file of that name is never replaced:
// a second backup of the day gets " (2)", " (3)"... before the extension.
std::string NomeBackupBanco(const std::string& pasta, const std::string& bancoDados,
                            const std::string& carimbo);
// The start shared by every backup of bancoDados: its file's name + " trc".
std::string PrefixoBackupBanco(const std::string& bancoDados);

}  // namespace orbelo::run
