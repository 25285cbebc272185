/*
 * Reads a typed or scanned access key of 44 or 50 characters, checks it and takes out the issuer,
 * month and number. le_chave_acesso normalizes the text, then tests length, characters, check
 * digit, month and issuer in that order, stopping at the first failure. The order matters: the
 * fixed positions are cut only once length and characters are known to be good. The result carries
 * the failure with the details that descreve_falha_chave puts into its message.
 */
#include "chave_acesso.h"

#include "digitos.h"

namespace orve {

namespace {

constexpr std::size_t tamanho_nfe = 44;
constexpr std::size_t tamanho_nfse = 50;

bool eh_digito(char c)
{
    return c >= '0' && c <= '9';
}

bool eh_maiuscula(char c)
{
    return c >= 'A' && c <= 'Z';
}

// Expects digits alone and few of them, as nothing guards against overflow; "07" gives 7. The
// callers here pass two or three, already checked.
int numero_de(std::string_view digitos)
{
    int n = 0;
    for (const char c : digitos)
        n = n * 10 + (c - '0');
    return n;
}

std::string sem_zeros_a_esquerda(std::string_view numero)
{
    // A number made of zeros alone becomes "0", not an empty text.
    const std::size_t inicio = numero.find_first_not_of('0');
    return inicio == std::string_view::npos ? std::string("0") : std::string(numero.substr(inicio));
}

// The standard CPF check digits over 11 digits.
bool valida_cpf(std::string_view cpf)
{
    if (cpf.size() != 11)
        return false;
    for (const char c : cpf)
        if (!eh_digito(c))
            return false;
    // The first round weighs nine digits from 10 down to 2 and compares the tenth; the second
    // weighs ten, from 11 down to 2, and compares the eleventh.
    for (std::size_t n : {std::size_t{9}, std::size_t{10}}) {
        int soma = 0;
        for (std::size_t i = 0; i < n; ++i)
            soma += (cpf[i] - '0') * static_cast<int>(n + 1 - i);
        const int resto = soma % 11;
        const int digito = resto < 2 ? 0 : 11 - resto;
        if (cpf[n] - '0' != digito)
            return false;
    }
    return true;
}

// Length in bytes of the UTF-8 sequence that starts with `c` (1 for a stray byte).
std::size_t tamanho_utf8(unsigned char c)
{
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    if (c >= 0xE0)
        return c <= 0xEF ? 3 : 1;
    // Continuation bytes (0x80 to 0xBF) and 0xC0 and 0xC1 can't start a sequence; they count as
    // one, so a scan always moves forward.
    if (c >= 0xC2)
        return 2;
    return 1;
}

} // namespace

std::string normaliza_chave(std::string_view texto)
{
    std::string saida;
    saida.reserve(texto.size());
    for (const char c : texto) {
        // Just blanks, tabs, dots and line breaks are dropped. Other separators, such as a hyphen,
        // stay and make the key fail later.
        if (c == ' ' || c == '\t' || c == '.' || c == '\r' || c == '\n')
            continue;
        saida += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return saida;
}

// Modulus 11 from the right, with weights 2 to 9 repeating. A letter counts as its ASCII code
// minus 48, so 'A' is 17: for "1A", 17*2 + 1*3 = 37, the remainder is 4 and the digit '7'. Any
// other character gives '\0', which matches no digit.
char digito_chave(std::string_view corpo)
{
    int soma = 0;
    int peso = 2;
    for (auto it = corpo.rbegin(); it != corpo.rend(); ++it) {
        const char c = *it;
        if (!eh_digito(c) && !eh_maiuscula(c))
            return '\0';
        soma += (c - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
}

ChaveAcesso le_chave_acesso(std::string_view texto)
{
    ChaveAcesso r;
    r.chave = normaliza_chave(texto);
    const std::string& k = r.chave;
    if (k.empty()) {
        r.falha = FalhaChave::Vazia;
        return r;
    }
    // Counted in characters, so that an accented letter counts once in the message.
    std::size_t caracteres = 0;
    for (std::size_t i = 0; i < k.size(); i += tamanho_utf8(static_cast<unsigned char>(k[i])))
        ++caracteres;
    if (caracteres != tamanho_nfe && caracteres != tamanho_nfse) {
        r.falha = FalhaChave::Comprimento;
        // For this failure posicao holds the count of characters found, not a position.
        r.posicao = caracteres;
        return r;
    }
    const bool nfe = caracteres == tamanho_nfe;
    r.tipo = nfe ? TipoChave::Nfe : TipoChave::Nfse;
    // Letters may stand in the first twelve positions of the issuer's CNPJ only.
    const std::size_t inicio_cnpj = nfe ? 6 : 9;
    // Goes byte by byte. A key with a multibyte character has more bytes than characters, but it
    // always fails here, so past this loop bytes and characters agree and the fixed offsets below
    // hold.
    for (std::size_t i = 0; i < k.size(); ++i) {
        const char c = k[i];
        const bool base_cnpj = i >= inicio_cnpj && i < inicio_cnpj + 12;
        if (eh_digito(c) || (base_cnpj && eh_maiuscula(c)))
            continue;
        r.falha = FalhaChave::Caractere;
        // Counted from 1. Everything before the first bad byte is ASCII, so the byte index is also
        // the character position.
        r.posicao = i + 1;
        r.caractere = k.substr(i, tamanho_utf8(static_cast<unsigned char>(c)));
        return r;
    }
    // Tested before the fields are read, so a misread character is normally reported as such and
    // not as a wrong month or model.
    if (digito_chave(std::string_view(k).substr(0, k.size() - 1)) != k.back()) {
        r.falha = FalhaChave::Digito;
        return r;
    }
    const std::string_view v(k);
    const std::string_view aamm = nfe ? v.substr(2, 4) : v.substr(36, 4);
    // Year and month stand as two digits each: "2403" gives 2024 and 3.
    r.ano = 2000 + numero_de(aamm.substr(0, 2));
    r.mes = numero_de(aamm.substr(2, 2));
    if (r.mes < 1 || r.mes > 12) {
        r.falha = FalhaChave::Mes;
        return r;
    }
    r.cnpj = std::string(v.substr(inicio_cnpj, 14));
    if (nfe) {
        r.modelo = std::string(v.substr(20, 2));
        if (r.modelo != "55" && r.modelo != "65" && r.modelo != "57") {
            r.falha = FalhaChave::Modelo;
            return r;
        }
        // Series 920 to 969 are those of issuers identified by their CPF; otherwise the
        // CPF stands in the CNPJ positions behind three zeros.
        const int serie = numero_de(v.substr(22, 3));
        // A valid CNPJ may itself begin with 000, so the CPF behind the zeros is tried only when
        // the CNPJ fails. The series range refuses the key even if the CNPJ is valid.
        const bool cnpj_ok = valida_cnpj(r.cnpj);
        if ((serie >= 920 && serie <= 969)
            || (!cnpj_ok && r.cnpj.compare(0, 3, "000") == 0 && valida_cpf(std::string_view(r.cnpj).substr(3)))) {
            r.falha = FalhaChave::EmitenteCpf;
            return r;
        }
        if (!cnpj_ok) {
            r.falha = FalhaChave::CnpjEmitente;
            return r;
        }
        r.numero = sem_zeros_a_esquerda(v.substr(25, 9));
    } else {
        // Registration type: 1 a CPF, 2 a CNPJ.
        if (k[8] == '1') {
            r.falha = FalhaChave::EmitenteCpf;
            return r;
        }
        // Any type other than 1 or 2 is reported as a bad CNPJ, whatever the 14 characters hold.
        if (k[8] != '2' || !valida_cnpj(r.cnpj)) {
            r.falha = FalhaChave::CnpjEmitente;
            return r;
        }
        r.numero = sem_zeros_a_esquerda(v.substr(23, 13));
    }
    r.falha = FalhaChave::Nenhuma;
    return r;
}

// Uses the details le_chave_acesso left for that failure: posicao, caractere, mes or modelo. A key
// without failure gives an empty text.
std::string descreve_falha_chave(const ChaveAcesso& c)
{
    const std::string prefixo = "Chave de Acesso inválida: ";
    switch (c.falha) {
    case FalhaChave::Nenhuma:
        return {};
    case FalhaChave::Vazia:
        return prefixo + "nenhum caractere foi lido.";
    case FalhaChave::Comprimento:
        return prefixo + "tem " + std::to_string(c.posicao)
            + " caracteres; a chave da NF-e/NFC-e tem 44 e a da NFS-e tem 50.";
    case FalhaChave::Caractere:
        return prefixo + "o caractere '" + c.caractere + "' na posição " + std::to_string(c.posicao)
            + " não é permitido (só dígitos, e letras apenas na raiz do CNPJ).";
    case FalhaChave::Digito:
        return prefixo + "o dígito verificador não confere (algum caractere foi lido ou digitado errado).";
    case FalhaChave::Mes:
        return prefixo + "o mês de emissão " + std::to_string(c.mes) + " não existe.";
    case FalhaChave::Modelo:
        return prefixo + "o modelo " + c.modelo + " não é de NF-e (55), NFC-e (65) nem CT-e (57).";
    case FalhaChave::EmitenteCpf:
        return prefixo + "o emitente é identificado por CPF; a nota exige o CNPJ do emitente.";
    case FalhaChave::CnpjEmitente:
        return prefixo + "o CNPJ do emitente contido na chave é inválido.";
    }
    // Reached only by a value outside the cases above; the switch has no default.
    return prefixo;
}

} // namespace orve
