#include "analisador_xml.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace orve {

namespace {

// Thrown inside the scanner only, caught in analisa_xml: where and why the document ends.
struct Parada {
    FimXml fim;
    const char* onde;
    const char* descricao;
};

// More attributes on one element, or namespace declarations in force, than any document of
// ours has: refused, so that the checks for repeated attributes and the prefix lookups, done
// one by one, stay small.
constexpr std::size_t atributos_maximos = 256;
constexpr std::size_t ligacoes_maximas = 256;

constexpr std::string_view uri_xml = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view uri_xmlns = "http://www.w3.org/2000/xmlns/";

// ASCII bytes by what they are in text: 0 plain, 1 to look at, 2 never allowed.
constexpr std::array<unsigned char, 128> classes = [] {
    std::array<unsigned char, 128> c{};
    for (int i = 0; i < 0x20; ++i)
        c[i] = 2;
    c['\t'] = 0;
    c['\n'] = 0;
    c['\r'] = 1;
    c['<'] = 1;
    c['&'] = 1;
    c['>'] = 1;
    return c;
}();

bool espaco(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool char_xml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// ASCII bytes in names: 1 may start one, 2 may follow.
constexpr std::array<unsigned char, 128> em_nome = [] {
    std::array<unsigned char, 128> c{};
    for (int i = 'a'; i <= 'z'; ++i)
        c[i] = 1;
    for (int i = 'A'; i <= 'Z'; ++i)
        c[i] = 1;
    c['_'] = 1;
    c[':'] = 1;
    for (int i = '0'; i <= '9'; ++i)
        c[i] = 2;
    c['-'] = 2;
    c['.'] = 2;
    return c;
}();

bool inicio_de_nome(char32_t c)
{
    if (c < 0x80)
        return em_nome[c] == 1;
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
           || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
           || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
           || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool parte_de_nome(char32_t c)
{
    if (c < 0x80)
        return em_nome[c] != 0;
    return inicio_de_nome(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

void poe_utf8(std::string& s, char32_t c)
{
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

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

// XML's EncName: [A-Za-z] ([A-Za-z0-9._] | '-')*
bool nome_de_codificacao(std::string_view nome)
{
    const auto letra = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (nome.empty() || !letra(nome[0]))
        return false;
    return std::all_of(nome.begin() + 1, nome.end(), [&](char c) {
        return letra(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

enum class Origem { Utf8, Utf16 };

class Analisador {
public:
    Analisador(std::string_view bytes, Origem origem, bool com_bom, OuvinteXml& ouvinte)
        : ini_(bytes.data()), p_(ini_), fim_(ini_ + bytes.size()), origem_(origem), com_bom_(com_bom), o_(ouvinte)
    {
    }

    void documento()
    {
        declaracao();
        for (;;) { // the prolog
            pula_espacos();
            if (p_ == fim_)
                trunca();
            if (*p_ != '<')
                falha("texto fora do elemento raiz");
            if (comeca("<?"))
                instrucao();
            else if (comeca("<!--"))
                comentario();
            else if (comeca("<!DOCTYPE"))
                throw Parada{FimXml::Dtd, p_, ""};
            else if (comeca("<!"))
                falha("declaração inesperada antes do elemento raiz");
            else
                break;
        }
        abre_elemento();
        while (!pilha_.empty()) {
            if (p_ == fim_)
                trunca();
            if (*p_ != '<') {
                texto();
                continue;
            }
            if (p_ + 1 == fim_)
                trunca();
            switch (p_[1]) {
            case '/':
                fecha_elemento();
                break;
            case '?':
                instrucao();
                break;
            case '!':
                if (comeca("<!--"))
                    comentario();
                else if (comeca("<![CDATA["))
                    cdata();
                else if (comeca("<!DOCTYPE"))
                    throw Parada{FimXml::Dtd, p_, ""};
                else
                    falha("declaração inesperada dentro de um elemento");
                break;
            default:
                abre_elemento();
            }
        }
        for (;;) { // after the document element: comments, instructions and white space only
            pula_espacos();
            if (p_ == fim_)
                return;
            if (comeca("<?"))
                instrucao();
            else if (comeca("<!--"))
                comentario();
            else
                falha("conteúdo depois do elemento raiz");
        }
    }

    // The bytes in place of the current ones (the same declaration, another encoding).
    void troca_bytes(std::string_view bytes)
    {
        const std::ptrdiff_t pos = p_ - ini_;
        ini_ = bytes.data();
        fim_ = ini_ + bytes.size();
        p_ = ini_ + pos;
    }

    const char* inicio() const { return ini_; }
    QByteArray* convertido = nullptr; // where bytes of another encoding are converted to

private:
    struct Aberto {
        std::string_view nome;
        std::size_t ligacoes;
    };
    struct Ligacao {
        std::string_view prefixo;
        std::string uri;
    };
    struct Bruto {
        std::string_view nome;
        std::string_view valor; // raw, or empty when decoded
        int decodificado = -1;  // index into decodificados_
        bool declaracao = false; // xmlns or xmlns:prefix
    };

    [[noreturn]] void falha(const char* descricao) const { throw Parada{FimXml::Malformado, p_, descricao}; }
    [[noreturn]] void falha_em(const char* onde, const char* descricao) const
    {
        throw Parada{FimXml::Malformado, onde, descricao};
    }
    [[noreturn]] void trunca() const { throw Parada{FimXml::Truncado, p_, ""}; }
    [[noreturn]] void para() const { throw Parada{FimXml::Parado, p_, ""}; }

    char atual() const
    {
        if (p_ == fim_)
            trunca();
        return *p_;
    }

    // Whether the bytes here start with `s`; the bytes ending inside `s` ends the document.
    bool comeca(std::string_view s) const
    {
        const std::size_t resta = std::size_t(fim_ - p_);
        if (resta < s.size()) {
            if (std::memcmp(p_, s.data(), resta) == 0)
                trunca();
            return false;
        }
        return std::memcmp(p_, s.data(), s.size()) == 0;
    }

    void espera(char c, const char* descricao)
    {
        if (atual() != c)
            falha(descricao);
        ++p_;
    }

    bool pula_espacos()
    {
        const char* antes = p_;
        while (p_ != fim_ && espaco(*p_))
            ++p_;
        return p_ != antes;
    }

    // One UTF-8 character at p_ (not ASCII), checked and passed over.
    char32_t caractere()
    {
        const auto* u = reinterpret_cast<const unsigned char*>(p_);
        const std::size_t resta = std::size_t(fim_ - p_);
        int n;
        char32_t c;
        char32_t minimo;
        if (u[0] >= 0xC2 && u[0] <= 0xDF) {
            n = 2;
            c = u[0] & 0x1F;
            minimo = 0x80;
        } else if (u[0] >= 0xE0 && u[0] <= 0xEF) {
            n = 3;
            c = u[0] & 0x0F;
            minimo = 0x800;
        } else if (u[0] >= 0xF0 && u[0] <= 0xF4) {
            n = 4;
            c = u[0] & 0x07;
            minimo = 0x10000;
        } else {
            falha("caractere inválido (codificação diferente da declarada?)");
        }
        for (int i = 1; i < n; ++i) {
            if (std::size_t(i) >= resta)
                trunca();
            if ((u[i] & 0xC0) != 0x80)
                falha("caractere inválido (codificação diferente da declarada?)");
            c = (c << 6) | (u[i] & 0x3F);
        }
        if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            falha("caractere inválido (codificação diferente da declarada?)");
        if (!char_xml(c))
            falha("caractere não permitido em XML");
        p_ += n;
        return c;
    }

    // Checks every character up to `ate` (comments, instructions, CDATA).
    void valida_ate(const char* ate)
    {
        while (p_ < ate) {
            const auto b = static_cast<unsigned char>(*p_);
            if (b < 0x80) {
                if (classes[b] == 2)
                    falha("caractere não permitido em XML");
                ++p_;
            } else {
                caractere();
            }
        }
    }

    std::string_view nome()
    {
        const char* inicio = p_;
        // ASCII, the usual case, by the table; any other character checked in full.
        while (p_ != fim_) {
            const auto b = static_cast<unsigned char>(*p_);
            if (b < 0x80) {
                const unsigned char k = em_nome[b];
                if (k == 0 || (k == 2 && p_ == inicio))
                    break;
                ++p_;
                continue;
            }
            const char* antes = p_;
            const char32_t c = caractere();
            if (!(antes == inicio ? inicio_de_nome(c) : parte_de_nome(c))) {
                p_ = antes;
                break;
            }
        }
        if (p_ == fim_)
            trunca();
        if (p_ == inicio)
            falha("nome esperado");
        return {inicio, std::size_t(p_ - inicio)};
    }

    // A name split at its colon: no colon, or one colon between two non-empty parts.
    void divide(std::string_view q, std::string_view& prefixo, std::string_view& local, const char* onde) const
    {
        std::size_t dois_pontos = 0;
        while (dois_pontos < q.size() && q[dois_pontos] != ':')
            ++dois_pontos;
        if (dois_pontos == q.size()) {
            prefixo = {};
            local = q;
            return;
        }
        prefixo = q.substr(0, dois_pontos);
        local = q.substr(dois_pontos + 1);
        if (prefixo.empty() || local.empty() || local.find(':') != std::string_view::npos)
            falha_em(onde, "nome com dois-pontos fora do lugar");
    }

    const std::string* uri_de(std::string_view prefixo) const
    {
        for (auto it = ligacoes_.rbegin(); it != ligacoes_.rend(); ++it)
            if (it->prefixo == prefixo)
                return &it->uri;
        return nullptr;
    }

    // &...; at p_: the character it stands for (predefined entities and character references
    // only), appended to `saida`.
    void referencia(std::string& saida)
    {
        const char* inicio = p_;
        ++p_;
        if (atual() == '#') {
            ++p_;
            char32_t c = 0;
            bool algum = false;
            const bool hexa = atual() == 'x';
            if (hexa)
                ++p_;
            for (;;) {
                const char d = atual();
                int v;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hexa && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hexa && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                else
                    break;
                c = c * (hexa ? 16 : 10) + char32_t(v);
                if (c > 0x10FFFF)
                    falha_em(inicio, "referência a caractere inválida");
                algum = true;
                ++p_;
            }
            if (!algum || atual() != ';')
                falha_em(inicio, "referência a caractere inválida");
            ++p_;
            if (!char_xml(c))
                falha_em(inicio, "referência a caractere inválida");
            poe_utf8(saida, c);
            return;
        }
        const std::string_view n = nome();
        if (atual() != ';')
            falha_em(inicio, "referência sem ponto e vírgula");
        ++p_;
        if (n == "lt")
            saida += '<';
        else if (n == "gt")
            saida += '>';
        else if (n == "amp")
            saida += '&';
        else if (n == "apos")
            saida += '\'';
        else if (n == "quot")
            saida += '"';
        else
            falha_em(inicio, "entidade não declarada");
    }

    // The XML declaration, only at the very start.
    void declaracao()
    {
        if (!comeca("<?xml") || fim_ - p_ < 6 || !espaco(p_[5]))
            return;
        p_ += 5;
        std::string_view codificacao;
        bool tem_codificacao = false;
        int ordem = 0; // version, encoding, standalone, in this order
        for (;;) {
            const bool separado = pula_espacos();
            if (comeca("?>")) {
                p_ += 2;
                break;
            }
            if (!separado)
                falha("declaração XML malformada");
            const char* inicio = p_;
            const std::string_view n = nome();
            pula_espacos();
            espera('=', "declaração XML malformada");
            pula_espacos();
            const char aspas = atual();
            if (aspas != '"' && aspas != '\'')
                falha("declaração XML malformada");
            ++p_;
            const char* v = p_;
            while (atual() != aspas) {
                if (static_cast<unsigned char>(*p_) >= 0x80 || *p_ == '<' || *p_ == '&')
                    falha("declaração XML malformada");
                ++p_;
            }
            const std::string_view valor(v, std::size_t(p_ - v));
            ++p_;
            if (n == "version" && ordem == 0) {
                if (valor != "1.0")
                    falha_em(inicio, "versão do XML não suportada");
                ordem = 1;
            } else if (n == "encoding" && ordem == 1) {
                // EncName: a letter, then letters, digits, ".", "_" and "-" only. Anything
                // else (";UTF-8", a blank) is no name, whatever a converter would make of it.
                if (!nome_de_codificacao(valor))
                    falha_em(v, "nome de codificação inválido na declaração XML (encoding)");
                codificacao = valor;
                tem_codificacao = true;
                ordem = 2;
            } else if (n == "standalone" && ordem >= 1 && ordem <= 2) {
                if (valor != "yes" && valor != "no")
                    falha_em(inicio, "declaração XML malformada");
                ordem = 3;
            } else {
                falha_em(inicio, "declaração XML malformada");
            }
        }
        if (ordem == 0)
            falha("declaração XML sem versão");
        if (!tem_codificacao)
            return;
        const bool utf16 = mesmo_nome(codificacao, "UTF-16") || mesmo_nome(codificacao, "UTF-16LE")
                           || mesmo_nome(codificacao, "UTF-16BE");
        if (origem_ == Origem::Utf16) {
            if (!utf16)
                falha("a codificação declarada não é a do arquivo");
            return;
        }
        if (mesmo_nome(codificacao, "UTF-8"))
            return;
        if (utf16)
            falha("a codificação declarada não é a do arquivo");
        if (com_bom_ || !convertido)
            falha("a codificação declarada não é a do arquivo");
        // Any other: the rest is read converted to UTF-8 (Latin-1, the usual one, byte by
        // byte; the others by the system's converters, as Qt would read them).
        const std::ptrdiff_t feito = p_ - ini_;
        QByteArray& u = *convertido;
        u.reserve(fim_ - ini_ + (fim_ - ini_) / 8);
        u.append(ini_, feito);
        if (mesmo_nome(codificacao, "ISO-8859-1")) {
            for (const char* q = p_; q != fim_; ++q) {
                const auto b = static_cast<unsigned char>(*q);
                if (b < 0x80) {
                    u.append(char(b));
                } else {
                    u.append(char(0xC0 | (b >> 6)));
                    u.append(char(0x80 | (b & 0x3F)));
                }
            }
        } else {
            QStringDecoder decodifica(std::string(codificacao).c_str());
            if (!decodifica.isValid())
                falha("codificação não suportada");
            const QString resto = decodifica(QByteArrayView(p_, fim_ - p_));
            if (decodifica.hasError())
                falha("caractere inválido na codificação declarada");
            u.append(resto.toUtf8());
        }
        troca_bytes({u.constData(), std::size_t(u.size())});
    }

    void instrucao()
    {
        p_ += 2;
        const char* inicio = p_;
        const std::string_view alvo = nome();
        if (alvo.size() == 3 && (alvo[0] | 0x20) == 'x' && (alvo[1] | 0x20) == 'm' && (alvo[2] | 0x20) == 'l')
            falha_em(inicio, "declaração XML fora do início do arquivo");
        if (alvo.find(':') != std::string_view::npos)
            falha_em(inicio, "nome com dois-pontos fora do lugar");
        if (comeca("?>")) {
            p_ += 2;
            return;
        }
        if (!pula_espacos())
            falha("instrução de processamento malformada");
        const std::string_view resto(p_, std::size_t(fim_ - p_));
        const std::size_t fim = resto.find("?>");
        valida_ate(fim == std::string_view::npos ? fim_ : p_ + fim);
        if (fim == std::string_view::npos)
            trunca();
        p_ += 2;
    }

    void comentario()
    {
        p_ += 4;
        const std::string_view resto(p_, std::size_t(fim_ - p_));
        const std::size_t tracos = resto.find("--");
        valida_ate(tracos == std::string_view::npos ? fim_ : p_ + tracos);
        if (tracos == std::string_view::npos)
            trunca();
        p_ += 2;
        if (atual() != '>')
            falha("\"--\" dentro de um comentário");
        ++p_;
    }

    void cdata()
    {
        p_ += 9;
        const char* inicio = p_;
        const std::string_view resto(p_, std::size_t(fim_ - p_));
        const std::size_t fim = resto.find("]]>");
        valida_ate(fim == std::string_view::npos ? fim_ : p_ + fim);
        if (fim == std::string_view::npos)
            trunca();
        if (o_.quer_texto()) {
            // Line ends as "\n", as in text.
            const char* q = inicio;
            while (q != p_) {
                const char* cr = static_cast<const char*>(std::memchr(q, '\r', std::size_t(p_ - q)));
                const char* ate = cr ? cr : p_;
                if (ate != q && !o_.texto({q, std::size_t(ate - q)}))
                    para();
                if (!cr)
                    break;
                if (!o_.texto("\n"))
                    para();
                q = cr + 1;
                if (q != p_ && *q == '\n')
                    ++q;
            }
        }
        p_ += 3;
    }

    // Character data up to the next '<'.
    void texto()
    {
        const char* trecho = p_;
        const char* inicio = p_;
        const auto entrega = [&](std::string_view s) {
            if (!s.empty() && o_.quer_texto() && !o_.texto(s))
                para();
        };
        for (;;) {
            if (p_ == fim_) {
                entrega({trecho, std::size_t(p_ - trecho)});
                trunca();
            }
            const auto b = static_cast<unsigned char>(*p_);
            if (b >= 0x80) {
                caractere();
                continue;
            }
            const unsigned char classe = classes[b];
            if (classe == 0) {
                ++p_;
                continue;
            }
            if (classe == 2)
                falha("caractere não permitido em XML");
            if (b == '<')
                break;
            if (b == '>') {
                if (p_ - inicio >= 2 && p_[-1] == ']' && p_[-2] == ']')
                    falha("\"]]>\" no texto");
                ++p_;
            } else if (b == '&') {
                entrega({trecho, std::size_t(p_ - trecho)});
                auxiliar_.clear();
                referencia(auxiliar_);
                entrega(auxiliar_);
                trecho = p_;
            } else if (b == '\r') {
                entrega({trecho, std::size_t(p_ - trecho)});
                entrega("\n");
                ++p_;
                if (p_ != fim_ && *p_ == '\n')
                    ++p_;
                trecho = p_;
            }
        }
        entrega({trecho, std::size_t(p_ - trecho)});
    }

    // An attribute's value at p_ (its opening quote): raw when nothing in it changes, else
    // decoded into decodificados_.
    Bruto valor_atributo(std::string_view nome_atributo)
    {
        const char aspas = *p_;
        ++p_;
        const char* inicio = p_;
        bool muda = false;
        for (;;) {
            const char c = atual();
            const auto b = static_cast<unsigned char>(c);
            if (c == aspas)
                break;
            if (b >= 0x80) {
                caractere();
                continue;
            }
            if (classes[b] == 2)
                falha("caractere não permitido em XML");
            if (c == '<')
                falha("\"<\" no valor de um atributo");
            if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
                muda = true;
                if (c == '&') {
                    auxiliar_.clear();
                    referencia(auxiliar_);
                    continue;
                }
            }
            ++p_;
        }
        const std::string_view bruto(inicio, std::size_t(p_ - inicio));
        ++p_;
        if (!muda)
            return {nome_atributo, bruto, -1};
        // Again, now writing: references resolved, each white-space character a space, and
        // a line end (CR LF) one space.
        std::string v;
        const char* salvo = p_;
        p_ = inicio;
        while (p_ != inicio + bruto.size()) {
            const char c = *p_;
            if (c == '&') {
                referencia(v);
            } else if (c == '\r') {
                v += ' ';
                ++p_;
                if (p_ != inicio + bruto.size() && *p_ == '\n')
                    ++p_;
            } else {
                v += (c == '\t' || c == '\n') ? ' ' : c;
                ++p_;
            }
        }
        p_ = salvo;
        decodificados_.push_back(std::move(v));
        return {nome_atributo, {}, int(decodificados_.size() - 1)};
    }

    std::string_view valor(const Bruto& b) const
    {
        return b.decodificado < 0 ? b.valor : std::string_view(decodificados_[std::size_t(b.decodificado)]);
    }

    void abre_elemento()
    {
        const char* inicio = p_;
        ++p_;
        const std::string_view qnome = nome();
        brutos_.clear();
        decodificados_.clear();
        const std::size_t ligacoes_antes = ligacoes_.size();
        bool vazio = false;
        for (;;) {
            const bool separado = pula_espacos();
            const char c = atual();
            if (c == '>') {
                ++p_;
                break;
            }
            if (c == '/') {
                ++p_;
                espera('>', "\"/\" fora do lugar na marca");
                vazio = true;
                break;
            }
            if (!separado)
                falha("espaço esperado antes do atributo");
            const char* onde = p_;
            const std::string_view n = nome();
            pula_espacos();
            espera('=', "\"=\" esperado depois do nome do atributo");
            pula_espacos();
            const char aspas = atual();
            if (aspas != '"' && aspas != '\'')
                falha("valor de atributo sem aspas");
            for (const Bruto& outro : brutos_)
                if (outro.nome == n)
                    falha_em(onde, "atributo repetido");
            if (brutos_.size() == atributos_maximos)
                falha_em(onde, "atributos demais num elemento");
            brutos_.push_back(valor_atributo(n));
            // Namespace declarations.
            std::string_view prefixo;
            if (n.size() < 5 || n[0] != 'x') {
                continue;
            } else if (n == "xmlns") {
                prefixo = {};
            } else if (n.size() > 6 && n.substr(0, 6) == "xmlns:") {
                prefixo = n.substr(6);
                if (prefixo.find(':') != std::string_view::npos)
                    falha_em(onde, "nome com dois-pontos fora do lugar");
            } else {
                continue;
            }
            brutos_.back().declaracao = true;
            const std::string_view uri = valor(brutos_.back());
            if (prefixo == "xmlns" || (prefixo == "xml") != (uri == uri_xml) || uri == uri_xmlns
                || (!prefixo.empty() && uri.empty()))
                falha_em(onde, "declaração de namespace inválida");
            if (ligacoes_.size() == ligacoes_maximas)
                falha_em(onde, "declarações de namespace demais");
            ligacoes_.push_back({prefixo, std::string(uri)});
        }

        std::string_view prefixo;
        std::string_view local;
        divide(qnome, prefixo, local, inicio + 1);
        std::string_view uri;
        if (prefixo == "xml") {
            uri = uri_xml;
        } else if (prefixo == "xmlns") {
            falha_em(inicio + 1, "prefixo xmlns num elemento");
        } else if (const std::string* u = uri_de(prefixo)) {
            uri = *u;
        } else if (!prefixo.empty()) {
            falha_em(inicio + 1, "prefixo de namespace não declarado");
        }
        atributos_.clear();
        for (const Bruto& b : brutos_) {
            if (b.declaracao)
                continue;
            AtributoXml a;
            std::string_view ap;
            divide(b.nome, ap, a.local, inicio + 1);
            if (ap == "xml") {
                a.uri = uri_xml;
            } else if (!ap.empty()) {
                const std::string* u = uri_de(ap);
                if (!u)
                    falha_em(inicio + 1, "prefixo de namespace não declarado");
                a.uri = *u;
            }
            a.prefixado = !ap.empty();
            a.valor = valor(b);
            for (const AtributoXml& outro : atributos_)
                if (outro.prefixado && a.prefixado && outro.local == a.local && outro.uri == a.uri)
                    falha_em(inicio + 1, "atributo repetido");
            atributos_.push_back(a);
        }
        pilha_.push_back({qnome, ligacoes_antes});
        if (!o_.abre(local, uri, atributos_))
            para();
        if (vazio)
            fecha_aberto();
    }

    void fecha_elemento()
    {
        const char* inicio = p_;
        p_ += 2;
        const std::string_view q = nome();
        pula_espacos();
        espera('>', "marca de fechamento malformada");
        if (q != pilha_.back().nome)
            falha_em(inicio, "a marca de fechamento não corresponde à de abertura");
        fecha_aberto();
    }

    void fecha_aberto()
    {
        ligacoes_.resize(pilha_.back().ligacoes);
        pilha_.pop_back();
        if (!o_.fecha())
            para();
    }

    const char* ini_;
    const char* p_;
    const char* fim_;
    Origem origem_;
    bool com_bom_;
    OuvinteXml& o_;
    std::vector<Aberto> pilha_;
    std::vector<Ligacao> ligacoes_;
    std::vector<Bruto> brutos_;
    std::vector<std::string> decodificados_;
    std::vector<AtributoXml> atributos_;
    std::string auxiliar_;
};

int linha_de(const char* inicio, const char* onde)
{
    return 1 + int(std::count(inicio, onde, '\n'));
}

} // namespace

ResultadoXml analisa_xml(QByteArrayView bytes, OuvinteXml& ouvinte)
{
    std::string_view t(bytes.data(), std::size_t(bytes.size()));
    Origem origem = Origem::Utf8;
    bool bom = false;
    QByteArray convertido;
    const auto comeca = [&](std::string_view s) { return t.substr(0, s.size()) == s; };
    using namespace std::string_view_literals;
    if (comeca("\xEF\xBB\xBF")) {
        t.remove_prefix(3);
        bom = true;
    } else if (comeca("\xFF\xFE") || comeca("\xFE\xFF") || comeca("<\0?\0"sv) || comeca("\0<\0?"sv)) {
        // UTF-16 (by its mark, or by how "<?" is written): scanned converted to UTF-8.
        const bool le = comeca("\xFF\xFE") || comeca("<\0?\0"sv);
        QStringDecoder decodifica(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const QString texto = decodifica(QByteArrayView(t.data(), qsizetype(t.size())));
        if (decodifica.hasError())
            return {FimXml::Malformado, 1, QStringLiteral("caractere inválido (codificação diferente da declarada?)")};
        if (t.size() % 2 != 0)
            return {FimXml::Truncado, 0, {}};
        convertido = texto.toUtf8();
        t = std::string_view(convertido.constData(), std::size_t(convertido.size()));
        if (t.substr(0, 3) == "\xEF\xBB\xBF")
            t.remove_prefix(3);
        origem = Origem::Utf16;
    }
    QByteArray outra;
    Analisador a(t, origem, bom, ouvinte);
    a.convertido = &outra;
    try {
        a.documento();
    } catch (const Parada& p) {
        ResultadoXml r;
        r.fim = p.fim;
        if (p.fim == FimXml::Malformado) {
            r.linha = linha_de(a.inicio(), p.onde);
            r.descricao = QString::fromUtf8(p.descricao);
        }
        return r;
    }
    return {};
}

} // namespace orve
