/*
 * Brings the units, the notes and the open month of a folder of Paradox tables into the database.
 * A single walk, percorre, serves three modes: Revisa reads everything and only reports, Confere
 * stops once the tables and the open months are checked, and Grava also passes the new rows to a
 * CargaTabelas. importa runs Confere, takes the closing lock, begins the backup, and then loads
 * and concludes the backup inside one transaction. Units and notes already stored are not
 * replaced; rows that cannot come in are listed in deixadas, and rows that come in with something
 * odd in marcadas.
 */
#include "importacao_tabelas.h"

#include "carga_tabelas.h"
#include "caminho_nativo.h"
#include "copias_dados.h"
#include "digitos.h"
#include "estrutura_tabelas.h"
#include "mes_referencia.h"
#include "notas_movimento.h"
#include "paradox.h"
#include "trava_fechamento.h"
#include "un_dm_dados.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

namespace orve {

namespace {

// One field of our layout looked up in a table of the folder.
struct Coluna {
    int indice = -1; // in the table; -1 when the table has none (an optional field)
    int largura = 0; // our width, for alpha fields
};

// "112026" is shown as "11/2026". A text of another length is put in quotes, so that a blank or
// odd month can still be seen in the message.
QString mes_legivel(const QString& mes)
{
    if (mes.size() == 6)
        return mes.left(2) + QLatin1Char('/') + mes.mid(2);
    return QLatin1Char('"') + mes + QLatin1Char('"');
}

// Calendar order of reference months: year, then month; texts that are no month go last.
QString ordem_mes(const QString& mes)
{
    // With the year in front, plain text order is calendar order: "112026" gives "0202611" and
    // "012027" gives "0202701". The leading 0 or 1 puts every valid month before the texts that
    // are no month.
    if (mes.size() == 6 && mes_referencia_valido(mes.toStdString()))
        return QLatin1Char('0') + mes.mid(2) + mes.left(2);
    return QLatin1Char('1') + mes;
}

// The rank orders the groups of the review. 3 also stands for an unknown status, and the walk over
// the notes tests for it to give a warning, so a newly known status needs another number.
int ordem_situacao(const QString& s)
{
    if (s == QLatin1String("N"))
        return 0;
    if (s == QLatin1String("S"))
        return 1;
    if (s == QLatin1String("G"))
        return 2;
    return 3;
}

QString nome_situacao(const QString& s)
{
    if (s == QLatin1String("N"))
        return QStringLiteral("não enviadas");
    if (s == QLatin1String("S"))
        return QStringLiteral("enviadas");
    if (s == QLatin1String("G"))
        return QStringLiteral("enviadas (situação \"G\")");
    return QStringLiteral("situação \"%1\"").arg(s);
}

// Whatever valida_cnpj raises counts as a failed check: a malformed CNPJ in the tables leads to a
// warning and does not end the import.
bool cnpj_confere(const QString& cnpj)
{
    try {
        return valida_cnpj(cnpj.toStdString());
    } catch (...) {
        return false;
    }
}

// The key of the entry window's duplicate test: note number and issuer CNPJ, exact.
struct ChaveNota {
    // Two hashes of the same text under different seeds stand in for the text itself, so each row
    // read costs two numbers in the map however long its texts are. Two notes count as the same
    // when both hashes agree.
    size_t a;
    size_t b;
    bool operator==(const ChaveNota&) const = default;
};
struct HashChave {
    // Multiplying b before the xor makes the two halves count differently; a plain a ^ b would
    // give the same result with them swapped, and 0 whenever they are equal.
    size_t operator()(const ChaveNota& c) const noexcept { return c.a ^ (c.b * 0x9E3779B97F4A7C15ull); }
};

ChaveNota chave_nota(const QString& numero, const QString& cnpj)
{
    // The control character keeps the parts apart: "12" with "345" and "123" with "45" would
    // otherwise join to the same text.
    const QString junto = numero + QChar(0x1F) + cnpj;
    return {qHash(junto, 0x51A7u), qHash(junto, 0xC0FFEEu)};
}

// A table of the folder, opened for reading, with our fields looked up in it.
class TabelaPasta {
public:
    TabelaPasta(const QString& caminho, const EstruturaTabela& estrutura, const QStringList& opcionais)
    {
        try {
            // Opened in the body and held in an optional, so that a Paradox error can be caught
            // here and raised as the import's own.
            leitura_.emplace(caminho);
        } catch (const ErroParadox& e) {
            throw ErroImportacaoTabelas(e.mensagem());
        }
        nome_ = QFileInfo(caminho).fileName();
        // colunas_ gets one entry for each field of the layout, in the layout's order, also for
        // fields that are not looked up. The readers below take layout positions, so a field
        // passed over without an entry would shift all those after it.
        for (const DefinicaoCampo& d : estrutura.campos) {
            Coluna c;
            c.largura = d.tamanho;
            // The table is not asked for these fields: their index stays -1, and they read as
            // missing.
            if (d.tipo == TipoCampo::AutoIncremento || d.nome == QLatin1String("mov_cd_chave")) {
                colunas_.push_back(c);
                continue;
            }
            c.indice = leitura_->campo(d.nome);
            if (c.indice < 0 && !opcionais.contains(d.nome, Qt::CaseInsensitive))
                throw ErroImportacaoTabelas(
                    QStringLiteral("A tabela \"%1\" não é uma tabela deste programa: falta o campo %2.")
                        .arg(nativo(caminho), d.nome));
            if (c.indice >= 0) {
                const LeituraParadox::Campo& campo = leitura_->campos()[static_cast<size_t>(c.indice)];
                // An alpha field needs an alpha column, dates and timestamps stand in for each
                // other, and a number may also come from a short or long integer column. So an
                // amount held as Longo is accepted, while one held as Alfa refuses the whole
                // table. For other types it is enough that the column's type is known.
                bool serve = campo.conhecido;
                if (serve && d.tipo == TipoCampo::Alfa)
                    serve = campo.tipo == TipoCampo::Alfa;
                else if (serve && (d.tipo == TipoCampo::Data || d.tipo == TipoCampo::Timestamp))
                    serve = campo.tipo == TipoCampo::Data || campo.tipo == TipoCampo::Timestamp;
                else if (serve && d.tipo == TipoCampo::Numero)
                    serve = campo.tipo == TipoCampo::Numero || campo.tipo == TipoCampo::Curto || campo.tipo == TipoCampo::Longo;
                if (!serve)
                    throw ErroImportacaoTabelas(
                        QStringLiteral("A tabela \"%1\" não é uma tabela deste programa: o campo %2 não é do tipo esperado.")
                            .arg(nativo(caminho), d.nome));
            }
            colunas_.push_back(c);
        }
    }

    const LeituraParadox& leitura() const { return *leitura_; }
    const QString& nome() const { return nome_; }
    const Coluna& coluna(size_t i) const { return colunas_[i]; }

    // `i` is the field's position in our layout and is translated here to the column of the file.
    // An optional field the file lacks reads as an empty text, and in data and numero below as no
    // value.
    QString texto(const char* r, size_t i) const
    {
        const int k = colunas_[i].indice;
        return k < 0 ? QStringLiteral("") : leitura_->texto(r, k);
    }
    std::optional<QDate> data(const char* r, size_t i) const
    {
        const int k = colunas_[i].indice;
        return k < 0 ? std::nullopt : leitura_->data(r, k);
    }
    std::optional<double> numero(const char* r, size_t i) const
    {
        const int k = colunas_[i].indice;
        return k < 0 ? std::nullopt : leitura_->numero(r, k);
    }
    // A read error halfway through becomes the import's error. While loading, it leaves
    // em_transacao as an exception, so the rows already passed on are not kept.
    void percorre(const LeituraParadox::VisitaLinha& visita) const
    {
        try {
            leitura_->percorre(visita);
        } catch (const ErroParadox& e) {
            throw ErroImportacaoTabelas(e.mensagem());
        }
    }

private:
    std::optional<LeituraParadox> leitura_;
    QString nome_;
    std::vector<Coluna> colunas_;
};

// The files of the folder, by lower-case name.
QHash<QString, QString> arquivos_da_pasta(const QString& pasta)
{
    const QDir dir(pasta);
    if (pasta.isEmpty() || !dir.exists())
        throw ErroImportacaoTabelas(QStringLiteral("A pasta \"%1\" não existe.").arg(nativo(pasta)));
    if (!dir.isReadable())
        throw ErroImportacaoTabelas(QStringLiteral("A pasta \"%1\" não pode ser lida.").arg(nativo(pasta)));
    QHash<QString, QString> arquivos;
    const QStringList nomes = dir.entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString& nome : nomes) {
        const QString chave = nome.toLower();
        // Lower-case keys find "CADASTRO.DB" and "cadastro.db" alike where the file system tells
        // them apart. If both exist, the first in the name order of entryList is used.
        if (!arquivos.contains(chave))
            arquivos.insert(chave, dir.filePath(nome));
    }
    return arquivos;
}

QString arquivo_tabela(const QHash<QString, QString>& arquivos, const QString& pasta, const QString& nome)
{
    const QString caminho = arquivos.value(nome.toLower());
    if (caminho.isEmpty())
        throw ErroImportacaoTabelas(
            QStringLiteral("A pasta \"%1\" não tem a tabela %2.").arg(nativo(pasta), nome));
    return caminho;
}

QString onde(const TabelaPasta& t, qint64 linha) { return QStringLiteral("%1, linha %2").arg(t.nome()).arg(linha); }

// Texts wider than our fields can't be held: the first such field, or empty.
QString largo_demais(const TabelaPasta& t, const EstruturaTabela& e, const QStringList& textos, const std::vector<size_t>& campos)
{
    // The lists run in parallel: textos[k] is the value of the layout field campos[k]. A width of
    // 0 sets no limit.
    for (qsizetype k = 0; k < textos.size(); ++k) {
        const size_t i = campos[static_cast<size_t>(k)];
        const int largura = t.coluna(i).largura;
        if (largura > 0 && textos[k].size() > largura)
            return QStringLiteral("o campo %1 tem %2 caracteres e aqui cabem %3")
                .arg(e.campos[i].nome)
                .arg(textos[k].size())
                .arg(largura);
    }
    return {};
}

// A missing date is accepted. One that is present must exist and have a year from 1 to 9999, since
// QDate itself also holds years outside that range.
bool data_representavel(const std::optional<QDate>& d) { return !d || (d->isValid() && d->year() >= 1 && d->year() <= 9999); }

} // namespace

QStringList RevisaoTabelas::linhas() const
{
    QStringList l;
    for (const Unidade& u : unidades) {
        const QString quem = QStringLiteral("%1 - %2").arg(u.cnpj.isEmpty() ? QStringLiteral("(CNPJ em branco)") : u.cnpj, u.nome);
        switch (u.situacao) {
        case SituacaoUnidade::Nova:
            l << QStringLiteral("Unidade nova: %1").arg(quem);
            break;
        case SituacaoUnidade::Igual:
            l << QStringLiteral("Unidade já cadastrada, igual: %1").arg(quem);
            break;
        case SituacaoUnidade::Diferente:
            l << QStringLiteral("Unidade já cadastrada com outros dados (fica a daqui): %1; %2")
                     .arg(quem, u.diferencas.join(QStringLiteral("; ")));
            break;
        }
    }
    for (const Grupo& g : grupos)
        l << QStringLiteral("Notas de %1, %2: %3").arg(mes_legivel(g.referencia), nome_situacao(g.situacao)).arg(g.notas);
    // Four cases: no month on either side, none in the tables (ours stays), one to be opened here,
    // and the same month on both sides. Two different months do not get this far, because percorre
    // raises an error for them.
    if (mes_tabelas.isEmpty())
        l << (mes_banco.isEmpty() ? QStringLiteral("Mês aberto: nenhum")
                                  : QStringLiteral("Mês aberto: nenhum nas tabelas; fica o daqui, %1").arg(mes_legivel(mes_banco)));
    else if (leva_mes)
        l << QStringLiteral("Mês aberto: %1, será aberto neste banco de dados").arg(mes_legivel(mes_tabelas));
    else
        l << QStringLiteral("Mês aberto: %1, já aberto neste banco de dados").arg(mes_legivel(mes_tabelas));
    for (const QString& d : deixadas)
        l << QStringLiteral("Fora da importação: %1").arg(d);
    for (const QString& m : marcadas)
        l << QStringLiteral("Vem como está: %1").arg(m);
    // The last number counts units and notes left out together, as both are listed in deixadas.
    l << QStringLiteral("Total: %1 unidade(s) nova(s), %2 nota(s) nova(s), %3 linha(s) fora da importação.")
             .arg(unidades_novas)
             .arg(notas_novas)
             .arg(deixadas.size());
    return l;
}

ImportacaoTabelas::ImportacaoTabelas(Tdm_dados& dm, QString pasta, RelogioCopias relogio)
    : dm_(dm), pasta_(std::move(pasta)), relogio_(std::move(relogio))
{
}

RevisaoTabelas ImportacaoTabelas::revisa() { return percorre(Modo::Revisa); }

RevisaoTabelas ImportacaoTabelas::importa()
{
    // The tables are opened and checked, and the open months compared, before anything is
    // locked or copied.
    percorre(Modo::Confere);
    // The optional lets the constructor run inside the try while the lock lasts to the end of the
    // function, over the backup, the load and the refresh. Being declared before `copia`, it is
    // also destroyed after it.
    std::optional<TravaFechamento> trava;
    try {
        trava.emplace(dm_, EtapaExclusiva::Importacao);
    } catch (const ErroFechamentoEmAndamento& e) {
        throw ErroImportacaoTabelas(e.mensagem());
    }
    std::optional<CopiaEmCurso> copia;
    try {
        // The backup is begun before the transaction opens, and so before the load writes its
        // first row.
        copia.emplace(origem_copia(dm_), EtapaCopia::Importacao, relogio_);
    } catch (const ErroCopia& e) {
        throw ErroImportacaoTabelas(QStringLiteral("A importação das tabelas não foi feita: a cópia de segurança do banco "
                                                   "de dados falhou.\n%1")
                                        .arg(e.mensagem()));
    }
    RevisaoTabelas revisao;
    dm_.em_transacao([&] {
        // The whole walk runs again, checks included: another desk may have changed the open month
        // between Confere and the lock, and only this result is returned.
        revisao = percorre(Modo::Grava);
        try {
            // Concluded while the transaction is still open, so that a failed backup raises an
            // error and undoes the load. No import is kept without its copy.
            revisao.copia = copia->conclui();
        } catch (const ErroCopia& e) {
            throw ErroImportacaoTabelas(QStringLiteral("A importação das tabelas não foi feita: a cópia de segurança do "
                                                       "banco de dados falhou.\n%1")
                                            .arg(e.mensagem()));
        }
    });
    // Done after the transaction has ended, so that the open lists read the imported rows.
    // Datasets that are absent or closed are passed over.
    for (Dataset* d : {dm_.qry_referencias, dm_.tab_movimento_atual, dm_.tab_movimento_nao_env, dm_.tab_cadastros_nao_env,
                       dm_.tab_movimento_dupli})
        if (d && d->Active())
            d->Refresh();
    return revisao;
}

// Review and load follow the same path and differ only where `carga` exists, so the review tells
// what a load of the same tables into the same database would do. A new rule belongs on the shared
// path, or the two would drift apart.
RevisaoTabelas ImportacaoTabelas::percorre(Modo modo)
{
    const bool gravar = modo == Modo::Grava;
    RevisaoTabelas r;
    r.pasta = pasta_;
    const QHash<QString, QString> arquivos = arquivos_da_pasta(pasta_);
    // All three files must be found before the first is opened.
    const QString arq_cad = arquivo_tabela(arquivos, pasta_, QStringLiteral("cadastro.DB"));
    const QString arq_mov = arquivo_tabela(arquivos, pasta_, QStringLiteral("movimento.DB"));
    const QString arq_ref = arquivo_tabela(arquivos, pasta_, QStringLiteral("referencias.DB"));

    const EstruturaTabela& ec = estrutura_cadastro();
    const EstruturaTabela& em = estrutura_movimento();
    const EstruturaTabela& er = estrutura_referencias();
    const TabelaPasta cad(arq_cad, ec, {QStringLiteral("cad_nr_fax"), QStringLiteral("cad_dc_email"), QStringLiteral("cad_dc_municipio")});
    const TabelaPasta mov(arq_mov, em, {QStringLiteral("Mov_cd_validade")});
    const TabelaPasta ref(arq_ref, er, {QStringLiteral("cad_cd_cnpj")});

    // Exists only in mode Grava; each "if (carga)" below separates loading from reporting.
    std::optional<CargaTabelas> carga;
    if (gravar)
        carga.emplace();

    // The open month.
    const size_t i_mes = static_cast<size_t>(er.indice(u"ref_mesreferencia"));
    qint64 linha_mes = 0;
    ref.percorre([&](const char* reg, qint64 linha) {
        const QString mes = ref.texto(reg, i_mes);
        // The first row with a month that is not blank counts and later ones are ignored. Its line
        // number is kept for the warning below.
        if (r.mes_tabelas.isEmpty() && !mes.trimmed().isEmpty()) {
            r.mes_tabelas = mes;
            linha_mes = linha;
        }
    });
    r.mes_banco = dm_.resumo_mes().mes_aberto;
    // Only one month can be open. With 102026 in the tables and 112026 here the import is refused,
    // in all three modes; if either side has none, it goes on.
    if (!r.mes_tabelas.isEmpty() && !r.mes_banco.isEmpty() && r.mes_tabelas != r.mes_banco)
        throw ErroImportacaoTabelas(QStringLiteral("O mês aberto nas tabelas (%1) é diferente do mês aberto neste banco de "
                                                   "dados (%2). Feche o mês aberto aqui antes de importar as tabelas.")
                                        .arg(mes_legivel(r.mes_tabelas), mes_legivel(r.mes_banco)));
    // The month is brought only when none is open here. One that is no valid month is marked in
    // the review but still comes in as it is.
    r.leva_mes = !r.mes_tabelas.isEmpty() && r.mes_banco.isEmpty();
    if (!r.mes_tabelas.isEmpty() && !mes_referencia_valido(r.mes_tabelas.toStdString()))
        r.marcadas << QStringLiteral("%1: o mês aberto %2 não é um mês válido").arg(onde(ref, linha_mes), mes_legivel(r.mes_tabelas));
    // By now the tables have been opened, their fields checked and the months compared, and no
    // unit or note has been read.
    if (modo == Modo::Confere)
        return r;
    if (r.leva_mes && carga)
        carga->mes_aberto(r.mes_tabelas);

    // The units.
    std::vector<size_t> campos_cad;
    for (size_t i = 0; i < ec.campos.size(); ++i)
        if (ec.campos[i].tipo != TipoCampo::AutoIncremento)
            campos_cad.push_back(i);
    // Positions within campos_cad, not in the layout: leaving out the auto-increment field moves
    // the fields after it down by one. With that field at 0, layout field 1 is at position 0 here.
    const int k_cnpj = static_cast<int>(std::find(campos_cad.begin(), campos_cad.end(), static_cast<size_t>(ec.indice(u"cad_cd_cnpj"))) - campos_cad.begin());
    const int k_nome = static_cast<int>(std::find(campos_cad.begin(), campos_cad.end(), static_cast<size_t>(ec.indice(u"cad_dc_unidade"))) - campos_cad.begin());
    const int k_status = static_cast<int>(std::find(campos_cad.begin(), campos_cad.end(), static_cast<size_t>(ec.indice(u"cad_status"))) - campos_cad.begin());
    const int k_municipio = static_cast<int>(std::find(campos_cad.begin(), campos_cad.end(), static_cast<size_t>(ec.indice(u"cad_cd_municipio"))) - campos_cad.begin());
    QHash<QString, QStringList> aqui;
    // If a CNPJ is stored more than once, the first unit is the one compared.
    for (const QStringList& u : unidades_cadastradas())
        if (!aqui.contains(u.value(k_cnpj)))
            aqui.insert(u.value(k_cnpj), u);
    QSet<QString> municipios;
    for (const QString& c : codigos_municipios())
        municipios.insert(c);
    QHash<QString, qint64> vistas;
    cad.percorre([&](const char* reg, qint64 linha) {
        QStringList t;
        for (size_t i : campos_cad)
            t << cad.texto(reg, i);
        const QString cnpj = t[k_cnpj];
        // Tested before the CNPJ is entered in `vistas`, so a row left out for its width does not
        // turn a later, fitting row of the same unit into a repeat.
        if (const QString largo = largo_demais(cad, ec, t, campos_cad); !largo.isEmpty()) {
            r.deixadas << QStringLiteral("%1: unidade %2: %3").arg(onde(cad, linha), cnpj, largo);
            return;
        }
        // The first row of a CNPJ is used; the others are left out, naming the line they repeat.
        if (const auto v = vistas.constFind(cnpj); v != vistas.constEnd()) {
            r.deixadas << QStringLiteral("%1: unidade %2 repete a linha %3").arg(onde(cad, linha), cnpj).arg(*v);
            return;
        }
        vistas.insert(cnpj, linha);
        RevisaoTabelas::Unidade u;
        u.cnpj = cnpj;
        u.nome = t[k_nome];
        if (const auto a = aqui.constFind(cnpj); a != aqui.constEnd()) {
            // Differences are only reported, with both values; the unit stored here is not
            // touched.
            for (qsizetype k = 0; k < t.size(); ++k)
                if (a->value(k) != t[k])
                    u.diferencas << QStringLiteral("%1: aqui \"%2\", nas tabelas \"%3\"")
                                        .arg(ec.campos[campos_cad[static_cast<size_t>(k)]].nome, a->value(k), t[k]);
            u.situacao = u.diferencas.isEmpty() ? RevisaoTabelas::SituacaoUnidade::Igual : RevisaoTabelas::SituacaoUnidade::Diferente;
        } else {
            ++r.unidades_novas;
            if (carga)
                carga->unidade(t);
        }
        r.unidades.push_back(u);
        // Warnings are for units that come in; those already stored stay as they are. The branch
        // for a new unit sets no situacao and relies on its default being Nova.
        if (u.situacao != RevisaoTabelas::SituacaoUnidade::Nova)
            return;
        // The unit has already been passed to `carga`: these warnings do not hold it back.
        QStringList avisos;
        if (cnpj.trimmed().isEmpty())
            avisos << QStringLiteral("CNPJ em branco");
        else if (!cnpj_confere(cnpj))
            avisos << QStringLiteral("os dígitos verificadores do CNPJ %1 não conferem").arg(cnpj);
        if (!municipios.contains(t[k_municipio]))
            avisos << QStringLiteral("o código de município \"%1\" não está na lista deste programa").arg(t[k_municipio]);
        if (!QStringList{QStringLiteral("N"), QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("C")}.contains(t[k_status]))
            avisos << QStringLiteral("situação \"%1\" desconhecida").arg(t[k_status]);
        if (!avisos.isEmpty())
            r.marcadas << QStringLiteral("%1: unidade %2: %3").arg(onde(cad, linha), u.nome, avisos.join(QStringLiteral("; ")));
    });

    // The notes, streamed: only the keys of the rows read so far are kept.
    const auto ix = [&](const char16_t* nome) { return static_cast<size_t>(em.indice(nome)); };
    const size_t i_unidade = ix(u"cad_cd_cnpj"), i_processo = ix(u"mov_nr_processo"), i_dt_processo = ix(u"mov_dt_processo"),
                 i_dt_nota = ix(u"mov_dt_notaf"), i_valor = ix(u"mov_vl_valor"), i_cnpj = ix(u"mov_cd_cnpj"),
                 i_inscricao = ix(u"mov_nr_inscricao"), i_referencia = ix(u"mov_dt_referencia"),
                 i_retificadora = ix(u"mov_tp_retificadora"), i_gerado = ix(u"mov_tp_gerado"), i_numero = ix(u"mov_nr_nf"),
                 i_validade = ix(u"Mov_cd_validade");
    // The same fields in the same order as the array `textos` in the walk, which is paired with
    // this one by position; a field added to one must be added to the other at the same place.
    const std::vector<size_t> campos_texto = {i_unidade, i_processo, i_cnpj, i_inscricao, i_referencia,
                                              i_retificadora, i_gerado, i_numero, i_validade};
    // Taken before any note is loaded. With no notes stored, the lookup for each row is saved;
    // repeats within the table are caught by `chaves`, so the loaded rows need no lookup either.
    const bool banco_com_notas = totais_notas(std::nullopt).quantidade > 0;
    std::optional<ProcuraNotas> procura;
    if (banco_com_notas)
        procura.emplace();
    std::unordered_map<ChaveNota, qint64, HashChave> chaves;
    chaves.reserve(static_cast<size_t>(mov.leitura().registros()));
    // Sorted by a text that holds the month's order, then the status's rank, then the status. For
    // month 112026 and status "N" it is "0202611", a separator and "0N". The number in the pair is
    // 0 throughout.
    std::map<std::pair<QString, int>, RevisaoTabelas::Grupo> grupos;
    // One note is reused for all the rows, so each field must be assigned for every row; one
    // passed over would carry the value of the row before.
    NotaCarregada n;
    // Points into the map, which is safe across insertions because std::map does not move its
    // elements.
    RevisaoTabelas::Grupo* ultimo = nullptr;
    mov.percorre([&](const char* reg, qint64 linha) {
        n.unidade = mov.texto(reg, i_unidade);
        n.processo = mov.texto(reg, i_processo);
        n.data_processo = mov.data(reg, i_dt_processo);
        n.data_nota = mov.data(reg, i_dt_nota);
        n.valor = mov.numero(reg, i_valor);
        n.cnpj = mov.texto(reg, i_cnpj);
        n.inscricao = mov.texto(reg, i_inscricao);
        n.referencia = mov.texto(reg, i_referencia);
        n.retificadora = mov.texto(reg, i_retificadora);
        n.gerado = mov.texto(reg, i_gerado);
        n.numero = mov.texto(reg, i_numero);
        n.validade = mov.texto(reg, i_validade);
        const auto nota = [&] { return QStringLiteral("nota %1 do emitente %2").arg(n.numero, n.cnpj); };
        QString problema;
        const QString* const textos[] = {&n.unidade, &n.processo, &n.cnpj, &n.inscricao, &n.referencia,
                                         &n.retificadora, &n.gerado, &n.numero, &n.validade};
        // Only the first problem of a row is reported: the loop stops at it, and the tests after
        // it run only while there is none.
        for (size_t k = 0; k < std::size(textos); ++k) {
            const int largura = mov.coluna(campos_texto[k]).largura;
            if (largura > 0 && textos[k]->size() > largura) {
                problema = QStringLiteral("o campo %1 tem %2 caracteres e aqui cabem %3")
                               .arg(em.campos[campos_texto[k]].nome)
                               .arg(textos[k]->size())
                               .arg(largura);
                break;
            }
        }
        // An amount may be missing, but infinity or a value that is no number leaves the note out.
        if (problema.isEmpty() && n.valor && !std::isfinite(*n.valor))
            problema = QStringLiteral("o valor não é um número");
        if (problema.isEmpty() && !data_representavel(n.data_processo))
            problema = QStringLiteral("a data do processo não é uma data válida");
        if (problema.isEmpty() && !data_representavel(n.data_nota))
            problema = QStringLiteral("a data da nota não é uma data válida");
        if (!problema.isEmpty()) {
            r.deixadas << QStringLiteral("%1: %2: %3").arg(onde(mov, linha), nota(), problema);
            return;
        }
        // Inserts only a key not met before; otherwise `pos` is the first row with that number and
        // CNPJ. Coming after the field tests, it does not let a row left out there block a later
        // good one. Coming before the database lookup, it reports a second copy as a repeat even
        // if the first is already stored.
        const auto [pos, nova] = chaves.try_emplace(chave_nota(n.numero, n.cnpj), linha);
        if (!nova) {
            r.deixadas << QStringLiteral("%1: %2 repete a linha %3").arg(onde(mov, linha), nota()).arg(pos->second);
            return;
        }
        if (procura && procura->existente(n.numero, n.cnpj)) {
            r.deixadas << QStringLiteral("%1: %2 já está neste banco de dados").arg(onde(mov, linha), nota());
            return;
        }
        // From here on the note counts as imported: the warnings below are reported and do not
        // keep it out.
        if (carga)
            carga->nota(n);
        ++r.notas_novas;
        // Rows of one month and status mostly follow each other: the last group is kept at hand.
        if (!ultimo || ultimo->referencia != n.referencia || ultimo->situacao != n.gerado) {
            ultimo = &grupos[{ordem_mes(n.referencia) + QChar(0x1F) + QString::number(ordem_situacao(n.gerado)) + n.gerado, 0}];
            ultimo->referencia = n.referencia;
            ultimo->situacao = n.gerado;
        }
        ++ultimo->notas;

        QStringList avisos;
        if (!cnpj_confere(n.cnpj))
            avisos << QStringLiteral("os dígitos verificadores do CNPJ do emitente não conferem");
        // "S" marks a registration kept although it failed its check, as the import of invoices
        // also stores it, so it is not reported again.
        if (n.validade != QLatin1String("S") && !valida_inscricao(n.inscricao.toStdString()))
            avisos << QStringLiteral("a inscrição estadual \"%1\" não confere").arg(n.inscricao);
        if (!mes_referencia_valido(n.referencia.toStdString()))
            avisos << QStringLiteral("o mês de referência %1 não é um mês válido").arg(mes_legivel(n.referencia));
        if (n.unidade.trimmed().isEmpty())
            avisos << QStringLiteral("CNPJ da unidade em branco");
        if (ordem_situacao(n.gerado) == 3)
            avisos << QStringLiteral("situação \"%1\" desconhecida").arg(n.gerado);
        if (n.retificadora != QLatin1String("S") && n.retificadora != QLatin1String("N"))
            avisos << QStringLiteral("indicação de retificadora \"%1\" desconhecida").arg(n.retificadora);
        if (!avisos.isEmpty())
            r.marcadas << QStringLiteral("%1: %2: %3").arg(onde(mov, linha), nota(), avisos.join(QStringLiteral("; ")));
    });
    // The map's order puts the groups by month, and within a month unsent, sent, "G" and then the
    // unknown statuses.
    for (auto& [chave, g] : grupos)
        r.grupos.push_back(g);
    return r;
}

} // namespace orve
