// The listing's "Exportar..." (through the real window, offscreen) at 10^4 and 10^5 unsent
// notes, and at 10^6 with --milhao (a separate run: it takes minutes and some 100 MB of disk).
// Budgets, ratios taken in one run and printed at the end with their spread (best to worst of
// the repetitions):
//   CSV export / sqlite3 -csv of the same rows and columns   <= 1.5 at every size
//   ODS export / CSV export                                  <= 2 at every size
//   peak memory growth of an export (CSV and ODS)            <= 50 MB at the largest size
// The exports of the largest size are read back by independent readers (python3: its csv
// module for the CSV, zipfile and an XML parser for the .ods) and compared with the rows as
// python3's sqlite3 reads them from the database: every text exact, numbers and dates equal.
#include "aplicacao_orve.h"
#include "un_dm_dados.h"
#include "un_frm_menu.h"
#include "un_frm_sele.h"

#include "ambiente_janelas.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace orve;

namespace {

void processa_eventos()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A program folder with `notas` unsent notes (and a few sent ones the export leaves out), the
// listing open on them. The texts hold what a CSV or XML writer must take care of: accents,
// quotes, ";", "&", "<", ">" and, in some rows, a line break.
class Ambiente : public AmbienteJanelas {
public:
    explicit Ambiente(int notas) : notas_(notas)
    {
        enche();
        frm_menu->habilita_menu();
        frm_menu->ControleGeral1->trigger();
        processa_eventos();
        if (!frm_sele_notas || frm_sele_notas->tab_movimento->RecordCount() != notas)
            throw std::runtime_error("a listagem não mostra as notas do ambiente");
    }
    ~Ambiente()
    {
        if (frm_sele_notas)
            frm_sele_notas->close();
        processa_eventos();
    }
    Tfrm_sele_notas& listagem() { return *frm_sele_notas; }
    QString banco() const { return QSqlDatabase::database(QString::fromLatin1(nome_banco)).databaseName(); }
    int notas() const { return notas_; }

private:
    void enche()
    {
        QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(nome_banco));
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO MOVIMENTO (cad_cd_cnpj, mov_nr_processo, mov_dt_processo, mov_dt_notaf, "
                                 "mov_vl_valor, mov_cd_cnpj, mov_nr_inscricao, mov_dt_referencia, mov_tp_retificadora, "
                                 "mov_tp_gerado, mov_nr_nf, Mov_cd_validade) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')"));
        const int enviadas = 100;
        for (int i = 0; i < notas_ + enviadas; ++i) {
            const QDate data = QDate(2001, 1, 1).addDays(i % 7000);
            q.addBindValue(i % 2 ? QStringLiteral("40718265000144") : QStringLiteral("40718265000306"));
            q.addBindValue(i % 97 == 0 ? QStringLiteral("P%1\r\nçã\"; &<>").arg(i) : QStringLiteral("P%1 çã\"; &<>").arg(i));
            q.addBindValue(data.toString(Qt::ISODate));
            q.addBindValue(data.toString(Qt::ISODate));
            q.addBindValue(i * 1.25 + (i % 100) / 100.0);
            q.addBindValue(QStringLiteral("%1").arg(11222333000181LL + i % 1000, 14, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("%1").arg(i % 50000, 12, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("%1%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(1990 + i % 11));
            q.addBindValue(i % 3 ? QStringLiteral("N") : QStringLiteral("S"));
            q.addBindValue(i < notas_ ? QStringLiteral("N") : QStringLiteral("S"));
            q.addBindValue(QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0')));
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
        }
        db.commit();
    }

    int notas_;
};

std::unique_ptr<Ambiente> g_ambiente;

Ambiente& ambiente(int notas)
{
    if (!g_ambiente || g_ambiente->notas() != notas) {
        g_ambiente.reset();
        g_ambiente = std::make_unique<Ambiente>(notas);
    }
    return *g_ambiente;
}

// Peak memory growth of one export of each form at each size, in kB.
std::map<std::string, long> g_crescimento_kb;
// Processor time (user and system, every thread) of each measure at each size, least of the
// repetitions, in ms: beside the real times, a figure the load of the machine does not stretch.
std::map<std::string, double> g_cpu_ms;

double cpu_ms(int quem)
{
    rusage r{};
    getrusage(quem, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

void guarda_cpu(const std::string& chave, double ms)
{
    const auto i = g_cpu_ms.find(chave);
    g_cpu_ms[chave] = i == g_cpu_ms.end() ? ms : std::min(i->second, ms);
}

void exportar(benchmark::State& st, const char* nome)
{
    const int n = static_cast<int>(st.range(0));
    Ambiente& a = ambiente(n);
    const QString arquivo = a.arquivo(nome);
    long crescimento = 0;
    for (auto _ : st) {
        st.PauseTiming();
        processa_eventos();
        const long antes = status_kb("VmRSS");
        zera_pico();
        const double cpu_antes = cpu_ms(RUSAGE_SELF);
        st.ResumeTiming();
        const std::optional<int> linhas = a.listagem().exporta(arquivo);
        st.PauseTiming();
        guarda_cpu(std::string(nome) + "/" + std::to_string(n), cpu_ms(RUSAGE_SELF) - cpu_antes);
        crescimento = std::max(crescimento, status_kb("VmHWM") - antes);
        st.ResumeTiming();
        if (linhas != n) {
            st.SkipWithError("a exportação não tem uma linha por nota");
            break;
        }
    }
    g_crescimento_kb[std::string(nome) + "/" + std::to_string(n)] = crescimento;
    st.counters["pico_MB"] = double(crescimento) / 1024;
}

void BM_exportar_csv(benchmark::State& st)
{
    exportar(st, "notas.csv");
}

void BM_exportar_ods(benchmark::State& st)
{
    exportar(st, "notas.ods");
}

// The yardstick: the sqlite3 program writing the same columns of the same notes, in the same
// order, as ";"-separated text to a file.
void BM_sqlite3_csv(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Ambiente& a = ambiente(n);
    const QString destino = a.arquivo("sqlite3.csv");
    for (auto _ : st) {
        const double cpu_antes = cpu_ms(RUSAGE_CHILDREN);
        QProcess p;
        p.setStandardOutputFile(destino);
        p.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-csv"), QStringLiteral("-separator"), QStringLiteral(";"), a.banco(),
                 QStringLiteral("SELECT mov_cd_cnpj, mov_nr_nf, mov_vl_valor, mov_dt_notaf, mov_tp_retificadora, "
                                "mov_nr_inscricao, mov_nr_processo FROM MOVIMENTO WHERE mov_tp_gerado = 'N' ORDER BY rowid")});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            st.SkipWithError("sqlite3 falhou");
            break;
        }
        guarda_cpu("sqlite3.csv/" + std::to_string(n), cpu_ms(RUSAGE_CHILDREN) - cpu_antes);
    }
}

// Reads both exports back with python3 and compares them with the database's rows.
const char* const conferencia = R"(
import csv, sqlite3, sys, zipfile, xml.etree.ElementTree as ET
banco, arquivo_csv, arquivo_ods = sys.argv[1:4]
def cnpj(c): return '%s.%s.%s/%s-%s' % (c[0:2], c[2:5], c[5:8], c[8:12], c[12:14]) if len(c) == 14 else c
def linhas_do_banco():
    for r in sqlite3.connect(banco).execute(
            "SELECT mov_cd_cnpj, mov_nr_nf, mov_vl_valor, mov_dt_notaf, mov_tp_retificadora, mov_nr_inscricao, "
            "mov_nr_processo FROM movimento WHERE mov_tp_gerado = 'N' ORDER BY rowid"):
        yield [cnpj(r[0]), r[1], float(r[2]), r[3], r[4], r[5], r[6]]
def falha(msg):
    print(msg); sys.exit(1)
titulos = ['CNPJ', 'Nº. Nota F.', 'Valor Nota F.', 'Data Nota F.', 'Retificadora?', 'Insc. Estadual', 'Nº. Processo']
with open(arquivo_csv, newline='', encoding='utf-8-sig') as f:
    leitor = csv.reader(f, delimiter=';')
    if next(leitor) != titulos: falha('CSV: títulos')
    n = 0
    for esperada, lida in zip(linhas_do_banco(), leitor):
        d, m, a = lida[3].split('/')
        valores = [lida[0], lida[1], float(lida[2].replace(',', '.')), '%s-%s-%s' % (a, m, d)] + lida[4:]
        if valores != esperada: falha('CSV linha %d: %r != %r' % (n + 1, valores, esperada))
        n += 1
    if next(leitor, None) is not None: falha('CSV: linhas a mais')
T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
O = '{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'
X = '{urn:oasis:names:tc:opendocument:xmlns:text:1.0}'
z = zipfile.ZipFile(arquivo_ods)
if z.namelist() != ['mimetype', 'META-INF/manifest.xml', 'content.xml'] or z.testzip() is not None: falha('ODS: pacote')
esperadas = linhas_do_banco()
m = -1
with z.open('content.xml') as f:
    for _, e in ET.iterparse(f):
        if e.tag != T + 'table-row': continue
        lida = []
        for c in e.findall(T + 'table-cell'):
            t = c.get(O + 'value-type')
            lida.append(float(c.get(O + 'value')) if t == 'float' else c.get(O + 'date-value') if t == 'date'
                        else '\n'.join(''.join(p.itertext()) for p in c.findall(X + 'p')))
        e.clear()
        if m < 0:
            if lida != titulos: falha('ODS: títulos %r' % lida)
        else:
            esperada = next(esperadas)
            # An XML reader takes a line end as a line feed.
            esperada[6] = esperada[6].replace('\r\n', '\n')
            if lida != esperada: falha('ODS linha %d: %r != %r' % (m + 1, lida, esperada))
        m += 1
if next(esperadas, None) is not None: falha('ODS: linhas a menos')
print('%d linhas iguais no CSV e no ODS' % n)
)";

bool confere_leitura(int notas)
{
    Ambiente& a = ambiente(notas);
    const QString csv = a.arquivo("notas.csv"), ods = a.arquivo("notas.ods");
    if (a.listagem().exporta(csv) != notas || a.listagem().exporta(ods) != notas)
        return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(conferencia), a.banco(), csv, ods});
    const bool ok = p.waitForFinished(-1) && p.exitCode() == 0;
    std::printf("\nLeitura de volta de %d notas: %s", notas, p.readAll().constData());
    return ok;
}

// Size by size, so that each database is made once: the yardstick, then the two exports.
void registra(const std::vector<int>& tamanhos)
{
    for (int n : tamanhos) {
        for (auto* b : {benchmark::RegisterBenchmark("BM_sqlite3_csv", BM_sqlite3_csv),
                        benchmark::RegisterBenchmark("BM_exportar_csv", BM_exportar_csv),
                        benchmark::RegisterBenchmark("BM_exportar_ods", BM_exportar_ods)}) {
            b->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->Iterations(1);
            b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
            b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bool milhao = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--milhao") == 0) {
            milhao = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    }
    AplicacaoOrve app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::vector<int> tamanhos{10000, 100000};
    if (milhao)
        tamanhos.push_back(1000000);
    registra(tamanhos);

    Relator relator;
    bool lidas = false;
    try {
        benchmark::RunSpecifiedBenchmarks(&relator);
        lidas = confere_leitura(tamanhos.back());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_exportacao: %s\n", e.what());
        return 1;
    }
    g_ambiente.reset();
    benchmark::Shutdown();

    std::vector<Orcamento> orcamentos;
    const auto t = [&](const std::string& nome, int n, const char* agregado) {
        return relator.tempo(nome + "/" + std::to_string(n), agregado);
    };
    for (int n : tamanhos) {
        const std::string tam = "10^" + std::to_string(static_cast<int>(std::lround(std::log10(n))));
        const auto par = [&](const char* a, const char* b, const std::string& nome, double limite) {
            orcamentos.push_back({nome + " " + tam, razao(t(a, n, "median"), t(b, n, "median")), limite});
            std::printf("%-34s %s: mediana %.3f, de %.3f a %.3f\n", nome.c_str(), tam.c_str(),
                        razao(t(a, n, "median"), t(b, n, "median")), razao(t(a, n, "min"), t(b, n, "max")),
                        razao(t(a, n, "max"), t(b, n, "min")));
        };
        par("BM_exportar_csv", "BM_sqlite3_csv", "CSV / sqlite3 -csv", 1.5);
        par("BM_exportar_ods", "BM_exportar_csv", "ODS / CSV", 2.0);
        const auto cpu = [&](const char* a, const char* b, const std::string& nome) {
            const auto x = g_cpu_ms.find(std::string(a) + "/" + std::to_string(n));
            const auto y = g_cpu_ms.find(std::string(b) + "/" + std::to_string(n));
            const double r = x == g_cpu_ms.end() || y == g_cpu_ms.end() ? std::nan("") : razao(x->second, y->second);
            std::printf("%-34s %s: %.3f (%.0f ms / %.0f ms de processador)\n", nome.c_str(), tam.c_str(), r,
                        x == g_cpu_ms.end() ? std::nan("") : x->second, y == g_cpu_ms.end() ? std::nan("") : y->second);
            orcamentos.push_back({nome + " " + tam, r, 0.0});
        };
        cpu("notas.csv", "sqlite3.csv", "processador CSV / sqlite3 -csv");
        cpu("notas.ods", "notas.csv", "processador ODS / CSV");
        const bool maior = n == tamanhos.back();
        for (const char* forma : {"notas.csv", "notas.ods"}) {
            const auto kb = g_crescimento_kb.find(std::string(forma) + "/" + std::to_string(n));
            orcamentos.push_back({std::string("pico de memória (MB) ") + forma + " " + tam,
                                  kb == g_crescimento_kb.end() ? std::nan("") : double(kb->second) / 1024, maior ? 50.0 : 0.0});
        }
    }
    orcamentos.push_back({"leitura de volta igual ao banco", lidas ? 1.0 : std::nan(""), 1.0});
    return confere_orcamentos(orcamentos) ? 0 : 1;
}
