#pragma once
// The live tables' schema: made on a new database (with the installation's list of
// municipalities), checked on a server database, and brought up to this program's version on
// an older one.
#include <QString>

class QSqlDatabase;

namespace orve {

// Name of the database connection every dataset addresses.
inline constexpr const char* nome_banco = "BANCO";

// The schema version this program writes into PRAGMA user_version.
int versao_esquema_atual();
// Brings the database open on the connection `nome_banco` up to this program's schema
// version (after a restore of an older copy). Throws ErroBanco when a change every window
// needs can't be made.
void atualiza_esquema_aberto();
// The database file of the program in `pasta_programa` (in the folder the alias names).
QString caminho_banco(const QString& pasta_programa);

// The database file in the folder `pasta` (the folder the alias names).
QString arquivo_do_banco(const QString& pasta);

// Makes the schema on a database open on `db` that has no table yet, or brings an existing
// database of ours up to this program's version. On the server, a database holding other
// tables, tables the user can't read and write, or a newer version is refused before anything
// is written (`descricao`: what the messages say of the server). Throws ErroBanco.
void preparar_banco(QSqlDatabase& db, const QString& descricao);

// Runs one fixed statement on `db`; throws the store's failure (lanca_falha_banco).
void executa_comando(QSqlDatabase& db, const QString& sql);

} // namespace orve
