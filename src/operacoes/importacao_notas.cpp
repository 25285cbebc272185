/*
 * Turns a list of invoice files into rows, each with a state, and stores the ready rows together.
 * A note enters through acrescenta, which notes where it first appeared in the batch, looks it up
 * in the database and has avalia work out its state; corrections that bear on the state call
 * avalia again. Row i stands for file i, so the number of rows is also the reading position. grava
 * looks the rows up once more, tests each chosen one, builds the batch and hands it to
 * grava_notas_novas, and only its success turns the rows to Gravada.
 */
#include "importacao_notas.h"

#include "confere_nota.h"
#include "digitos.h"
#include "digitos_texto.h"
#include "gravacao_nota.h"
#include "notas_movimento.h"
#include "textos.h"
#include "un_dm_dados.h"

#include <algorithm>

namespace orve {

namespace {

const QString formato_data = QStringLiteral("dd/MM/yyyy");

// The bar keeps the two parts apart: number "12" with CNPJ "345" gives "12|345" and number "123"
// with CNPJ "45" gives "123|45", which would be the same text without it.
QString chave_numero(const NotaXml& n)
{
    return n.numero + QLatin1Char('|') + n.cnpj;
}

// Gives confere_nota the amount as a clerk would type it: "1234.50" becomes "1234,50". What is
// stored is n.valor, not this text.
QString valor_brasileiro(const NotaXml& n)
{
    QString v = n.valor_texto;
    v.replace(QLatin1Char('.'), QLatin1Char(','));
    return v;
}

// A date as the masked edit gives it ("26/11/2026"), or its eight digits alone ("26112026").
QDate le_data_digitada(const QString& texto)
{
    const QString t = apara(texto);
    // "26/11/2026" has ten characters and goes on to the format with slashes. A text that fits
    // neither format, or a day that does not exist, gives an invalid QDate, which the callers must
    // test.
    if (t.size() == 8 && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return QDate::fromString(t, QStringLiteral("ddMMyyyy"));
    return QDate::fromString(t, formato_data);
}

// Empty for the fill-in test: nothing left once the date's slashes are taken out and the
// blanks trimmed (a masked date edit with no digit typed).
bool data_vazia(const QString& texto)
{
    return apara(QString(texto).remove(QLatin1Char('/'))).isEmpty();
}

} // namespace

ImportacaoNotas::ImportacaoNotas(Tdm_dados& dm, QString mes_referencia, QString cnpj_unidade)
    : dm_(dm), mes_(std::move(mes_referencia)), unidade_(std::move(cnpj_unidade))
{
}

// Defined here because the header only declares ProcuraNotas, and unique_ptr needs the complete
// type to delete it.
ImportacaoNotas::~ImportacaoNotas() = default;

void ImportacaoNotas::define_arquivos(QStringList arquivos)
{
    arquivos_ = std::move(arquivos);
    linhas_.clear();
    // The two indexes hold positions in linhas_, so they are emptied with it; an entry left behind
    // would mark a new file as the repeat of a row that is gone.
    por_chave_.clear();
    por_numero_.clear();
    linhas_.reserve(static_cast<size_t>(arquivos_.size()));
}

void ImportacaoNotas::cancela()
{
    // Cutting the list to the files already read makes total() equal lidos(), so concluida() turns
    // true and the reading loops end. The rows read so far stay and can still be stored.
    arquivos_ = arquivos_.mid(0, lidos());
}

int ImportacaoNotas::le_proximos(int quantos)
{
    int feitos = 0;
    while (feitos < quantos && !concluida()) {
        // lidos() is the position of the next unread file: with 3 rows of 10 files it is 3.
        // acrescenta adds one row and so moves it on.
        acrescenta(le_arquivo_nota(arquivos_.at(lidos())));
        ++feitos;
    }
    return feitos;
}

int ImportacaoNotas::acrescenta_varias(const std::function<std::optional<NotaXml>()>& proxima,
                                       const std::function<bool()>& continua)
{
    int acrescentadas = 0;
    dm_.em_transacao([&] {
        // Both tests come before proxima takes a note: once the list is complete acrescenta would
        // drop it, and a stop asked for by continua must not lose a note already handed over.
        while (!concluida() && continua()) {
            std::optional<NotaXml> n = proxima();
            if (!n)
                break;
            acrescenta(std::move(*n));
            ++acrescentadas;
        }
    });
    return acrescentadas;
}

void ImportacaoNotas::acrescenta(NotaXml nota)
{
    // A note read on another thread may still arrive after cancela; it has no file left in the
    // list and is dropped.
    if (concluida())
        return;
    LinhaImportacao l;
    l.nota = std::move(nota);
    const int indice = lidos();
    if (l.nota.lida) {
        // value() gives `indice` for a key not met yet, and min keeps the earlier row otherwise: a
        // key first seen at row 1 and again at row 4 stays at 1. Unread files enter neither index,
        // as they have no note to compare.
        por_chave_.insert(l.nota.chave, std::min(indice, por_chave_.value(l.nota.chave, indice)));
        const QString numero = chave_numero(l.nota);
        por_numero_.insert(numero, std::min(indice, por_numero_.value(numero, indice)));
        procura_no_banco(l);
    }
    linhas_.push_back(std::move(l));
    // avalia finds the row through its position in linhas_, so the row has to be in the list
    // first.
    avalia(indice);
}

void ImportacaoNotas::procura_no_banco(LinhaImportacao& l)
{
    // Prepared at the first lookup and reused for the following ones; grava drops it before its
    // transaction, and the next lookup prepares another.
    if (!procura_)
        procura_ = std::make_unique<ProcuraNotas>();
    l.pela_chave = procura_->com_chave(l.nota.chave);
    // Number and CNPJ are tried only when the key finds nothing, and not without a CNPJ, since a
    // number alone does not tell one issuer's note from another's. pela_chave stays apart so that
    // avalia can say how the note was found.
    l.no_banco = l.pela_chave || (!l.nota.cnpj.isEmpty() && procura_->existente(l.nota.numero, l.nota.cnpj));
}

// The batch indexes need no rebuilding here: they depend on key, number and CNPJ, which none of
// the corrections change.
void ImportacaoNotas::reavalia()
{
    for (size_t i = 0; i < linhas_.size(); ++i) {
        if (linhas_[i].nota.lida)
            procura_no_banco(linhas_[i]);
        avalia(static_cast<int>(i));
    }
}

// The first test that fails gives the state, so their order decides what the clerk sees for a row
// with several problems. It does not read the database: no_banco and pela_chave must have been set
// by procura_no_banco before.
void ImportacaoNotas::avalia(int indice)
{
    LinhaImportacao& l = linhas_.at(static_cast<size_t>(indice));
    const NotaXml& n = l.nota;
    l.detalhe.clear();
    if (l.estado == EstadoImportacao::Gravada)
        return;
    if (!n.lida) {
        l.estado = EstadoImportacao::NaoLida;
        l.detalhe = n.motivo;
        return;
    }
    if (n.emitente_cpf) {
        l.estado = EstadoImportacao::CnpjInvalido;
        l.detalhe = QStringLiteral("emitente identificado por CPF");
        return;
    }
    bool cnpj_valido = false;
    // A CNPJ text that valida_cnpj cannot convert counts as an invalid one, so a single odd file
    // does not end the import.
    try {
        cnpj_valido = valida_cnpj(n.cnpj);
    } catch (const ErroConversao&) {
        cnpj_valido = false;
    }
    if (!cnpj_valido) {
        l.estado = EstadoImportacao::CnpjInvalido;
        return;
    }
    if (!situacao_de_nota_emitida(n)) {
        l.estado = EstadoImportacao::NaoAutorizada;
        // The status is read without a test, which relies on situacao_de_nota_emitida accepting a
        // note that has none.
        l.detalhe = QStringLiteral("cStat %1").arg(*n.situacao);
        return;
    }
    if (l.no_banco) {
        l.estado = EstadoImportacao::JaNoBanco;
        l.detalhe = l.pela_chave ? QStringLiteral("pela chave de acesso") : QStringLiteral("pelo número e CNPJ");
        return;
    }
    // The earlier of the two first appearances counts. If row 5 has a new key but its number and
    // CNPJ were first seen at row 2, primeira is 2 and the detail says "igual à linha 3", counted
    // from 1. A first appearance finds its own index and passes.
    const int primeira = std::min(por_chave_.value(n.chave, indice), por_numero_.value(chave_numero(n), indice));
    if (primeira < indice) {
        l.estado = EstadoImportacao::RepetidaNoLote;
        l.detalhe = QStringLiteral("igual à linha %1").arg(primeira + 1);
        return;
    }
    // Kept apart from a failing registration because accepting does not help here: vai_gravar
    // takes an accepted row only in the state InscricaoInvalida.
    if (apara(n.inscricao).isEmpty()) {
        l.estado = EstadoImportacao::SemInscricao;
        return;
    }
    if (!valida_inscricao(n.inscricao)) {
        l.estado = EstadoImportacao::InscricaoInvalida;
        // Accepting changes the detail but not the state; vai_gravar looks at the flag as well.
        l.detalhe = l.aceita_inscricao ? QStringLiteral("aceita") : QStringLiteral("marque para aceitar");
        return;
    }
    l.estado = EstadoImportacao::Pronta;
}

namespace {

// Shared by prontas and grava, so that the count shown and the rows chosen follow the same rule.
bool vai_gravar(const LinhaImportacao& l)
{
    return l.estado == EstadoImportacao::Pronta || (l.estado == EstadoImportacao::InscricaoInvalida && l.aceita_inscricao);
}

} // namespace

int ImportacaoNotas::prontas() const
{
    int n = 0;
    for (const LinhaImportacao& l : linhas_)
        n += vai_gravar(l) ? 1 : 0;
    return n;
}

void ImportacaoNotas::altera_inscricao(int linha, const QString& inscricao)
{
    LinhaImportacao& l = linhas_.at(static_cast<size_t>(linha));
    if (!l.nota.lida || l.estado == EstadoImportacao::Gravada)
        return;
    l.nota.inscricao = inscricao;
    // The acceptance was given for the old text; a new registration has to pass its check or be
    // accepted again.
    l.aceita_inscricao = false;
    avalia(linha);
}

// The state is not worked out again, because avalia does not look at the process fields; grava
// tests them.
void ImportacaoNotas::altera_processo(int linha, const QString& processo, const QString& data_processo)
{
    LinhaImportacao& l = linhas_.at(static_cast<size_t>(linha));
    l.processo = processo;
    l.data_processo = data_processo;
}

void ImportacaoNotas::aceita_inscricao(int linha, bool aceita)
{
    LinhaImportacao& l = linhas_.at(static_cast<size_t>(linha));
    l.aceita_inscricao = aceita;
    avalia(linha);
}

bool ImportacaoNotas::altera_data_nota(int linha, const QString& data)
{
    LinhaImportacao& l = linhas_.at(static_cast<size_t>(linha));
    const QDate dia = le_data_digitada(data);
    // Also false for an unread or already stored row. Nothing is assigned before all three tests
    // have passed.
    if (!l.nota.lida || l.estado == EstadoImportacao::Gravada || !dia.isValid())
        return false;
    l.nota.data = dia;
    avalia(linha);
    return true;
}

bool ImportacaoNotas::data_fora_da_chave(int linha) const
{
    const LinhaImportacao& l = linhas_.at(static_cast<size_t>(linha));
    const NotaXml& n = l.nota;
    // data_mantida is a date and not a flag, so a later change to another date brings the question
    // back. With a key of 11/2026, 30/11/2026 is inside and 03/12/2026 outside; a chave_ano of 0
    // leaves no month to compare with.
    if (!n.lida || n.chave_ano == 0 || !n.data.isValid() || n.data == l.data_mantida)
        return false;
    return n.data.year() != n.chave_ano || n.data.month() != n.chave_mes;
}

void ImportacaoNotas::define_processo_do_lote(const QString& processo, const QString& data_processo)
{
    processo_lote_ = processo;
    data_processo_lote_ = data_processo;
}

QString ImportacaoNotas::processo_de(const LinhaImportacao& l) const
{
    return apara(l.processo).isEmpty() ? processo_lote_ : l.processo;
}

QString ImportacaoNotas::data_processo_de(const LinhaImportacao& l) const
{
    return apara(l.data_processo).isEmpty() ? data_processo_lote_ : l.data_processo;
}

ImportacaoNotas::Resultado ImportacaoNotas::grava(const Pergunta& deseja_corrigir)
{
    Resultado r;
    // The database may have changed since the files were read.
    reavalia();
    // Positions in linhas_, in rising order. `notas` below gets one entry for each in the same
    // order, which is how the index grava_notas_novas reports is turned back into a row.
    std::vector<int> escolhidas;
    for (size_t i = 0; i < linhas_.size(); ++i)
        if (vai_gravar(linhas_[i]))
            escolhidas.push_back(static_cast<int>(i));
    if (escolhidas.empty()) {
        r.mensagem = QStringLiteral("Nenhuma nota pronta para gravar.");
        return r;
    }
    std::vector<NotaNova> notas;
    notas.reserve(escolhidas.size());
    for (const int i : escolhidas) {
        LinhaImportacao& l = linhas_[static_cast<size_t>(i)];
        const NotaXml& n = l.nota;
        // A date edit with no digit typed counts as empty, as in the entry window.
        const QString data_texto = data_vazia(data_processo_de(l)) ? QString() : data_processo_de(l);
        // Filled by position: the 2 and 3 given to nome_campo_nota below are the process number
        // and its date in this list, counted from 0.
        const CamposNota campos{n.cnpj,        n.inscricao,       processo_de(l), data_texto,
                                n.numero,      valor_brasileiro(n), n.data.toString(formato_data)};
        // r.linha counts from 0 and the message from 1: index 4 is shown as "Linha 5".
        const auto para = [&](const QString& mensagem) {
            r.linha = i;
            r.mensagem = QStringLiteral("Linha %1 (%2): %3").arg(i + 1).arg(n.arquivo, mensagem);
            return r;
        };
        // The fill-in test names the field.
        int vazio = -1;
        const FalhaNota falha = confere_nota(campos, &vazio);
        if (falha == FalhaNota::CampoVazio)
            return para(mensagem_campo_nao_preenchido(vazio));
        // An accepted invalid registration is the one failure that lets a row go on; `falha` keeps
        // it, and validade becomes "S" from it further down.
        if (falha != FalhaNota::Nenhuma && !(falha == FalhaNota::InscricaoInvalida && l.aceita_inscricao))
            return para(falha == FalhaNota::InscricaoInvalida
                            ? QStringLiteral("INSCRIÇÃO ESTADUAL INVÁLIDA\r- Verifique se a Inscrição está correta")
                            : mensagem_falha_nota(falha));
        const QDate data_processo = le_data_digitada(data_processo_de(l));
        // A filled-in text can still be no date, such as "31/02/2026".
        if (!data_processo.isValid())
            return para(QStringLiteral("Campo %1 com data inválida: \"%2\"")
                            .arg(nome_campo_nota(3), apara(data_processo_de(l))));
        if (processo_de(l).size() > 24)
            return para(QStringLiteral("Campo %1 com mais de 24 caracteres").arg(nome_campo_nota(2)));
        // A date outside the month its key was issued in: the entry window's question.
        if (data_fora_da_chave(i)) {
            // Without a callback the date is kept, as with the answer false. The choice is
            // remembered in the row, so a save that fails further on does not ask the same
            // question again.
            if (deseja_corrigir && deseja_corrigir(pergunta_data_fora_da_chave(n.data, n.chave_mes, n.chave_ano))) {
                r.linha = i;
                r.corrigir_data = true;
                return r;
            }
            l.data_mantida = n.data;
        }
        NotaNova nova;
        nova.unidade = unidade_;
        nova.processo = processo_de(l);
        nova.data_processo = data_processo;
        nova.data_nota = n.data;
        nova.valor = n.valor;
        nova.cnpj = n.cnpj;
        nova.inscricao = n.inscricao;
        nova.referencia = mes_;
        nova.numero = n.numero;
        nova.validade = falha == FalhaNota::InscricaoInvalida ? QStringLiteral("S") : QString();
        nova.chave = n.chave;
        notas.push_back(std::move(nova));
    }
    // The month and the duplicate tests again inside the save's transaction, as the entry
    // window's save makes them (grava_notas_novas), so that nothing written meanwhile slips
    // through; any failure leaves the table as it was.
    procura_.reset();
    const GravacaoNotas g = grava_notas_novas(dm_, mes_, notas);
    if (g.resultado == ResultadoNota::MesFechado) {
        r.mensagem = mensagem_resultado_nota(g.resultado, mes_);
        return r;
    }
    if (g.resultado == ResultadoNota::Duplicada) {
        const int linha = escolhidas[g.indice];
        // The rows are looked up again so that the list shows which notes were stored elsewhere in
        // the meantime.
        reavalia();
        r.linha = linha;
        r.mensagem = QStringLiteral("Linha %1 (%2): %3")
                         .arg(linha + 1)
                         .arg(linhas_[static_cast<size_t>(linha)].nota.arquivo,
                              mensagem_resultado_nota(g.resultado, mes_));
        return r;
    }
    for (const int i : escolhidas)
        linhas_[static_cast<size_t>(i)].estado = EstadoImportacao::Gravada;
    r.gravadas = static_cast<int>(escolhidas.size());
    // avalia leaves the state Gravada alone and only empties the detail, such as the "aceita" of a
    // kept registration.
    for (const int i : escolhidas)
        avalia(i);
    return r;
}

// The detail follows the name after a colon, as in "Repetida no lote: igual à linha 3".
QString ImportacaoNotas::texto_estado(const LinhaImportacao& l)
{
    QString t;
    switch (l.estado) {
    case EstadoImportacao::Pronta: t = QStringLiteral("Pronta"); break;
    case EstadoImportacao::JaNoBanco: t = QStringLiteral("Já incluída"); break;
    case EstadoImportacao::RepetidaNoLote: t = QStringLiteral("Repetida no lote"); break;
    case EstadoImportacao::CnpjInvalido: t = QStringLiteral("CNPJ inválido"); break;
    case EstadoImportacao::InscricaoInvalida: t = QStringLiteral("Inscrição Estadual inválida"); break;
    case EstadoImportacao::SemInscricao: t = QStringLiteral("NFS-e sem Inscrição Estadual: digite-a"); break;
    case EstadoImportacao::NaoAutorizada: t = QStringLiteral("Não autorizada"); break;
    case EstadoImportacao::NaoLida: t = QStringLiteral("Não lida"); break;
    case EstadoImportacao::Gravada: t = QStringLiteral("Gravada"); break;
    }
    return l.detalhe.isEmpty() ? t : t + QStringLiteral(": ") + l.detalhe;
}

} // namespace orve
