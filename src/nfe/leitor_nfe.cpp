#include "leitor_nfe.h"

#include "analisador_xml.h"

#include "chave_acesso.h"
#include "valor.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orve {

namespace {

constexpr std::string_view ns_nfe = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view ns_nfse = "http://www.sped.fazenda.gov.br/nfse";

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

// Takes the fields of interest from the scanner's elements. The first refusal stops the
// scanner, with its reason kept here.
class LeitorCampos final : public OuvinteXml {
public:
    QString motivo;
    Campos c;
    bool nfse = false;
    bool raiz = true;

    bool abre(std::string_view nome, std::string_view ns, const std::vector<AtributoXml>& atributos) override
    {
        if (++profundidade_ > profundidade_maxima)
            return recusa(QStringLiteral("elementos aninhados demais para uma nota fiscal"));
        if (fora_ > 0) {
            ++fora_;
            return true;
        }
        if (raiz) {
            raiz = false;
            ns_ = ns;
            if (ns == ns_nfe && (nome == "nfeProc" || nome == "NFe")) {
                nfse = false;
            } else if (ns == ns_nfse && nome == "NFSe") {
                nfse = true;
            } else {
                return recusa(QStringLiteral("não é uma NF-e, NFC-e nem NFS-e (elemento raiz <%1>%2)")
                                  .arg(texto_de(nome), ns.empty() ? QString() : QStringLiteral(" em ") + texto_de(ns)));
            }
            if (nome == "nfeProc")
                return true; // its children are named from NFe and protNFe
        }
        // A subtree of another namespace (the signature) or one that holds no field of
        // interest (the items) is only walked through, for its well-formedness.
        comprimentos_.push_back(caminho_.size());
        if (!caminho_.empty())
            caminho_ += '/';
        caminho_ += nome;
        const Caminhos& tabela = caminhos(nfse);
        const auto it = ns == ns_ ? tabela.find(caminho_) : tabela.end();
        if (it == tabela.end()) {
            caminho_.resize(comprimentos_.back());
            comprimentos_.pop_back();
            fora_ = 1;
            return true;
        }
        if (caminho_ == (nfse ? "NFSe/infNFSe" : "NFe/infNFe") && c.id.isNull()) {
            for (const AtributoXml& a : atributos) {
                if (a.prefixado)
                    continue;
                if (a.local == "Id")
                    c.id = texto_de(a.valor);
                else if (a.local == "versao")
                    c.versao = texto_de(a.valor);
            }
        }
        alvo_ = it->second ? &(c.*(it->second)) : nullptr;
        if (alvo_ && !alvo_->isNull())
            alvo_ = nullptr; // the first one counts
        texto_.clear();
        return true;
    }

    bool fecha() override
    {
        --profundidade_;
        if (fora_ > 0) {
            --fora_;
            return true;
        }
        if (alvo_) {
            *alvo_ = texto_de(texto_).trimmed();
            alvo_ = nullptr;
        }
        if (!comprimentos_.empty()) {
            caminho_.resize(comprimentos_.back());
            comprimentos_.pop_back();
        }
        return true;
    }

    bool quer_texto() const override { return alvo_ != nullptr; }

    bool texto(std::string_view trecho) override
    {
        texto_ += trecho;
        return true;
    }

private:
    bool recusa(const QString& m)
    {
        motivo = m;
        return false;
    }

    // Never null: an empty field read is told from one not found.
    static QString texto_de(std::string_view s)
    {
        QString t = QString::fromUtf8(s.data(), qsizetype(s.size()));
        return t.isNull() ? QStringLiteral("") : t;
    }

    std::string caminho_;                   // local names from the document element down, joined by "/"
    std::vector<std::size_t> comprimentos_; // the path's length before each element was added
    int profundidade_ = 0;                  // every open element, whatever its namespace
    int fora_ = 0;                          // open elements of a subtree that holds no field of interest
    std::string ns_;
    QString* alvo_ = nullptr;
    std::string texto_;
};

} // namespace

NotaXml le_nota_xml(const QByteArray& conteudo)
{
    NotaXml n;
    LeitorCampos l;
    const ResultadoXml r = analisa_xml(conteudo, l);
    switch (r.fim) {
    case FimXml::Parado:
        return recusa(n, l.motivo);
    case FimXml::Dtd:
        return recusa(n, QStringLiteral("o arquivo declara um DTD ou entidades, o que uma nota fiscal não faz "
                                        "(recusado por segurança)"));
    case FimXml::Truncado:
        return recusa(n, QStringLiteral("arquivo incompleto (truncado)"));
    case FimXml::Malformado:
        return recusa(n, QStringLiteral("XML malformado na linha %1: %2").arg(r.linha).arg(r.descricao));
    case FimXml::Completo:
        break;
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
