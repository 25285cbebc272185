#pragma once
// The tests a note passes before it is stored, shared by the entry window's save and the
// import of invoice files, so that a note is stored by both on the same terms.
#include <QString>

namespace orve {

// The texts of a note as the save tests them; a masked edit gives its text without the mask's
// fixed characters.
struct CamposNota {
    QString cnpj;          // issuer
    QString inscricao;     // state registration, exactly as typed
    QString processo;      // process number
    QString data_processo;
    QString numero;        // note number
    QString valor;
    QString data_nota;
};

// The first test a note fails, in the order of the save.
enum class FalhaNota {
    Nenhuma,
    CampoVazio,        // a field left empty (only blanks)
    NumeroComQuebra,   // the note number holds a tab, a line break or another control character
    CnpjInvalido,      // the issuer's CNPJ fails its check digits
    InscricaoInvalida, // the state registration fails its check digit (the clerk may keep it)
};

// Tests, in order: every field filled (issuer CNPJ, registration, process number, process
// date, note number, value, note date), the note number on one line, the issuer's CNPJ
// (trimmed), the state registration (as typed). `campo_vazio` gets the position (0-6, in that
// order) of the first empty field. Raises the conversion error (ErroConversao) for a CNPJ with
// a gap between its digits, as the CNPJ check does. The duplicate test is the store's
// (nota_existente, nota_com_chave), made where the note is written.
FalhaNota confere_nota(const CamposNota& campos, int* campo_vazio = nullptr);

// The message of the entry window's save for each failure ("" for Nenhuma; the registration's
// is its question).
QString mensagem_falha_nota(FalhaNota falha);

} // namespace orve
