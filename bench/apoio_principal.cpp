// What the shared main of the benchmark programs uses, apart from the main itself, which lives
// alone in principal.cpp so that a program with a main of its own can still link this.
#include "apoio_principal.h"

#include <QTemporaryDir>

#include <cstring>

namespace orve::bench {

namespace {

QTemporaryDir* g_pasta = nullptr;

} // namespace

QString pasta_execucao() { return g_pasta ? g_pasta->path() : QString(); }

void define_pasta_execucao(QTemporaryDir* pasta) { g_pasta = pasta; }

OpcoesComuns le_opcoes_comuns(int& argc, char** argv)
{
    OpcoesComuns o;
    int saida = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--folga=", 8) == 0) {
            bool ok = false;
            o.folga = QString::fromLocal8Bit(a + 8).toDouble(&ok);
            if (!ok || o.folga <= 0)
                o.erro = QStringLiteral("--folga pede um número maior que zero: ") + QString::fromLocal8Bit(a);
        } else if (std::strcmp(a, "--sem-orcamentos") == 0) {
            o.sem_orcamentos = true;
        } else {
            argv[saida++] = argv[i];
        }
    }
    argc = saida;
    argv[argc] = nullptr;
    return o;
}

std::vector<Orcamento> com_folga(std::vector<Orcamento> orcamentos, double folga)
{
    for (Orcamento& o : orcamentos)
        if (o.limite > 0)
            o.limite *= folga;
    return orcamentos;
}

} // namespace orve::bench
