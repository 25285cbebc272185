#pragma once
// Lookups over the notes of MOVIMENTO that the note windows make.
#include <QDate>
#include <QString>
#include <memory>
#include <optional>

#include "dataset.h"

namespace orve {

// Whether MOVIMENTO holds a note whose number and issuer CNPJ are exactly these texts (exact,
// case- and blank-sensitive comparison of the stored texts), in any month, unit and sent state,
// leaving out the row whose mov_cd_controle is `exceto` when one is given.
// One bound query answered from the index on (mov_nr_nf, mov_cd_cnpj), so the cost does not
// grow with the table. Throws ErroBanco when the store fails.
bool nota_existente(const QString& numero, const QString& cnpj_emitente, std::optional<qint64> exceto = std::nullopt);

// The state registration of the issuer's most recently stored note that has one (the issuer
// CNPJ compared exactly, as stored), or nothing when the issuer has no stored note. Throws
// ErroBanco when the store fails.
std::optional<QString> ultima_inscricao(const QString& cnpj_emitente);

// How many notes a selection of MOVIMENTO holds and the sum of their values in cents (each
// value rounded to the cent before it is added, so the sum is exact).
struct TotaisNotas {
    qint64 quantidade = 0;
    qint64 centavos = 0;
};

// The count and total of the notes that pass `filtro` (all notes without one). One bound
// query. Throws ErroBanco when the store fails.
TotaisNotas totais_notas(const std::optional<Filtro>& filtro);

// Whether MOVIMENTO holds a note with this access key (exact), leaving out the row `exceto`.
// False for an empty key. Answered from the index on the key. Throws ErroBanco.
bool nota_com_chave(const QString& chave, std::optional<qint64> exceto = std::nullopt);

// Whether REFERENCIAS still holds the month `referencia` (MMYYYY, exact): a month close or a
// cleaning at another desk removes it. Run inside the transaction of a save, the row read stays
// until the save ends: a close or a cleaning elsewhere waits for it. Throws ErroBanco.
bool mes_aberto(const QString& referencia);

// The same two lookups for many notes in a row (the import of a batch of files), with their
// statements prepared once. Lives no longer than the connection; throws ErroBanco.
class ProcuraNotas {
public:
    ProcuraNotas();
    ~ProcuraNotas();
    ProcuraNotas(const ProcuraNotas&) = delete;
    ProcuraNotas& operator=(const ProcuraNotas&) = delete;
    bool com_chave(const QString& chave);                         // as nota_com_chave
    bool existente(const QString& numero, const QString& cnpj);   // as nota_existente

private:
    struct Consultas;
    std::unique_ptr<Consultas> c_;
};

// A note stored without a window (the import of invoice files): every MOVIMENTO field but
// the row number, sent state "N" and rectifying flag "N".
struct NotaNova {
    QString unidade;   // cad_cd_cnpj
    QString processo;  // mov_nr_processo
    QDate data_processo;
    QDate data_nota;
    double valor = 0;
    QString cnpj;      // issuer
    QString inscricao;
    QString referencia; // MMYYYY
    QString numero;
    QString validade;  // "S" when the registration failed its check and was kept; else empty
    QString chave;     // access key
};

// Inserts the note; the caller runs it in the transaction of its batch. Throws ErroBanco
// (a text wider than its field included); ErroChaveDuplicada when the server already holds a
// note of that number and issuer (stored at another desk after the caller's test).
void insere_nota(const NotaNova& nota);

} // namespace orve
