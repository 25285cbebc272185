#pragma once
// The month close onto the diskette, below the windows. The main window's "Finalizar Mês"
// (and, with the regenerate flag, the regeneration window) hand it the data module, the
// dialogs (as its Interlocutor), the folder that stands for drive A: and the working unit; it is tested without
// any window.
//
// What a close guarantees: a note or unit is marked sent only when it is on the diskette,
// as the diskette was read back after writing; a failed write changes nothing; clearing the
// open month and marking happen in one transaction, and when that fails the tables this close
// wrote are taken off the diskette again, so no diskette of unmarked notes is left to be
// delivered; and the diskette tables reach their final names only complete and on the
// medium, so a close killed at any moment leaves either the month open with every note as it
// was, or the month closed with every marked note on a complete, readable diskette.
#include <QString>
#include <QByteArrayView>
#include <QStringList>
#include <QVariantList>

#include <utility>
#include <vector>

namespace orve {

class BatchMove;
class CopiaEmCurso;
class Dataset;
class Interlocutor;
class TabelaParadox;
class Tdm_dados;

// Which rows sent to a diskette table the file holds as they were sent. `enviados` are the
// records as the writer wrote them, `tamanho` bytes each, appended after the first `inicio`
// records of the table; the table is read back with our reader (header, block chain, every
// record) and compared byte for byte. One flag per row sent. Throws ErroParadox when the
// table can't be read.
std::vector<bool> registros_no_disquete(const QString& arquivo, qint64 inicio, const QByteArray& enviados, int tamanho);

// The question a regeneration asks before it closes an open month `mes` (MMYYYY) that holds
// `notas` unsent notes: "O mês aberto MM/AAAA tem N notas não enviadas e será fechado. Deseja
// continuar?" (with "1 nota não enviada" for one).
QString pergunta_fechar_mes_aberto(const QString& mes, qint64 notas);

class FechamentoMes {
public:
    FechamentoMes(Tdm_dados& dm, Interlocutor& dialogos, QString pasta_disquete, QString cnpj_unidade);
    ~FechamentoMes();
    FechamentoMes(const FechamentoMes&) = delete;
    FechamentoMes& operator=(const FechamentoMes&) = delete;

    // "Finalizar Mês": asks twice, then gera_disquete("NULL", false).
    void fecha_mes();

    // Takes the close's lock (trava_fechamento.h): while a close, a regeneration or a cleaning
    // runs elsewhere, says so and stops before anything is read or changed. Then selects the
    // rows (every unsent note and every unit not "C"; with `regerar`, every note of the month
    // `referencia` and the working unit's row), starts a safety copy of the database (when it
    // can't, says why and stops before anything changes), then formats, writes and verifies
    // the diskette, clears the open month and marks what the diskette holds, and keeps that
    // change only once the copy is done (on a server the copy is written meanwhile; when it
    // fails, nothing is marked and the tables written are taken off the diskette).
    // Reports every outcome through the dialogs. Only a failure of the selection escapes.
    // A regeneration closes the open month too, whichever month it writes, and leaves that
    // month's notes it does not write unsent: when the open month holds unsent notes, it asks
    // first (pergunta_fechar_mes_aberto, "Não" the default); "Não" stops it before the safety
    // copy: nothing is copied, formatted, written or changed.
    void gera_disquete(const QString& referencia, bool regerar);

    // The steps, in the order gera_disquete runs them.
    // The format step over the folder; reports its outcome and returns true. The folder the
    // user chose becomes the one this close writes to. With `copia`, the copy this close
    // started: when it has failed by the time the user answers, says so and returns false
    // before anything is formatted.
    bool formata_disquete(CopiaEmCurso* copia = nullptr, bool regerar = false);
    // Writes both diskette tables from fresh template copies and reads them back; when rows
    // carry characters the diskette lacks, asks whether to go on before the tables take their
    // names. False when it failed (the failure was reported) or the user gave up: nothing was
    // marked and no table was left on the diskette.
    bool grava_disquete();
    // Deletes every REFERENCIAS row.
    void limpa_referencias();
    // Marks sent exactly the notes and units the diskette was found to hold.
    void marca_gerados();

    // The folder this close writes to.
    const QString& pasta_disquete() const { return pasta_; }

    // After a write: keys of the rows found on the diskette, and the rows that did not go,
    // each described with the reason.
    const std::vector<qint64>& notas_gravadas() const { return notas_.confirmadas; }
    const std::vector<qint64>& unidades_gravadas() const { return unidades_.confirmadas; }
    QStringList nao_gravadas() const { return notas_.recusas + unidades_.recusas; }

private:
    // One diskette table: what goes into it and what came of it.
    struct Tabela {
        QString arquivo;        // name on the diskette ("movimento.DB")
        Dataset* fonte = nullptr;
        TabelaParadox* destino = nullptr;
        BatchMove* move = nullptr;
        qint64 inicio = 0;      // rows the table held before the move
        std::vector<qint64> movidas; // keys of the rows the table took, in order
        QByteArray enviados;    // the records written for them, one after another
        std::vector<qint64> confirmadas;
        QStringList recusas;
        QStringList fora_do_cp1252; // rows written with characters the diskette lacks, and which
    };

    // A table file this close put on the diskette, as the file it is (not only its name).
    struct ArquivoGravado {
        QString caminho;
        quint64 dispositivo = 0;
        quint64 inode = 0;
    };

    void seleciona(const QString& referencia, bool regerar);
    // True when the regeneration may close the open month: there is none, it holds no unsent
    // note, or the user answered "Sim".
    bool confirma_fechar_mes_aberto();
    QStringList protegidas() const;
    void prepara(Tabela& t);
    void move(Tabela& t);
    void confere_disquete(Tabela& t, const QString& arquivo);
    static int tamanho_registro(const Tabela& t);
    void confere_alteracoes(Tabela& t);
    QByteArrayView enviado(const Tabela& t, size_t i) const;
    // A row for the user: from its values in the source's field order, or from the record
    // the diskette got for it.
    QString descreve(const Tabela& t, const QVariantList& valores) const;
    QString descreve_enviada(const Tabela& t, size_t i) const;
    void relata_nao_gravadas();
    bool confirma_caracteres();
    // Takes the tables this close put on the diskette off it again; empty when it did,
    // otherwise what is left there.
    QString apaga_gravados();
    void relata_falha(const QString& causa, bool regerar);
    // A row in the record of closes for this run (what went, where, and how it ended).
    void registra_no_historico(bool regerar, const QString& referencia, const std::vector<qint64>& notas,
                               size_t unidades, const QString& resultado);

    Tdm_dados& dm_;
    Interlocutor& dialogos_;
    QString pasta_;
    QString cnpj_unidade_;
    std::pair<qint64, qint64> versao_selecao_{-1, -1};
    Tabela notas_;
    Tabela unidades_;
    std::vector<ArquivoGravado> gravados_;
};

} // namespace orve
