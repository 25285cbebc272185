#pragma once
// The tests a note passes before it is stored, shared by the entry window's save and the
// import of invoice files, so that a note is stored by both on the same terms.
#include <QDate>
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

// The name of the field at `posicao` (0-6, in the order of CamposNota), as the entry window's
// label gives it ("Data do Processo").
QString nome_campo_nota(int posicao);

// The import's message for a field left empty, naming it ("Campo Data do Processo não
// preenchido"); the entry window keeps its own message for every field.
QString mensagem_campo_nao_preenchido(int posicao);

// A note refused because another stored note has its number and issuer CNPJ.
QString mensagem_nota_duplicada();

// A note refused because its month (MMYYYY) is no longer open: closed or cleaned at another
// desk since the window took it.
QString mensagem_mes_fechado(const QString& mes_referencia);

// The question for a note date outside the month of emission of the note's access key
// (Sim: the clerk corrects the date).
QString pergunta_data_fora_da_chave(const QDate& data, int mes_chave, int ano_chave);

} // namespace orve
