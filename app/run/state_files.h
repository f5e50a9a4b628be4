#pragma once
// Names of the state files and the version description readers.
#include <chrono>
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

// Value Atualiza/Versao of the INI file (names matched without regard to case);
// padrao when the file, the section or the key is missing.
std::string LerVersaoIni(const std::string& arquivo, const std::string& padrao);

// True when the file exists and its modification time plus 30 minutes is not earlier
// than agora (another station's fresh lock).
bool TravaRecente(const std::string& arquivo, std::chrono::system_clock::time_point agora);

}  // namespace orbelo::run
