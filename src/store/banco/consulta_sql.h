#pragma once
// The one way the store's own lookups run a statement, and the SQL pieces they share.
#include "erros.h"

#include <QString>
#include <QVariant>

class QSqlQuery;

namespace orve {

// Runs `sql` on the connection named `conexao` with `parametros` bound in order, reading
// forward only; throws ErroBanco with the engine's message when it can't be prepared or run
// (ErroChaveDuplicada when a unique index refused a row).
// The one way the store's own lookups run a statement. `lida_entre_outras`: the result is
// read while the connection runs other statements; the server's driver then takes the whole
// result at once (a result it reads row by row is dropped by the next statement).
QSqlQuery executa_consulta(const QString& conexao, const QString& sql, const QVariantList& parametros = {},
                           bool lida_entre_outras = false);

// The SQL of the exact sum of a money column (0 when no row): each value rounded to the cent
// and the cents added as integers, so many values add up with no rounding error of their own.
QString soma_centavos_sql(const QString& coluna);

} // namespace orve
