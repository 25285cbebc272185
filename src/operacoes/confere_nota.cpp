/*
 * Decides whether a note's typed texts can be stored and supplies the Portuguese wording for each
 * refusal. The check returns at the first failure, so a later test can count on the earlier ones
 * having passed. An empty field is reported by position, and that same number later selects the
 * field's name for the message. The other message functions only build text and keep no state.
 */
#include "confere_nota.h"

#include "digitos_texto.h"
#include "textos.h"

#include <algorithm>

namespace orve {

namespace {

// A tab, a line break or another control character: what a pasted spreadsheet cell brings
// along, and no part of a note number.
bool tem_quebra_ou_controle(const QString& texto)
{
    // Tab, CR and LF are control characters; U+2028 and U+2029 have categories of their own. An
    // ordinary space passes.
    return std::any_of(texto.begin(), texto.end(), [](QChar c) {
        const QChar::Category categoria = c.category();
        return categoria == QChar::Other_Control || categoria == QChar::Separator_Line
            || categoria == QChar::Separator_Paragraph;
    });
}

} // namespace

FalhaNota confere_nota(const CamposNota& c, int* campo_vazio)
{
    // The index here is the position handed to the caller, so this order must match the cases of
    // nome_campo_nota: an empty `data_processo` gives 3, "Data do Processo".
    const QString* ordem[] = {&c.cnpj, &c.inscricao, &c.processo, &c.data_processo, &c.numero, &c.valor, &c.data_nota};
    for (size_t i = 0; i < std::size(ordem); ++i) {
        if (apara(*ordem[i]).isEmpty()) {
            // Written only on this failure; otherwise the caller's value stays as it was.
            if (campo_vazio)
                *campo_vazio = static_cast<int>(i);
            return FalhaNota::CampoVazio;
        }
    }
    // Tested untrimmed, so "123" followed by a line break is refused too.
    if (tem_quebra_ou_controle(c.numero))
        return FalhaNota::NumeroComQuebra;
    if (!valida_cnpj(apara(c.cnpj)))
        return FalhaNota::CnpjInvalido;
    if (!valida_inscricao(c.inscricao))
        return FalhaNota::InscricaoInvalida;
    return FalhaNota::Nenhuma;
}

QString mensagem_falha_nota(FalhaNota falha)
{
    switch (falha) {
    case FalhaNota::Nenhuma:
        return {};
    case FalhaNota::CampoVazio:
        return QStringLiteral("Todos os Campos Devem ser preenchidos!");
    case FalhaNota::NumeroComQuebra:
        return QStringLiteral("O Nº. da Nota Fiscal não pode conter tabulação nem quebra de linha!");
    case FalhaNota::CnpjInvalido:
        return QStringLiteral("CNPJ Invalido!");
    case FalhaNota::InscricaoInvalida:
        return QStringLiteral("A Inscrição estadual digitada inválida! Deseja corrigir?");
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return {};
}

QString nome_campo_nota(int posicao)
{
    switch (posicao) {
    case 0: return QStringLiteral("CGC Emitente N.F.");
    case 1: return QStringLiteral("Inscrição Estadual");
    case 2: return QStringLiteral("Número do Processo");
    case 3: return QStringLiteral("Data do Processo");
    case 4: return QStringLiteral("Nº. Nota Fiscal");
    case 5: return QStringLiteral("Valor da N.F.");
    case 6: return QStringLiteral("Data da N.F.");
    // A position outside 0-6 gives an empty name, not an error.
    default: return {};
    }
}

QString mensagem_campo_nao_preenchido(int posicao)
{
    return QStringLiteral("Campo %1 não preenchido").arg(nome_campo_nota(posicao));
}

QString mensagem_nota_duplicada()
{
    return QStringLiteral("Nota Fiscal Já Incluida:\rJa Existe uma Nota com este CNPJ e Numero da Nota Fiscal");
}

QString mensagem_mes_fechado(const QString& mes)
{
    // The month is split after two digits: "032024" reads "03/2024".
    return QStringLiteral("A nota não foi gravada: o mês de referência %1/%2 não está mais aberto. Ele foi fechado ou o "
                          "banco de dados foi limpo em outra estação.")
        .arg(mes.mid(0, 2), mes.mid(2));
}

QString pergunta_data_fora_da_chave(const QDate& data, int mes_chave, int ano_chave)
{
    // The month is padded to two digits: 3 and 2024 read "03/2024".
    return QStringLiteral("A Data da N.F. (%1) não é do mês de emissão da Chave de Acesso (%2/%3). Deseja corrigir?")
        .arg(data.toString(QStringLiteral("dd/MM/yyyy")))
        .arg(mes_chave, 2, 10, QLatin1Char('0'))
        .arg(ano_chave);
}

} // namespace orve
