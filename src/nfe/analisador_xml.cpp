#include "analisador_xml.h"

#include <expat.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>

#include <climits>
#include <cstring>
#include <new>

namespace orve {

namespace {

// More attributes on one element, or namespace declarations in force, than any invoice has.
constexpr std::size_t atributos_maximos = 256;
constexpr std::size_t ligacoes_maximas = 256;

// Between a name's namespace and its local part, as expat hands names on: a character that no
// XML 1.0 document can hold, so no URI or name ever contains it.
constexpr char separador = '\x01';

// Encoding names compared as Qt compares them: any case, dashes and underscores ignored.
bool mesmo_nome(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i < a.size() && (a[i] == '-' || a[i] == '_'))
            ++i;
        while (j < b.size() && (b[j] == '-' || b[j] == '_'))
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        const auto maiuscula = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        if (maiuscula(a[i]) != maiuscula(b[j]))
            return false;
        ++i;
        ++j;
    }
}

bool nome_utf16(std::string_view n)
{
    return mesmo_nome(n, "UTF-16") || mesmo_nome(n, "UTF-16LE") || mesmo_nome(n, "UTF-16BE");
}

// How the bytes are written, told from their first bytes as expat tells it (a byte-order mark,
// or "<" in two bytes); the encoding declared must then agree.
struct Origem {
    const char* forcada = nullptr; // the encoding expat is told to read in, ignoring the declared one
    int largura = 1;               // bytes per ASCII character
    bool grande = false;           // UTF-16 big-endian
    bool bom = false;
    std::size_t inicio = 0;        // where the text starts, past the mark
};

Origem origem_de(std::string_view t)
{
    using namespace std::string_view_literals;
    const auto comeca = [&](std::string_view s) { return t.substr(0, s.size()) == s; };
    if (comeca("\xFF\xFE"sv) || comeca("<\0"sv))
        return {"UTF-16LE", 2, false, comeca("\xFF\xFE"sv), comeca("\xFF\xFE"sv) ? 2u : 0u};
    if (comeca("\xFE\xFF"sv) || comeca("\0<"sv))
        return {"UTF-16BE", 2, true, comeca("\xFE\xFF"sv), comeca("\xFE\xFF"sv) ? 2u : 0u};
    if (comeca("\xEF\xBB\xBF"sv))
        return {nullptr, 1, false, true, 3};
    return {};
}

class Leitura {
public:
    Leitura(std::string_view bytes, const Origem& origem, OuvinteXml& ouvinte)
        : origem_(origem), t_(bytes), o_(ouvinte), fim_do_prologo_(origem.inicio)
    {
    }

    // One pass over the bytes; true when it must be read again in the encoding now in
    // origem_.forcada (a name of UTF-8 or Latin-1 that expat does not know, such as "utf8").
    bool le(ResultadoXml& r)
    {
        XML_Parser p = XML_ParserCreateNS(origem_.forcada, separador);
        if (!p)
            throw std::bad_alloc();
        p_ = p;
        const struct Libera {
            XML_Parser p;
            ~Libera() { XML_ParserFree(p); }
        } libera{p};
        XML_SetUserData(p, this);
        XML_SetXmlDeclHandler(p, declaracao);
        XML_SetStartDoctypeDeclHandler(p, doctype);
        XML_SetUnknownEncodingHandler(p, codificacao, this);
        XML_SetNamespaceDeclHandler(p, liga, desliga);
        XML_SetElementHandler(p, abre, fecha);
        XML_SetCharacterDataHandler(p, texto);
        XML_SetCommentHandler(p, marca_do_prologo);
        XML_SetProcessingInstructionHandler(p, instrucao);

        bool ok = true;
        std::string_view resto = t_;
        do {
            const int parte = int(std::min<std::size_t>(resto.size(), INT_MAX / 2));
            ok = XML_Parse(p, resto.data(), parte, std::size_t(parte) == resto.size()) == XML_STATUS_OK;
            resto.remove_prefix(std::size_t(parte));
        } while (ok && !resto.empty());
        if (parou_) {
            r = {fim_, fim_ == FimXml::Malformado ? linha_ : 0, descricao_};
            return false;
        }
        if (releia_)
            return true;
        if (ok) {
            r = {};
            return false;
        }
        // Where expat stopped (nowhere, at the end of no bytes at all).
        const XML_Index onde = XML_GetCurrentByteIndex(p);
        r = erro(XML_GetErrorCode(p), onde < 0 ? t_.size() : std::min(std::size_t(onde), t_.size()),
                 int(XML_GetCurrentLineNumber(p)));
        return false;
    }

    Origem origem_;

private:
    static Leitura& de(void* dados) { return *static_cast<Leitura*>(dados); }

    void para(FimXml fim, const QString& descricao = {})
    {
        if (parou_)
            return;
        parou_ = true;
        fim_ = fim;
        descricao_ = descricao;
        linha_ = int(XML_GetCurrentLineNumber(p_));
        XML_StopParser(p_, XML_FALSE);
    }

    // Whether the text at byte `pos` starts with the ASCII `s`; `inteiro` false also takes a
    // start of `s` that the bytes end in.
    bool comeca_em(std::size_t pos, std::string_view s, bool inteiro) const
    {
        const auto w = std::size_t(origem_.largura);
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (pos > t_.size() || (t_.size() - pos) / w <= i)
                return !inteiro && i > 0;
            const std::size_t b = pos + i * w;
            const char c = t_[b + (origem_.grande ? 1 : 0)]; // the ASCII byte of the character
            const char zero = w == 2 ? t_[b + (origem_.grande ? 0 : 1)] : 0;
            if (c != s[i] || zero != 0)
                return false;
        }
        return true;
    }

    std::size_t pula_espacos(std::size_t pos) const
    {
        while (comeca_em(pos, " ", true) || comeca_em(pos, "\t", true) || comeca_em(pos, "\n", true)
               || comeca_em(pos, "\r", true))
            pos += std::size_t(origem_.largura);
        return pos;
    }

    // What an error of expat's means: a DOCTYPE (or its start, cut short) where expat saw only
    // bad markup, the bytes ending before the document did, or a malformation.
    ResultadoXml erro(XML_Error codigo, std::size_t onde, int linha) const
    {
        // Before the document element, the markup after the last one read; inside it, the "<!"
        // that expat stops just after.
        const std::size_t w = std::size_t(origem_.largura);
        const std::size_t marca = !raiz_ ? pula_espacos(fim_do_prologo_) : profundidade_ > 0 && onde >= 2 * w ? onde - 2 * w : SIZE_MAX;
        if (marca != SIZE_MAX && comeca_em(marca, "<!DOCTYPE", true))
            return {FimXml::Dtd, 0, {}};
        if (marca != SIZE_MAX && comeca_em(marca, "<!DOCTYPE", false))
            return {FimXml::Truncado, 0, {}};
        // Expat reads the XML declaration whole, up to its "?>": cut short, it is cut short only
        // while what there is could still become one.
        const std::size_t apos = origem_.inicio + 5 * w;
        if (codigo == XML_ERROR_UNCLOSED_TOKEN && !raiz_ && onde == origem_.inicio && comeca_em(onde, "<?xml", true)
            && pula_espacos(apos) > apos && !comeco_de_declaracao())
            return {FimXml::Malformado, linha, QStringLiteral("declaração XML malformada")};
        // Outside the document element only markup may be cut short, and of what starts with
        // "<!" only a comment (a DOCTYPE is told above); a character cut short is one whose
        // bytes so far are the start of one.
        if (codigo == XML_ERROR_UNCLOSED_TOKEN && profundidade_ == 0
            && (!comeca_em(onde, "<", true) || (comeca_em(onde, "<!", true) && !comeca_em(onde, "<!--", false))))
            return {FimXml::Malformado, linha, descreve(XML_ERROR_INVALID_TOKEN, onde)};
        if (codigo == XML_ERROR_PARTIAL_CHAR && !caractere_cortado())
            return {FimXml::Malformado, linha, descreve(XML_ERROR_INVALID_TOKEN, onde)};
        switch (codigo) {
        case XML_ERROR_NO_ELEMENTS:
        case XML_ERROR_UNCLOSED_TOKEN:
        case XML_ERROR_PARTIAL_CHAR:
        case XML_ERROR_UNCLOSED_CDATA_SECTION:
            return {FimXml::Truncado, 0, {}};
        default:
            return {FimXml::Malformado, linha, descreve(codigo, onde)};
        }
    }

    // Whether the bytes end inside a character: in UTF-8, a lead byte and fewer continuation
    // bytes than it needs (expat takes any lead byte too near the end as one).
    bool caractere_cortado() const
    {
        if (origem_.largura == 2 || t_.empty())
            return true;
        std::size_t i = t_.size();
        std::size_t seguintes = 0;
        while (i > 0 && seguintes < 3 && (static_cast<unsigned char>(t_[i - 1]) & 0xC0) == 0x80) {
            --i;
            ++seguintes;
        }
        if (i == 0)
            return false;
        const auto b = static_cast<unsigned char>(t_[i - 1]);
        const std::size_t precisa = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        return seguintes < precisa;
    }

    bool comeco_de_declaracao() const
    {
        static const QRegularExpression declaracao(QStringLiteral(
            "^<\\?xml[ \\t\\r\\n]+version[ \\t\\r\\n]*=[ \\t\\r\\n]*(?:'1\\.0'|\"1\\.0\")"
            "(?:[ \\t\\r\\n]+encoding[ \\t\\r\\n]*=[ \\t\\r\\n]*(?:'[A-Za-z][A-Za-z0-9._-]*'|\"[A-Za-z][A-Za-z0-9._-]*\"))?"
            "(?:[ \\t\\r\\n]+standalone[ \\t\\r\\n]*=[ \\t\\r\\n]*(?:'(?:yes|no)'|\"(?:yes|no)\"))?[ \\t\\r\\n]*\\?>"));
        const QByteArrayView resto(t_.data() + origem_.inicio, qsizetype(t_.size() - origem_.inicio));
        const QString texto = origem_.largura == 1
                                  ? QString::fromLatin1(resto)
                                  : QStringDecoder(origem_.grande ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE)(resto);
        return declaracao.match(texto, 0, QRegularExpression::PartialPreferCompleteMatch).hasPartialMatch();
    }

    QString descreve(XML_Error codigo, std::size_t onde) const
    {
        switch (codigo) {
        case XML_ERROR_SYNTAX:
            return QStringLiteral("texto ou marca fora do lugar");
        case XML_ERROR_INVALID_TOKEN:
            return QStringLiteral("caractere ou marca inválida (codificação diferente da declarada?)");
        case XML_ERROR_TAG_MISMATCH:
            return QStringLiteral("a marca de fechamento não corresponde à de abertura");
        case XML_ERROR_DUPLICATE_ATTRIBUTE:
            return QStringLiteral("atributo repetido");
        case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
            return QStringLiteral("conteúdo depois do elemento raiz");
        case XML_ERROR_UNDEFINED_ENTITY:
            return QStringLiteral("entidade não declarada");
        case XML_ERROR_BAD_CHAR_REF:
            return QStringLiteral("referência a um caractere não permitido em XML");
        case XML_ERROR_MISPLACED_XML_PI:
            return QStringLiteral("declaração XML fora do início do arquivo");
        case XML_ERROR_UNKNOWN_ENCODING:
            return QStringLiteral("codificação não suportada");
        case XML_ERROR_INCORRECT_ENCODING:
            return QStringLiteral("a codificação declarada não é a do arquivo");
        case XML_ERROR_UNBOUND_PREFIX:
            return QStringLiteral("prefixo de namespace não declarado");
        case XML_ERROR_UNDECLARING_PREFIX:
        case XML_ERROR_RESERVED_PREFIX_XML:
        case XML_ERROR_RESERVED_PREFIX_XMLNS:
        case XML_ERROR_RESERVED_NAMESPACE_URI:
            return QStringLiteral("declaração de namespace inválida");
        case XML_ERROR_XML_DECL: {
            // Expat stops at the value it refuses: the name of the encoding, or another.
            QByteArray antes(t_.data(), qsizetype(std::min(onde, t_.size())));
            antes.replace('\0', QByteArray());
            static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']$"));
            if (encoding.match(QString::fromLatin1(antes)).hasMatch())
                return QStringLiteral("nome de codificação inválido na declaração XML (encoding)");
            return QStringLiteral("declaração XML malformada");
        }
        case XML_ERROR_NO_MEMORY:
            return QStringLiteral("memória insuficiente");
        default:
            return QStringLiteral("estrutura inválida");
        }
    }

    static void XMLCALL declaracao(void* dados, const XML_Char* versao, const XML_Char* codificacao, int)
    {
        Leitura& l = de(dados);
        l.marca_do_prologo(dados, nullptr);
        if (!versao) // a text declaration; a document has none
            return;
        if (std::strcmp(versao, "1.0") != 0)
            return l.para(FimXml::Malformado, QStringLiteral("versão do XML não suportada"));
        if (!codificacao)
            return;
        const std::string_view n(codificacao);
        const bool utf16 = nome_utf16(n);
        if (l.origem_.largura == 2 ? !utf16 : utf16 || (l.origem_.bom && !mesmo_nome(n, "UTF-8")))
            l.para(FimXml::Malformado, QStringLiteral("a codificação declarada não é a do arquivo"));
    }

    // An encoding expat does not know by this name: UTF-8 and Latin-1 by other spellings are
    // read again in that encoding; any other is read through Qt's converter of that name, when
    // it turns each byte into one character.
    static int XMLCALL codificacao(void* dados, const XML_Char* nome, XML_Encoding* info)
    {
        Leitura& l = de(dados);
        const std::string_view n(nome);
        if (mesmo_nome(n, "UTF-8") || mesmo_nome(n, "ISO-8859-1")) {
            l.origem_.forcada = mesmo_nome(n, "UTF-8") ? "UTF-8" : "ISO-8859-1";
            l.releia_ = true;
            return XML_STATUS_ERROR;
        }
        QStringDecoder decodifica(nome, QStringDecoder::Flag::Stateless);
        if (!decodifica.isValid())
            return XML_STATUS_ERROR;
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QString s = decodifica(QByteArrayView(&c, 1));
            const bool um = s.size() == 1 && !s[0].isSurrogate() && !decodifica.hasError();
            if (b < 0x80 && !(um && s[0].unicode() == b))
                return XML_STATUS_ERROR; // not ASCII underneath
            if (!um && s.isEmpty())
                return XML_STATUS_ERROR; // a byte that starts a longer character
            info->map[b] = um && s[0] != QChar::ReplacementCharacter ? s[0].unicode() : -1;
            decodifica.resetState();
        }
        info->data = nullptr;
        info->convert = nullptr;
        info->release = nullptr;
        return XML_STATUS_OK;
    }

    static void XMLCALL doctype(void* dados, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        de(dados).para(FimXml::Dtd);
    }

    static void XMLCALL liga(void* dados, const XML_Char*, const XML_Char*)
    {
        Leitura& l = de(dados);
        if (++l.ligacoes_ > ligacoes_maximas)
            l.para(FimXml::Malformado, QStringLiteral("declarações de namespace demais"));
    }

    static void XMLCALL desliga(void* dados, const XML_Char*) { --de(dados).ligacoes_; }

    static void divide(std::string_view nome, std::string_view& uri, std::string_view& local)
    {
        const std::size_t s = nome.find(separador);
        if (s == std::string_view::npos) {
            uri = {};
            local = nome;
        } else {
            uri = nome.substr(0, s);
            local = nome.substr(s + 1);
        }
    }

    static void XMLCALL abre(void* dados, const XML_Char* nome, const XML_Char** atributos)
    {
        Leitura& l = de(dados);
        if (l.parou_)
            return;
        if (!l.raiz_) {
            l.raiz_ = true;
            XML_SetCommentHandler(l.p_, nullptr);
            XML_SetProcessingInstructionHandler(l.p_, nullptr);
        }
        ++l.profundidade_;
        std::size_t n = 0;
        while (atributos[2 * n])
            if (++n > atributos_maximos)
                return l.para(FimXml::Malformado, QStringLiteral("atributos demais num elemento"));
        l.atributos_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            AtributoXml& a = l.atributos_[i];
            divide(atributos[2 * i], a.uri, a.local);
            a.prefixado = !a.uri.empty();
            a.valor = atributos[2 * i + 1];
        }
        std::string_view uri;
        std::string_view local;
        divide(nome, uri, local);
        if (!l.o_.abre(local, uri, l.atributos_))
            l.para(FimXml::Parado);
    }

    static void XMLCALL fecha(void* dados, const XML_Char*)
    {
        Leitura& l = de(dados);
        if (l.parou_)
            return;
        --l.profundidade_;
        if (!l.o_.fecha())
            l.para(FimXml::Parado);
    }

    static void XMLCALL texto(void* dados, const XML_Char* s, int n)
    {
        Leitura& l = de(dados);
        if (!l.parou_ && l.o_.quer_texto() && !l.o_.texto({s, std::size_t(n)}))
            l.para(FimXml::Parado);
    }

    // Before the document element, where the last markup read ends: a DOCTYPE that expat
    // refuses as bad markup is told from there.
    static void XMLCALL marca_do_prologo(void* dados, const XML_Char*)
    {
        Leitura& l = de(dados);
        if (!l.raiz_)
            l.fim_do_prologo_ = std::size_t(XML_GetCurrentByteIndex(l.p_) + XML_GetCurrentByteCount(l.p_));
    }

    static void XMLCALL instrucao(void* dados, const XML_Char* alvo, const XML_Char*) { marca_do_prologo(dados, alvo); }

    std::string_view t_;
    OuvinteXml& o_;
    XML_Parser p_ = nullptr;
    bool parou_ = false;
    bool releia_ = false;
    FimXml fim_ = FimXml::Completo;
    QString descricao_;
    int linha_ = 0;
    bool raiz_ = false;
    int profundidade_ = 0;
    std::size_t ligacoes_ = 0;
    std::size_t fim_do_prologo_;
    std::vector<AtributoXml> atributos_;
};

} // namespace

ResultadoXml analisa_xml(QByteArrayView bytes, OuvinteXml& ouvinte)
{
    const std::string_view t(bytes.data(), std::size_t(bytes.size()));
    Origem origem = origem_de(t);
    ResultadoXml r;
    for (;;) {
        Leitura l(t, origem, ouvinte);
        if (!l.le(r))
            return r;
        origem = l.origem_;
    }
}

} // namespace orve
