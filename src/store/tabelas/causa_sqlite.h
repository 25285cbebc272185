#pragma once

#include <QString>

struct sqlite3;

namespace orve {

// Why a SQLite call on a file failed, in the user's words for the common causes (disk full, no
// permission, not a database, damaged); otherwise the engine's code, its English text going to
// the program's warnings only. `db` may be null.
QString causa_sqlite(sqlite3* db, int codigo);

} // namespace orve
