#pragma once
// The store's side of bringing a unit's Paradox tables in whole: the units already here, and
// the rows added as they came (statuses, texts and dates as the tables hold them). The caller
// runs the additions in one transaction of its own.
#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace orve {

// A MOVIMENTO row as a table holds it: every field but the row number. Texts go as they are
// (empty for a blank); a missing date or value stays NULL.
struct NotaCarregada {
    QString unidade;      // cad_cd_cnpj
    QString processo;     // mov_nr_processo
    std::optional<QDate> data_processo;
    std::optional<QDate> data_nota;
    std::optional<double> valor;
    QString cnpj;         // mov_cd_cnpj
    QString inscricao;    // mov_nr_inscricao
    QString referencia;   // mov_dt_referencia
    QString retificadora; // mov_tp_retificadora
    QString gerado;       // mov_tp_gerado
    QString numero;       // mov_nr_nf
    QString validade;     // Mov_cd_validade
};

// Every CADASTRO row: its 13 texts in the layout's order, Cad_controle left out, in the order
// the rows were added. Throws ErroBanco.
std::vector<QStringList> unidades_cadastradas();

// The municipality codes of MUNICIPIOS. Throws ErroBanco.
QStringList codigos_municipios();

// The statements of one import, prepared once. Throws ErroBanco (a text wider than its field
// included).
class CargaTabelas {
public:
    CargaTabelas();
    ~CargaTabelas();
    CargaTabelas(const CargaTabelas&) = delete;
    CargaTabelas& operator=(const CargaTabelas&) = delete;

    // A CADASTRO row from its 13 texts (the row number is given by the store).
    void unidade(const QStringList& campos);
    void nota(const NotaCarregada& nota);
    // The open month: the one REFERENCIAS row, with a blank unit CNPJ.
    void mes_aberto(const QString& mes);

private:
    struct Consultas;
    std::unique_ptr<Consultas> c_;
};

} // namespace orve
