/*
 * Takes a unit from typed texts to a posted row, stopping at the first test that fails and
 * returning the reason in the result. Blank fields and check digits are tested first, without
 * touching the database. The search for the CNPJ and the Post follow inside one transaction, the
 * search on the data module's swap query and the Post on the caller's dataset.
 */
#include "cadastro_unidade.h"

#include "dataset.h"
#include "digitos_texto.h"
#include "textos.h"
#include "un_dm_dados.h"

namespace orve {

namespace {

// Whether a stored unit has exactly this CNPJ.
bool cnpj_cadastrado(Tdm_dados& dm, const QString& cnpj)
{
    // This query belongs to the data module, so it is closed and its SQL cleared both before and
    // after use.
    Dataset& swap = *dm.qry_cadastro_swap;
    swap.Close();
    swap.limparSql();
    swap.setSql(QStringLiteral("CADASTRO"), Filtro::igual(QStringLiteral("CAD_CD_CNPJ"), cnpj));
    swap.Open();
    // The emptiness test comes first, so no field is read without a row.
    const bool cadastrado = !swap.IsEmpty() && swap.FieldByName(u"CAD_CD_CNPJ").AsString() == cnpj;
    swap.Close();
    swap.limparSql();
    return cadastrado;
}

} // namespace

ResultadoUnidade grava_unidade(Tdm_dados& dm, Dataset& cadastro, const CamposUnidade& campos,
                               const QString& cnpj_sessao, const std::function<void()>& antes_de_gravar)
{
    using Estado = ResultadoUnidade::Estado;
    struct Obrigatorio {
        // A reference into `campos`: the table is good only during this call.
        const QString& texto;
        const char16_t* mensagem;
    };
    const Obrigatorio obrigatorios[] = {
        {campos.cnpj, u"Campo Cnpj é obrigatório!"},
        {campos.descricao, u"Campo Descrição é obrigatório!"},
        {campos.cadastro_municipal, u"Campo Cadastro Municipal é obrigatório!"},
        {campos.endereco, u"Campo Endereço é obrgatório!"},
        {campos.uf, u"Campo UF é obrigatório!"},
        {campos.fone, u"Campo Fone é obrigatório!"},
        {campos.responsavel, u"Campo Responsável é obrigatório!"},
    };
    ResultadoUnidade r;
    for (int i = 0; i < static_cast<int>(std::size(obrigatorios)); ++i) {
        if (apara(obrigatorios[i].texto).isEmpty()) {
            r.estado = Estado::CampoVazio;
            r.campo = i;
            r.mensagem = QString::fromUtf16(obrigatorios[i].mensagem);
            return r;
        }
    }
    const QString cnpj = apara(campos.cnpj);
    if (!valida_cnpj(cnpj)) {
        r.estado = Estado::CnpjInvalido;
        r.mensagem = QStringLiteral("CNPJ INVÁLIDO!");
        return r;
    }
    // A CNPJ not yet stored becomes the session's once its unit is saved (never before: notes
    // would go to a unit that has no row to go onto the diskette with them).
    dm.em_transacao([&] {
        if (cnpj_cadastrado(dm, cnpj)) {
            // A stored CNPJ passes only when it equals the session's, both trimmed; `nova` then
            // stays false.
            if (cnpj != apara(cnpj_sessao)) {
                r.estado = Estado::DeOutraUnidade;
                r.mensagem = QStringLiteral("Unidade Gestora ja cadastrada");
                // Leaves only the lambda, before the callback and the Post; `r` carries the
                // refusal out.
                return;
            }
        } else {
            r.nova = true;
        }
        // An empty std::function throws when called, hence the test.
        if (antes_de_gravar)
            antes_de_gravar();
        cadastro.Post();
    });
    if (r.estado != Estado::Gravada)
        r.nova = false;
    return r;
}

} // namespace orve
