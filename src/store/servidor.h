#pragma once
// The server form of the ORVEDBPX alias: instead of a folder, the engine's configuration may
// name a PostgreSQL database shared by several desks,
//     [aliases]
//     ORVEDBPX=postgresql:service=orve
//     ORVEDBPX=postgresql:host=servidor.local port=5432 dbname=orve user=ana sslmode=require
// that is "postgresql:" and the client library's own connection keywords (keyword=value,
// separated by blanks, a value with blanks in single quotes). A password never goes here: the
// client library's password file (~/.pgpass, mode 0600) or its service file holds it.
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace orve {

struct ConfiguracaoServidor {
    // The keywords in the order written, values unquoted. Never holds "password".
    QList<std::pair<QString, QString>> parametros;

    // The value of `chave`, empty when absent.
    QString valor(const QString& chave) const;
    // What a message may show of the server: database, user, host and port, or the service.
    QString descricao() const;
    // The keywords as the client library reads them, each value quoted where it needs it.
    QString conninfo() const;
};

// Reads the alias's text. Nothing when it names a folder (it does not start with
// "postgresql:"); the keywords when it names a server. Throws ErroBanco, with a message
// that says what is wrong, for a server form the client library could not read or one that
// carries a password.
std::optional<ConfiguracaoServidor> le_alias_servidor(const QString& alias);

// Opens the Qt Sql connection `nome_conexao` on the server. When it can't be opened, the
// connection is removed again and ErroBanco says in Portuguese whether the server could not
// be reached, refused the login, or has no such database, followed by the client library's
// own text.
void abre_conexao_servidor(const ConfiguracaoServidor& servidor, const QString& nome_conexao);

// Whether the Qt Sql connection `nome_conexao` is on a database server (PostgreSQL) rather
// than on the embedded database file.
bool conexao_no_servidor(const QString& nome_conexao);

// The name of this computer, as messages name a desk.
QString nome_estacao();

} // namespace orve
