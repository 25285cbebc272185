// "Importar XML de Notas...": reading and reviewing invoice files through the real review
// window (offscreen), against a plain read of the same bytes. Budgets, ratios taken in one
// run and printed at the end:
//   importing and reviewing 10^4 files          <= 5 x reading their bytes (open, read, close)
// Shown beside it: the reader alone, and its XML scanner alone, against the same yardstick.
//   memory kept per file, from 10^3 to 10^4 files < the size of one file (the rows only: no
//                                                 file's bytes or parse stay behind)
#include "aplicacao_orve.h"
#include "un_dm_dados.h"
#include "un_frm_importa_xml.h"
#include "un_frm_menu.h"
#include "leitor_nfe.h"
#include "analisador_xml.h"

#include "ambiente_janelas.h"
#include "xml_notas.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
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

// A folder of `n` distinct authorised NF-e files of a few items each.
class Lote {
public:
    explicit Lote(int n)
    {
        if (!pasta_.isValid())
            throw std::runtime_error("pasta temporária");
        for (int i = 1; i <= n; ++i) {
            teste::NfeTeste nota;
            nota.numero = QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0'));
            nota.codigo = QStringLiteral("%1").arg(10000000 + i);
            nota.itens = 1 + i % 5;
            const QString nome = pasta_.filePath(QStringLiteral("nfe-%1.xml").arg(i, 6, 10, QLatin1Char('0')));
            QFile f(nome);
            if (!f.open(QIODevice::WriteOnly))
                throw std::runtime_error("arquivo do lote");
            const QByteArray xml = nota.xml();
            f.write(xml);
            bytes_ += xml.size();
            caminhos_.push_back(QFile::encodeName(nome).toStdString());
        }
    }
    QString pasta() const { return pasta_.path(); }
    const std::vector<std::string>& caminhos() const { return caminhos_; }
    qint64 bytes() const { return bytes_; }

private:
    QTemporaryDir pasta_;
    std::vector<std::string> caminhos_;
    qint64 bytes_ = 0;
};

std::map<int, std::unique_ptr<Lote>> g_lotes;

Lote& lote(int n)
{
    auto& l = g_lotes[n];
    if (!l)
        l = std::make_unique<Lote>(n);
    return *l;
}

// The program with a month open.
class Ambiente : public AmbienteJanelas {
public:
    Ambiente()
    {
        QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
        if (!q.exec(QStringLiteral("INSERT INTO REFERENCIAS (cad_cd_cnpj, ref_mesreferencia) VALUES ('', '052024')")))
            throw std::runtime_error(q.lastError().text().toStdString());
        frm_menu->sessao().cnpj_unidade = QStringLiteral("40718265000144");
        frm_menu->habilita_menu();
    }

    // Opens the review on the folder, as the command does once the folder is chosen, and
    // lets it read every file and paint. The number of rows ready.
    int importa(const QString& pasta)
    {
        auto* j = new Tfrm_importa_xml(*frm_menu, frm_menu->dados(), frm_menu->sessao(), {pasta});
        frm_importa_xml = j;
        j->show();
        while (j->lendo())
            QCoreApplication::processEvents();
        processa_eventos();
        const int prontas = j->importacao().prontas();
        j->close();
        processa_eventos();
        return prontas;
    }
};

std::unique_ptr<Ambiente> g_ambiente;

Ambiente& ambiente()
{
    if (!g_ambiente)
        g_ambiente = std::make_unique<Ambiente>();
    return *g_ambiente;
}

void BM_ler_bytes(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Lote& l = lote(n);
    std::vector<char> buffer(1 << 20);
    for (auto _ : st) {
        qint64 lidos = 0;
        for (const std::string& c : l.caminhos()) {
            const int fd = ::open(c.c_str(), O_RDONLY);
            if (fd < 0) {
                st.SkipWithError("arquivo do lote sumiu");
                return;
            }
            ssize_t r;
            while ((r = ::read(fd, buffer.data(), buffer.size())) > 0)
                lidos += r;
            ::close(fd);
        }
        if (lidos != l.bytes()) {
            st.SkipWithError("bytes lidos diferem do lote");
            return;
        }
        benchmark::DoNotOptimize(lidos);
    }
    st.SetItemsProcessed(st.iterations() * n);
    st.SetBytesProcessed(st.iterations() * l.bytes());
}

void BM_importar_e_revisar(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Lote& l = lote(n);
    Ambiente& a = ambiente();
    for (auto _ : st) {
        if (a.importa(l.pasta()) != n) {
            st.SkipWithError("nem toda nota ficou pronta");
            return;
        }
    }
    st.SetItemsProcessed(st.iterations() * n);
    st.SetBytesProcessed(st.iterations() * l.bytes());
}

// The reader alone (no database, no window), shown beside the budgets.
void BM_ler_xml(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Lote& l = lote(n);
    for (auto _ : st) {
        int lidas = 0;
        for (const std::string& c : l.caminhos())
            lidas += le_arquivo_nota(QFile::decodeName(QByteArray::fromStdString(c))).lida ? 1 : 0;
        if (lidas != n) {
            st.SkipWithError("nem todo arquivo foi lido");
            return;
        }
    }
    st.SetItemsProcessed(st.iterations() * n);
}

// The XML scanner alone over the same files, read as the yardstick reads them (every element
// and its text handed to a listener that keeps nothing): the floor under the reader, shown
// beside the budgets.
class Ouvinte final : public OuvinteXml {
public:
    long elementos = 0;
    bool abre(std::string_view, std::string_view, const std::vector<AtributoXml>&) override
    {
        ++elementos;
        return true;
    }
    bool fecha() override { return true; }
    bool quer_texto() const override { return true; }
    bool texto(std::string_view t) override
    {
        benchmark::DoNotOptimize(t.data());
        return true;
    }
};

void BM_analisador_xml(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Lote& l = lote(n);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (auto _ : st) {
        Ouvinte ouvinte;
        for (const std::string& c : l.caminhos()) {
            const int fd = ::open(c.c_str(), O_RDONLY);
            if (fd < 0) {
                st.SkipWithError("arquivo do lote sumiu");
                return;
            }
            qsizetype lidos = 0;
            ssize_t r;
            while ((r = ::read(fd, buffer.data() + lidos, std::size_t(buffer.size() - lidos))) > 0)
                lidos += r;
            ::close(fd);
            if (analisa_xml(QByteArrayView(buffer.constData(), lidos), ouvinte).fim != FimXml::Completo) {
                st.SkipWithError("arquivo do lote malformado");
                return;
            }
        }
        benchmark::DoNotOptimize(ouvinte.elementos);
    }
    st.SetItemsProcessed(st.iterations() * n);
}

BENCHMARK(BM_analisador_xml)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ler_xml)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ler_bytes)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_importar_e_revisar)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// How far the peak rises above the memory in use while `n` files are imported and their
// review stays open (its rows kept).
long subida_kb(int n)
{
    Lote& l = lote(n);
    Ambiente& a = ambiente();
    processa_eventos();
    const long antes = status_kb("VmRSS");
    if (!zera_pico())
        return -1;
    auto* j = new Tfrm_importa_xml(*frm_menu, frm_menu->dados(), frm_menu->sessao(), {l.pasta()});
    frm_importa_xml = j;
    j->show();
    while (j->lendo())
        QCoreApplication::processEvents();
    processa_eventos();
    const long pico = status_kb("VmHWM");
    j->close();
    processa_eventos();
    (void)a;
    return pico - antes;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    AplicacaoOrve app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    long subida_mil = -1;
    long subida_dez_mil = -1;
    double bytes_por_arquivo = 0;
    Relator relator;
    try {
        if (!qEnvironmentVariableIsSet("ORVE_BENCH_SEM_MEMORIA")) {
            lote(1000);
            lote(10000);
            ambiente();
            subida_mil = subida_kb(1000);
            subida_dez_mil = subida_kb(10000);
        }
        bytes_por_arquivo = double(lote(10000).bytes()) / 10000;
        benchmark::RunSpecifiedBenchmarks(&relator);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_importacao: %s\n", e.what());
        return 1;
    }
    g_ambiente.reset();
    g_lotes.clear();
    benchmark::Shutdown();

    const double por_arquivo = subida_mil < 0 || subida_dez_mil < 0
                                   ? std::numeric_limits<double>::quiet_NaN()
                                   : double(subida_dez_mil - subida_mil) * 1024.0 / 9000.0;
    std::printf("\nMedidas: subida do pico %ld kB (10^3 arquivos), %ld kB (10^4); %.0f bytes guardados por arquivo; "
                "arquivo médio %.0f bytes\n",
                subida_mil, subida_dez_mil, por_arquivo, bytes_por_arquivo);
    auto t = [&](const char* nome) { return relator.tempo(nome); };
    const bool ok = confere_orcamentos({
        {"importar e revisar 10^4 / ler os bytes", razao(t("BM_importar_e_revisar/10000"), t("BM_ler_bytes/10000")), 5.0},
        {"ler os XML (sem banco nem janela) / ler os bytes", razao(t("BM_ler_xml/10000"), t("BM_ler_bytes/10000")), 0},
        {"só o analisador XML / ler os bytes", razao(t("BM_analisador_xml/10000"), t("BM_ler_bytes/10000")), 0},
        {"memória por arquivo / tamanho do arquivo", razao(por_arquivo, bytes_por_arquivo), 1.0, true},
    });
    return ok ? 0 : 1;
}
