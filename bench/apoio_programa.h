#pragma once
// What the benchmarks of the month close and of the note save do alike: a program folder ready
// for a close, and a note saved as the user saves it.
#include "dataset.h"
#include "estrutura_tabelas.h"
#include "paradox.h"
#include "un_frm_notas.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>

// Puts the two empty diskette templates under `pasta_programa`/saida and makes the folder that
// stands for drive A:; returns that folder.
inline QString prepara_pasta_fechamento(const QString& pasta_programa)
{
    const QString saida = QDir(pasta_programa).filePath(QStringLiteral("saida"));
    QDir().mkpath(saida);
    orve::TabelaParadox::criar(saida + QStringLiteral("/cadastro.DB"), orve::estrutura_saida_cadastro());
    orve::TabelaParadox::criar(saida + QStringLiteral("/movimento.DB"), orve::estrutura_saida_movimento());
    const QString disquete = QDir(pasta_programa).filePath(QStringLiteral("disquete"));
    QDir().mkpath(disquete);
    return disquete;
}

// One note of `emitente` per iteration, saved as the user saves it: "&Inserir N.F.", the
// fields, "&Gravar N.F."; its number `prefixo` and a count. Removed again outside the timing,
// so that every save finds the month as it was.
inline void salva_notas_como_usuario(benchmark::State& st, orve::Tfrm_notas_inclusao& j, orve::Dataset& movimento,
                                     const QString& emitente, const QString& prefixo)
{
    int numero = 0;
    for (auto _ : st) {
        j.btb_inserirnfClick();
        movimento.FieldByName(u"mov_cd_cnpj").setAsString(emitente);
        movimento.FieldByName(u"mov_nr_inscricao").setAsString(QStringLiteral("12345678901231"));
        movimento.FieldByName(u"mov_nr_processo").setAsString(QStringLiteral("PROC-B"));
        movimento.FieldByName(u"mov_dt_processo").setAsString(QStringLiteral("10/01/2001"));
        movimento.FieldByName(u"mov_nr_nf").setAsString(prefixo + QString::number(++numero));
        movimento.FieldByName(u"mov_vl_valor").setAsString(QStringLiteral("1234,5"));
        movimento.FieldByName(u"mov_dt_notaf").setAsString(QStringLiteral("05/01/2001"));
        j.BitBtn1Click();
        if (movimento.State() != orve::EstadoDataset::Navegacao) {
            st.SkipWithError("a nota não foi gravada");
            break;
        }
        st.PauseTiming();
        movimento.Delete();
        st.ResumeTiming();
    }
}
