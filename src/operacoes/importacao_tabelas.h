#pragma once
// Bringing a unit's live Paradox tables in whole: cadastro.DB, movimento.DB and referencias.DB
// of a folder (found by name without regard to case; municipios.DB, indexes and other files
// are left alone) into this database, through the window's command and the command line.
//
// The review reads the tables and this database and stores nothing: the units (new, already
// here and equal, already here with other data, where the one here is kept), the notes by
// reference month and status, the open month, every row left out with its reason (a note
// already here by the entry window's test, number and issuer CNPJ, or a repetition of an
// earlier row of the table, of which the first is kept; a value this database can't hold), and
// the rows that come in as they are although today's rules would refuse them.
//
// The import is all or nothing: it holds the month close's lock, takes a safety copy
// ("antes-da-importacao") and adds the rows in one transaction, statuses, texts and dates as
// the tables hold them; the row numbers are given anew. The tables' open month is carried when
// this database has none; a different open month on both sides refuses the import. Importing
// the same folder again adds nothing. The tables are only ever read.
#include "copias.h"
#include "erros.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orve {

class Tdm_dados;

// The folder can't be imported as a whole (a table missing, damaged, locked or of another
// program, a different open month, a close running elsewhere): nothing was stored. The text
// says why and names the file.
class ErroImportacaoTabelas : public ErroComTexto {
public:
    using ErroComTexto::ErroComTexto;
};

struct RevisaoTabelas {
    enum class SituacaoUnidade { Nova, Igual, Diferente };
    struct Unidade {
        QString cnpj;
        QString nome;
        SituacaoUnidade situacao = SituacaoUnidade::Nova;
        QStringList diferencas; // field: here / in the tables, for a unit here with other data
    };
    // Notes that come in, per reference month and status (mov_tp_gerado as the table has it).
    struct Grupo {
        QString referencia;
        QString situacao;
        qint64 notas = 0;
    };

    QString pasta;
    std::vector<Unidade> unidades;
    std::vector<Grupo> grupos; // months in calendar order, then status N, S, G, others
    QString mes_tabelas;       // the tables' open month (empty: none)
    QString mes_banco;         // this database's open month (empty: none)
    bool leva_mes = false;     // the tables' month is opened here
    QStringList deixadas;      // rows left out, each with where it is and why
    QStringList marcadas;      // rows that come in as they are, with what today's rules say
    qint64 unidades_novas = 0;
    qint64 notas_novas = 0;
    QString copia;             // after an import: the safety copy taken before it

    // The review as text: one line per group (units, notes by month and status, the open
    // month, each row left out, each row marked), then the totals.
    QStringList linhas() const;
};

class ImportacaoTabelas {
public:
    ImportacaoTabelas(Tdm_dados& dm, QString pasta, RelogioCopias relogio = {});

    // Reads the tables and this database; stores nothing. Throws ErroImportacaoTabelas, and
    // ErroBanco when this database fails.
    RevisaoTabelas revisa();
    // The import, reviewed again as it goes. Throws ErroImportacaoTabelas (nothing stored;
    // also when the close's lock is held elsewhere or the copy can't be made), and ErroBanco
    // when this database fails (the transaction is undone).
    RevisaoTabelas importa();

private:
    // Confere: the tables opened and checked and the open months compared, no row read;
    // Revisa: every row read and reviewed; Grava: the same, adding the rows.
    enum class Modo { Confere, Revisa, Grava };
    RevisaoTabelas percorre(Modo modo);

    Tdm_dados& dm_;
    QString pasta_;
    RelogioCopias relogio_;
};

} // namespace orve
