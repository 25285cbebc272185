#include "gravacao_nota.h"

#include "dataset.h"
#include "notas_movimento.h"
#include "textos.h"
#include "un_dm_dados.h"

#include <iterator>
#include <optional>

namespace orve {

namespace {

// Inside the save's transaction: whether notes may still go into `mes`. A close or a cleaning
// at another desk may have taken the month away since the window took it; the row read stays
// locked until the commit, so neither can take it away in between. Every save of a note asks
// this, whichever way the note came in.
bool mes_ainda_aberto(const QString& mes)
{
    return mes_aberto(mes);
}

} // namespace

ResultadoNota grava_nota(Tdm_dados& dm, Dataset& movimento, const PedidoNota& pedido)
{
    const FalhaNota falha = confere_nota(pedido.campos);
    switch (falha) {
    case FalhaNota::Nenhuma: break;
    case FalhaNota::CampoVazio: return ResultadoNota::CampoVazio;
    case FalhaNota::NumeroComQuebra: return ResultadoNota::NumeroComQuebra;
    case FalhaNota::CnpjInvalido: return ResultadoNota::CnpjInvalido;
    case FalhaNota::InscricaoInvalida:
        if (!pedido.aceita_inscricao)
            return ResultadoNota::InscricaoInvalida;
        break;
    }
    const bool inscricao_valida = falha == FalhaNota::Nenhuma;
    const QString numero_nota = apara(pedido.campos.numero);

    Campo& validade = movimento.FieldByName(u"Mov_cd_validade");
    Campo& referencia = movimento.FieldByName(u"mov_dt_referencia");
    Campo& unidade = movimento.FieldByName(u"cad_cd_cnpj");
    Campo& numero = movimento.FieldByName(u"mov_nr_nf");
    Campo& gerado = movimento.FieldByName(u"mov_tp_gerado");
    Campo& retificadora = movimento.FieldByName(u"mov_tp_retificadora");
    Campo* const alterados[] = {&validade, &referencia, &unidade, &numero, &gerado, &retificadora};
    QVariant antes[std::size(alterados)];
    for (size_t i = 0; i < std::size(alterados); ++i)
        antes[i] = alterados[i]->AsVariant();
    // The row on screen (being corrected) is not compared with itself; a new row has no
    // number yet.
    std::optional<qint64> propria;
    const QVariant controle = movimento.FieldByName(u"mov_cd_controle").AsVariant();
    if (!controle.isNull())
        propria = controle.toLongLong();

    ResultadoNota resultado = ResultadoNota::Gravada;
    try {
        dm.em_transacao([&] {
            // The month the window works on must still be open when the note goes in. A window
            // opened with no month open (the correction window can be) has none to check.
            if (!pedido.mes_referencia.isEmpty() && !mes_ainda_aberto(pedido.mes_referencia)) {
                resultado = ResultadoNota::MesFechado;
                return;
            }
            if (nota_existente(numero_nota, apara(pedido.campos.cnpj), propria)) {
                resultado = ResultadoNota::Duplicada;
                return;
            }
            if (!inscricao_valida)
                validade.setAsString(QStringLiteral("S"));
            referencia.setAsString(pedido.mes_referencia);
            unidade.setAsString(pedido.cnpj_unidade);
            // Stored as the duplicate test compares it, without blanks around it.
            numero.setAsString(numero_nota);
            // A row begun by "&Alterar N.F." on an empty list has no sent state and no
            // rectifying flag yet: it is a new note, unsent and not rectifying unless ticked.
            if (gerado.AsString().isEmpty())
                gerado.setAsString(QStringLiteral("N"));
            if (retificadora.AsString().isEmpty())
                retificadora.setAsString(QStringLiteral("N"));
            movimento.Post();
        });
    } catch (...) {
        // Nothing was written; the row keeps its state and what the user typed.
        const EstadoDataset estado = movimento.State();
        if (estado == EstadoDataset::Edicao || estado == EstadoDataset::Insercao)
            for (size_t i = 0; i < std::size(alterados); ++i)
                alterados[i]->setAsVariant(antes[i]);
        // The same note stored at another desk after this one's test: refused by the store.
        try {
            throw;
        } catch (const ErroChaveDuplicada&) {
            return ResultadoNota::Duplicada;
        }
    }
    return resultado;
}

QString mensagem_resultado_nota(ResultadoNota resultado, const QString& mes_referencia)
{
    switch (resultado) {
    case ResultadoNota::Gravada: return {};
    case ResultadoNota::CampoVazio: return mensagem_falha_nota(FalhaNota::CampoVazio);
    case ResultadoNota::NumeroComQuebra: return mensagem_falha_nota(FalhaNota::NumeroComQuebra);
    case ResultadoNota::CnpjInvalido: return mensagem_falha_nota(FalhaNota::CnpjInvalido);
    case ResultadoNota::InscricaoInvalida: return mensagem_falha_nota(FalhaNota::InscricaoInvalida);
    case ResultadoNota::Duplicada: return mensagem_nota_duplicada();
    case ResultadoNota::MesFechado: return mensagem_mes_fechado(mes_referencia);
    }
    return {};
}

GravacaoNotas grava_notas_novas(Tdm_dados& dm, const QString& mes, const std::vector<NotaNova>& notas)
{
    GravacaoNotas r;
    struct Recusa {};
    try {
        dm.em_transacao([&] {
            if (!mes_ainda_aberto(mes)) {
                r.resultado = ResultadoNota::MesFechado;
                throw Recusa{};
            }
            for (size_t k = 0; k < notas.size(); ++k) {
                const NotaNova& nova = notas[k];
                r.indice = k;
                if (nota_com_chave(nova.chave) || nota_existente(nova.numero, nova.cnpj)) {
                    r.resultado = ResultadoNota::Duplicada;
                    throw Recusa{};
                }
                try {
                    insere_nota(nova);
                } catch (const ErroChaveDuplicada&) {
                    // Stored at another desk after the test above: the server refuses it.
                    r.resultado = ResultadoNota::Duplicada;
                    throw Recusa{};
                }
            }
        });
    } catch (const Recusa&) {
        return r;
    }
    r.indice = 0;
    return r;
}

ExclusaoNota exclui_nota(Tdm_dados& dm, Dataset& notas)
{
    const Tdm_dados::ExclusaoNota r = dm.exclui_nota_nao_enviada(notas);
    notas.Refresh();
    switch (r) {
    case Tdm_dados::ExclusaoNota::Excluida: return ExclusaoNota::Excluida;
    case Tdm_dados::ExclusaoNota::JaEnviada: return ExclusaoNota::JaEnviada;
    case Tdm_dados::ExclusaoNota::NaoExiste: return ExclusaoNota::NaoExiste;
    }
    return ExclusaoNota::NaoExiste;
}

QString mensagem_exclusao(ExclusaoNota resultado)
{
    switch (resultado) {
    case ExclusaoNota::Excluida: return {};
    case ExclusaoNota::JaEnviada: return Tdm_dados::texto_exclusao(Tdm_dados::ExclusaoNota::JaEnviada);
    case ExclusaoNota::NaoExiste: return Tdm_dados::texto_exclusao(Tdm_dados::ExclusaoNota::NaoExiste);
    }
    return {};
}

} // namespace orve
