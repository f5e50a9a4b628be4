/*
 * Reads and writes the version recorded in the customer database, each over a short connection
 * that ConfigurarConexao sets up. GravarVersaoBanco takes the version and description from the
 * downloaded description file and converts them from UTF-8 to WIN1252 before binding. It then runs
 * two statements, each committed or rolled back on its own. LerVersaoBanco converts the stored
 * version back to UTF-8 and turns any exception into "erro". Desfazer rolls back only an active
 * transaction and swallows an FbError from the rollback, so the cleanup cannot replace the error
 * already being handled.
 */
#include "app/run/version_record.h"

#include "app/run/cp1252.h"
#include "app/run/db_connection.h"
#include "app/run/file_access.h"
#include "app/run/state_files.h"
#include "app/run/text_file.h"

namespace orbelo::run {

namespace {

// The server reads "yyyy-mm-dd" unambiguously; a "dd/mm/yyyy" text would be taken as
// month/day by a DATE column.
std::string DataParaBanco(DataHora data) {
  return FormatarData(data, "yyyy-mm-dd");
}

void Desfazer(FbTransaction& t) {
  try {
    if (t.active()) t.rollback();
  } catch (const FbError&) {
  }
}

}  // namespace

std::string VersaoDaDescricao(const std::vector<std::string>& linhas) {
  // A header alone, or an empty file, gives an empty version.
  if (linhas.size() < 2) return {};
  // Counted in single-byte characters, as stored.
  std::string linha = Utf8ParaCp1252(linhas[1]);
  // At least eight bytes are needed so that offset 7 holds a character; substr clips at the end,
  // so a 15-byte line gives its last 8 characters rather than 20.
  if (linha.size() < 8) return {};
  // The slice goes back to UTF-8 for callers; GravarVersaoBanco converts it to WIN1252 again
  // before binding.
  return Cp1252ParaUtf8(linha.substr(7, 20));
}

void GravarVersaoBanco(EstadoAtualizacao& estado, DataHora data) {
  const std::string pendente = estado.PastaAtualizacao + kAtualizacaoTemp;
  // With no description there is nothing to record; if writing the note itself fails, the error is
  // ignored.
  if (!arquivos::Existe(pendente)) {
    try {
      GravarLinhas(estado.PastaCorrente + kVersaoErro,
                   {"Não encontado o arquivo AtualizacaoTemp.ini para lançar na tabela do banco."});
    } catch (const ErroArquivo&) {
    }
    return;
  }
  std::vector<std::string> linhas = LerLinhas(pendente);
  const std::string versao = Utf8ParaCp1252(VersaoDaDescricao(linhas));
  std::string descricao;
  // Every line after the header, each ended by CRLF: a header plus "a" and "b" gives "a\r\nb\r\n".
  for (size_t i = 1; i < linhas.size(); ++i) descricao += Utf8ParaCp1252(linhas[i]) + "\r\n";

  ConexaoVersao c;
  ConfigurarConexao(c, estado);
  c.banco.open();  // a failure here is the caller's error path
  // One transaction serves both statements, and each statement commits on its own.
  c.transacao.start();

  try {
    // The version comes from a downloaded file: bound as a parameter, never spliced in.
    c.consulta.setSQL(
        "Update Configuracoes Set \r\n"
        " Configuracoes.DTUltimaAtualizacao = :DTUltimaAtualizacao, \r\n"
        " Configuracoes.versao = :versao");
    c.consulta.paramByName("DTUltimaAtualizacao").setString(DataParaBanco(data));
    c.consulta.paramByName("versao").setString(versao);
    c.consulta.execute();
    c.transacao.commit();
  } catch (const FbError&) {
    // A failure here is reported, and the second statement still runs instead of the function
    // returning.
    Desfazer(c.transacao);
    estado.Aviso("Erro ao atualizar Tabela Configurações!");
  }

  try {
    c.consulta.close();
    c.consulta.setSQL(
        "update or insert into atualizacoesvianet(\r\n"
        "   id_versao,\r\n"
        "   descricao)\r\n"
        "values(\r\n"
        "   :id_versao,\r\n"
        "   :descricao)");
    c.consulta.paramByName("id_versao").setString(versao);
    // The description goes into a blob, so its length is not bound by the version's 20 characters.
    c.consulta.paramByName("Descricao").setBlob(descricao);
    c.consulta.execute();
    c.transacao.commit();
  } catch (const FbError&) {
    Desfazer(c.transacao);
    estado.Aviso("Erro ao atualizar Atualizações via Net!");
  }
  // The cursor and connection are closed outside both try blocks, so they are released whichever
  // statement failed.
  c.consulta.close();
  c.banco.close();
}

std::string LerVersaoBanco(const EstadoAtualizacao& estado) {
  ConexaoVersao c;
  std::string versao;
  // Here the connection setup sits inside the try, so a failed open also gives "erro" instead of
  // throwing.
  try {
    ConfigurarConexao(c, estado);
    c.banco.open();
    c.transacao.start();
    c.consulta.setSQL("Select first 1 Configuracoes.versao \r\nFrom configuracoes ");
    c.consulta.open();
    if (!c.consulta.eof()) versao = Cp1252ParaUtf8(c.consulta.field(0).asString());
  } catch (const std::exception&) {
    versao = "erro";
  }
  // The read only queries, so the transaction is rolled back rather than committed.
  Desfazer(c.transacao);
  c.consulta.close();
  c.banco.close();
  return versao;
}

}  // namespace orbelo::run
