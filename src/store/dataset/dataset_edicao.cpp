/*
 * Moves a dataset's cursor and edits rows through it. The selection is the list rowids_ with
 * cursor_ as an index into it; the row being edited lives apart in edicao_ and reaches the table
 * only through Post. Operations that need rows call lerPendente first, so that rowids_ is filled
 * before it is used, and moves then call verificarNavegacao, which may post and so change rowids_
 * and cursor_. Post and Delete end the connection's open reads, write, bring rowids_, cursor_ and
 * eof_ into line, and only then announce the new state and the change.
 */
#include "dataset.h"
#include "dataset_interno.h"

#include "conversao_campos.h"
#include "dialeto_sql.h"
#include "servidor.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace orve {

void Dataset::verificarNavegacao()
{
    // Moving away from a row being edited writes it first, as the data-aware controls expect.
    if (editando())
        Post();
}

void Dataset::First()
{
    exigirAberto();
    lerPendente();
    verificarNavegacao();
    cursor_ = 0;
    eof_ = rowids_.empty();
    avisar(Alteracao::Cursor, cursor_);
}

// On the last row the cursor stays where it is and only eof_ turns true: with 3 rows, two calls go
// from 0 to 2 and a third leaves 2 with Eof true. A walk must therefore test Eof, not RecNo.
void Dataset::Next()
{
    exigirAberto();
    lerPendente();
    verificarNavegacao();
    if (cursor_ + 1 < static_cast<int>(rowids_.size())) {
        ++cursor_;
    } else {
        eof_ = true;
        encerrarCorrida(); // the walk is over: no statement stays open
    }
    avisar(Alteracao::Cursor, cursor_);
}

void Dataset::setRecNo(int linha)
{
    exigirAberto();
    lerPendente();
    if (linha < 0 || linha >= static_cast<int>(rowids_.size()))
        return;
    // Choosing the row already current posts nothing and signals nothing, so an edit in progress
    // goes on. During an insert cursor_ still names the row left behind, not the new one, so going
    // there is a real move.
    if (linha == cursor_ && estado_ != EstadoDataset::Insercao) {
        eof_ = false;
        return;
    }
    // Posting the pending row may add or remove a row before this one: go by the row itself.
    const qint64 alvo = rowids_[static_cast<size_t>(linha)];
    verificarNavegacao();
    // posicaoDe gives a lower bound, which may be the end or another row's place; the comparison
    // catches a target that the post took out of the selection.
    const int p = posicaoDe(alvo);
    if (p >= static_cast<int>(rowids_.size()) || rowids_[static_cast<size_t>(p)] != alvo)
        return;
    cursor_ = p;
    eof_ = false;
    avisar(Alteracao::Cursor, cursor_);
}

bool Dataset::Eof() const
{
    if (!Active())
        return true;
    lerPendente();
    return eof_ || rowids_.empty();
}

bool Dataset::IsEmpty() const
{
    if (Active())
        lerPendente();
    return rowids_.empty();
}

int Dataset::RecordCount() const
{
    exigirAberto();
    lerPendente();
    return static_cast<int>(rowids_.size());
}

void Dataset::Refresh()
{
    exigirAberto();
    if (selecao_pendente_) {
        // Not read yet: when it is, it is read as the table is then.
        avisar(Alteracao::Selecao, cursor_);
        return;
    }
    verificarNavegacao();
    // Taken after the pending edit is posted, because the post can move the cursor or drop the
    // row. Stays empty on an empty selection, which leaves reler no row to keep.
    std::optional<qint64> atual;
    if (linhaAtual())
        atual = rowids_[static_cast<size_t>(cursor_)];
    reler(atual);
    avisar(Alteracao::Selecao, cursor_);
}

bool Dataset::Locate(const QStringList& campos, const QVariantList& valores)
{
    exigirAberto();
    lerPendente();
    if (campos.size() != valores.size() || campos.isEmpty())
        throw ErroBanco(QStringLiteral("%1: Locate needs one value per field").arg(nome_));
    // The parameters of the selection's own conditions go in first, since their placeholders stand
    // before the ones added for the fields below.
    QVariantList parametros;
    QString onde = condicoesSql(parametros);
    for (int i = 0; i < campos.size(); ++i) {
        const int coluna = tabela_->indice(campos[i]);
        if (coluna < 0)
            throw ErroBanco(QStringLiteral("%1: Field '%2' not found").arg(nome_, campos[i]));
        const DefinicaoCampo& def = tabela_->campos[static_cast<size_t>(coluna)];
        if (!onde.isEmpty())
            onde += QStringLiteral(" AND ");
        // Unlike "=", this comparison is true when both sides are null, which lets a null value
        // find an empty field.
        onde += identificador_sql(def.nome) + QStringLiteral(" IS NOT DISTINCT FROM ?");
        parametros << para_sql(motor_, def, valor_para_campo(def, valores[i]));
    }
    // Comes after the names are checked, so an unknown field raises with the edit still pending,
    // and before the query, so the search sees the values just posted. The edit is written even
    // when nothing is then found.
    verificarNavegacao();
    const QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY rowid")
                            .arg(identificador_sql(tabela_->nome), onde);
    QSqlQuery q = executa_consulta(conexao_, sql, parametros);
    // In rowid order the first one found is the first of the selection; in an order of a
    // field, the one nearest its top.
    int achada = -1;
    while (q.next()) {
        // A row written since the selection was read is not part of it.
        const qint64 rowid = q.value(0).toLongLong();
        const int p = posicaoDe(rowid);
        if (p < static_cast<int>(rowids_.size()) && rowids_[static_cast<size_t>(p)] == rowid) {
            // With an order set, matches arrive by rowid and not by position, so all of them are
            // compared: positions 7, 3, 5 leave 3. Without one the first hit is already the
            // smallest, and the loop stops.
            if (achada < 0 || p < achada)
                achada = p;
            if (!ordem_)
                break;
        }
    }
    if (achada < 0)
        return false;
    cursor_ = achada;
    eof_ = false;
    avisar(Alteracao::Cursor, cursor_);
    return true;
}

// The cursor does not move while the new row is pending, so Cancel returns to the row it was on.
// Text fields start as an empty string and the others as null.
void Dataset::Insert()
{
    exigirAberto();
    exigirVivo();
    lerPendente();
    verificarNavegacao();
    edicao_.clear();
    edicao_.reserve(static_cast<int>(tabela_->campos.size()));
    for (const DefinicaoCampo& def : tabela_->campos)
        edicao_.append(def.tipo == TipoCampo::Alfa ? QVariant(QString()) : QVariant());
    original_.clear();
    rowid_edicao_ = 0;
    mudarEstado(EstadoDataset::Insercao);
    avisar(Alteracao::Selecao, cursor_);
}

void Dataset::Edit()
{
    exigirAberto();
    if (editando())
        return;
    exigirVivo();
    lerPendente();
    if (rowids_.empty()) {
        Insert();
        return;
    }
    const qint64 rowid = rowids_[static_cast<size_t>(cursor_)];
    const std::optional<QVariantList> brutos = lerLinha(rowid);
    if (!brutos)
        throw ErroBanco(QStringLiteral("%1: o registro foi excluído da tabela por outra operação e não pode ser "
                                       "alterado. Atualize os dados.")
                            .arg(nome_));
    // Keeps the stored page in step with the values just read, so the row shows the same after a
    // Cancel.
    guardarNaPagina(rowid, *brutos);
    encerrarCorrida(); // it holds the row as it was
    rowid_edicao_ = rowid;
    edicao_.clear();
    for (size_t c = 0; c < tabela_->campos.size(); ++c)
        edicao_ << de_bytes(tabela_->campos[c], brutos->value(static_cast<int>(c)));
    // The baseline Post compares with to find which fields changed.
    original_ = edicao_;
    mudarEstado(EstadoDataset::Edicao);
    avisar(Alteracao::Linha, cursor_);
}

// The edit buffers and the state are cleared only at the end, so an exception on the way leaves
// the dataset still editing with the typed values.
void Dataset::Post()
{
    exigirAberto();
    if (!editando())
        return;
    lerPendente();
    const bool inserindo = estado_ == EstadoDataset::Insercao;
    QStringList colunas;
    QVariantList parametros;
    for (size_t i = 0; i < tabela_->campos.size(); ++i) {
        const DefinicaoCampo& def = tabela_->campos[i];
        if (def.tipo == TipoCampo::AutoIncremento)
            continue;
        // Both sides are compared in the form sent to the database, so a difference that the
        // conversion removes does not count as a change.
        const QVariant novo = para_sql(motor_, def, edicao_.value(static_cast<int>(i)));
        // An edit writes only what it changed, so a change made meanwhile by another dataset
        // or statement to another field survives.
        if (!inserindo && novo == para_sql(motor_, def, original_.value(static_cast<int>(i))))
            continue;
        colunas << identificador_sql(def.nome);
        parametros << novo;
    }
    qint64 rowid = rowid_edicao_;
    // Must precede the write: datasets opened but not yet read take their rowids now, while the
    // table is still as it was.
    encerraLeituras(conexao_);
    if (inserindo) {
        QStringList marcas;
        for (int i = 0; i < colunas.size(); ++i)
            marcas << QStringLiteral("?");
        // An insert lists every column except auto-increment ones, so the list is empty only for a
        // table that has no others.
        const QString sql = colunas.isEmpty()
                              ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(identificador_sql(tabela_->nome))
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(identificador_sql(tabela_->nome), colunas.join(QStringLiteral(", ")),
                                         marcas.join(QStringLiteral(", ")));
        QSqlQuery q = executa_consulta(conexao_, sql_insere_retornando(motor_, sql), parametros);
        rowid = motor_ == Motor::PostgreSQL ? (q.next() ? q.value(0).toLongLong() : 0) : q.lastInsertId().toLongLong();
    } else if (!colunas.isEmpty()) {
        QStringList atribuicoes;
        for (const QString& c : colunas)
            atribuicoes << c + QStringLiteral(" = ?");
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                .arg(identificador_sql(tabela_->nome), atribuicoes.join(QStringLiteral(", ")));
        // The rowid goes last to match its placeholder: two changed fields give "SET a = ?, b = ?
        // WHERE rowid = ?" with three parameters.
        executa_consulta(conexao_, sql, parametros + QVariantList{rowid});
    }

    // Re-read the row so that values the store assigns show at once, and see whether it
    // still passes the filter. (A live query's result keeps the rows posted through it, as
    // the engine's live queries did: its condition is applied when it is opened.)
    bool na_selecao = false;
    // Also runs when no field changed. An UPDATE of a row that is gone succeeds without touching
    // anything, so this read is what reveals the deletion.
    const std::optional<QVariantList> brutos = lerLinha(rowid, &na_selecao);
    if (!brutos)
        throw ErroBanco(QStringLiteral("%1: o registro foi excluído da tabela por outra operação; a alteração "
                                       "não foi gravada.")
                            .arg(nome_));
    guardarNaPagina(rowid, *brutos);
    Alteracao alteracao = Alteracao::Linha;
    if (inserindo) {
        alteracao = Alteracao::Selecao;
        // A new row that fails the filter is in the table but not in rowids_, and the cursor stays
        // on the row it had before Insert.
        if (na_selecao) {
            const int p = posicaoDe(rowid);
            rowids_.insert(rowids_.begin() + p, rowid);
            ultima_linha_ = -1;
            cursor_ = p;
        }
    } else if (!na_selecao) {
        alteracao = Alteracao::Selecao;
        const int p = posicaoDe(rowid);
        if (p < static_cast<int>(rowids_.size()) && rowids_[static_cast<size_t>(p)] == rowid) {
            rowids_.erase(rowids_.begin() + p);
            ultima_linha_ = -1;
            // After the erase this index holds the row that followed. If the removed row was the
            // last of 5, p is 4 with 4 rows left, and the clamp below gives 3.
            cursor_ = p;
        }
    }
    if (cursor_ >= static_cast<int>(rowids_.size()))
        cursor_ = std::max(0, static_cast<int>(rowids_.size()) - 1);
    eof_ = rowids_.empty();
    edicao_.clear();
    original_.clear();
    mudarEstado(EstadoDataset::Navegacao);
    avisar(alteracao, cursor_);
}

void Dataset::Cancel()
{
    if (!editando())
        return;
    const bool inserindo = estado_ == EstadoDataset::Insercao;
    edicao_.clear();
    original_.clear();
    mudarEstado(EstadoDataset::Navegacao);
    // Cancelling an insert takes the extra row off the display, hence a change of selection;
    // cancelling an edit only restores one row's values.
    avisar(inserindo ? Alteracao::Selecao : Alteracao::Linha, cursor_);
}

void Dataset::Delete()
{
    exigirAberto();
    // A row being inserted is not in the table yet, so deleting it only drops it.
    if (estado_ == EstadoDataset::Insercao) {
        Cancel();
        return;
    }
    exigirVivo();
    lerPendente();
    if (!linhaAtual())
        throw ErroBanco(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(nome_));
    const qint64 rowid = rowids_[static_cast<size_t>(cursor_)];
    encerraLeituras(conexao_);
    executa_consulta(conexao_, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(identificador_sql(tabela_->nome)),
             {rowid});
    edicao_.clear();
    original_.clear();
    // The following row slides into the cursor's place: with rowids 10, 20, 30 and the cursor on
    // 20, it ends on 30 without moving. Deleting 30 instead puts it back on 20 with Eof true, so a
    // loop that deletes until Eof ends.
    rowids_.erase(rowids_.begin() + cursor_);
    ultima_linha_ = -1;
    if (cursor_ >= static_cast<int>(rowids_.size())) {
        // Deleting the last row leaves the cursor past the end.
        cursor_ = std::max(0, static_cast<int>(rowids_.size()) - 1);
        eof_ = true;
    }
    if (rowids_.empty())
        eof_ = true;
    mudarEstado(EstadoDataset::Navegacao);
    avisar(Alteracao::Selecao, cursor_);
}

Campo* Dataset::FindField(QStringView nome)
{
    // Searches the field objects only, whereas Locate resolves names against the table's columns.
    for (auto& c : campos_)
        if (QStringView(c->nome()).compare(nome, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

Campo& Dataset::FieldByName(QStringView nome)
{
    Campo* c = FindField(nome);
    if (!c)
        throw ErroBanco(QStringLiteral("%1: Field '%2' not found").arg(nome_, nome.toString()));
    return *c;
}

QVariant Dataset::valorColuna(int indice) const
{
    // While editing, the buffer answers whatever the cursor says, since a row being inserted has
    // no place in rowids_.
    if (editando())
        return edicao_.value(indice);
    if (!Active())
        return {};
    lerPendente();
    if (!linhaAtual())
        return {};
    return valorEm(cursor_, indice, true);
}

bool Dataset::linhaPresente() const
{
    if (editando())
        return true;
    if (!Active())
        return false;
    lerPendente();
    if (!linhaAtual())
        return false;
    // Looked up as the values of the row are: the running read of a walk, else a page.
    if (cursor_ == corrida_linha_ || corrida(cursor_))
        return corrida_presente_;
    // The remembered place holds only if the last row looked up is this one; otherwise pagina
    // finds the page and overwrites p.
    int p = ultima_posicao_;
    const Pagina* pg = cursor_ == ultima_linha_ ? ultima_pagina_ : &pagina(cursor_, p);
    return pg->existe[static_cast<size_t>(p)] != 0;
}

QVariant Dataset::valorNaLinha(int linha, int i) const
{
    const int coluna = campos_.at(static_cast<size_t>(i))->indice_;
    if (!Active())
        return {};
    lerPendente();
    // With 5 rows and an insert pending, position 5 is the new row and 0 to 4 are still the stored
    // ones.
    if ((estado_ == EstadoDataset::Insercao && linha == static_cast<int>(rowids_.size()))
        || (estado_ == EstadoDataset::Edicao && linha == cursor_))
        return edicao_.value(coluna);
    if (linha < 0 || linha >= static_cast<int>(rowids_.size()))
        return {};
    // Passing false keeps a read of some other row from using the walk's running read, which
    // follows the cursor.
    return valorEm(linha, coluna, false);
}

void Dataset::definirValor(int indice, const QVariant& v)
{
    if (!editando())
        throw ErroBanco(QStringLiteral("%1: Dataset not in edit or insert mode").arg(nome_));
    if (tabela_->campos[static_cast<size_t>(indice)].tipo == TipoCampo::AutoIncremento)
        throw ErroBanco(QStringLiteral("%1: Field '%2' cannot be modified")
                            .arg(nome_, tabela_->campos[static_cast<size_t>(indice)].nome));
    // Writing back an equal value raises no signal, so a control that stores what it already shows
    // does not set off another update.
    if (edicao_.value(indice) == v)
        return;
    edicao_[indice] = v;
    avisar(Alteracao::Linha, estado_ == EstadoDataset::Insercao ? static_cast<int>(rowids_.size()) : cursor_);
}

} // namespace orve
