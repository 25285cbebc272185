#pragma once
// The import of invoice XML files into the open month, without its window: the files are
// read a few at a time (so the window that drives it stays responsive), each file becomes one
// row with its state, and the ready rows are stored together, through the same tests as the
// entry window's save, in one transaction.
#include "leitor_nfe.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orve {

class Tdm_dados;
class ProcuraNotas;

enum class EstadoImportacao {
    Pronta,            // will be stored
    JaNoBanco,         // a stored note has its key, or its number and issuer CNPJ
    RepetidaNoLote,    // an earlier row of the batch is the same note
    CnpjInvalido,      // the issuer's CNPJ fails its check, or the issuer has a CPF
    InscricaoInvalida, // the registration fails its check: stored only if the clerk accepts it
    SemInscricao,      // a service invoice has no state registration: the clerk types it
    NaoAutorizada,     // a status other than that of an issued note (situacao_de_nota_emitida)
    NaoLida,           // not an invoice, or unreadable: the reason is the reader's
    Gravada,           // stored by the last save
};

struct LinhaImportacao {
    NotaXml nota;
    QString processo;        // the row's own process number (empty: the batch's)
    QString data_processo;   // the row's own process date, dd/mm/yyyy (empty: the batch's)
    bool aceita_inscricao = false; // the clerk keeps a registration that failed its check
    QDate data_mantida;      // a note date outside the key's month the clerk chose to keep
    EstadoImportacao estado = EstadoImportacao::NaoLida;
    QString detalhe;         // what the state says beyond its name
    bool no_banco = false;   // a stored note has its key, or its number and issuer
    bool pela_chave = false; // ... found by its key
};

class ImportacaoNotas {
public:
    ImportacaoNotas(Tdm_dados& dm, QString mes_referencia, QString cnpj_unidade);
    ~ImportacaoNotas();

    // The files to read (arquivos_xml of what the clerk chose); drops the rows read before.
    void define_arquivos(QStringList arquivos);
    const QStringList& arquivos() const { return arquivos_; }
    int total() const { return static_cast<int>(arquivos_.size()); }
    int lidos() const { return static_cast<int>(linhas_.size()); }
    bool concluida() const { return lidos() == total(); }
    // Reads up to `quantos` more files, each into its row with its state. Returns how many.
    int le_proximos(int quantos);
    // The next file's row from what le_arquivo_nota gave for it (read elsewhere, on another
    // thread): looked up in the database and given its state. On the database's thread.
    void acrescenta(NotaXml nota);
    // The rows of the notes `proxima` gives (read elsewhere; nullopt: none ready now), one
    // after another while `continua` says so and files are left, all looked up in one read of
    // the database: the engine takes and gives back its lock once instead of twice per file.
    // Returns how many rows were added.
    int acrescenta_varias(const std::function<std::optional<NotaXml>()>& proxima, const std::function<bool()>& continua);
    // Stops the reading: the files not read yet are left out.
    void cancela();

    const std::vector<LinhaImportacao>& linhas() const { return linhas_; }
    // The clerk's corrections of a row; the row's state is worked out again.
    void altera_inscricao(int linha, const QString& inscricao);
    void altera_processo(int linha, const QString& processo, const QString& data_processo);
    void aceita_inscricao(int linha, bool aceita);
    // The note date, as typed (dd/mm/aaaa); false, and nothing changed, for a text that is no
    // date.
    bool altera_data_nota(int linha, const QString& data);
    // The batch's process number and date (dd/mm/yyyy), for the rows without their own.
    void define_processo_do_lote(const QString& processo, const QString& data_processo);
    const QString& processo_do_lote() const { return processo_lote_; }
    const QString& data_processo_do_lote() const { return data_processo_lote_; }

    // Works out every row's state again (after the database changed).
    void reavalia();
    int prontas() const;

    // Whether the row's note date is outside the month of emission its access key carries
    // (and the clerk has not chosen to keep that date).
    bool data_fora_da_chave(int linha) const;

    // The save. Every ready row passes the entry window's tests (confere_nota) and the
    // duplicate tests; the first that fails stops the save with its message and its row, and
    // nothing is stored. A row whose note date is outside its key's month gets the entry
    // window's question through `deseja_corrigir`: true (correct it) stops the save at that
    // row without a message; false keeps the date. The open month must still be open inside
    // the save's transaction (a close or a cleaning at another desk takes it away): otherwise
    // the entry window's message, and nothing stored. Otherwise every ready row is stored for
    // the open month in one transaction (all or nothing) and becomes Gravada.
    struct Resultado {
        int gravadas = 0;
        int linha = -1;   // the row that stopped the save
        QString mensagem; // why (empty when stored, or when the clerk chose to correct a date)
        bool corrigir_data = false; // the clerk chose to correct the note date of `linha`
    };
    using Pergunta = std::function<bool(const QString& pergunta)>;
    Resultado grava(const Pergunta& deseja_corrigir);

    // The text of a row's state for the review.
    static QString texto_estado(const LinhaImportacao& linha);

private:
    void avalia(int indice);
    QString processo_de(const LinhaImportacao& l) const;
    QString data_processo_de(const LinhaImportacao& l) const;

    // Checks the database for the row's note (no_banco, pela_chave).
    void procura_no_banco(LinhaImportacao& l);

    Tdm_dados& dm_;
    QString mes_;
    QString unidade_;
    QStringList arquivos_;
    std::vector<LinhaImportacao> linhas_;
    QString processo_lote_;
    QString data_processo_lote_;
    std::unique_ptr<ProcuraNotas> procura_; // prepared while files are read
    // First row of each note read, by key and by "number|issuer".
    QHash<QString, int> por_chave_;
    QHash<QString, int> por_numero_;
};

} // namespace orve
