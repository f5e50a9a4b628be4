/*
 * Turns the schema engine's steps, object names, hazards and results into Portuguese lines.
 * TextoRisco builds on TextoObjeto. TextoRecusa words a refusal and falls back to the engine's
 * error text. CausaCompatibilizacao picks one cause, in a fixed order, for a result that did not
 * converge.
 */
#include "app/run/textos_compatibilizacao.h"

#include <cstdio>
#include <utility>

namespace orbelo::run {

namespace {

std::string Linhas(std::int64_t n) {
  // Only exactly 1 is singular; 0 and 2 both take "linhas".
  return std::to_string(n) + (n == 1 ? " linha" : " linhas");
}

std::string Megabytes(std::int64_t bytes) {
  char texto[32];
  // Example: 1572864 bytes divided by 1048576 is 1.5, printed "1,5 MB" once the point becomes the
  // comma used as the decimal separator.
  std::snprintf(texto, sizeof texto, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  std::string s = texto;
  for (char& c : s) {
    if (c == '.') c = ',';
  }
  return s;
}

// A table at its record-format limit: the engine gives the counts on the hazard.
bool FormatosDeRegistro(const TUpgradeHazard& risco) {
  // A negative Now means the hazard carries no record-format counts.
  return risco.Formats.Now >= 0;
}

// A hazard no permission lets run: the statement would fail on the customer's data.
bool SempreRecusado(const TUpgradeHazard& risco) {
  // These kinds are refused whatever the version permits. The remaining non-blocking kinds depend
  // on permission.
  return risco.Blocking || risco.Kind == TUpgradeHazardKind::NotNull ||
         risco.Kind == TUpgradeHazardKind::Violation || risco.Kind == TUpgradeHazardKind::Damaged;
}

// The hazards of the result that the filtro keeps, each in one line, joined with "; "; empty
// when it keeps none.
template <typename Filtro>
std::string Riscos(const TUpgradeResult& resultado, Filtro filtro) {
  std::string texto;
  for (const TUpgradeHazard& r : resultado.Hazards) {
    if (!filtro(r)) continue;
    if (!texto.empty()) texto += "; ";
    texto += TextoRisco(r);
  }
  return texto;
}

// The engine's own text of a refusal, without its "refused: ".
std::string TextoDoMotor(const std::string& erro) {
  // rfind at position 0 only matches at the start, and 9 is the length of "refused: ". Example:
  // "refused: busy" gives "busy", and a text without the prefix is returned whole.
  return erro.rfind("refused: ", 0) == 0 ? erro.substr(9) : erro;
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
  // Reached only for a step value not listed above, which gets an empty text.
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
  // The longest matching prefix wins, and the space after each word keeps "UNIQUE" from matching
  // "UNIQUEX". Example: "UNIQUE INDEX UQ_X ON CLIENTES" matches both "UNIQUE " (7 characters) and
  // "UNIQUE INDEX " (13); the longer one gives "índice único UQ_X em CLIENTES".
  const std::pair<const char*, const char*>* melhor = nullptr;
  std::size_t tamanho = 0;
  for (const auto& tipo : kTipos) {
    const std::string palavra = std::string(tipo.first) + " ";
    if (objeto.rfind(palavra, 0) == 0 && palavra.size() > tamanho) {
      melhor = &tipo;
      tamanho = palavra.size();
    }
  }
  // With no match tamanho stays 0, so the whole text is kept and an unknown kind keeps the
  // engine's words.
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
      // A record-format hazard is a Violation that carries counts. It is tested first because its
      // text needs Now, Adds and Limit.
      if (FormatosDeRegistro(risco)) {
        texto = objeto + " já tem " + std::to_string(risco.Formats.Now) +
                " formatos de registro e a atualização acrescentaria até " +
                std::to_string(risco.Formats.Adds) + ", além dos " +
                std::to_string(risco.Formats.Limit) +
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
  // A negative Rows means the rows were not counted and nothing is added; 1 row adds " (1 linha)".
  if (risco.Rows >= 0) texto += " (" + Linhas(risco.Rows) + ")";
  return texto;
}

std::string TextoRecusa(const TUpgradeResult& resultado) {
  const std::string& objeto = resultado.RefusalObject;
  const std::string& detalhe = resultado.RefusalDetail;
  std::string texto;
  switch (resultado.Refusal) {
    case TUpgradeRefusal::Lock:
      // Kinds worded only with their particulars leave texto empty when those are missing, and
      // that falls to the engine's text at the end.
      if (!detalhe.empty())
        texto = "outra compatibilização está em andamento neste banco (" + detalhe +
                "); tente de novo quando ela terminar";
      break;
    case TUpgradeRefusal::InUse:
      if (!detalhe.empty()) texto = "o banco do cliente está em uso por outro processo: " + detalhe;
      break;
    case TUpgradeRefusal::ReadOnly:
      texto = "o banco do cliente está somente para leitura; nada foi alterado";
      break;
    case TUpgradeRefusal::Damaged:
      if (!detalhe.empty())
        texto = "o banco do cliente está danificado (" + detalhe + "); nada foi alterado";
      break;
    case TUpgradeRefusal::ScratchColumn:
      if (!objeto.empty())
        texto = "a coluna IBCTEMP da tabela " + objeto +
                ", deixada por uma compatibilização interrompida, guarda valores que nenhuma " +
                "outra coluna tem; foi mantida e nada foi alterado";
      break;
    case TUpgradeRefusal::RecordFormats:
      // Only the hazards this refusal concerns are listed. If none qualify, the text is empty and
      // the engine's error is used.
      texto = Riscos(resultado, FormatosDeRegistro);
      break;
    case TUpgradeRefusal::Hazards:
      texto = Riscos(resultado, SempreRecusado);
      break;
    case TUpgradeRefusal::None:
    case TUpgradeRefusal::Filter:
      break;
  }
  return texto.empty() ? TextoDoMotor(resultado.Error) : texto;
}

std::string CausaCompatibilizacao(const TUpgradeResult& resultado,
                                  const std::vector<TUpgradeHazard>& recusados) {
  // The order of precedence is: refused hazards, then the first failed statement, then the first
  // remaining difference, then the outcome, then the bare error.
  if (resultado.Converged()) return {};
  if (!recusados.empty()) {
    bool perda = false;
    for (const TUpgradeHazard& r : recusados) {
      // DataRemoved and Lossy are the kinds that SempreRecusado leaves to permission. When one of
      // them is present and not blocking, the heading says the version gave no permission.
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
      return "Recusado: " + TextoRecusa(resultado);
    case TUpgradeOutcome::Interrupted:
      return "Interrompido: " + resultado.Error;
    default:
      break;
  }
  // A result with no hazard, failure, difference or error text still gets a line.
  return resultado.Error.empty() ? std::string("Erro desconhecido") : "Erro: " + resultado.Error;
}

}  // namespace orbelo::run
