#include "causa_sqlite.h"

#include <QtGlobal>

#include <sqlite3.h>

namespace orve {

// The engine's reason for a failure, in the user's words where it is a common one.
QString causa_sqlite(sqlite3* db, int codigo)
{
    switch (codigo & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("o disco está cheio");
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
        return QStringLiteral("não há permissão para gravar ali");
    case SQLITE_IOERR:
        return QStringLiteral("erro de leitura ou gravação no disco");
    case SQLITE_NOTADB:
        return QStringLiteral("o arquivo não é um banco de dados");
    case SQLITE_CORRUPT:
        return QStringLiteral("o conteúdo do arquivo está corrompido");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("o banco de dados está em uso por outro programa");
    case SQLITE_NOMEM:
        return QStringLiteral("falta memória");
    default:
        // The engine's own text is English: it goes to the program's warnings, its code here.
        if (db)
            qWarning("SQLite: %s", sqlite3_errmsg(db));
        return QStringLiteral("erro %1 do SQLite").arg(codigo);
    }
}

} // namespace orve
