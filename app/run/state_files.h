#pragma once
// Names of the state files and the version description readers.
#include <chrono>
#include <cstdint>
#include <string>

namespace orbelo::run {

inline constexpr const char* kAtualizacaoIni = "Atualizacao.ini";       // installed version
inline constexpr const char* kAtualizacaoTemp = "AtualizacaoTemp.ini";  // lock + pending version
inline constexpr const char* kAtualizacaoT = "AtualizacaoT.ini";        // station sync's copy
inline constexpr const char* kAcessoInp = "Acesso.inp";
inline constexpr const char* kVersaoErro = "Versao_erro.txt";
inline constexpr const char* kVersaoAux = "VersaoAux.bat";
inline constexpr const char* kSecaoVersao = "Atualiza";
inline constexpr const char* kChaveVersao = "Versao";
// Shown in lbVersaoAtual when no installed version description exists.
inline constexpr const char* kSemVersaoLocal = "Atualizacao.ini não existe no servidor local.";

// Largest version description accepted (the notes shown to the user included): one larger
// is refused when downloaded and not read.
inline constexpr std::int64_t kTamanhoMaximoDescricao = 64 * 1024;

// Value Atualiza/Versao of the INI file (names matched without regard to case);
// padrao when the file, the section or the key is missing, or the file is larger than
// kTamanhoMaximoDescricao.
std::string LerVersaoIni(const std::string& arquivo, const std::string& padrao);

// Why a downloaded version must not be offered, empty when it may be: a version that is no
// date ("Versão inválida no servidor"), or one whose date is older than the installed version's
// ("Versão mais antiga que a instalada": a replayed old release; the vendor rolls back by
// publishing the old files under a new version). An installed version that is no date (none
// installed) refuses nothing.
std::string RecusaVersao(const std::string& baixada, const std::string& instalada,
                         const std::string& formatoData);

// True when the file exists and its modification time plus 30 minutes is not earlier
// than agora (another station's fresh lock).
bool TravaRecente(const std::string& arquivo, std::chrono::system_clock::time_point agora);

}  // namespace orbelo::run
