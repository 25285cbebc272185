#include "leitor_nfe.h"

#include "chave_acesso.h"
#include "valor.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

namespace orve {

namespace {

const QString ns_nfe = QStringLiteral("http://www.portalfiscal.inf.br/nfe");
const QString ns_nfse = QStringLiteral("http://www.sped.fazenda.gov.br/nfse");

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

QString* campo_do_caminho(Campos& c, bool nfse, const QString& caminho)
{
    static const QHash<QString, CampoDe> nfe{
        {QStringLiteral("NFe/infNFe/ide/nNF"), &Campos::nNF},
        {QStringLiteral("NFe/infNFe/ide/dhEmi"), &Campos::dhEmi},
        {QStringLiteral("NFe/infNFe/ide/mod"), &Campos::mod},
        {QStringLiteral("NFe/infNFe/emit/CNPJ"), &Campos::cnpj},
        {QStringLiteral("NFe/infNFe/emit/CPF"), &Campos::cpf},
        {QStringLiteral("NFe/infNFe/emit/IE"), &Campos::ie},
        {QStringLiteral("NFe/infNFe/emit/xNome"), &Campos::xNome},
        {QStringLiteral("NFe/infNFe/total/ICMSTot/vNF"), &Campos::vNF},
        {QStringLiteral("protNFe/infProt/cStat"), &Campos::cStat},
    };
    static const QHash<QString, CampoDe> servico{
        {QStringLiteral("NFSe/infNFSe/nNFSe"), &Campos::nNF},
        {QStringLiteral("NFSe/infNFSe/emit/CNPJ"), &Campos::cnpj},
        {QStringLiteral("NFSe/infNFSe/emit/CPF"), &Campos::cpf},
        {QStringLiteral("NFSe/infNFSe/emit/xNome"), &Campos::xNome},
        {QStringLiteral("NFSe/infNFSe/DPS/infDPS/dhEmi"), &Campos::dhEmi},
        {QStringLiteral("NFSe/infNFSe/DPS/infDPS/valores/vServPrest/vServ"), &Campos::vNF},
        {QStringLiteral("NFSe/infNFSe/cStat"), &Campos::cStat},
    };
    const QHash<QString, CampoDe>& tabela = nfse ? servico : nfe;
    const auto it = tabela.constFind(caminho);
    return it == tabela.cend() ? nullptr : &(c.*(it.value()));
}

// Whether a field of interest lies at or below `caminho`.
bool caminho_de_interesse(bool nfse, const QString& caminho)
{
    static const auto prefixos = [](std::initializer_list<const char*> campos) {
        QSet<QString> p;
        for (const char* campo : campos) {
            const QStringList partes = QString::fromLatin1(campo).split(QLatin1Char('/'));
            for (qsizetype i = 1; i <= partes.size(); ++i)
                p.insert(partes.mid(0, i).join(QLatin1Char('/')));
        }
        return p;
    };
    static const QSet<QString> nfe = prefixos({"NFe/infNFe/ide/nNF", "NFe/infNFe/ide/dhEmi", "NFe/infNFe/ide/mod",
                                               "NFe/infNFe/emit/CNPJ", "NFe/infNFe/emit/CPF", "NFe/infNFe/emit/IE",
                                               "NFe/infNFe/emit/xNome", "NFe/infNFe/total/ICMSTot/vNF",
                                               "protNFe/infProt/cStat"});
    static const QSet<QString> servico = prefixos(
        {"NFSe/infNFSe/nNFSe", "NFSe/infNFSe/emit/CNPJ", "NFSe/infNFSe/emit/CPF", "NFSe/infNFSe/emit/xNome",
         "NFSe/infNFSe/DPS/infDPS/dhEmi", "NFSe/infNFSe/DPS/infDPS/valores/vServPrest/vServ", "NFSe/infNFSe/cStat"});
    return (nfse ? servico : nfe).contains(caminho);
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

NotaXml le_nota_xml(const QByteArray& conteudo)
{
    NotaXml n;
    QXmlStreamReader xml(conteudo);
    // Nothing is fetched or expanded: a DTD or an entity stops the reading below anyway.
    xml.setNamespaceProcessing(true);
    xml.setEntityResolver(nullptr);

    Campos c;
    QString caminho;            // local names from the document element down, joined by "/"
    QList<qsizetype> comprimentos; // the path's length before each element was added
    int profundidade = 0;       // every open element, whatever its namespace
    int fora = 0;               // open elements of a subtree that holds no field of interest
    QString ns;
    bool nfse = false;
    bool raiz = true;
    QString* alvo = nullptr;
    QString texto;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            return recusa(n, QStringLiteral("o arquivo declara um DTD ou entidades, o que uma nota fiscal não faz "
                                            "(recusado por segurança)"));
        case QXmlStreamReader::EntityReference:
            return recusa(n, QStringLiteral("o arquivo usa uma entidade não declarada (recusado por segurança)"));
        case QXmlStreamReader::StartElement: {
            if (++profundidade > profundidade_maxima)
                return recusa(n, QStringLiteral("elementos aninhados demais para uma nota fiscal"));
            if (fora > 0) {
                ++fora;
                break;
            }
            const QStringView nome = xml.name();
            if (raiz) {
                raiz = false;
                ns = xml.namespaceUri().toString();
                if (ns == ns_nfe && (nome == u"nfeProc" || nome == u"NFe")) {
                    nfse = false;
                } else if (ns == ns_nfse && nome == u"NFSe") {
                    nfse = true;
                } else {
                    return recusa(n, QStringLiteral("não é uma NF-e, NFC-e nem NFS-e (elemento raiz <%1>%2)")
                                         .arg(nome.toString(), ns.isEmpty() ? QString() : QStringLiteral(" em ") + ns));
                }
                if (nome == u"nfeProc")
                    break; // its children are named from NFe and protNFe
            }
            // A subtree of another namespace (the signature) or one that holds no field of
            // interest (the items) is only walked through, for its well-formedness.
            comprimentos << caminho.size();
            if (!caminho.isEmpty())
                caminho += QLatin1Char('/');
            caminho += nome;
            if (xml.namespaceUri() != ns || !caminho_de_interesse(nfse, caminho)) {
                caminho.truncate(comprimentos.takeLast());
                fora = 1;
                break;
            }
            if (caminho == (nfse ? u"NFSe/infNFSe" : u"NFe/infNFe") && c.id.isNull()) {
                c.id = xml.attributes().value(QStringLiteral("Id")).toString();
                c.versao = xml.attributes().value(QStringLiteral("versao")).toString();
            }
            alvo = campo_do_caminho(c, nfse, caminho);
            if (alvo && !alvo->isNull())
                alvo = nullptr; // the first one counts
            texto.clear();
            break;
        }
        case QXmlStreamReader::Characters:
            if (alvo)
                texto += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            --profundidade;
            if (fora > 0) {
                --fora;
                break;
            }
            if (alvo) {
                *alvo = texto.trimmed();
                if (alvo->isNull())
                    *alvo = QStringLiteral("");
                alvo = nullptr;
            }
            if (!comprimentos.isEmpty())
                caminho.truncate(comprimentos.takeLast());
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return recusa(n, QStringLiteral("arquivo incompleto (truncado)"));
        return recusa(n, QStringLiteral("XML malformado na linha %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    }
    if (raiz)
        return recusa(n, QStringLiteral("arquivo vazio"));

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

NotaXml le_arquivo_nota(const QString& caminho, qint64 limite)
{
    NotaXml n;
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly)) {
        n.arquivo = caminho;
        n.motivo = QStringLiteral("não foi possível abrir o arquivo: %1").arg(arquivo.errorString());
        return n;
    }
    if (arquivo.size() > limite) {
        n.arquivo = caminho;
        n.motivo = QStringLiteral("arquivo grande demais para uma nota fiscal (%1 KB; o limite é %2 KB)")
                       .arg(arquivo.size() / 1024)
                       .arg(limite / 1024);
        return n;
    }
    // At most one byte past the limit, in case the file grew after its size was read.
    const QByteArray conteudo = arquivo.read(limite + 1);
    if (conteudo.size() > limite) {
        n.arquivo = caminho;
        n.motivo = QStringLiteral("arquivo grande demais para uma nota fiscal");
        return n;
    }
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
