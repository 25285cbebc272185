// Writes a unit's live tables (level 5, code page 850, by pxlib) into a folder, for the
// real-window script of their import: one unit, 3 unsent notes of the open month 02/2005 and 2
// sent ones of 01/2005.
//   gera_tabelas_unidade PASTA
#include "estrutura_tabelas.h"
#include "tabelas_unidade.h"

#include <QCoreApplication>
#include <QDir>

using namespace orve;
using namespace orve::teste;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument, the folder, is accepted; otherwise nothing is written and the exit
    // code is 2.
    if (argc != 2)
        return 2;
    const QString pasta = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(pasta);
    const FormatoTabela f{5, 850, false};
    std::vector<QVariantList> notas;
    // Rows 0 to 2 belong to 022005 and are marked N; rows 3 and 4 belong to 012005 and are marked
    // S. Row 3, for example, is note 504, dated 08/01/2005, processed on 13/01/2005, with value
    // 402.
    for (int i = 0; i < 5; ++i)
        notas.push_back({1, QStringLiteral("40718265000144"), QString::fromUtf16(u"Proc. Ação %1").arg(i), QDate(2005, 1, 10 + i),
                         QDate(2005, 1, 5 + i), 100.5 * (i + 1), QStringLiteral("11222333000181"), QStringLiteral("271234567"),
                         i < 3 ? QStringLiteral("022005") : QStringLiteral("012005"), QStringLiteral("N"),
                         i < 3 ? QStringLiteral("N") : QStringLiteral("S"), QString::number(501 + i), QString()});
    // Values are matched to fields by position, so each row must follow the order of
    // estrutura_movimento().
    grava_tabela(pasta + QStringLiteral("/MOVIMENTO.DB"), campos_de(estrutura_movimento()), notas, f);
    grava_tabela(pasta + QStringLiteral("/CADASTRO.DB"), campos_de(estrutura_cadastro()),
                 {{QString::fromUtf16(u"Secretaria de Educação"), QStringLiteral("Rua A, 1"), QStringLiteral("Centro"),
                   QStringLiteral("49000000"), QStringLiteral("SE"), QString::fromUtf16(u"José Conceição"),
                   QStringLiteral("7932110000"), QString(), QString(), QString(), QStringLiteral("2800308"),
                   QStringLiteral("40718265000144"), QStringLiteral("S"), 1}},
                 f);
    // Only 022005 gets a reference row; the month of the two sent notes has none.
    grava_tabela(pasta + QStringLiteral("/REFERENCIAS.DB"), campos_de(estrutura_referencias()),
                 {{1, QString(), QStringLiteral("022005")}}, f);
    return 0;
}
