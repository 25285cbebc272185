#pragma once
// A month ready to be closed: a temporary program folder with its database, the two diskette
// templates beneath it, a folder standing for drive A:, and units and notes put straight into
// the live tables. Shared by the month-close tests.
#include "apoio_testes.h"
#include "copias_dados.h"
#include "estrutura_tabelas.h"
#include "massa_dados.h"
#include "paradox.h"
#include "configuracao_motor.h"
#include "un_dm_dados.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <stdexcept>
#include <vector>

namespace orve::teste {

struct Unidade {
    QString descricao;
    QString cnpj;
    QString status;
    QString fax; // may be empty
};

struct Nota {
    QString unidade; // the unit's CNPJ
    QString nf;
    QString mes; // MMYYYY
    QString gerado;
    QString processo;
    QDate dt_processo; // null: empty
    QDate dt_nf;
    QVariant valor; // null: empty
    QString inscricao;
    QString validade;
};

inline QDateTime meia_noite(const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::UTC); }

inline QVariant ou_nulo(const QString& texto) { return texto.isEmpty() ? QVariant() : QVariant(texto); }

// An empty text stays an empty text in the tables (a null QString would be bound as NULL).
inline QString texto(const QString& t) { return t.isNull() ? QStringLiteral("") : t; }

inline QSqlQuery executa(const QString& sql, const QVariantList& valores = {})
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    if (!q.prepare(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const QVariant& v : valores)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q;
}

inline void confere_gravacao(const QString& erro)
{
    if (!erro.isEmpty())
        throw std::runtime_error(erro.toStdString());
}

inline void insere(const Unidade& u)
{
    UnidadeTeste t;
    t.descricao = u.descricao;
    t.cnpj = u.cnpj;
    t.status = u.status;
    t.fax = texto(u.fax);
    confere_gravacao(guarda_unidade(t));
}

inline void insere(const Nota& n)
{
    auto data = [](const QDate& d) { return d.isNull() ? QVariant() : QVariant(d); };
    NotaTeste t;
    t.unidade = n.unidade;
    t.processo = texto(n.processo);
    t.dt_processo = data(n.dt_processo);
    t.dt_nf = data(n.dt_nf);
    t.valor = n.valor;
    t.inscricao = texto(n.inscricao);
    t.mes = n.mes;
    t.gerado = n.gerado;
    t.nf = n.nf;
    t.validade = texto(n.validade);
    confere_gravacao(guarda_nota(t));
}

inline void abre_mes(const QString& mes)
{
    executa(QStringLiteral("INSERT INTO REFERENCIAS (ref_mesreferencia) VALUES (?)"), {mes});
}

// The row pxlib must find on the diskette for a unit or a note, as row `numero`.
inline QVariantList no_disquete(const Unidade& u, int numero)
{
    return {u.descricao, QStringLiteral("Rua Direita, 1"), QStringLiteral("Centro"), QStringLiteral("49000000"),
            QStringLiteral("SE"), QString::fromUtf16(u"José Conceição"), QStringLiteral("7932110000"), ou_nulo(u.fax),
            QStringLiteral("ug@orvenal.gov"), QVariant(), QStringLiteral("2800308"), u.cnpj, u.status, numero};
}

inline QVariantList no_disquete(const Nota& n, int numero)
{
    auto momento = [](const QDate& d) { return d.isNull() ? QVariant() : QVariant(meia_noite(d)); };
    return {numero, n.unidade, ou_nulo(n.processo), momento(n.dt_processo), momento(n.dt_nf), n.valor,
            QStringLiteral("11222333000181"), ou_nulo(n.inscricao), n.mes, QStringLiteral("N"), n.gerado, n.nf,
            ou_nulo(n.validade)};
}

// Column `campo` of every row of `tabela`, in row order.
inline QStringList coluna(const QString& tabela, const QString& campo)
{
    QSqlQuery q = executa(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(campo, tabela));
    QStringList valores;
    while (q.next())
        valores << q.value(0).toString();
    return valores;
}

inline int linhas(const QString& tabela) { return static_cast<int>(coluna(tabela, QStringLiteral("rowid")).size()); }

struct CenarioFechamento {
    BancoTemporario banco{false};
    QString disquete;

    CenarioFechamento()
    {
        const QString saida = banco.pasta.arquivo(QStringLiteral("saida"));
        QDir().mkpath(saida);
        TabelaParadox::criar(saida + QStringLiteral("/cadastro.DB"), estrutura_saida_cadastro());
        TabelaParadox::criar(saida + QStringLiteral("/movimento.DB"), estrutura_saida_movimento());
        disquete = banco.pasta.arquivo(QStringLiteral("disquete"));
        QDir().mkpath(disquete);
        banco.abre();
    }
    Tdm_dados& dm() { return *banco.dm; }
    // The steps of the safety copies made so far, newest first.
    QStringList copias() const
    {
        QStringList etapas;
        for (const Copia& c : lista_copias(banco.pasta.arquivo(QStringLiteral("based"))))
            etapas << c.etapa;
        return etapas;
    }
    // Makes the copies impossible: a file stands where their folder should be.
    void impede_copias() const
    {
        QFile f(pasta_copias(banco.pasta.arquivo(QStringLiteral("based"))));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString no_disquete(const QString& nome) const { return disquete + QLatin1Char('/') + nome; }
};

} // namespace orve::teste
