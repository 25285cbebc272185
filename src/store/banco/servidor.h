#pragma once
// The server form of the ORVEDBPX alias: instead of a folder, the engine's configuration may
// name a PostgreSQL database shared by several desks,
//     [aliases]
//     ORVEDBPX=postgresql:service=orve
//     ORVEDBPX=postgresql:host=servidor.local port=5432 dbname=orve user=ana sslmode=require
// that is "postgresql:" and the client library's own connection keywords (keyword=value,
// separated by blanks, a value with blanks in single quotes), read by the client library itself
// (libpq). A password never goes here: the client library's password file (~/.pgpass, mode
// 0600) or its service file holds it.
#include "erros.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

class QSqlError;

namespace orve {

struct ConfiguracaoServidor {
    // The keywords as the client library read them (in its own order), values unquoted. Never
    // holds "password" nor "sslpassword".
    QList<std::pair<QString, QString>> parametros;

    // The value of `chave`, empty when absent.
    QString valor(const QString& chave) const;
    // What a message may show of the server: database, user, host and port, or the service.
    QString descricao() const;
    // The keywords as the client library reads them, each value quoted where it needs it.
    QString conninfo() const;
};

// Reads the alias's text. Nothing when it names a folder (it does not start with
// "postgresql:"); the keywords when it names a server. The text after "postgresql:" is parsed
// by the client library (PQconninfoParse), and only what it read is kept. Throws ErroBanco,
// with a message that says what is wrong, for a text the client library does not take (naming
// the word it did not understand), one that carries a password however the word is written
// ("PASSWORD", ";password", "sslpassword"), a dbname that is itself a connection text, or a
// value with a semicolon (the Qt driver turns it into a blank).
std::optional<ConfiguracaoServidor> le_alias_servidor(const QString& alias);

// Opens the Qt Sql connection `nome_conexao` on the server. When it can't be opened, the
// connection is removed again and ErroBanco says in Portuguese whether the server could not
// be reached, refused the login, or has no such database (the client library's own text, in
// English, goes to the program's warnings only).
void abre_conexao_servidor(const ConfiguracaoServidor& servidor, const QString& nome_conexao);
// Settings every session of the data module on the server gets once connected (text
// encoding, date style), whatever the server's own. Throws ErroBanco.
void ajusta_sessao_servidor(const QString& nome_conexao);

// The server did not answer: the connection to it was lost (the server restarted or went
// down, the network failed) and nothing of the operation that met it was stored. The next
// operation on the connection connects again (prepara_conexao).
class ErroServidorSemResposta : public ErroBanco {
public:
    using ErroBanco::ErroBanco;
};

// Throws the failure `erro` of a statement on the Qt Sql connection `conexao` as the store
// reports it. On the embedded file: ErroBanco with the engine's text (ErroChaveDuplicada for
// a unique index). On a server, always in Portuguese: ErroServidorSemResposta when the
// connection is lost (marked so, for the next operation to connect again); ErroChaveDuplicada
// for a unique index; otherwise ErroBanco saying what the server refused and its code. The
// driver's English text goes to the program's warnings only.
[[noreturn]] void lanca_falha_banco(const QSqlError& erro, const QString& conexao);
// The same failure on a server connection as a clause for a longer message ("o servidor não
// respondeu (a conexão com ele foi perdida)", "o servidor recusou a operação: … (código …)"),
// for connections of their own such as the copies'. A lost connection is marked so.
QString motivo_falha_servidor(const QSqlError& erro, const QString& conexao);
// Before an operation on `conexao`: a server connection lost since its last operation is
// opened again (the same keywords, the same session settings), and every open dataset on it
// reads its selection again. Not while the connection holds what a new one would not have
// (an open transaction, the close's lock: fixa_sessao): then the operation fails as the lost
// connection does, until that ends. Throws ErroServidorSemResposta when the server still does
// not answer. Nothing to do on the embedded file or on a connection that works.
void prepara_conexao(const QString& conexao);
// Whether the server connection `conexao` was found lost and not opened again yet.
bool conexao_perdida(const QString& conexao);
// Marks, for the time between the two calls (they nest), that the session of `conexao` holds
// something a new connection would not have: a lost connection is not opened again meanwhile.
void fixa_sessao(const QString& conexao);
void solta_sessao(const QString& conexao);

// What the readers of a connection (the datasets, which live above the connection) do when it
// is found lost (drop the reads kept open on it, reading nothing) and when it is opened again
// (read their selections again). The dataset sets them when the first dataset is made; before
// that there is nothing to drop or read again.
struct LeitoresConexao {
    void (*soltam)(const QString& conexao) = nullptr;
    void (*releem)(const QString& conexao) = nullptr;
};
void define_leitores_conexao(const LeitoresConexao& leitores);

// Whether the Qt Sql connection `nome_conexao` is on a database server (PostgreSQL) rather
// than on the embedded database file.
bool conexao_no_servidor(const QString& nome_conexao);

// The name of this computer, as messages name a desk.
QString nome_estacao();

} // namespace orve
