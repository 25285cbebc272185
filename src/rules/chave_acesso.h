#pragma once
// The access key of an electronic invoice, as a barcode reader or the clerk types it: the
// 44-position key of an NF-e, NFC-e or CT-e, and the 50-digit key of a national service
// invoice (NFS-e). Pure functions of text.
#include <string>
#include <string_view>

namespace orve {

enum class TipoChave {
    Nfe,  // 44 positions: UF 2, AAMM 4, issuer CNPJ 14, model 2, series 3, number 9, emission 1, code 8, digit 1
    Nfse, // 50 positions: municipality 7, environment 1, registration type 1, issuer 14, number 13, AAMM 4, code 9, digit 1
};

// Why a text is not a key. Nenhuma: it is one.
enum class FalhaChave {
    Nenhuma,
    Vazia,        // nothing left once blanks, dots and line breaks are taken out
    Comprimento,  // neither 44 nor 50 positions
    Caractere,    // a character that can't stand where it is (a letter outside the CNPJ base)
    Digito,       // the check digit does not match
    Mes,          // AAMM names no month (00 or over 12)
    Modelo,       // a 44-position key whose model is not 55, 65 nor 57
    EmitenteCpf,  // the issuer is identified by a CPF, not a CNPJ
    CnpjEmitente, // the issuer's CNPJ fails its own check digits
};

struct ChaveAcesso {
    FalhaChave falha = FalhaChave::Vazia;
    std::string chave;  // the key as read: blanks, dots and line breaks out, capitals
    TipoChave tipo = TipoChave::Nfe;
    std::string cnpj;   // the issuer's 14 positions
    std::string numero; // the note number without its leading zeros ("0" for all zeros)
    int ano = 0;        // from AAMM: 2000 + AA
    int mes = 0;
    std::string modelo; // "55", "65" or "57" (44-position keys only)
    std::size_t posicao = 0; // Caractere: position (from 1) of the offending character
    std::string caractere;   // Caractere: that character (a whole UTF-8 sequence)

    bool valida() const { return falha == FalhaChave::Nenhuma; }
};

// The text as a reader or a paste brings it, with spaces, tabs, dots and line breaks taken out
// and lower-case letters "a"-"z" made capitals. Other characters stay as they are.
std::string normaliza_chave(std::string_view texto);

// Modulus 11 check digit of `corpo`: weights 2 to 9 repeating from the right, each character
// worth its code minus 48; a remainder of 0 or 1 gives 0, otherwise 11 minus the remainder.
// '\0' when a character is neither a digit nor a capital letter.
char digito_chave(std::string_view corpo);

// Reads a key typed, scanned or pasted (normaliza_chave first). The result says the first
// failure found, in this order: length, characters, check digit, month, model, CPF issuer,
// issuer CNPJ; when valid it carries the fields taken from the key.
ChaveAcesso le_chave_acesso(std::string_view texto);

// One sentence, in Portuguese (UTF-8), saying why the key was refused ("" for a valid key).
std::string descreve_falha_chave(const ChaveAcesso& chave);

} // namespace orve
