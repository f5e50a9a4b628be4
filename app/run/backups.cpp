#include "app/run/backups.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/run/compatibilizacao.h"
#include "app/run/file_access.h"

namespace orbelo::run {

namespace {

struct Protegido {
  const char* arquivo;
  const char* prefixo;
  const char* extensao;
};

constexpr Protegido kProtegidos[] = {
    {"Orbelo.exe", "Orbelo trc ", ".exe"},
    {"Tabelas.tbl", "Tabelas trc ", ".tbl"},
    {"Versao.exe", "Versao trc ", ".exe"},
};

std::string Juntar(const std::string& pasta, const std::string& nome) {
  if (pasta.empty() || pasta.back() == '\\' || pasta.back() == '/') return pasta + nome;
  return pasta + "\\" + nome;
}

// Modification day as "yyyy/mm/dd", so that text order is date order.
std::string DiaTexto(const std::string& arquivo) {
  auto data = arquivos::Data(arquivo);
  if (!data) return {};
  std::time_t t = std::chrono::system_clock::to_time_t(*data);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

bool BackupDeBanco(const std::string& nome) {
  if (nome.size() < 4) return false;
  std::string fim = nome.substr(nome.size() - 4);
  for (char& c : fim) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return fim == ".fbk";
}

}  // namespace

std::string NomeBackup(const std::string& arquivo, const std::string& carimbo) {
  for (const auto& p : kProtegidos) {
    if (arquivo == p.arquivo) return std::string(p.prefixo) + carimbo + p.extensao;
  }
  return {};
}

void FazerBackupsDatados(EstadoAtualizacao& estado) {
  for (const auto& p : kProtegidos) {
    std::string arquivo = Juntar(estado.PastaAtualizacao, p.arquivo);
    if (!arquivos::Existe(arquivo)) continue;
    std::string backup = Juntar(estado.PastaAtualizacao, NomeBackup(p.arquivo, estado.CarimboData));
    if (arquivos::Existe(backup)) continue;
    arquivos::Copiar(arquivo, backup);
  }
}

bool RestaurarBackup(EstadoAtualizacao& estado, const std::string& arquivo) {
  std::string nome = NomeBackup(arquivo, estado.CarimboData);
  if (nome.empty()) return false;
  std::string backup = Juntar(estado.PastaAtualizacao, nome);
  if (!arquivos::Existe(backup)) return false;
  std::string destino = Juntar(estado.PastaAtualizacao, arquivo);
  arquivos::Apagar(destino);
  return arquivos::Renomear(backup, destino);
}

void RestaurarBackupsAusentes(EstadoAtualizacao& estado) {
  for (const char* arquivo : {"Orbelo.exe", "Tabelas.tbl"}) {
    if (!arquivos::Existe(Juntar(estado.PastaAtualizacao, arquivo))) {
      RestaurarBackup(estado, arquivo);
    }
  }
}

void RestaurarBackupsErro(EstadoAtualizacao& estado) {
  RestaurarBackup(estado, "Orbelo.exe");
  if (!arquivos::Existe(Juntar(estado.PastaAtualizacao, "Tabelas.tbl"))) {
    RestaurarBackup(estado, "Tabelas.tbl");
  }
}

void RestaurarArquivosCliente(EstadoAtualizacao& estado) {
  for (const char* arquivo : {"Orbelo.exe", "Tabelas.tbl"}) RestaurarBackup(estado, arquivo);
}

void LimparBackupsPrefixo(const std::string& pasta, const std::string& prefixo, bool banco) {
  std::vector<std::string> nomes;
  std::vector<std::string> datas;
  for (const auto& nome : arquivos::Listar(pasta)) {
    if (nome.compare(0, prefixo.size(), prefixo) != 0 || BackupDeBanco(nome) != banco) continue;
    nomes.push_back(nome);
    datas.push_back(DiaTexto(Juntar(pasta, nome)));
  }
  if (nomes.size() <= 2) return;
  size_t melhor = 0, segundo = 1;
  if (datas[1] > datas[0]) std::swap(melhor, segundo);
  for (size_t i = 2; i < nomes.size(); ++i) {
    if (datas[i] > datas[melhor]) {
      segundo = melhor;
      melhor = i;
    } else if (datas[i] > datas[segundo]) {
      segundo = i;
    }
  }
  for (size_t i = 0; i < nomes.size(); ++i) {
    if (i != melhor && i != segundo) arquivos::Apagar(Juntar(pasta, nomes[i]));
  }
}

void LimparBackups(EstadoAtualizacao& estado) {
  std::string& pasta = estado.PastaAtualizacao;
  if (pasta.empty() || (pasta.back() != '\\' && pasta.back() != '/')) pasta += '\\';
  for (const char* prefixo : {"Orbelo trc", "Tabelas trc", "Versao trc"}) {
    LimparBackupsPrefixo(pasta, prefixo);
  }
  if (!estado.BancoDados.empty())
    LimparBackupsPrefixo(pasta, PrefixoBackupBanco(estado.BancoDados), true);
  for (const char* prefixo : {"Orbelo21", "Orbelo30", "Versao trc"}) {
    LimparBackupsPrefixo(estado.PastaPrograma, prefixo);
  }
}

}  // namespace orbelo::run
