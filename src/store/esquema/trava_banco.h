#pragma once
// One program per database file. The data module holds this lock on the embedded database file
// for its whole life, and whatever renames the file or puts another in its place (the damaged
// file set aside at start-up, the copy installed in its place, the restore of a copy) holds it
// for its own span: a second program on the same database folder is refused before it looks at
// the file, and no program renames or replaces a file another one has open.
//
// The lock is the system's lock (flock) on a file of the database folder, <file>.trava, opened
// for the whole time it is held: it dies with the process that holds it, however that process
// ends (SIGKILL or a power cut included), and the file itself is never removed, so two programs
// never lock two different files of one name. Within one process the lock is counted: several
// holders of the same database (the data module, a rename at start-up, a test that opens the
// database twice) share it, and it is given back when the last one goes.
//
// Not the close's lock (trava_fechamento.h, <file>.fechando), which keeps one close at a time
// among the windows of one program; and not used on a database server, made for several desks.
#include "erros.h"

#include <QString>

namespace orve {

struct EntradaTravaBanco;

// Another process holds the lock: the database file is open in another program. The text names
// the database's folder and, when the holder wrote it, the computer it runs on.
class ErroBancoEmUso : public ErroBanco {
public:
    ErroBancoEmUso(const QString& pasta_banco, const QString& estacao);
};

// The file whose lock stands for the database file `arquivo_banco`.
QString arquivo_trava_banco(const QString& arquivo_banco);

class TravaBanco {
public:
    // Takes (or shares, within this process) the lock of the database file `arquivo_banco`,
    // whose folder must exist. Throws ErroBancoEmUso when another process holds it. Where the
    // lock file can't be created (a read-only folder, where the engine can't write the database
    // either) or the file system has no locks, the object holds nothing and the program runs
    // on as before.
    explicit TravaBanco(const QString& arquivo_banco);
    ~TravaBanco();
    TravaBanco(const TravaBanco&) = delete;
    TravaBanco& operator=(const TravaBanco&) = delete;

    bool ativa() const { return entrada_ != nullptr; }

private:
    EntradaTravaBanco* entrada_ = nullptr; // this process's hold on the lock file
};

} // namespace orve
