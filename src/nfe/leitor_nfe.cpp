#include "leitor_nfe.h"

#include "chave_acesso.h"
#include "valor.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/dict.h>
#include <libxml/xmlIO.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orve {

namespace {

constexpr std::string_view ns_nfe_utf8 = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view ns_nfse_utf8 = "http://www.sped.fazenda.gov.br/nfse";

// Deeper than any invoice goes; a file nested further is not one.
constexpr int profundidade_maxima = 64;

// A refused file hands on its reason and nothing of what was read before it.
NotaXml recusa(const NotaXml&, const QString& motivo)
{
    NotaXml n;
    n.motivo = motivo;
    return n;
}

QString sem_zeros_a_esquerda(const QString& numero)
{
    qsizetype i = 0;
    while (i + 1 < numero.size() && numero[i] == QLatin1Char('0'))
        ++i;
    return numero.mid(i);
}

// The fields of interest, each by its path below the document element (nfeProc's own
// elements are named without it, so the bare NFe and the authorised copy share the paths).
struct Campos {
    QString id, versao, nNF, dhEmi, mod, cnpj, cpf, ie, xNome, vNF, cStat;
};

using CampoDe = QString Campos::*;

// Each path of interest below the document element, to its field; the elements above a field
// map to no field. A path missing here holds no field: its subtree is only walked through.
// (Hashed always: the standard hash of a string makes a small map search every key in turn.)
struct Espalha {
    std::size_t operator()(const std::string& s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using Caminhos = std::unordered_map<std::string, CampoDe, Espalha>;

Caminhos caminhos_de(std::initializer_list<std::pair<const char*, CampoDe>> campos)
{
    Caminhos t;
    for (const auto& [caminho, campo] : campos) {
        const std::string c = caminho;
        for (std::size_t i = c.find('/'); i != std::string::npos; i = c.find('/', i + 1))
            t.emplace(c.substr(0, i), nullptr);
        t[c] = campo;
    }
    return t;
}

const Caminhos& caminhos(bool nfse)
{
    static const Caminhos nfe = caminhos_de({
        {"NFe/infNFe/ide/nNF", &Campos::nNF},
        {"NFe/infNFe/ide/dhEmi", &Campos::dhEmi},
        {"NFe/infNFe/ide/mod", &Campos::mod},
        {"NFe/infNFe/emit/CNPJ", &Campos::cnpj},
        {"NFe/infNFe/emit/CPF", &Campos::cpf},
        {"NFe/infNFe/emit/IE", &Campos::ie},
        {"NFe/infNFe/emit/xNome", &Campos::xNome},
        {"NFe/infNFe/total/ICMSTot/vNF", &Campos::vNF},
        {"protNFe/infProt/cStat", &Campos::cStat},
    });
    static const Caminhos servico = caminhos_de({
        {"NFSe/infNFSe/nNFSe", &Campos::nNF},
        {"NFSe/infNFSe/emit/CNPJ", &Campos::cnpj},
        {"NFSe/infNFSe/emit/CPF", &Campos::cpf},
        {"NFSe/infNFSe/emit/xNome", &Campos::xNome},
        {"NFSe/infNFSe/DPS/infDPS/dhEmi", &Campos::dhEmi},
        {"NFSe/infNFSe/DPS/infDPS/valores/vServPrest/vServ", &Campos::vNF},
        {"NFSe/infNFSe/cStat", &Campos::cStat},
    });
    return nfse ? servico : nfe;
}

// dhEmi: date, time and offset as the layouts write them. The date is the one written, in the
// issuer's own offset: 23:50 at -03:00 on the 30th is the 30th.
QDate data_de_emissao(const QString& dh)
{
    static const QRegularExpression formato(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T\\d{2}:\\d{2}:\\d{2}(?:\\.\\d+)?(?:Z|[+-]\\d{2}:\\d{2})?$"));
    const QRegularExpressionMatch m = formato.match(dh);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

} // namespace

std::optional<double> le_valor_xml(const QString& texto)
{
    static const QRegularExpression formato(QStringLiteral("^\\d{1,15}(?:\\.\\d{1,2})?$"));
    const QString t = texto.trimmed();
    if (!formato.match(t).hasMatch())
        return std::nullopt;
    QString brasileiro = t;
    brasileiro.replace(QLatin1Char('.'), QLatin1Char(','));
    return le_valor(brasileiro.toStdString());
}

namespace {

// libxml2 is set up once for the whole program: no document ever has a file or an address
// opened on its behalf (no DTD is read anyway; this holds even if one slipped through).
void prepara_libxml()
{
    static const bool pronto = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader([](const char*, const char*, xmlParserCtxtPtr) -> xmlParserInputPtr { return nullptr; });
        return true;
    }();
    (void)pronto;
}

std::string_view vista(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// What one reading keeps between libxml2's calls. The first refusal or malformation stops the
// parser; what follows it is not looked at.
struct Leitura {
    xmlParserCtxtPtr ctxt = nullptr;
    QString motivo;           // a refusal of the reader's own
    bool erro = false;        // the parser found the document malformed
    int erro_codigo = 0;
    int erro_linha = 0;
    bool erro_no_fim = false; // ... where its bytes ended: the file is cut short

    Campos c;
    std::string caminho;                  // local names from the document element down, joined by "/"
    std::vector<std::size_t> comprimentos; // the path's length before each element was added
    int profundidade = 0;                 // every open element, whatever its namespace
    int fora = 0;                         // open elements of a subtree that holds no field of interest
    std::string ns;
    bool nfse = false;
    bool raiz = true;
    QString* alvo = nullptr;
    std::string texto;

    bool segue()
    {
        if (!erro && motivo.isNull())
            return true;
        xmlStopParser(ctxt);
        return false;
    }
    void recusa(const QString& m)
    {
        if (motivo.isNull())
            motivo = m;
        xmlStopParser(ctxt);
    }
};

// Runs a callback's body; nothing thrown crosses libxml2's C frames.
template <typename F>
void protegido(void* dados, F&& corpo)
{
    Leitura& l = *static_cast<Leitura*>(dados);
    if (!l.segue())
        return;
    try {
        corpo(l);
    } catch (...) {
        l.recusa(QStringLiteral("falta de memória ao ler o arquivo"));
    }
}

const QString motivo_dtd = QStringLiteral("o arquivo declara um DTD ou entidades, o que uma nota fiscal não faz "
                                          "(recusado por segurança)");

// The XML declaration: only version 1.0, and an encoding the reader knows by name.
void inicio(void* dados)
{
    protegido(dados, [](Leitura& l) {
        const std::string_view versao = vista(l.ctxt->version);
        if (!versao.empty() && versao != "1.0")
            return l.recusa(QStringLiteral("XML malformado na linha 1: versão %1 do XML não suportada")
                                .arg(QString::fromUtf8(versao.data(), qsizetype(versao.size())).left(20)));
        const xmlChar* declarada = l.ctxt->input ? l.ctxt->input->encoding : nullptr;
        if (!declarada)
            declarada = l.ctxt->encoding;
        if (declarada) {
            static const char* const conhecidas[] = {"UTF-8", "UTF8", "UTF-16", "UTF16", "UTF-16LE", "UTF-16BE",
                                                     "ISO-8859-1", "ISO_8859-1", "LATIN1", "ISO-LATIN-1"};
            const bool conhecida = std::any_of(std::begin(conhecidas), std::end(conhecidas), [&](const char* c) {
                return xmlStrcasecmp(declarada, reinterpret_cast<const xmlChar*>(c)) == 0;
            });
            if (!conhecida)
                l.recusa(QStringLiteral("XML malformado na linha 1: codificação %1 não suportada")
                             .arg(QString::fromUtf8(reinterpret_cast<const char*>(declarada)).left(40)));
        }
    });
}

// Any DOCTYPE, with or without an internal subset: refused before its first declaration is read.
void tipo_documento(void* dados, const xmlChar*, const xmlChar*, const xmlChar*)
{
    protegido(dados, [](Leitura& l) { l.recusa(motivo_dtd); });
}

// A reference to an entity that is not one of the five predefined ones.
void referencia(void* dados, const xmlChar*)
{
    protegido(dados, [](Leitura& l) {
        l.recusa(QStringLiteral("o arquivo usa uma entidade não declarada (recusado por segurança)"));
    });
}

// An attribute's value as the document means it: the parser hands on "&" as "&#38;".
QString valor_atributo(const xmlChar* inicio, const xmlChar* fim)
{
    QString v = QString::fromUtf8(reinterpret_cast<const char*>(inicio), fim - inicio);
    if (v.contains(u"&#38;"))
        v.replace(QStringLiteral("&#38;"), QStringLiteral("&"));
    return v.isNull() ? QStringLiteral("") : v;
}

void abre(void* dados, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
          int n_atributos, int, const xmlChar** atributos)
{
    protegido(dados, [&](Leitura& l) {
        if (++l.profundidade > profundidade_maxima)
            return l.recusa(QStringLiteral("elementos aninhados demais para uma nota fiscal"));
        if (l.fora > 0) {
            ++l.fora;
            return;
        }
        const std::string_view nome = vista(local);
        const std::string_view ns = vista(uri);
        if (l.raiz) {
            l.raiz = false;
            l.ns = ns;
            if (ns == ns_nfe_utf8 && (nome == "nfeProc" || nome == "NFe")) {
                l.nfse = false;
            } else if (ns == ns_nfse_utf8 && nome == "NFSe") {
                l.nfse = true;
            } else {
                const QString ns_texto = QString::fromUtf8(ns.data(), qsizetype(ns.size()));
                return l.recusa(QStringLiteral("não é uma NF-e, NFC-e nem NFS-e (elemento raiz <%1>%2)")
                                    .arg(QString::fromUtf8(nome.data(), qsizetype(nome.size())),
                                         ns.empty() ? QString() : QStringLiteral(" em ") + ns_texto));
            }
            if (nome == "nfeProc")
                return; // its children are named from NFe and protNFe
        }
        // A subtree of another namespace (the signature) or one that holds no field of
        // interest (the items) is only walked through, for its well-formedness.
        l.comprimentos.push_back(l.caminho.size());
        if (!l.caminho.empty())
            l.caminho += '/';
        l.caminho += nome;
        const Caminhos& tabela = caminhos(l.nfse);
        const auto it = ns == l.ns ? tabela.find(l.caminho) : tabela.end();
        if (it == tabela.end()) {
            l.caminho.resize(l.comprimentos.back());
            l.comprimentos.pop_back();
            l.fora = 1;
            return;
        }
        if (l.caminho == (l.nfse ? "NFSe/infNFSe" : "NFe/infNFe") && l.c.id.isNull()) {
            // Five pointers an attribute: local name, prefix, namespace, value, end of the value.
            for (int i = 0; i < n_atributos; ++i) {
                const xmlChar* const* a = atributos + 5 * i;
                if (a[1] != nullptr)
                    continue;
                if (vista(a[0]) == "Id")
                    l.c.id = valor_atributo(a[3], a[4]);
                else if (vista(a[0]) == "versao")
                    l.c.versao = valor_atributo(a[3], a[4]);
            }
        }
        l.alvo = it->second ? &(l.c.*(it->second)) : nullptr;
        if (l.alvo && !l.alvo->isNull())
            l.alvo = nullptr; // the first one counts
        l.texto.clear();
    });
}

void texto(void* dados, const xmlChar* ch, int n)
{
    protegido(dados, [&](Leitura& l) {
        if (l.alvo)
            l.texto.append(reinterpret_cast<const char*>(ch), std::size_t(n));
    });
}

void fecha(void* dados, const xmlChar*, const xmlChar*, const xmlChar*)
{
    protegido(dados, [](Leitura& l) {
        --l.profundidade;
        if (l.fora > 0) {
            --l.fora;
            return;
        }
        if (l.alvo) {
            *l.alvo = QString::fromUtf8(l.texto.data(), qsizetype(l.texto.size())).trimmed();
            if (l.alvo->isNull())
                *l.alvo = QStringLiteral("");
            l.alvo = nullptr;
        }
        if (!l.comprimentos.empty()) {
            l.caminho.resize(l.comprimentos.back());
            l.comprimentos.pop_back();
        }
    });
}

// The parser's errors are kept, never printed; warnings (a relative namespace name, say) are
// not malformations.
void erro_xml(void* dados, xmlErrorPtr e)
{
    Leitura& l = *static_cast<Leitura*>(dados);
    if (!e || e->level < XML_ERR_ERROR || l.erro)
        return;
    l.erro = true;
    l.erro_codigo = e->code;
    l.erro_linha = e->line;
    const xmlParserInputPtr entrada = l.ctxt ? l.ctxt->input : nullptr;
    l.erro_no_fim = entrada && entrada->cur >= entrada->end;
}

xmlSAXHandler manipulador()
{
    xmlSAXHandler h;
    std::memset(&h, 0, sizeof h);
    h.initialized = XML_SAX2_MAGIC;
    h.startDocument = inicio;
    h.internalSubset = tipo_documento;
    h.reference = referencia;
    h.startElementNs = abre;
    h.endElementNs = fecha;
    h.characters = texto;
    h.ignorableWhitespace = texto;
    h.cdataBlock = texto;
    h.serror = erro_xml;
    return h;
}

// One parser for each thread, reset for each file: setting one up costs more than reading a
// small invoice. It is put back after use, or dropped when its dictionary of names grew past
// what invoices use (a hostile file may bring many names).
class Contexto {
public:
    Contexto() : ctxt(guardado ? guardado.release() : xmlNewParserCtxt()) {}
    ~Contexto()
    {
        if (ctxt && xmlDictSize(ctxt->dict) <= 4096) {
            xmlCtxtReset(ctxt); // lets go of the file's bytes
            guardado.reset(ctxt);
        }
        else if (ctxt)
            xmlFreeParserCtxt(ctxt);
    }
    Contexto(const Contexto&) = delete;
    Contexto& operator=(const Contexto&) = delete;

    xmlParserCtxtPtr ctxt;

private:
    struct Libera {
        void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
    };
    static thread_local std::unique_ptr<xmlParserCtxt, Libera> guardado;
};

thread_local std::unique_ptr<xmlParserCtxt, Contexto::Libera> Contexto::guardado;

// The malformation, said for the clerk.
QString descreve_erro(int codigo)
{
    switch (codigo) {
    case XML_ERR_TAG_NAME_MISMATCH:
        return QStringLiteral("a marca de fechamento não corresponde à de abertura");
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_ENCODING:
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING:
        return QStringLiteral("caractere inválido (codificação diferente da declarada?)");
    case XML_ERR_UNDECLARED_ENTITY:
        return QStringLiteral("entidade não declarada");
    case XML_ERR_ATTRIBUTE_REDEFINED:
    case XML_NS_ERR_ATTRIBUTE_REDEFINED:
        return QStringLiteral("atributo repetido");
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
        return QStringLiteral("prefixo de namespace não declarado");
    case XML_ERR_DOCUMENT_END:
        return QStringLiteral("conteúdo depois do elemento raiz");
    case XML_ERR_DOCUMENT_EMPTY:
        return QStringLiteral("não começa por um elemento");
    default:
        return QStringLiteral("estrutura inválida (código %1 do analisador)").arg(codigo);
    }
}

} // namespace

NotaXml le_nota_xml(const QByteArray& conteudo)
{
    NotaXml n;
    if (conteudo.isEmpty())
        return recusa(n, QStringLiteral("arquivo incompleto (truncado)"));
    if (conteudo.size() > std::numeric_limits<int>::max())
        return recusa(n, QStringLiteral("arquivo grande demais para uma nota fiscal"));
    prepara_libxml();
    Leitura l;
    {
        Contexto contexto;
        if (!contexto.ctxt)
            return recusa(n, QStringLiteral("falta de memória ao ler o arquivo"));
        const xmlParserCtxtPtr ctxt = contexto.ctxt;
        // Our handler only: no tree is built, no entity is declared, no DTD is loaded or
        // validated against, no message is printed.
        *ctxt->sax = manipulador();
        ctxt->userData = &l;
        l.ctxt = ctxt;
        xmlParserInputBufferPtr bytes =
            xmlParserInputBufferCreateMem(conteudo.constData(), int(conteudo.size()), XML_CHAR_ENCODING_NONE);
        const xmlParserInputPtr entrada = bytes ? xmlNewIOInputStream(ctxt, bytes, XML_CHAR_ENCODING_NONE) : nullptr;
        if (!entrada) {
            if (bytes)
                xmlFreeParserInputBuffer(bytes);
            return recusa(n, QStringLiteral("falta de memória ao ler o arquivo"));
        }
        inputPush(ctxt, entrada);
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
        xmlParseDocument(ctxt);
        if (l.motivo.isNull() && !l.erro && (!ctxt->wellFormed || !ctxt->nsWellFormed)) {
            l.erro = true;
            l.erro_codigo = ctxt->errNo;
            l.erro_linha = ctxt->input ? ctxt->input->line : 0;
        }
    }
    if (!l.motivo.isNull())
        return recusa(n, l.motivo);
    if (l.erro) {
        if (l.erro_no_fim)
            return recusa(n, QStringLiteral("arquivo incompleto (truncado)"));
        return recusa(n, QStringLiteral("XML malformado na linha %1: %2").arg(l.erro_linha).arg(descreve_erro(l.erro_codigo)));
    }
    if (l.raiz)
        return recusa(n, QStringLiteral("arquivo vazio"));

    const Campos& c = l.c;
    const bool nfse = l.nfse;
    n.tipo = nfse ? TipoDocumentoXml::Nfse : TipoDocumentoXml::Nfe;
    const QString prefixo = nfse ? QStringLiteral("NFS") : QStringLiteral("NFe");
    if (c.id.isNull())
        return recusa(n, nfse ? QStringLiteral("falta o elemento infNFSe") : QStringLiteral("falta o elemento infNFe"));
    if (!nfse && c.versao != u"4.00")
        return recusa(n, QStringLiteral("layout %1 da NF-e não é lido (somente 4.00)").arg(c.versao));
    if (!c.id.startsWith(prefixo))
        return recusa(n, QStringLiteral("o atributo Id não traz a chave de acesso"));
    const ChaveAcesso chave = le_chave_acesso(c.id.mid(prefixo.size()).toStdString());
    if (!chave.valida() && chave.falha != FalhaChave::EmitenteCpf)
        return recusa(n, QString::fromStdString(descreve_falha_chave(chave)));
    if (chave.valida() && (chave.tipo == TipoChave::Nfse) != nfse)
        return recusa(n, QStringLiteral("a chave de acesso não é do tipo do documento"));
    n.chave = QString::fromStdString(chave.chave);
    n.emitente_cpf = chave.falha == FalhaChave::EmitenteCpf || (c.cnpj.isEmpty() && !c.cpf.isEmpty());

    const auto falta = [&](const char* campo) {
        return recusa(n, QStringLiteral("falta o campo %1").arg(QLatin1String(campo)));
    };
    if (c.nNF.isEmpty())
        return falta(nfse ? "nNFSe" : "nNF");
    if (c.dhEmi.isEmpty())
        return falta("dhEmi");
    if (c.vNF.isEmpty())
        return falta(nfse ? "vServ" : "vNF");
    if (!n.emitente_cpf && c.cnpj.isEmpty())
        return falta("CNPJ do emitente");

    static const QRegularExpression so_digitos(QStringLiteral("^\\d{1,15}$"));
    if (!so_digitos.match(c.nNF).hasMatch())
        return recusa(n, QStringLiteral("número da nota inválido: %1").arg(c.nNF.left(40)));
    n.numero = sem_zeros_a_esquerda(c.nNF);
    n.data = data_de_emissao(c.dhEmi);
    if (!n.data.isValid())
        return recusa(n, QStringLiteral("data de emissão inválida: %1").arg(c.dhEmi.left(40)));
    const std::optional<double> valor = le_valor_xml(c.vNF);
    if (!valor)
        return recusa(n, QStringLiteral("valor inválido: %1").arg(c.vNF.left(40)));
    n.valor = *valor;
    n.valor_texto = c.vNF;
    if (!c.cStat.isEmpty()) {
        bool ok = false;
        const int situacao = c.cStat.toInt(&ok);
        if (!ok)
            return recusa(n, QStringLiteral("cStat inválido: %1").arg(c.cStat.left(40)));
        n.situacao = situacao;
    }
    n.cnpj = c.cnpj.left(14);
    n.inscricao = c.ie.left(28);
    n.nome = c.xNome.left(200);
    n.modelo = nfse ? QString() : c.mod;
    // The key and the fields tell the same note.
    if (chave.valida() && (QString::fromStdString(chave.cnpj) != n.cnpj || QString::fromStdString(chave.numero) != n.numero))
        return recusa(n, QStringLiteral("a chave de acesso não confere com o CNPJ e o número da nota"));
    n.lida = true;
    return n;
}

// The file is read with the system's own calls (open, its size, one read, close): through
// QFile the same bytes took two more calls each, and a file is read in about the time the
// system takes for a call or two.
NotaXml le_arquivo_nota(const QString& caminho, qint64 limite)
{
    NotaXml n;
    const auto falha = [&](const QString& motivo) {
        NotaXml f;
        f.arquivo = caminho;
        f.motivo = motivo;
        return f;
    };
    const QByteArray nome = QFile::encodeName(caminho);
    const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return falha(QStringLiteral("não foi possível abrir o arquivo: %1").arg(qt_error_string(errno)));
    const struct Fecha {
        int fd;
        ~Fecha() { ::close(fd); }
    } fecha{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return falha(QStringLiteral("não foi possível abrir o arquivo: %1").arg(qt_error_string(errno)));
    if (S_ISDIR(info.st_mode))
        return falha(QStringLiteral("não foi possível abrir o arquivo: %1").arg(qt_error_string(EISDIR)));
    const bool regular = S_ISREG(info.st_mode);
    if (regular && info.st_size > limite)
        return falha(QStringLiteral("arquivo grande demais para uma nota fiscal (%1 KB; o limite é %2 KB)")
                         .arg(qint64(info.st_size) / 1024)
                         .arg(limite / 1024));
    // At most one byte past the limit, in case the file grew after its size was read. A
    // regular file that gives less than was asked has ended.
    QByteArray conteudo(qsizetype(std::min<qint64>(regular ? qint64(info.st_size) + 1 : 64 * 1024, limite + 1)),
                        Qt::Uninitialized);
    qsizetype lidos = 0;
    for (;;) {
        if (lidos == conteudo.size()) {
            if (lidos > limite)
                break;
            conteudo.resize(qsizetype(std::min<qint64>(qint64(lidos) * 2, limite + 1)));
        }
        const ssize_t r = ::read(fd, conteudo.data() + lidos, std::size_t(conteudo.size() - lidos));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return falha(QStringLiteral("não foi possível ler o arquivo: %1").arg(qt_error_string(errno)));
        lidos += r;
        if (r == 0 || (regular && lidos < conteudo.size()))
            break;
    }
    if (lidos > limite)
        return falha(QStringLiteral("arquivo grande demais para uma nota fiscal"));
    conteudo.truncate(lidos);
    n = le_nota_xml(conteudo);
    n.arquivo = caminho;
    return n;
}

QStringList arquivos_xml(const QStringList& escolhidos)
{
    QStringList arquivos;
    QSet<QString> vistos;
    for (const QString& escolhido : escolhidos) {
        const QFileInfo info(escolhido);
        if (info.isDir()) {
            // Walked from its absolute path, every path found is absolute already.
            QStringList destes;
            QDirIterator todos(info.absoluteFilePath(), QDir::Files, QDirIterator::Subdirectories);
            while (todos.hasNext()) {
                const QString p = todos.next();
                if (p.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
                    destes << p;
            }
            std::sort(destes.begin(), destes.end());
            for (const QString& p : destes)
                if (!vistos.contains(p)) {
                    vistos.insert(p);
                    arquivos << p;
                }
        } else if (const QString absoluto = info.absoluteFilePath(); !vistos.contains(absoluto)) {
            vistos.insert(absoluto);
            arquivos << escolhido;
        }
    }
    return arquivos;
}

} // namespace orve
