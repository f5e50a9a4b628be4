#include "app/run/textos_compatibilizacao.h"

#include <cstdio>
#include <regex>
#include <utility>

namespace orbelo::run {

namespace {

std::string Linhas(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " linha" : " linhas");
}

std::string Megabytes(std::int64_t bytes) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  std::string s = texto;
  for (char& c : s) {
    if (c == '.') c = ',';
  }
  return s;
}

// The part of texto between antes and depois (to its end when depois is empty); false when
// antes is not in it.
bool Entre(const std::string& texto, const std::string& antes, const std::string& depois,
           std::string& parte) {
  const auto inicio = texto.find(antes);
  if (inicio == std::string::npos) return false;
  const auto de = inicio + antes.size();
  const auto ate = depois.empty() ? std::string::npos : texto.find(depois, de);
  parte = texto.substr(de, ate == std::string::npos ? std::string::npos : ate - de);
  return true;
}

// A table at its record-format limit: the engine gives it as a blocking violation of the
// table, with the counts only in its detail text.
bool FormatosDeRegistro(const TUpgradeHazard& risco, std::string& agora, std::string& acrescenta,
                        std::string& limite) {
  if (risco.Kind != TUpgradeHazardKind::Violation || risco.Object.rfind("TABLE ", 0) != 0)
    return false;
  static const std::regex kFormatos(
      R"(has (\d+) record formats and the upgrade adds up to (\d+), past the (\d+))");
  std::smatch m;
  if (!std::regex_search(risco.Detail, m, kFormatos)) return false;
  agora = m[1];
  acrescenta = m[2];
  limite = m[3];
  return true;
}

}  // namespace

std::string TextoEtapa(TUpgradeStep etapa, std::int64_t quantidade) {
  switch (etapa) {
    case TUpgradeStep::Reading:
      return "Lendo a estrutura dos bancos...";
    case TUpgradeStep::Comparing:
      return "Comparando os bancos...";
    case TUpgradeStep::Checking:
      return "Conferindo os dados do banco do cliente...";
    case TUpgradeStep::BackingUp:
      return quantidade > 0 ? "Copiando o banco do cliente: " + Megabytes(quantidade)
                            : "Copiando o banco do cliente...";
    case TUpgradeStep::Running:
      return "Executando " + std::to_string(quantidade) +
             (quantidade == 1 ? " alteração..." : " alterações...");
    case TUpgradeStep::Verifying:
      return "Conferindo o resultado...";
  }
  return {};
}

std::string TextoObjeto(const std::string& objeto) {
  static const std::pair<const char*, const char*> kTipos[] = {
      {"TABLE", "tabela"},
      {"COLUMN", "coluna"},
      {"VIEW", "visão"},
      {"INDEX", "índice"},
      {"UNIQUE INDEX", "índice único"},
      {"CONSTRAINT", "restrição"},
      {"PRIMARY KEY", "chave primária"},
      {"UNIQUE", "restrição única"},
      {"FOREIGN KEY", "chave estrangeira"},
      {"CHECK", "verificação"},
      {"DOMAIN", "domínio"},
      {"PROCEDURE", "procedimento"},
      {"TRIGGER", "gatilho"},
      {"GENERATOR", "gerador"},
      {"SEQUENCE", "sequência"},
      {"EXCEPTION", "exceção"},
      {"FUNCTION", "função"},
      {"PACKAGE", "pacote"},
      {"ROLE", "papel"},
      {"DATABASE", "banco"},
  };
  const std::pair<const char*, const char*>* melhor = nullptr;
  std::size_t tamanho = 0;
  for (const auto& tipo : kTipos) {
    const std::string palavra = std::string(tipo.first) + " ";
    if (objeto.rfind(palavra, 0) == 0 && palavra.size() > tamanho) {
      melhor = &tipo;
      tamanho = palavra.size();
    }
  }
  std::string nome = objeto.substr(tamanho);
  // "UQ_X ON CLIENTES": the table an index or a constraint belongs to.
  if (const auto em = nome.find(" ON "); em != std::string::npos) nome.replace(em, 4, " em ");
  if (!melhor) return nome;
  return std::string(melhor->second) + " " + nome;
}

std::string TextoRisco(const TUpgradeHazard& risco) {
  const std::string objeto = TextoObjeto(risco.Object);
  std::string texto;
  switch (risco.Kind) {
    case TUpgradeHazardKind::DataRemoved:
      texto = "removeria os dados de " + objeto;
      break;
    case TUpgradeHazardKind::Lossy:
      texto = "perderia valores de " + objeto + " (arredondados ou cortados)";
      break;
    case TUpgradeHazardKind::NotNull:
      texto = objeto + " passaria a exigir valor, mas há linhas sem valor";
      break;
    case TUpgradeHazardKind::Violation: {
      std::string agora, acrescenta, limite;
      if (FormatosDeRegistro(risco, agora, acrescenta, limite)) {
        texto = objeto + " já tem " + agora + " formatos de registro e a atualização " +
                "acrescentaria até " + acrescenta + ", além dos " + limite +
                " que o Firebird permite; um backup e uma restauração do banco (gbak) zeram " +
                "a contagem";
      } else if (risco.Object.rfind("TABLE ", 0) == 0) {
        // A table is no rule the rows could break: the engine's own words say what stops it.
        texto = objeto + ": " + risco.Detail;
      } else {
        texto = "os dados do cliente violam " + objeto;
      }
      break;
    }
    case TUpgradeHazardKind::Rebuild:
      texto = objeto + " será refeita com uma cópia dos dados";
      break;
    case TUpgradeHazardKind::LogicDiffers:
      texto = objeto + " ficou diferente da versão nova";
      break;
    case TUpgradeHazardKind::Damaged:
      texto = "o banco do cliente está danificado (" + objeto + ")";
      break;
  }
  if (risco.Rows >= 0) texto += " (" + Linhas(risco.Rows) + ")";
  return texto;
}

std::string TextoRecusa(const std::string& erro) {
  std::string parte;
  if (Entre(erro, "another upgrade is running on this database (", "); try again", parte))
    return "outra compatibilização está em andamento neste banco (" + parte +
           "); tente de novo quando ela terminar";
  if (Entre(erro, "the target is in use by another process (another upgrade?): ", "", parte))
    return "o banco do cliente está em uso por outro processo: " + parte;
  if (erro.rfind("refused: the target database ", 0) == 0 &&
      erro.find(" is read-only; nothing was changed") != std::string::npos)
    return "o banco do cliente está somente para leitura; nada foi alterado";
  if (Entre(erro, " is damaged: ", "; nothing was changed", parte))
    return "o banco do cliente está danificado (" + parte + "); nada foi alterado";
  if (Entre(erro, "refused: column IBCTEMP of table ", " left by an interrupted upgrade", parte))
    return "a coluna IBCTEMP da tabela " + parte +
           ", deixada por uma compatibilização interrompida, guarda valores que nenhuma outra " +
           "coluna tem; foi mantida e nada foi alterado";
  return erro.rfind("refused: ", 0) == 0 ? erro.substr(9) : erro;
}

std::string CausaCompatibilizacao(const TUpgradeResult& resultado,
                                  const std::vector<TUpgradeHazard>& recusados) {
  if (resultado.Converged()) return {};
  if (!recusados.empty()) {
    bool perda = false;
    for (const TUpgradeHazard& r : recusados) {
      perda = perda || (!r.Blocking && (r.Kind == TUpgradeHazardKind::DataRemoved ||
                                        r.Kind == TUpgradeHazardKind::Lossy));
    }
    std::string causa = perda ? "Recusado sem permissão da versão: " : "Recusado: ";
    for (std::size_t i = 0; i < recusados.size(); ++i) {
      if (i > 0) causa += "; ";
      causa += TextoRisco(recusados[i]);
    }
    return causa;
  }
  if (!resultado.Failures.empty()) {
    const TUpgradeFailure& f = resultado.Failures.front();
    std::string causa = "Falhou: " + f.Statement + ": " + f.Error;
    if (resultado.Failures.size() > 1)
      causa += " (e mais " + std::to_string(resultado.Failures.size() - 1) + ")";
    return causa;
  }
  if (!resultado.Remaining.empty()) {
    std::string causa = "Ainda diferente: " + resultado.Remaining.front();
    if (resultado.Remaining.size() > 1)
      causa += " (e mais " + std::to_string(resultado.Remaining.size() - 1) + ")";
    return causa;
  }
  switch (resultado.Outcome) {
    case TUpgradeOutcome::Refused:
      return "Recusado: " + TextoRecusa(resultado.Error);
    case TUpgradeOutcome::Interrupted:
      return "Interrompido: " + resultado.Error;
    default:
      break;
  }
  return resultado.Error.empty() ? std::string("Erro desconhecido") : "Erro: " + resultado.Error;
}

}  // namespace orbelo::run
