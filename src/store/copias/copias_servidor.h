#pragma once
// Safety copies of a database on a PostgreSQL server.
//
// The copy is the server's own consistent dump (pg_dump, its custom format: every table as
// one snapshot of the database), written into the desk's own copy folder under the names the
// embedded database's copies take, with `.dump` in place of `.sqlite`, through the same
// steps: a temporary name, put on the medium, then its final name, then the pruning. It is
// restored by pg_restore in one transaction of the server: all of it or nothing.
//
// Where pg_dump is not installed, the program makes the copy itself: every table of the
// database's schema read in one REPEATABLE READ, READ ONLY transaction (one snapshot) on a
// connection of its own, written into an SQLite file (`.sqlite`) with each value as the
// server's own text of it; its restore empties those tables and fills them again in one
// transaction.
//
// The server's tools are run with a list of arguments (never through a shell) and never get
// a password: the client library reads it from its own password file (~/.pgpass) or service
// file, as the program's own connection does. They never ask for one either.
#include "copias.h"
#include "servidor.h"

#include <QProcess>

#include <memory>
#include <optional>

namespace orve {

// The path of the server's tool `nome` ("pg_dump", "pg_restore"): in `pasta_programas` when
// given (only there), else on PATH, else the newest version installed under
// /usr/lib/postgresql/<version>/bin (preferred to the distribution's wrapper on PATH, which
// chooses by the local servers: a newer tool reads any older server). Empty when none.
QString programa_postgres(const QString& nome, const QString& pasta_programas = {});

// A copy of the database on `servidor` for `etapa`, in `pasta_banco`'s copy folder, then the
// pruning. Returns the copy's path (a `.sqlite` when pg_dump is missing). Throws ErroCopia,
// saying why in Portuguese with pg_dump's (or the server's) own words as detail, when the
// server can't be reached or refuses, or the copy can't be written (no space, no permission);
// no file is then left behind.
QString faz_copia_servidor(const ConfiguracaoServidor& servidor, const QString& pasta_banco, EtapaCopia etapa,
                           const RelogioCopias& relogio = {}, const QString& pasta_programas = {});

// A copy of the database on `servidor` that pg_dump writes while the caller goes on: started
// here, put on the medium and named by espera(). pg_dump takes its snapshot as it connects, so
// a change the caller commits only after espera() is not in the copy. Without pg_dump the
// program's own copy is made whole here. The constructor throws ErroCopia when pg_dump can't
// be started; a copy given up (destroyed before espera()) stops pg_dump and leaves no file.
// No pruning.
class CopiaServidorEmCurso {
public:
    CopiaServidorEmCurso(const ConfiguracaoServidor& servidor, const QString& pasta_banco, EtapaCopia etapa,
                         const RelogioCopias& relogio = {}, const QString& pasta_programas = {});
    ~CopiaServidorEmCurso();
    CopiaServidorEmCurso(const CopiaServidorEmCurso&) = delete;
    CopiaServidorEmCurso& operator=(const CopiaServidorEmCurso&) = delete;

    // Why the copy failed, when it is over and failed; without waiting (nothing while pg_dump
    // still runs).
    std::optional<QString> falha();
    // Waits for pg_dump and gives the copy its final name; returns its path. Throws ErroCopia.
    QString espera();

private:
    void termina();

    QString erro_;
    QString final_;
    std::unique_ptr<QProcess> processo_;
    std::optional<QString> falha_;
    bool pronta_ = false;
};

// Replaces the database on `servidor` by the copy `copia`: the copy is read through first (a
// damaged one is refused), the current database is copied first (step "antes da
// restauração"), then, in one transaction, pg_restore replaces every object of a `.dump`, or
// the tables of a `.sqlite` made without pg_dump are emptied and filled again (refused when it
// holds a table or column the server's database has not). Throws ErroCopia when any of that fails; the server's database is then as it
// was. The caller re-reads its datasets.
void restaura_copia_servidor(const ConfiguracaoServidor& servidor, const QString& pasta_banco, const QString& copia,
                             const RelogioCopias& relogio = {});

// The mark in the header (application id) of an SQLite file made as a server's copy without
// pg_dump, and whether `arquivo` bears it: such a file never takes the place of the embedded
// database, nor is an SQLite file without it restored on the server.
inline constexpr quint32 marca_copia_servidor = 0x4F525653; // "ORVS"
bool exportacao_do_servidor(const QString& arquivo);

// For le_detalhes: reads the `.dump` copy through with pg_restore (damaged when it can't) and
// counts its rows of MOVIMENTO (notes) and CADASTRO (units).
void le_detalhes_copia_servidor(Copia& copia);

} // namespace orve
