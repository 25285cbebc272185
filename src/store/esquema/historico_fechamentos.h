#pragma once
// The record of closes: every month close and every regeneration that got as far as the
// diskette leaves one row in FECHAMENTOS (when, which month or a close, how many notes and
// units went, their total value, the folder written to and the outcome). The regeneration
// window offers the months already closed, read from the sent notes.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class QSqlDatabase;

namespace orve {

struct RegistroFechamento {
    QDateTime quando;
    bool regeneracao = false; // false: a month close
    QString referencia;       // the month (MMYYYY) of a regeneration; the notes' months of a close
    int notas = 0;            // notes found on the diskette
    int unidades = 0;         // unit rows found on the diskette
    double total = 0;         // value of those notes
    QString pasta;            // the folder written to
    QString resultado;        // the outcome as the user was told it
};

// Creates FECHAMENTOS when it is missing (new databases and the migration to the schema
// that has it). Throws ErroBanco.
void cria_tabela_fechamentos(QSqlDatabase& db);

// Adds one row. Throws ErroBanco when the store fails.
void registra_fechamento(const RegistroFechamento& registro);

// Every row, the newest first. Throws ErroBanco.
std::vector<RegistroFechamento> fechamentos_registrados();

// The months (MMYYYY) that hold sent notes, the latest first. Throws ErroBanco.
QStringList meses_fechados();

// Total value and distinct months (MMYYYY, ascending by year then month) of the notes whose
// mov_cd_controle is one of `chaves`. Throws ErroBanco.
struct ResumoNotas {
    double total = 0;
    QStringList meses;
};
ResumoNotas resumo_das_notas(const std::vector<qint64>& chaves);

} // namespace orve
