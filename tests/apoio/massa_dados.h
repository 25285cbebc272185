#pragma once
// Rows put straight into the live tables, for the tests and the benchmarks: notes (one or
// a million), units and open months, on whichever engine the connection runs (database file or
// server). Many rows go in one transaction, many rows to a statement, all values bound.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace orve::teste {

// The data module's connection (the one the program's tables are read through).
QSqlDatabase conexao_dados();

// One note of MOVIMENTO. Every column starts filled as a note typed at the entry window would
// be: unit 40718265000144, issuer 11222333000181 with a valid registration, month 012001,
// process P-1 of 10/01/2001, note of 05/01/2001, R$ 10,50, neither rectifying nor sent. A null
// QVariant stores NULL (the text columns refuse it: empty text is their "nothing"); a QDate is
// stored as the date it is.
struct NotaTeste {
    QVariant unidade = QStringLiteral("40718265000144"); // cad_cd_cnpj
    QVariant nf = QStringLiteral("1");                   // mov_nr_nf
    QVariant mes = QStringLiteral("012001");             // mov_dt_referencia, MMYYYY
    QVariant gerado = QStringLiteral("N");               // mov_tp_gerado: S once sent on a diskette
    QVariant emitente = QStringLiteral("11222333000181"); // mov_cd_cnpj
    QVariant inscricao = QStringLiteral("12345678901231"); // mov_nr_inscricao
    QVariant processo = QStringLiteral("P-1");           // mov_nr_processo
    QVariant dt_processo = QDate(2001, 1, 10);           // mov_dt_processo
    QVariant dt_nf = QDate(2001, 1, 5);                  // mov_dt_notaf
    QVariant valor = 10.5;                               // mov_vl_valor
    QVariant retificadora = QStringLiteral("N");         // mov_tp_retificadora
    QVariant validade = QStringLiteral("");              // Mov_cd_validade

    // Only the columns a test names, the others as an INSERT that leaves them out stores them:
    // texts empty, dates and value NULL.
    static NotaTeste vazia();
};

// Stores notes 0..n-1, each the one `nota(i)` gives, in order (the table's row order is i's).
// Returns the engine's error, empty when every row was stored; on an error nothing is stored,
// unless the connection was already inside a transaction of the caller's.
QString guarda_notas(int n, const std::function<NotaTeste(int)>& nota, QSqlDatabase db = conexao_dados());
QString guarda_notas(const std::vector<NotaTeste>& notas, QSqlDatabase db = conexao_dados());
QString guarda_nota(const NotaTeste& nota, QSqlDatabase db = conexao_dados());

// One unit of CADASTRO, its address and contacts filled as the unit window asks them.
struct UnidadeTeste {
    QVariant descricao = QStringLiteral("Secretaria de Educação"); // cad_dc_unidade
    QVariant cnpj = QStringLiteral("40718265000144");              // cad_cd_cnpj
    QVariant status = QStringLiteral("N");                          // cad_status: N new, A altered, S sent
    QVariant endereco = QStringLiteral("Rua Direita, 1");
    QVariant bairro = QStringLiteral("Centro");
    QVariant cep = QStringLiteral("49000000");
    QVariant uf = QStringLiteral("SE");
    QVariant responsavel = QStringLiteral("José Conceição");
    QVariant fone = QStringLiteral("7932110000");
    QVariant fax = QStringLiteral("");
    QVariant email = QStringLiteral("ug@orvenal.gov");
    QVariant municipio = QStringLiteral("2800308"); // cad_cd_municipio

    // Only the columns a test names, the others empty (as an INSERT that leaves them out).
    static UnidadeTeste vazia();
};

QString guarda_unidades(int n, const std::function<UnidadeTeste(int)>& unidade, QSqlDatabase db = conexao_dados());
QString guarda_unidade(const UnidadeTeste& unidade, QSqlDatabase db = conexao_dados());

// Opens the reference month `mes` (MMYYYY), of `unidade` (empty: the program's own row).
QString abre_mes_teste(const QString& mes, const QString& unidade = QStringLiteral(""),
                       QSqlDatabase db = conexao_dados());

// A month of work in one call: `unidades` units (the first one 40718265000144, the others
// numbered after it), `notas` notes spread over them, of month `mes`, opened, none sent yet;
// `enviadas` of them (the first ones) marked sent. Notes are numbered 1..notas.
struct MesTeste {
    int unidades = 1;
    int notas = 0;
    int enviadas = 0;
    QString mes = QStringLiteral("012001");
};
QString guarda_mes(const MesTeste& mes, QSqlDatabase db = conexao_dados());
// The CNPJ of the i-th unit guarda_mes stores (0: 40718265000144).
QString cnpj_unidade_teste(int i);

} // namespace orve::teste
