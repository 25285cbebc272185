// Appending MOVIMENTO rows to a fresh copy of the diskette template, measured against pxlib
// writing the same rows to the same layout and against a plain sequential write of as many
// bytes as our table file takes. The three budgets are ratios taken from one run and printed
// at its end:
//   our append <= 1.0 x pxlib (10^4 and 10^5 rows)
//   10^5 rows  <= 3 x the plain sequential write of the same bytes
//   10^5 rows  <= 11 x 10^4 rows
#include "estrutura_tabelas.h"
#include "paradox.h"

// pxlib's header has the name of ours; it is a C header.
extern "C" {
#include </usr/include/paradox.h>
}

#include "apoio_principal.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orve;
using namespace orve::bench;

namespace {

constexpr int registro_movimento = 183;
constexpr int bloco = 4096;
constexpr int cabecalho = 2048;

QString g_pasta;
QByteArray g_modelo;

QString arquivo(const char* nome) { return g_pasta + QLatin1Char('/') + QString::fromLatin1(nome); }

QVariantList nota(int i)
{
    return {QVariant(),
            QStringLiteral("40718265000144"),
            QStringLiteral("PROC-%1/2005").arg(i),
            QDate(2005, 1, 1).addDays(i % 365),
            QDate(2004, 12, 1).addDays(i % 365),
            i * 1.25 - 50.0,
            QStringLiteral("11222333000181"),
            QString::fromUtf16(u"ISENTO nº %1").arg(i),
            QStringLiteral("012005"),
            QStringLiteral("N"),
            QStringLiteral("N"),
            QStringLiteral("NF%1").arg(i),
            QString()};
}

const std::vector<QVariantList>& notas(int n)
{
    static std::map<int, std::vector<QVariantList>> cache;
    auto& v = cache[n];
    if (v.empty())
        for (int i = 0; i < n; ++i)
            v.push_back(nota(i));
    return v;
}

// The same rows as pxlib takes them: CP1252 texts and the format's numbers, made beforehand.
struct NotaPx {
    std::vector<QByteArray> textos; // fields 1, 2, 6, 7, 8, 9, 10, 11
    double processo = 0;
    double notaf = 0;
    double valor = 0;
};

const std::vector<NotaPx>& notas_px(int n)
{
    static std::map<int, std::vector<NotaPx>> cache;
    auto& v = cache[n];
    if (v.empty()) {
        for (const QVariantList& l : notas(n)) {
            NotaPx p;
            for (int i : {1, 2, 6, 7, 8, 9, 10, 11})
                p.textos.push_back(para_cp1252(l[i].toString()));
            auto ts = [](const QDate& d) { return double(d.toJulianDay() - 1721425) * 86400000.0; };
            p.processo = ts(l[3].toDate());
            p.notaf = ts(l[4].toDate());
            p.valor = l[5].toDouble();
            v.push_back(std::move(p));
        }
    }
    return v;
}

qint64 bytes_da_tabela(int linhas)
{
    const int por_bloco = (bloco - 6) / registro_movimento;
    return cabecalho + qint64((linhas + por_bloco - 1) / por_bloco) * bloco;
}

// A fresh copy of the template, as the close makes one: the old file goes first, so every
// run starts, like the plain write, from a new file.
void novo_modelo(const QString& caminho)
{
    QFile::remove(caminho);
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(g_modelo) != g_modelo.size())
        std::abort();
}

void BM_acrescentar(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    const auto& linhas = notas(n);
    const QString caminho = arquivo("movimento.DB");
    for (auto _ : st) {
        st.PauseTiming();
        novo_modelo(caminho);
        st.ResumeTiming();
        TabelaParadox t(estrutura_saida_movimento());
        t.setTableName(caminho);
        t.Open();
        for (const QVariantList& l : linhas)
            if (!t.acrescentar(l))
                std::abort();
        t.Close();
    }
    if (QFile(caminho).size() != bytes_da_tabela(n))
        st.SkipWithError("tamanho inesperado da tabela");
    st.SetItemsProcessed(st.iterations() * n);
    st.SetBytesProcessed(st.iterations() * bytes_da_tabela(n));
}

void BM_pxlib(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    const auto& linhas = notas_px(n);
    const EstruturaTabela& e = estrutura_saida_movimento();
    const QByteArray caminho = QFile::encodeName(arquivo("movimento_pxlib.DB"));
    std::vector<int> deslocamentos;
    int pos = 0;
    for (const DefinicaoCampo& c : e.campos) {
        deslocamentos.push_back(pos);
        pos += c.tipo == TipoCampo::Alfa ? c.tamanho : (c.tipo == TipoCampo::AutoIncremento ? 4 : 8);
    }
    const int alfas[] = {1, 2, 6, 7, 8, 9, 10, 11};
    for (auto _ : st) {
        st.PauseTiming();
        ::unlink(caminho.constData());
        st.ResumeTiming();
        pxdoc_t* px = PX_new();
        const int num = static_cast<int>(e.campos.size());
        auto* campos = static_cast<pxfield_t*>(px->malloc(px, sizeof(pxfield_t) * num, "campos"));
        for (int i = 0; i < num; ++i) {
            const DefinicaoCampo& c = e.campos[static_cast<size_t>(i)];
            campos[i].px_fname = PX_strdup(px, c.nome.toLatin1().constData());
            campos[i].px_ftype = static_cast<char>(c.tipo == TipoCampo::Alfa ? pxfAlpha
                                                   : c.tipo == TipoCampo::AutoIncremento ? pxfAutoInc
                                                   : c.tipo == TipoCampo::Timestamp ? pxfTimestamp
                                                                                      : pxfNumber);
            campos[i].px_flen = c.tipo == TipoCampo::Alfa ? c.tamanho : (c.tipo == TipoCampo::AutoIncremento ? 4 : 8);
            campos[i].px_fdc = 0;
        }
        if (PX_create_file(px, campos, num, caminho.constData(), pxfFileTypNonIndexDB) != 0)
            std::abort();
        char registro[registro_movimento];
        int numero = 0;
        for (const NotaPx& l : linhas) {
            std::memset(registro, 0, sizeof registro);
            PX_put_data_long(px, registro, 4, ++numero);
            for (size_t k = 0; k < l.textos.size(); ++k)
                if (!l.textos[k].isEmpty())
                    PX_put_data_alpha(px, registro + deslocamentos[static_cast<size_t>(alfas[k])],
                                      e.campos[static_cast<size_t>(alfas[k])].tamanho,
                                      const_cast<char*>(l.textos[k].constData()));
            PX_put_data_double(px, registro + deslocamentos[3], 8, l.processo);
            PX_put_data_double(px, registro + deslocamentos[4], 8, l.notaf);
            PX_put_data_double(px, registro + deslocamentos[5], 8, l.valor);
            if (PX_put_record(px, registro) < 0)
                std::abort();
        }
        PX_close(px);
        PX_delete(px);
    }
    st.SetItemsProcessed(st.iterations() * n);
}

// As many bytes as our table file holds, written front to back in large chunks and flushed
// to the medium once, as our writer does.
void BM_escrita_sequencial(benchmark::State& st)
{
    const qint64 total = bytes_da_tabela(static_cast<int>(st.range(0)));
    const QByteArray caminho = QFile::encodeName(arquivo("sequencial.bin"));
    const std::vector<char> pedaco(128 * 1024, 'Z');
    for (auto _ : st) {
        st.PauseTiming();
        ::unlink(caminho.constData());
        st.ResumeTiming();
        const int fd = ::open(caminho.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            std::abort();
        for (qint64 feito = 0; feito < total;) {
            const size_t n = static_cast<size_t>(std::min<qint64>(total - feito, qint64(pedaco.size())));
            const ssize_t w = ::write(fd, pedaco.data(), n);
            if (w <= 0)
                std::abort();
            feito += w;
        }
        if (::fsync(fd) != 0)
            std::abort();
        ::close(fd);
    }
    st.SetBytesProcessed(st.iterations() * total);
}

// Wall-clock time, since the flush to the medium is part of the work. Our append and the
// plain write are repeated and compared by their medians, one right after the other so that
// both meet the machine in the same state; pxlib, far slower, runs once, last.
BENCHMARK(BM_acrescentar)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_escrita_sequencial)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_pxlib)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

orve::bench::Programa orve::bench::programa()
{
    Programa p;
    p.nome = "bench_paradox";
    p.prepara = [] {
        g_pasta = pasta_execucao();
        const QString modelo = arquivo("modelo.DB");
        TabelaParadox::criar(modelo, estrutura_saida_movimento());
        QFile f(modelo);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("modelo.DB");
        g_modelo = f.readAll();
    };
    p.orcamentos = [](const Relator& relator) -> std::vector<Orcamento> {
        auto t = [&](const char* nome) { return relator.tempo(nome); };
        return {
            {"nosso / pxlib, 10^4 linhas", razao(t("BM_acrescentar/10000"), t("BM_pxlib/10000")), 1.0},
            {"nosso / pxlib, 10^5 linhas", razao(t("BM_acrescentar/100000"), t("BM_pxlib/100000")), 1.0},
            {"10^5 linhas / escrita sequencial", razao(t("BM_acrescentar/100000"), t("BM_escrita_sequencial/100000")), 3.0},
            {"10^5 linhas / 10^4 linhas", razao(t("BM_acrescentar/100000"), t("BM_acrescentar/10000")), 11.0},
        };
    };
    return p;
}
