#pragma once
// Safety copies of the database, the check of a database file, and the restore of a copy.
//
// A copy of the embedded database is an image of its file read under the engine's read lock
// (the database runs with a rollback journal: while a reader holds that lock, no write reaches
// the file, so its bytes are one committed state), on a connection of its own, written into
// `copias/` beside the database under a temporary name, put on the medium (fsync) and only then
// given its final name, `orve-<yyyy-MM-dd>-<HHmm>-<etapa>.sqlite`. It costs about what a plain
// copy of the file costs.
//
// The engine's quick check then runs on the copy, on a thread of its own, while the user goes
// on. A copy that fails it holds a damaged database: it is renamed aside
// (`<name>.danificada`, never listed nor offered for restore) and the old copies are kept; only
// a copy that passed it lets the oldest copies be pruned, so a damaged database never takes the
// place of a good copy. Whatever was not checked yet (a run killed meanwhile) is checked again
// before it is restored (le_detalhes, copia_boa_mais_recente, restaura_copia).
//
// The copies do not reach into the data module: they are handed the paths, the connection's
// name or the server's parameters (OrigemCopia), and the caller re-reads its own tables.
//
// Nothing here writes over a damaged file: such a file is renamed aside
// (`<name>.danificado-<yyyy-MM-dd>`), together with its journal, and never deleted.
#include "erros.h"
#include "servidor.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orve {

// The step before which a copy is taken. The file name carries its short name.
enum class EtapaCopia {
    Fechamento,  // a month close ("fechamento")
    Regeneracao, // a regeneration ("regeneracao")
    Limpeza,     // "Limpar Banco de Dados" ("limpeza")
    Restauracao, // the database as it was before a restore ("antes-da-restauracao")
    Atualizacao, // a database of an older schema before its migration ("antes-da-atualizacao")
    Importacao,  // a unit's Paradox tables brought in ("antes-da-importacao")
};

// Short name in the file name, and the words shown to the user ("fechamento do mês" ...).
QString nome_etapa(EtapaCopia etapa);
QString descricao_etapa(EtapaCopia etapa);
// The step a copy was made before, as the user reads it ("fechamento do mês", ...); the short
// name itself when it is none of the program's.
QString etapa_legivel(const QString& etapa);

// What a look at a database file found.
enum class EstadoBanco {
    Bom,        // ours, of this program's schema version, and (when checked) whole
    Ausente,    // no file: a new database will be created
    MaisAntigo, // ours, of an older schema version: copied, then migrated
    Vazio,      // a file of zero bytes
    NaoEBanco,  // not an SQLite database (another kind of file, random bytes)
    Danificado, // an SQLite database that fails the quick check or can't be read
    Alheio,     // an SQLite database of another program (the live tables are missing)
    MaisNovo,   // ours, of a newer schema version than this program knows
};

struct Diagnostico {
    EstadoBanco estado = EstadoBanco::Bom;
    QString detalhe; // the engine's words, when it said something
    int versao = 0;  // PRAGMA user_version, when it could be read
    // The program can open the file as it is (a new one is created; an older one migrated).
    bool utilizavel() const
    {
        return estado == EstadoBanco::Bom || estado == EstadoBanco::Ausente || estado == EstadoBanco::MaisAntigo;
    }
};

// Looks at the database file `arquivo` without writing to it: the header, the live tables and
// the schema version; with `completo`, the engine's quick check too (its cost grows with the
// file, so start-up runs it off the window thread). Opens a connection of its own, so it may
// run on any thread. `versao_programa` is the schema version this program writes.
Diagnostico diagnostica_banco(const QString& arquivo, bool completo, int versao_programa);
// What was found, in Portuguese, for a message that names the file ("não é um banco de
// dados", "está danificado (...)").
QString descreve_diagnostico(const Diagnostico& d);

// A database that can't be opened as it is. The data module raises it before it writes
// anything to the file; start-up catches it and offers the newest good copy.
class ErroBancoDanificado : public ErroComTexto {
public:
    ErroBancoDanificado(QString arquivo, Diagnostico diagnostico);
    const QString& arquivo() const { return arquivo_; }
    const Diagnostico& diagnostico() const { return diagnostico_; }

private:
    QString arquivo_;
    Diagnostico diagnostico_;
};

// A copy that could not be made, or a restore that could not be done; the text says why, in
// Portuguese, naming the file or folder. Nothing was changed.
class ErroCopia : public ErroComTexto {
public:
    using ErroComTexto::ErroComTexto;
};

// The folder of the copies of the database in `pasta_banco`.
QString pasta_copias(const QString& pasta_banco);

struct Copia {
    QString arquivo;    // full path
    QDateTime quando;   // from the name
    QString etapa;      // short name of the step, from the name
    int sequencia = 0;  // copies of one minute, in the order made: 0 (the first), 2, 3 ...
    // Filled by le_detalhes:
    bool lida = false;
    bool danificada = false;
    QString problema; // why it can't be restored
    int notas = -1;
    int unidades = -1;
};

// The copies in `pasta_banco`'s copy folder, newest first (only the file names are read): the
// `.sqlite` copies of the embedded database and the `.dump` copies of a server's.
std::vector<Copia> lista_copias(const QString& pasta_banco);
// Checks `copia` (quick check, schema; a server's copy: read through whole by pg_restore) and
// counts its notes and units.
void le_detalhes(Copia& copia, int versao_programa);
// The newest copy of the embedded database that passes the check; empty `arquivo` when there
// is none.
Copia copia_boa_mais_recente(const QString& pasta_banco, int versao_programa);

// The clock the copies are named by (tests fix it).
using RelogioCopias = std::function<QDateTime()>;

// What a copy is taken of: the embedded database file (`arquivo_banco`, in `pasta_banco`), or
// the database on `servidor`, whose copies go to the desk's folder `pasta_banco`.
struct OrigemCopia {
    QString pasta_banco;
    QString arquivo_banco;
    std::optional<ConfiguracaoServidor> servidor;
};

// A copy of `origem` for `etapa`, then (the embedded database's, once checked) the pruning.
// Returns the copy's path. Throws ErroCopia when the copy can't be written (no space, no
// permission); the database is never touched. On a server, the copy is the server's own dump
// (faz_copia_servidor).
QString faz_copia(const OrigemCopia& origem, EtapaCopia etapa, const RelogioCopias& relogio = {});

// A copy for `etapa` taken before a step that changes the database, and done (on the medium,
// named) by conclui(), which the step calls before it commits its change. The constructor
// fixes what is copied: the embedded database's read lock is taken there (on a server,
// pg_dump's snapshot as it connects), and the bytes are written on a thread of their own (on a
// server by pg_dump, a process of its own) while the step reads and writes its files beside
// it; the change, committed only after conclui(), is never in the copy. The constructor throws
// ErroCopia when the copy can't be started; a server's copy given up (destroyed before
// conclui()) leaves no file, while the file's is finished and kept.
class CopiaArquivoEmCurso;
class CopiaServidorEmCurso;
class CopiaEmCurso {
public:
    CopiaEmCurso(const OrigemCopia& origem, EtapaCopia etapa, const RelogioCopias& relogio = {});
    ~CopiaEmCurso();
    CopiaEmCurso(const CopiaEmCurso&) = delete;
    CopiaEmCurso& operator=(const CopiaEmCurso&) = delete;

    // Why the copy failed, when that is known already; never waits.
    std::optional<QString> falha();
    // Waits for the copy to be whole, on the medium and named; returns its path. The
    // embedded database's copy is then checked off this thread (and the old copies pruned
    // once it passed); a server's copy prunes here. Throws ErroCopia.
    QString conclui();

private:
    QString pasta_banco_;
    QString pronta_;
    std::unique_ptr<CopiaArquivoEmCurso> arquivo_;
    std::unique_ptr<CopiaServidorEmCurso> servidor_;
};

// Waits for the checks of copies still running off the window thread (each one's pruning or
// setting aside done). The program's exit waits for them too.
void espera_verificacoes_copias();

// A copy of the embedded database file `arquivo_banco` (for the data module itself, before a
// migration), checked before this returns: a damaged database is refused with ErroCopia and its
// copy set aside.
QString faz_copia_verificada(const QString& arquivo_banco, EtapaCopia etapa, const RelogioCopias& relogio = {});

// Whether `copia` is a copy of a database on a server (a `.dump`, read by the server's
// own tools) rather than of the embedded database file (a `.sqlite`).
bool copia_do_servidor(const QString& copia);

// The steps every kind of copy shares. nome_nova_copia creates `pasta_banco`'s copy folder,
// removes what an interrupted copy left there, and gives the final path of a new copy for
// `etapa` (numbered after the copies of the same minute, whatever their kind). The copy is
// written as arquivo_parcial(final); conclui_copia puts it on the medium, gives it its final
// name and syncs the folder, or removes it and throws ErroCopia.
QString nome_nova_copia(const QString& pasta_banco, EtapaCopia etapa, const RelogioCopias& relogio, bool do_servidor);
QString arquivo_parcial(const QString& final);
void conclui_copia(const QString& final);

// Keeps, in `pasta_banco`'s copy folder, the newest 24 copies of closes and regenerations
// and the newest 10 of each of the other groups (cleanings and restores; migrations), never
// deleting the newest copy of a step. Returns the paths removed.
QStringList poda_copias(const QString& pasta_banco);

// Replaces the whole embedded database `arquivo_banco`, open on the connection `conexao`, by
// `copia`, atomically (one transaction of the engine): the copy is checked first (a damaged one
// is refused), the current database is copied and checked first (step "antes da
// restauração"). A copy of an older schema is then brought up to date by `atualiza_esquema`.
// Throws ErroCopia when any of that fails, or when another program has the database file open
// (trava_banco.h); the database is then as it was. The caller ends its readings before and
// re-reads its tables after. A database on a server is restored by restaura_copia_servidor.
void restaura_copia_arquivo(const QString& conexao, const QString& arquivo_banco, const QString& copia,
                            int versao_programa, const std::function<void()>& atualiza_esquema,
                            const RelogioCopias& relogio = {});

// Start-up, database damaged: renames `arquivo` (and its journal files) aside as
// `<arquivo>.danificado-<date>` (a further suffix when that name is taken). Returns the new
// name. Throws ErroCopia when the rename fails or another program has the file open
// (trava_banco.h); the file then stays where it was.
QString separa_danificado(const QString& arquivo, const QDateTime& agora = QDateTime::currentDateTime());
// Start-up, after separa_danificado: puts the copy `copia` in place as `arquivo` (written
// under a temporary name, synced, renamed). Throws ErroCopia, also when another program has
// the database file open.
void instala_copia(const QString& copia, const QString& arquivo);

} // namespace orve

#include <QObject>
#include <QThread>

namespace orve {

// The engine's quick check of a database file on a thread of its own, with a connection of
// its own, so the window thread never waits for it. `ao_terminar` runs on the thread of
// `this` (through its event loop) with what was found. Destroying the object waits for the
// check to end.
class VerificacaoFundo : public QObject {
    Q_OBJECT
public:
    VerificacaoFundo(QString arquivo, int versao_programa, std::function<void(const Diagnostico&)> ao_terminar,
                     QObject* parent = nullptr);
    ~VerificacaoFundo() override;
    void inicia();
    bool terminou() const { return terminou_; }

private:
    QString arquivo_;
    int versao_;
    std::function<void(const Diagnostico&)> ao_terminar_;
    QThread* thread_ = nullptr;
    bool terminou_ = false;
};

} // namespace orve
