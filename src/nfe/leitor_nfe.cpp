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
#include <unordered_set>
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
    QString id, versao, nNF, dhEmi, mod, cnpj, cpf, ie, xNome, vNF, cStat, chNFe;
    bool inf = false; // infNFe (infNFSe) was found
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
        {"protNFe/infProt/chNFe", &Campos::chNFe},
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

// dhEmi: date, time and offset as the layouts write them (the offset is required: a time
// without it is no moment). The date is the one written, in the issuer's own offset: 23:50 at
// -03:00 on the 30th is the 30th. An impossible date, time or offset gives no date.
QDate data_de_emissao(const QString& dh)
{
    static const QRegularExpression formato(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.\\d{1,9})?(?:Z|[+-](\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = formato.match(dh);
    if (!m.hasMatch())
        return {};
    const auto parte = [&](int i) { return m.captured(i).toInt(); };
    if (parte(4) > 23 || parte(5) > 59 || parte(6) > 59)
        return {};
    // No offset is more than 14 hours from UTC.
    if (m.hasCaptured(7) && (parte(7) > 14 || parte(8) > 59))
        return {};
    return QDate(parte(1), parte(2), parte(3));
}

// What the layouts allow in the issuer's fields: a CNPJ of 14 positions (a letter or a digit
// in the first twelve, digits in the two check digits), a CPF of 11 digits; nothing around them.
bool cnpj_bem_escrito(const QString& cnpj)
{
    static const QRegularExpression formato(QStringLiteral("^[0-9A-Z]{12}[0-9]{2}$"));
    return formato.match(cnpj).hasMatch();
}

bool cpf_bem_escrito(const QString& cpf)
{
    static const QRegularExpression formato(QStringLiteral("^[0-9]{11}$"));
    return formato.match(cpf).hasMatch();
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
        // Every element of interest stands once in one note: a second one (two NFe, two
        // infNFe, a field written twice) is a second note, or a note no one can tell apart.
        if (!vistos_.insert(caminho_).second)
            return recusa(QStringLiteral("mais de uma nota no arquivo (<%1> repetido)").arg(texto_de(nome)));
        if (caminho_ == (nfse ? "NFSe/infNFSe" : "NFe/infNFe")) {
            c.inf = true;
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
            *alvo_ = texto_de(texto_); // as written: each field is trimmed, or not, where it is read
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
    std::unordered_set<std::string, Espalha> vistos_; // the paths of interest met so far
    QString* alvo_ = nullptr;
    std::string texto_;
};

} // namespace

NotaXml le_nota_xml(const QByteArray& conteudo)
{
    NotaXml n;
    // Nothing but white space (after a byte-order mark, if any): there is no document at all.
    {
        QByteArrayView resto(conteudo);
        if (resto.startsWith("\xEF\xBB\xBF"))
            resto = resto.sliced(3);
        if (std::all_of(resto.begin(), resto.end(), [](char b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }))
            return recusa(n, QStringLiteral("arquivo vazio"));
    }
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
    const QString elemento = nfse ? QStringLiteral("infNFSe") : QStringLiteral("infNFe");
    if (!c.inf)
        return recusa(n, QStringLiteral("falta o elemento %1").arg(elemento));
    if (!nfse && c.versao != u"4.00")
        return recusa(n, QStringLiteral("layout %1 da NF-e não é lido (somente 4.00)").arg(c.versao));
    // The Id exactly as the layouts write it: the prefix and the key's positions, nothing
    // else (a key with blanks, dots or small letters was not written by the issuer's system).
    static const QRegularExpression id_nfe(QStringLiteral("^NFe[0-9A-Z]{44}$"));
    static const QRegularExpression id_nfse(QStringLiteral("^NFS[0-9A-Z]{50}$"));
    if (c.id.isNull())
        return recusa(n, QStringLiteral("falta o atributo Id de %1").arg(elemento));
    if (!(nfse ? id_nfse : id_nfe).match(c.id).hasMatch())
        return recusa(n, QStringLiteral("atributo Id de %1 inválido: \"%2\" (esperado %3 seguido da chave de acesso de %4 "
                                        "posições, sem espaços, pontos nem letras minúsculas)")
                             .arg(elemento, c.id.left(60), prefixo)
                             .arg(nfse ? 50 : 44));
    const ChaveAcesso chave = le_chave_acesso(c.id.mid(prefixo.size()).toStdString());
    if (!chave.valida() && chave.falha != FalhaChave::EmitenteCpf)
        return recusa(n, QString::fromStdString(descreve_falha_chave(chave)));
    if ((chave.tipo == TipoChave::Nfse) != nfse)
        return recusa(n, QStringLiteral("a chave de acesso não é do tipo do documento"));
    n.chave = QString::fromStdString(chave.chave);
    n.chave_ano = chave.ano;
    n.chave_mes = chave.mes;
    n.emitente_cpf = chave.falha == FalhaChave::EmitenteCpf || (c.cnpj.isNull() && !c.cpf.isNull());

    const auto falta = [&](const QString& campo) { return recusa(n, QStringLiteral("falta o campo %1").arg(campo)); };
    const QString nNF = c.nNF.trimmed();
    const QString dhEmi = c.dhEmi.trimmed();
    const QString vNF = c.vNF.trimmed();
    const QString mod = c.mod.trimmed();
    const QString cStat = c.cStat.trimmed();
    if (nNF.isEmpty())
        return falta(nfse ? QStringLiteral("nNFSe") : QStringLiteral("nNF"));
    if (dhEmi.isEmpty())
        return falta(QStringLiteral("dhEmi"));
    if (vNF.isEmpty())
        return falta(nfse ? QStringLiteral("vServ") : QStringLiteral("vNF"));
    if (!nfse && mod.isEmpty())
        return falta(QStringLiteral("mod"));
    if (!n.emitente_cpf && c.cnpj.isEmpty())
        return falta(QStringLiteral("CNPJ do emitente"));
    // The issuer's number exactly as written: a character more, fewer or around it is not cut
    // or cleaned into some other CNPJ.
    if (!c.cnpj.isNull() && !cnpj_bem_escrito(c.cnpj))
        return recusa(n, QStringLiteral("CNPJ do emitente (emit/CNPJ) inválido: \"%1\"").arg(c.cnpj.left(40)));
    if (!c.cpf.isNull() && !cpf_bem_escrito(c.cpf))
        return recusa(n, QStringLiteral("CPF do emitente (emit/CPF) inválido: \"%1\"").arg(c.cpf.left(40)));

    static const QRegularExpression so_digitos(QStringLiteral("^\\d{1,15}$"));
    if (!so_digitos.match(nNF).hasMatch())
        return recusa(n, QStringLiteral("número da nota inválido: %1").arg(nNF.left(40)));
    n.numero = sem_zeros_a_esquerda(nNF);
    n.data = data_de_emissao(dhEmi);
    if (!n.data.isValid())
        return recusa(n, QStringLiteral("data de emissão (dhEmi) inválida: \"%1\" (esperado AAAA-MM-DDThh:mm:ss e o fuso, "
                                        "como -03:00)")
                             .arg(dhEmi.left(40)));
    const std::optional<double> valor = le_valor_xml(vNF);
    if (!valor)
        return recusa(n, QStringLiteral("valor inválido: %1").arg(vNF.left(40)));
    n.valor = *valor;
    n.valor_texto = vNF;
    if (!nfse && mod != QString::fromStdString(chave.modelo))
        return recusa(n, QStringLiteral("o modelo da nota (mod) \"%1\" não é o da chave de acesso (%2)")
                             .arg(mod.left(10), QString::fromStdString(chave.modelo)));
    if (!nfse && mod != u"55" && mod != u"65")
        return recusa(n, QStringLiteral("o modelo %1 não é de NF-e (55) nem de NFC-e (65)").arg(mod));
    if (!cStat.isEmpty() || !c.chNFe.isNull()) {
        if (cStat.isEmpty())
            return falta(QStringLiteral("cStat do protocolo de autorização"));
        bool ok = false;
        const int situacao = cStat.toInt(&ok);
        if (!ok)
            return recusa(n, QStringLiteral("cStat inválido: %1").arg(cStat.left(40)));
        // 150: authorised after the deadline; as authorised as 100.
        n.situacao = !nfse && situacao == 150 ? 100 : situacao;
    }
    // The authorisation's protocol names the note it authorises.
    if (!nfse && n.situacao) {
        const QString chNFe = c.chNFe.trimmed();
        if (chNFe.isEmpty())
            return falta(QStringLiteral("chNFe do protocolo de autorização"));
        if (chNFe != n.chave)
            return recusa(n, QStringLiteral("o protocolo de autorização é de outra nota: chNFe %1 não é a chave %2")
                                 .arg(chNFe.left(60), n.chave));
    }
    n.cnpj = c.cnpj;
    n.inscricao = c.ie.trimmed().left(28);
    n.nome = c.xNome.trimmed().left(200);
    n.modelo = nfse ? QString() : mod;
    // The key and the fields tell the same note.
    if (chave.valida() && (QString::fromStdString(chave.cnpj) != n.cnpj || QString::fromStdString(chave.numero) != n.numero))
        return recusa(n, QStringLiteral("a chave de acesso não confere com o CNPJ e o número da nota"));
    n.lida = true;
    return n;
}

bool situacao_de_nota_emitida(const NotaXml& nota)
{
    if (!nota.situacao)
        return true; // a bare NF-e, without its protocol: nothing says otherwise
    if (nota.tipo == TipoDocumentoXml::Nfe)
        return *nota.situacao == 100; // 150 (late) is read as 100
    // The national NFS-e: every status its layout gives a note that was issued.
    switch (*nota.situacao) {
    case 100: // NFS-e gerada
    case 101: // NFS-e de substituição gerada
    case 102: // NFS-e de decisão judicial ou administrativa
    case 103: // NFS-e avulsa
    case 107: // NFS-e de MEI
        return true;
    default:
        return false;
    }
}

namespace {

// Why a file could not be opened or read, in Portuguese (the system's own texts are English).
QString motivo_do_sistema(int erro)
{
    switch (erro) {
    case ENOENT:
        return QStringLiteral("o arquivo não existe");
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão para ler o arquivo");
    case EISDIR:
        return QStringLiteral("é uma pasta, não um arquivo");
    case ENOTDIR:
        return QStringLiteral("o caminho passa por algo que não é uma pasta");
    case ELOOP:
        return QStringLiteral("o caminho passa por atalhos demais (um atalho aponta para si mesmo?)");
    case ENAMETOOLONG:
        return QStringLiteral("o nome do arquivo é longo demais");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("arquivos abertos demais no sistema");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("o dispositivo do arquivo não está disponível");
    case EIO:
        return QStringLiteral("erro de leitura no disco");
    case EAGAIN:
        return QStringLiteral("o arquivo não está pronto para leitura");
    default:
        return QStringLiteral("erro %1 do sistema").arg(erro);
    }
}

} // namespace

// The file is read with the system's own calls (open, its size, one read, close): through
// QFile the same bytes took two more calls each, and a file is read in about the time the
// system takes for a call or two. The open never waits: a named pipe or a device chosen by
// mistake would hold it (and whoever called it) for good; only a regular file is read.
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
    const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return falha(QStringLiteral("não foi possível abrir o arquivo: %1").arg(motivo_do_sistema(errno)));
    const struct Fecha {
        int fd;
        ~Fecha() { ::close(fd); }
    } fecha{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return falha(QStringLiteral("não foi possível abrir o arquivo: %1").arg(motivo_do_sistema(errno)));
    if (S_ISDIR(info.st_mode))
        return falha(QStringLiteral("não foi possível abrir o arquivo: %1").arg(motivo_do_sistema(EISDIR)));
    if (!S_ISREG(info.st_mode))
        return falha(QStringLiteral("não é um arquivo comum (é um pipe, um dispositivo ou um socket): não foi lido"));
    if (info.st_size > limite)
        return falha(QStringLiteral("arquivo grande demais para uma nota fiscal (%1 KB; o limite é %2 KB)")
                         .arg(qint64(info.st_size) / 1024)
                         .arg(limite / 1024));
    // At most one byte past the limit, in case the file grew after its size was read. A
    // regular file that gives less than was asked has ended.
    QByteArray conteudo(qsizetype(std::min<qint64>(qint64(info.st_size) + 1, limite + 1)), Qt::Uninitialized);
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
            return falha(QStringLiteral("não foi possível ler o arquivo: %1").arg(motivo_do_sistema(errno)));
        lidos += r;
        if (r == 0 || lidos < conteudo.size())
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
