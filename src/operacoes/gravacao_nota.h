#pragma once
// Saving one note typed into the entry window or corrected in the correction window (a row
// begun from an access key is one of these): the row a window edits in MOVIMENTO, with what
// the clerk typed already in its fields, is stored here after every rule of the save.
#include "confere_nota.h"

#include <QString>

#include <vector>

namespace orve {

struct NotaNova;

class Dataset;
class Tdm_dados;

// What the save needs beside the row itself.
struct PedidoNota {
    CamposNota campos;       // the texts as typed, for the save's tests (confere_nota)
    QString mes_referencia;  // the open month the window works on (MMYYYY); empty: none to check
    QString cnpj_unidade;    // the working unit
    bool aceita_inscricao = false; // the clerk keeps a state registration that failed its check
};

enum class ResultadoNota {
    Gravada,
    CampoVazio,        // the tests of confere_nota, in their order
    NumeroComQuebra,
    CnpjInvalido,
    InscricaoInvalida, // failed its check and the clerk did not keep it
    Duplicada,         // another stored note has its number and issuer CNPJ
    MesFechado,        // the month is no longer open: closed or cleaned at another desk
};

// Stores the row `movimento` is inserting or editing. The tests of confere_nota first; then,
// in one transaction, the month still open (mes_aberto: the row read stays locked until the
// commit), no other note with the number and issuer CNPJ (the row itself left out), the flag
// of a kept invalid registration, the month and unit, the number without blanks around it, an
// unsent and not rectifying state where the row has none, and the Post. Anything but Gravada
// writes nothing, and the row keeps what was typed. A failure of the store is raised, the row
// as it was.
ResultadoNota grava_nota(Tdm_dados& dm, Dataset& movimento, const PedidoNota& pedido);

// Stores new notes (an import's batch, each with every field given) into the open month
// `mes`, all or none, in one transaction, under the rules of grava_nota: the month still open
// (MesFechado), then for each note no stored note with its access key or its number and issuer
// CNPJ (Duplicada, `indice` the first such note; the server's unique index refusing a note
// stored at another desk meanwhile counts the same). A failure of the store is raised; nothing
// is stored then.
struct GravacaoNotas {
    ResultadoNota resultado = ResultadoNota::Gravada;
    size_t indice = 0;
};
GravacaoNotas grava_notas_novas(Tdm_dados& dm, const QString& mes, const std::vector<NotaNova>& notas);

// The message for each result but Gravada (the registration's is its question).
QString mensagem_resultado_nota(ResultadoNota resultado, const QString& mes_referencia);

// Deletes the note that is the current row of `notas` (a cursor on MOVIMENTO), only while it
// is unsent: a close at another desk may have put it on a diskette since the list was read
// (Tdm_dados::exclui_nota_nao_enviada). The list is read again either way. The message for
// anything but Excluida is Tdm_dados::texto_exclusao.
enum class ExclusaoNota { Excluida, JaEnviada, NaoExiste };
ExclusaoNota exclui_nota(Tdm_dados& dm, Dataset& notas);
QString mensagem_exclusao(ExclusaoNota resultado);

} // namespace orve
