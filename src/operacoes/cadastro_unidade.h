#pragma once
// Registering a new managing unit or altering the working one: the row the registration window
// edits in CADASTRO, with what the clerk typed, is stored here after every rule of the save.
#include <QString>

#include <functional>

namespace orve {

class Dataset;
class Tdm_dados;

// The texts of a unit as typed; a masked edit gives its text without the mask's fixed
// characters. In the order the save tests them.
struct CamposUnidade {
    QString cnpj;
    QString descricao;
    QString cadastro_municipal;
    QString endereco;
    QString uf;
    QString fone;
    QString responsavel;
};

struct ResultadoUnidade {
    enum class Estado {
        Gravada,
        CampoVazio,     // `campo` (0-6, in the order of CamposUnidade) holds only blanks
        CnpjInvalido,   // the CNPJ fails its check digits
        DeOutraUnidade, // the CNPJ is another stored unit's
    };
    Estado estado = Estado::Gravada;
    int campo = -1;
    bool nova = false;  // Gravada: the CNPJ had no unit before (it becomes the session's)
    QString mensagem;   // why it was not stored (empty when it was)
};

// Stores the row `cadastro` is inserting or editing. Every field filled, the CNPJ's check
// digits (a gap between its digits raises the conversion error), then, in one transaction so
// that no other write comes between the test and the save: the CNPJ of another stored unit is
// refused (the session's own unit, `cnpj_sessao`, may keep its CNPJ); `antes_de_gravar` (what
// the window's edits still hold goes into the fields) and the Post. Nothing is written when a
// test fails.
ResultadoUnidade grava_unidade(Tdm_dados& dm, Dataset& cadastro, const CamposUnidade& campos,
                               const QString& cnpj_sessao, const std::function<void()>& antes_de_gravar = {});

} // namespace orve
