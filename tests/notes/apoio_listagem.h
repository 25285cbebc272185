#pragma once
// Fixture helpers of the listing and report tests: notes written straight into MOVIMENTO and
// PDF files read back by poppler's pdftotext.
#include "dataset.h"
#include "un_dm_dados.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTest>

namespace orve::teste {

struct NotaTeste {
    QString nf;
    QString emitente = QStringLiteral("11222333000181");
    QString gerado = QStringLiteral("N");
    QDate data = QDate(2024, 3, 15);
    double valor = 1234.5;
    QString retificadora = QStringLiteral("N");
    QString inscricao = QStringLiteral("110042490114");
    QString mes = QStringLiteral("032024");
    QString unidade = QStringLiteral("40718265000144");
};

// Writes `n` into MOVIMENTO through a cursor of its own, as another window would.
inline void grava_nota(const NotaTeste& n)
{
    Dataset ds(QString::fromLatin1(nome_banco), QStringLiteral("grava_nota"));
    ds.setTableName(QStringLiteral("movimento"));
    ds.Open();
    ds.Insert();
    ds.FieldByName(u"mov_nr_nf").setAsString(n.nf);
    ds.FieldByName(u"mov_cd_cnpj").setAsString(n.emitente);
    ds.FieldByName(u"mov_tp_gerado").setAsString(n.gerado);
    ds.FieldByName(u"mov_dt_notaf").setAsVariant(n.data);
    ds.FieldByName(u"mov_dt_processo").setAsVariant(n.data);
    ds.FieldByName(u"mov_vl_valor").setAsVariant(n.valor);
    ds.FieldByName(u"mov_tp_retificadora").setAsString(n.retificadora);
    ds.FieldByName(u"mov_nr_inscricao").setAsString(n.inscricao);
    ds.FieldByName(u"mov_nr_processo").setAsString(QStringLiteral("P-") + n.nf);
    ds.FieldByName(u"mov_dt_referencia").setAsString(n.mes);
    ds.FieldByName(u"cad_cd_cnpj").setAsString(n.unidade);
    ds.Post();
}

// A note numbered `nf` in the sent state `gerado`, the rest as in NotaTeste.
inline void grava_nota(const QString& nf, const QString& gerado = QStringLiteral("N"))
{
    NotaTeste n;
    n.nf = nf;
    n.gerado = gerado;
    grava_nota(n);
}

// Output of pdftotext with `opcoes` on `pdf` (pages split by form feeds).
inline QString pdftotext(const QString& pdf, const QStringList& opcoes = {})
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), opcoes + QStringList{pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("pdftotext falhou em %1: %2")
                                    .arg(pdf, QString::fromLocal8Bit(p.readAllStandardError()))),
                     __FILE__, __LINE__);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One word of `pdftotext -bbox`, in millimetres from the page's top left corner.
struct PalavraPdf {
    int pagina = 0; // from 1
    QString texto;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline QList<PalavraPdf> palavras_pdf(const QString& pdf)
{
    const QString html = pdftotext(pdf, {QStringLiteral("-bbox")});
    static const QRegularExpression re_pagina(QStringLiteral("<page "));
    static const QRegularExpression re_palavra(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PalavraPdf> palavras;
    const double mm = 25.4 / 72.0;
    int pagina = 0;
    const QStringList pedacos = html.split(re_pagina);
    for (int i = 1; i < pedacos.size(); ++i) {
        pagina = i;
        auto it = re_palavra.globalMatch(pedacos[i]);
        while (it.hasNext()) {
            const auto m = it.next();
            QString texto = m.captured(5);
            texto.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            palavras.append({pagina, texto, m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                             m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm});
        }
    }
    return palavras;
}

} // namespace orve::teste
