/*
 * Turns the two permission values of the version description into PermissaoDados and judges
 * upgrade hazards against them. LerPermissao parses one value, Cobre matches one object, and
 * RiscoPermitido decides one hazard. RiscosRecusados applies RiscoPermitido to a whole list and
 * keeps the refused hazards.
 */
#include "app/run/permissoes.h"

#include <algorithm>
#include <cctype>

#include "app/run/ini_file.h"
#include "app/run/state_files.h"

namespace orbelo::run {

namespace {

std::string Aparado(const std::string& texto) {
  const auto inicio = texto.find_first_not_of(" \t");
  if (inicio == std::string::npos) return {};
  const auto fim = texto.find_last_not_of(" \t");
  return texto.substr(inicio, fim - inicio + 1);
}

std::string Minusculas(std::string texto) {
  std::transform(texto.begin(), texto.end(), texto.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return texto;
}

// "COLUMN PRODUTOS.PRECO" -> "PRODUTOS.PRECO"; "TABLE PRODUTOS" -> "PRODUTOS".
std::string NomeDoObjeto(const std::string& objeto) {
  // Everything after the first space is the name; a text with no space is taken whole.
  const auto espaco = objeto.find(' ');
  return espaco == std::string::npos ? objeto : objeto.substr(espaco + 1);
}

bool Cobre(const PermissaoDados& permissao, const std::string& objeto) {
  if (permissao.todos) return true;
  const std::string nome = NomeDoObjeto(objeto);
  const auto ponto = nome.find('.');
  // Example: "COLUMN PRODUTOS.PRECO" gives nome "PRODUTOS.PRECO" and tabela "PRODUTOS", so an
  // entry equal to either one matches. The comparison is exact, including case.
  const std::string tabela = ponto == std::string::npos ? nome : nome.substr(0, ponto);
  return std::any_of(permissao.objetos.begin(), permissao.objetos.end(),
                     [&](const std::string& o) { return o == nome || o == tabela; });
}

}  // namespace

PermissaoDados LerPermissao(const std::string& valor) {
  PermissaoDados p;
  const std::string texto = Aparado(valor);
  const std::string m = Minusculas(texto);
  // The yes and no words are matched in lower case, but the list items below come from texto and
  // keep their case.
  if (m == "s" || m == "sim" || m == "1" || m == "true") {
    p.todos = true;
    return p;
  }
  if (m.empty() || m == "n" || m == "não" || m == "nao" || m == "0" || m == "false") return p;
  std::string item;
  // The loop runs one past the end so the last item is flushed. "PRODUTOS.PRECO, ITENS;" gives two
  // entries, and the empty item after ";" is dropped.
  for (size_t i = 0; i <= texto.size(); ++i) {
    if (i == texto.size() || texto[i] == ',' || texto[i] == ';') {
      if (const std::string nome = Aparado(item); !nome.empty()) p.objetos.push_back(nome);
      item.clear();
    } else {
      item += texto[i];
    }
  }
  return p;
}

PermissoesVersao LerPermissoes(const std::string& arquivoIni) {
  const IniFile ini(arquivoIni);
  PermissoesVersao p;
  p.remover = LerPermissao(ini.ReadString(kSecaoVersao, "PermiteRemover", ""));
  p.perda = LerPermissao(ini.ReadString(kSecaoVersao, "PermitePerda", ""));
  return p;
}

bool RiscoPermitido(const PermissoesVersao& permissoes, const TUpgradeHazard& risco) {
  // A blocking hazard is refused before its kind is looked at, even when a permission would cover
  // it.
  if (risco.Blocking) return false;
  switch (risco.Kind) {
    case TUpgradeHazardKind::DataRemoved:
      return Cobre(permissoes.remover, risco.Object);
    case TUpgradeHazardKind::Lossy:
      return Cobre(permissoes.perda, risco.Object);
    case TUpgradeHazardKind::Rebuild:
    case TUpgradeHazardKind::LogicDiffers:
      return true;
    case TUpgradeHazardKind::NotNull:
    case TUpgradeHazardKind::Violation:
    case TUpgradeHazardKind::Damaged:
      return false;
  }
  // Reached only by a kind value outside the listed cases, which is refused.
  return false;
}

std::vector<TUpgradeHazard> RiscosRecusados(const PermissoesVersao& permissoes,
                                            const std::vector<TUpgradeHazard>& riscos) {
  std::vector<TUpgradeHazard> recusados;
  for (const TUpgradeHazard& r : riscos) {
    if (!RiscoPermitido(permissoes, r)) recusados.push_back(r);
  }
  return recusados;
}

}  // namespace orbelo::run
