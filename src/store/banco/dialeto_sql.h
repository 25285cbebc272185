#pragma once
// The few places where the two engines the live tables may be on (the embedded SQLite file,
// a PostgreSQL server shared by several desks) speak SQL differently. Every other statement of
// the store is written once, in SQL both take. Nothing outside the store builds SQL.
#include "estrutura_tabelas.h"

#include <QString>
#include <QVariant>

class QSqlDatabase;

namespace orve {

enum class Motor { SQLite, PostgreSQL };

// A table or field name as a quoted SQL identifier, in lower case (the same name on both engines).
QString identificador_sql(const QString& nome);

// The engine of the Qt Sql connection named `conexao` (SQLite when it is not open).
Motor motor_da_conexao(const QString& conexao);
Motor motor_do_banco(const QSqlDatabase& db);

// The column type of a field of the layout. On the server money is NUMERIC (exact decimal),
// dates DATE and the row's position a column of its own ("rowid", which the embedded engine
// keeps by itself).
QString sql_tipo_coluna(Motor motor, const DefinicaoCampo& def);
// The columns a table of the layout starts with before its fields (empty on SQLite).
QString sql_colunas_proprias(Motor motor);

// The statement that reads the rowids of a selection as one text of comma-separated numbers
// (`onde`, `ordem`: its conditions and ORDER BY list, either may be empty). Without an order
// they come in no particular order.
QString sql_lista_rowids(Motor motor, const QString& tabela_sql, const QString& onde, const QString& ordem);

// A column as a dataset reads it: on SQLite texts and dates as their stored bytes (far
// cheaper to decode than the engine's conversion); on the server as the driver gives them.
QString sql_coluna_lida(Motor motor, const DefinicaoCampo& def);

// The number the leading digits of a text column make (0 when it starts with none), to order
// note numbers as numbers.
QString sql_numero_do_texto(Motor motor, const QString& coluna_sql);

// An INSERT statement made to give back the rowid of the row it adds (on the server through
// RETURNING; on SQLite the driver's last insert id gives it).
QString sql_insere_retornando(Motor motor, const QString& insercao);

// A money value as it is bound: on the server the decimal text of the double (the shortest
// text that reads back as the same double: 0.1 stays 0.1 in the NUMERIC column); on SQLite
// the double itself.
QVariant valor_monetario_sql(Motor motor, double valor);

// The schema version recorded in the database (0 when none is), and its writing. SQLite keeps
// it in the file's header; the server in a table of one row.
int le_versao_esquema(QSqlDatabase& db);
void grava_versao_esquema(QSqlDatabase& db, int versao);

// Whether an engine's error says a UNIQUE index refused a second row with the same key.
bool erro_de_chave_duplicada(const QString& codigo_nativo);

// The clause that ends a SELECT so that the rows it reads stay as read until the transaction
// ends: on the server they are locked against deletion and change by other desks (FOR SHARE);
// on SQLite nothing, since a write transaction there already keeps out every other writer.
QString sql_trava_linhas_lidas(Motor motor);

} // namespace orve
