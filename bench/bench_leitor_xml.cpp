// Reading one invoice file: the program's reader (open, read, expat through the adapter, the
// fields checked and converted) against a plain expat program that opens and reads the same
// files and extracts the same fields as text. Budget, the ratio taken in one run:
//   the reader per file <= 1.5 x plain expat per file
// Shown beside it: the attribute flood (150k attributes in 1.5 MB), refused by the reader.
#include "analisador_xml.h"
#include "leitor_nfe.h"

#include "apoio_bench.h"
#include "xml_notas.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace orve;

namespace {

constexpr int arquivos = 1000;

// A folder of distinct authorised NF-e files of a few items each.
class Lote {
public:
    Lote()
    {
        if (!pasta_.isValid())
            throw std::runtime_error("pasta temporária");
        for (int i = 1; i <= arquivos; ++i) {
            teste::NfeTeste nota;
            nota.numero = QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0'));
            nota.codigo = QStringLiteral("%1").arg(10000000 + i);
            nota.itens = 1 + i % 5;
            const QString nome = pasta_.filePath(QStringLiteral("nfe-%1.xml").arg(i, 6, 10, QLatin1Char('0')));
            QFile f(nome);
            if (!f.open(QIODevice::WriteOnly))
                throw std::runtime_error("arquivo do lote");
            f.write(nota.xml());
            nomes_.push_back(nome);
            caminhos_.push_back(QFile::encodeName(nome).toStdString());
        }
    }
    const std::vector<QString>& nomes() const { return nomes_; }
    const std::vector<std::string>& caminhos() const { return caminhos_; }

private:
    QTemporaryDir pasta_;
    std::vector<QString> nomes_;
    std::vector<std::string> caminhos_;
};

Lote& lote()
{
    static Lote l;
    return l;
}

// The yardstick: expat alone, as a small program would use it. The file read in one go, the
// elements' local names joined into a path, the text of the fields of interest and infNFe's
// Id and versao kept as they are.
struct CamposPuros {
    std::array<std::string, 10> campo;
    std::string id, versao;
};

const std::unordered_map<std::string_view, int>& campos_puros()
{
    static const std::unordered_map<std::string_view, int> t = {
        {"nfeProc/NFe/infNFe/ide/nNF", 0},        {"nfeProc/NFe/infNFe/ide/dhEmi", 1},
        {"nfeProc/NFe/infNFe/ide/mod", 2},        {"nfeProc/NFe/infNFe/emit/CNPJ", 3},
        {"nfeProc/NFe/infNFe/emit/CPF", 4},       {"nfeProc/NFe/infNFe/emit/IE", 5},
        {"nfeProc/NFe/infNFe/emit/xNome", 6},     {"nfeProc/NFe/infNFe/total/ICMSTot/vNF", 7},
        {"nfeProc/protNFe/infProt/cStat", 8},     {"nfeProc/protNFe/infProt/chNFe", 9},
    };
    return t;
}

struct Puro {
    CamposPuros c;
    std::string caminho;
    std::vector<std::size_t> comprimentos;
    std::string* alvo = nullptr;

    static void XMLCALL abre(void* d, const XML_Char* nome, const XML_Char** atributos)
    {
        auto& p = *static_cast<Puro*>(d);
        const char* local = std::strchr(nome, '\x01');
        local = local ? local + 1 : nome;
        p.comprimentos.push_back(p.caminho.size());
        if (!p.caminho.empty())
            p.caminho += '/';
        p.caminho += local;
        const auto it = campos_puros().find(p.caminho);
        p.alvo = it == campos_puros().end() ? nullptr : &p.c.campo[std::size_t(it->second)];
        if (p.caminho == "nfeProc/NFe/infNFe")
            for (; *atributos; atributos += 2) {
                if (std::strcmp(atributos[0], "Id") == 0)
                    p.c.id = atributos[1];
                else if (std::strcmp(atributos[0], "versao") == 0)
                    p.c.versao = atributos[1];
            }
    }
    static void XMLCALL fecha(void* d, const XML_Char*)
    {
        auto& p = *static_cast<Puro*>(d);
        p.caminho.resize(p.comprimentos.back());
        p.comprimentos.pop_back();
        p.alvo = nullptr;
    }
    static void XMLCALL texto(void* d, const XML_Char* s, int n)
    {
        auto& p = *static_cast<Puro*>(d);
        if (p.alvo)
            p.alvo->append(s, std::size_t(n));
    }
};

bool le_puro(const std::string& caminho, std::vector<char>& buffer, CamposPuros& saida)
{
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    ::fstat(fd, &info);
    buffer.resize(std::size_t(info.st_size));
    const ssize_t lidos = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (lidos != info.st_size)
        return false;
    Puro p;
    XML_Parser x = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetUserData(x, &p);
    XML_SetElementHandler(x, Puro::abre, Puro::fecha);
    XML_SetCharacterDataHandler(x, Puro::texto);
    const bool ok = XML_Parse(x, buffer.data(), int(buffer.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(x);
    saida = std::move(p.c);
    return ok;
}

void BM_expat_puro(benchmark::State& st)
{
    Lote& l = lote();
    std::vector<char> buffer;
    CamposPuros c;
    for (auto _ : st) {
        for (const std::string& caminho : l.caminhos()) {
            if (!le_puro(caminho, buffer, c) || c.campo[0].empty() || c.id.empty()) {
                st.SkipWithError("arquivo do lote não lido");
                return;
            }
            benchmark::DoNotOptimize(c);
        }
    }
    st.SetItemsProcessed(st.iterations() * arquivos);
}

void BM_leitor(benchmark::State& st)
{
    Lote& l = lote();
    for (auto _ : st) {
        for (const QString& nome : l.nomes()) {
            const NotaXml n = le_arquivo_nota(nome);
            if (!n.lida) {
                st.SkipWithError("arquivo do lote não lido");
                return;
            }
            benchmark::DoNotOptimize(n.valor);
        }
    }
    st.SetItemsProcessed(st.iterations() * arquivos);
}

// 150k attributes on one element, 1.5 MB: expat reads the tag in linear time and the reader
// refuses it once the tag is read.
void BM_enxurrada_de_atributos(benchmark::State& st)
{
    QByteArray xml = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><a";
    for (int i = 0; i < 150000; ++i)
        xml += " a" + QByteArray::number(i) + "=''";
    xml += "/></NFe>";
    for (auto _ : st) {
        const NotaXml n = le_nota_xml(xml);
        if (n.lida) {
            st.SkipWithError("enxurrada lida");
            return;
        }
    }
    st.SetBytesProcessed(st.iterations() * xml.size());
}

BENCHMARK(BM_expat_puro)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_leitor)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_enxurrada_de_atributos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The repetitions of the reader and of its yardstick taken in turns, so that a machine
    // busy for a while weighs on both alike; a flag on the command line still decides.
    std::vector<char*> argumentos(argv, argv + argc);
    char intercalar[] = "--benchmark_enable_random_interleaving=true";
    argumentos.insert(argumentos.begin() + 1, intercalar);
    argc = int(argumentos.size());
    argumentos.push_back(nullptr);
    argv = argumentos.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Relator relator;
    try {
        lote();
        benchmark::RunSpecifiedBenchmarks(&relator);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_leitor_xml: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    const bool ok = confere_orcamentos({
        {"leitor por arquivo / expat puro por arquivo", razao(relator.tempo("BM_leitor"), relator.tempo("BM_expat_puro")), 1.5},
        {"enxurrada de 150 mil atributos (ms)", relator.tempo("BM_enxurrada_de_atributos"), 0},
    });
    return ok ? 0 : 1;
}
