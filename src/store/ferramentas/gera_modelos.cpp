// Build step: writes the two empty diskette templates, cadastro.DB and movimento.DB, into the
// folder given on the command line (the program's saida/ folder).
#include "estrutura_tabelas.h"
#include "paradox.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "uso: gera_modelos PASTA\n");
        return 2;
    }
    const QDir pasta(args.at(1));
    if (!QDir().mkpath(pasta.path())) {
        std::fprintf(stderr, "gera_modelos: não foi possível criar %s\n", qPrintable(pasta.path()));
        return 1;
    }
    try {
        orve::TabelaParadox::criar(pasta.filePath(QStringLiteral("cadastro.DB")), orve::estrutura_saida_cadastro());
        orve::TabelaParadox::criar(pasta.filePath(QStringLiteral("movimento.DB")), orve::estrutura_saida_movimento());
    } catch (const orve::ErroParadox& e) {
        std::fprintf(stderr, "gera_modelos: %s\n", e.what());
        return 1;
    }
    return 0;
}
