#pragma once
// Check digits of CNPJ numbers and of state-registration numbers (inscrição estadual).
// Pure functions of text; positions are counted in bytes.

#include <exception>
#include <string>
#include <string_view>

namespace orve {

// Raised when a character that should be a digit (or, in a CNPJ base, a capital letter)
// cannot be turned into its value.
// what() is "'X' is not a valid integer value", X being the offending character.
class ErroConversao : public std::exception {
public:
    explicit ErroConversao(std::string caractere);

    const char* what() const noexcept override { return mensagem_.c_str(); }
    const std::string& mensagem() const { return mensagem_; }
    const std::string& caractere() const { return caractere_; }

private:
    std::string caractere_;
    std::string mensagem_;
};

// True when the last two characters of `texto` are the two check digits of the characters
// before them. Bare characters and the printed form (with ".", "/" and "-") give the same
// result. A weighed character (every one but the last two, punctuation skipped) is a digit or,
// in the alphanumeric CNPJs, a capital letter "A"-"Z", valued at its code minus 48 ("0"-"9"
// keep 0-9, "A" = 17, "Z" = 42); weights and digit rule are the same for both.
// Throws ErroConversao when a weighed character is none of these nor one of "./-" (a
// lower-case or accented letter raises, as a symbol does). Nothing else escapes, whatever the
// length or content.
// When the offending byte starts a complete UTF-8 sequence, the error names the whole
// character, so the message stays readable.
bool valida_cnpj(std::string_view texto);

// True when the 14th character is the check digit of the 13 before it. A text shorter than
// 14 gets exactly eight "0" in front; still shorter than 14 means false. Characters after
// the 14th are ignored. Any character that is not a digit makes the result false.
bool valida_inscricao(std::string_view texto) noexcept;

} // namespace orve
