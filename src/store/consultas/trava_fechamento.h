#pragma once
// One month close at a time. The close, the regeneration of a diskette and the cleaning of the
// database each run holding this lock, taken before the safety copy and before anything is
// written (diskette included) and given back when the step ends, also on a failure; a desk
// that asks for it while another holds it is refused, told at which computer the other runs,
// and changes nothing. So no two diskettes carry the same notes and no note is marked twice.
//
// On a database server the lock is a session advisory lock of the server on the data module's
// connection: the server itself gives it back when the desk that holds it ends or loses its
// connection, so a desk that crashed never blocks the others. On the embedded database file it
// is a lock file beside it (<file>.fechando); the lock of a process that no longer runs is
// taken over.
#include "dataset.h"

#include <QString>

#include <memory>

class QLockFile;

namespace orve {

class Tdm_dados;

// What the desk was about to do when it was refused: the first words of the message.
enum class EtapaExclusiva { Fechamento, Regeneracao, Limpeza, Importacao };

// The lock is held elsewhere. `estacao()` is the computer that holds it, empty when it could
// not be read; `nesta_estacao()` says it is this very computer (another window or program).
class ErroFechamentoEmAndamento : public ErroBanco {
public:
    ErroFechamentoEmAndamento(EtapaExclusiva etapa, QString estacao, bool nesta_estacao);
    const QString& estacao() const { return estacao_; }
    bool nesta_estacao() const { return nesta_estacao_; }

private:
    QString estacao_;
    bool nesta_estacao_;
};

// The key of this program's lock on a database server (pg_try_advisory_lock(bigint)).
inline constexpr qint64 chave_trava_fechamento = 0x4F52564546454348; // "ORVEFECH"

class TravaFechamento {
public:
    // Takes the lock of the live tables of `dm`. Throws ErroFechamentoEmAndamento when it is
    // held elsewhere, and ErroBanco when it can't be asked for at all (server unreachable,
    // folder of the database not writable).
    TravaFechamento(Tdm_dados& dm, EtapaExclusiva etapa);
    // The same on the Qt Sql connection `conexao` when it is on a server, otherwise with a
    // lock file beside the database file `arquivo_banco`.
    TravaFechamento(const QString& conexao, const QString& arquivo_banco, EtapaExclusiva etapa);
    ~TravaFechamento();
    TravaFechamento(const TravaFechamento&) = delete;
    TravaFechamento& operator=(const TravaFechamento&) = delete;

private:
    void trava_no_servidor(EtapaExclusiva etapa);
    void trava_no_arquivo(const QString& arquivo_banco, EtapaExclusiva etapa);

    QString conexao_;                // set while the server's lock is held
    std::unique_ptr<QLockFile> arquivo_; // set while the lock file is held
};

} // namespace orve
