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

int Dataset::posicaoDe(qint64 rowid) const
{
    // In an order of a field the row is looked for (a new row's place is after the last).
    if (ordem_)
        return static_cast<int>(std::find(rowids_.begin(), rowids_.end(), rowid) - rowids_.begin());
    return static_cast<int>(std::lower_bound(rowids_.begin(), rowids_.end(), rowid) - rowids_.begin());
}

void Dataset::esquecerPaginas() const
{
    encerrarCorrida();
    paginas_.clear();
    fim_ultima_leitura_ = -1;
    ultima_linha_ = -1;
    ultima_pagina_ = nullptr;
}

const Dataset::Pagina& Dataset::pagina(int linha, int& posicao) const
{
    const qint64 rowid = rowids_[static_cast<size_t>(linha)];
    // The page that held the previous row usually holds this one too, often right after it.
    if (ultima_pagina_) {
        const size_t seguinte = static_cast<size_t>(ultima_posicao_) + 1;
        const int p = seguinte < ultima_pagina_->rowids.size() && ultima_pagina_->rowids[seguinte] == rowid
                        ? static_cast<int>(seguinte)
                        : ultima_pagina_->posicao(rowid);
        if (p >= 0) {
            ultima_linha_ = linha;
            ultima_posicao_ = p;
            posicao = p;
            return *ultima_pagina_;
        }
    }
    for (const auto& pg : paginas_) {
        const int p = pg->posicao(rowid);
        if (p >= 0) {
            pg->uso = ++relogio_;
            ultima_pagina_ = pg.get();
            ultima_linha_ = linha;
            ultima_posicao_ = p;
            posicao = p;
            return *pg;
        }
    }

    // Read the page of rows around it. A run of the selection that is dense in the table is
    // read as a rowid range, a sparse one by its rowids.
    const int inicio = linha / linhas_por_pagina * linhas_por_pagina;
    const int fim = std::min(static_cast<int>(rowids_.size()), inicio + linhas_por_pagina);
    fim_ultima_leitura_ = fim;
    const size_t colunas = tabela_->campos.size();
    const size_t linhas = static_cast<size_t>(fim - inicio);

    // Make room first; the memory of the page dropped last is used again, which spares
    // the heap large blocks coming and going during a long walk.
    size_t guardadas = linhas;
    for (const auto& pg : paginas_)
        guardadas += pg->rowids.size();
    std::unique_ptr<Pagina> nova;
    while (guardadas > linhas_guardadas && !paginas_.empty()) {
        auto velha = std::min_element(paginas_.begin(), paginas_.end(),
                                      [](const auto& a, const auto& b) { return a->uso < b->uso; });
        guardadas -= (*velha)->rowids.size();
        nova = std::move(*velha);
        paginas_.erase(velha);
    }
    ultima_pagina_ = nullptr;
    ultima_linha_ = -1;
    if (!nova)
        nova = std::make_unique<Pagina>();
    nova->rowids.assign(rowids_.begin() + inicio, rowids_.begin() + fim);
    if (ordem_)
        std::sort(nova->rowids.begin(), nova->rowids.end()); // a page is looked up by rowid
    nova->valores.resize(linhas * colunas);
    nova->existe.assign(linhas, 0);

    const qint64 menor = nova->rowids.front();
    const qint64 maior = nova->rowids.back();
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(colunas_sql_, identificador_sql(tabela_->nome));
    QVariantList parametros;
    if (maior - menor < qint64(linhas) * 4) {
        sql += QStringLiteral("rowid BETWEEN ? AND ?");
        parametros << menor << maior;
    } else {
        QString marcas;
        marcas.reserve(static_cast<int>(linhas) * 3);
        for (size_t i = 0; i < linhas; ++i) {
            marcas += i ? QStringLiteral(",?") : QStringLiteral("?");
            parametros << nova->rowids[i];
        }
        sql += QStringLiteral("rowid IN (") + marcas + QLatin1Char(')');
    }
    sql += QStringLiteral(" ORDER BY rowid");
    QSqlQuery q = executa_consulta(conexao_, sql, parametros);
    size_t j = 0;
    while (q.next() && j < linhas) {
        const qint64 rowid_lido = q.value(0).toLongLong();
        while (j < linhas && nova->rowids[j] < rowid_lido)
            ++j;
        if (j == linhas || nova->rowids[j] != rowid_lido)
            continue;
        QVariant* destino = &nova->valores[j * colunas];
        for (size_t c = 0; c < colunas; ++c)
            destino[c] = q.value(static_cast<int>(c) + 1);
        nova->existe[j] = 1;
        ++j;
    }

    nova->uso = ++relogio_;
    paginas_.push_back(std::move(nova));
    const Pagina& pg = *paginas_.back();
    ultima_pagina_ = &pg;
    ultima_linha_ = linha;
    ultima_posicao_ = posicao = pg.posicao(rowid);
    return pg;
}

QVariant Dataset::valorEm(int linha, int coluna, bool corrido) const
{
    const DefinicaoCampo& def = tabela_->campos[static_cast<size_t>(coluna)];
    if (corrido && (linha == corrida_linha_ || corrida(linha)))
        return corrida_presente_ ? de_bytes(def, corrida_->value(coluna + 1)) : de_sql(def, QVariant());
    // The fields of one row are read one after the other.
    int p = ultima_posicao_;
    const Pagina* pg = linha == ultima_linha_ ? ultima_pagina_ : &pagina(linha, p);
    if (!pg->existe[static_cast<size_t>(p)])
        return de_sql(def, QVariant());
    return de_bytes(def, pg->valores[static_cast<size_t>(p) * tabela_->campos.size() + static_cast<size_t>(coluna)]);
}

bool Dataset::corrida(int linha) const
{
    // A selection in an order of a field does not follow the table: it is read in pages. So
    // is every selection on the server, whose driver drops a result still being read when
    // the connection runs another statement.
    if (ordem_ || motor_ == Motor::PostgreSQL)
        return false;
    const qint64 rowid = rowids_[static_cast<size_t>(linha)];
    if (corrida_ && linha == corrida_linha_ + 1) {
        while (corrida_rowid_ < rowid) {
            if (!corrida_->next()) {
                encerrarCorrida();
                return false;
            }
            corrida_rowid_ = corrida_->value(0).toLongLong();
        }
        corrida_linha_ = linha;
        corrida_presente_ = corrida_rowid_ == rowid; // else the row is gone from the table
        return true;
    }
    // A walk that reaches the end of the page it was reading goes on reading the table in
    // order, when the rows ahead lie close together in it; a sparse selection reads pages.
    if (linha != fim_ultima_leitura_ || linha == 0 || linha == ultima_linha_)
        return false;
    const size_t adiante = std::min(rowids_.size() - 1, static_cast<size_t>(linha) + linhas_por_pagina);
    if (rowids_[adiante] - rowid > qint64(adiante - static_cast<size_t>(linha)) * 4 + 4)
        return false;
    encerrarCorrida();
    corrida_ = std::make_unique<QSqlQuery>(executa_consulta(
        conexao_,
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid >= ? ORDER BY rowid").arg(colunas_sql_, identificador_sql(tabela_->nome)),
        {rowid}));
    corrida_linha_ = linha - 1;
    corrida_rowid_ = rowid - 1;
    fim_ultima_leitura_ = -1;
    return corrida(linha);
}

void Dataset::encerrarCorrida() const
{
    corrida_.reset();
    corrida_linha_ = -1;
    lote_.reset();
}

void Dataset::percorrer(const std::function<void(const QVariantList& valores)>& visita)
{
    exigirAberto();
    // A connection found lost is opened again (and the selections read again) before the
    // walk counts its rows, never in the middle of it.
    prepara_conexao(conexao_);
    lerPendente();
    verificarNavegacao();
    encerrarCorrida();
    struct Percorrendo {
        bool& marca;
        explicit Percorrendo(bool& m) : marca(m) { marca = true; }
        ~Percorrendo() { marca = false; }
    } percorrendo(percorrendo_);
    cursor_ = 0;
    eof_ = rowids_.empty();
    const size_t total = rowids_.size();
    if (total == 0) {
        avisar(Alteracao::Cursor, cursor_);
        return;
    }

    // Only the fields shown are read, in field order, after the rowid.
    QString colunas = QStringLiteral("rowid");
    for (const auto& c : campos_)
        colunas += QStringLiteral(", ") + sql_coluna_lida(motor_, c->def_);
    const QString inicio_sql = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(colunas, identificador_sql(tabela_->nome));
    const int n_campos = static_cast<int>(campos_.size());
    QVariantList valores;
    valores.reserve(n_campos);
    for (int i = 0; i < n_campos; ++i)
        valores.append(QVariant());

    if (ordem_) {
        // In the order of a field the selection does not follow the table: each run of it is
        // read by its rowids and handed over in the selection's order. A write meanwhile
        // (encerraLeituras drops lote_) makes the walk read on afresh from the next row.
        size_t j = 0;
        while (j < total) {
            const size_t fim = std::min(total, j + linhas_por_pagina);
            std::vector<std::pair<qint64, size_t>> chaves; // rowid, position in the run
            chaves.reserve(fim - j);
            for (size_t i = j; i < fim; ++i)
                chaves.emplace_back(rowids_[i], i - j);
            std::sort(chaves.begin(), chaves.end());
            QVariantList parametros;
            for (const auto& c : chaves)
                parametros << c.first;
            const QString sql = inicio_sql + QStringLiteral("rowid IN (?")
                              + QStringLiteral(",?").repeated(qsizetype(fim - j) - 1) + QStringLiteral(") ORDER BY rowid");
            lote_ = std::make_unique<QSqlQuery>(executa_consulta(conexao_, sql, parametros, true));
            std::vector<QVariantList> lidas(fim - j);
            std::vector<char> presente(fim - j, 0);
            size_t k = 0;
            while (lote_->next()) {
                const qint64 rowid = lote_->value(0).toLongLong();
                while (k < chaves.size() && chaves[k].first < rowid)
                    ++k;
                if (k == chaves.size())
                    break;
                if (chaves[k].first != rowid)
                    continue;
                QVariantList& linha = lidas[chaves[k].second];
                linha.reserve(n_campos);
                for (int i = 0; i < n_campos; ++i)
                    linha.append(de_bytes(campos_[static_cast<size_t>(i)]->def_, lote_->value(i + 1)));
                presente[chaves[k].second] = 1;
                ++k;
            }
            size_t proxima = fim;
            for (size_t i = j; i < fim; ++i) {
                if (!presente[i - j])
                    continue; // gone from the table
                cursor_ = static_cast<int>(i);
                visita(lidas[i - j]);
                if (!lote_) {
                    proxima = i + 1; // written meanwhile: the rest of the run is read again
                    break;
                }
            }
            lote_.reset();
            j = proxima;
        }
        cursor_ = static_cast<int>(total) - 1;
        eof_ = true;
        avisar(Alteracao::Cursor, cursor_);
        return;
    }

    // A run of the selection dense in the table is read as one rowid range; a sparse page of
    // it by its rowids, so a few rows spread over a large table don't read all of it.
    const auto densa = [&](size_t de, size_t ate) {
        return rowids_[ate - 1] - rowids_[de] < qint64(ate - de) * 4;
    };
    size_t j = 0; // the next row of the selection
    while (j < total) {
        size_t fim = std::min(total, j + linhas_por_pagina);
        QString sql = inicio_sql;
        QVariantList parametros;
        if (densa(j, fim)) {
            // On the server a read is held whole in memory while the visitor runs (see
            // executa_consulta): a bounded run at a time.
            const size_t limite = motor_ == Motor::PostgreSQL ? j + 16 * linhas_por_pagina : total;
            while (fim < std::min(total, limite) && densa(fim, std::min(total, fim + linhas_por_pagina)))
                fim = std::min(total, fim + linhas_por_pagina);
            sql += QStringLiteral("rowid BETWEEN ? AND ?");
            parametros << rowids_[j] << rowids_[fim - 1];
        } else {
            sql += QStringLiteral("rowid IN (?") + QStringLiteral(",?").repeated(qsizetype(fim - j) - 1)
                 + QLatin1Char(')');
            for (size_t i = j; i < fim; ++i)
                parametros << rowids_[i];
        }
        sql += QStringLiteral(" ORDER BY rowid");
        lote_ = std::make_unique<QSqlQuery>(executa_consulta(conexao_, sql, parametros, true));
        while (lote_ && lote_->next()) {
            const qint64 rowid = lote_->value(0).toLongLong();
            while (j < fim && rowids_[j] < rowid)
                ++j; // gone from the table
            if (j == fim)
                break;
            if (rowids_[j] != rowid)
                continue; // not part of the selection
            for (int i = 0; i < n_campos; ++i)
                valores[i] = de_bytes(campos_[static_cast<size_t>(i)]->def_, lote_->value(i + 1));
            cursor_ = static_cast<int>(j);
            ++j;
            visita(valores);
        }
        // A read ended by a write meanwhile goes on from the next row; one that ran out leaves
        // the rest of its run gone from the table.
        if (lote_)
            j = fim;
        lote_.reset();
    }
    cursor_ = static_cast<int>(total) - 1;
    eof_ = true;
    avisar(Alteracao::Cursor, cursor_);
}

void Dataset::soltaLeituras(const QString& conexao)
{
    for (Dataset* ds : registro_datasets())
        if (ds->conexao_ == conexao)
            ds->encerrarCorrida();
}

void Dataset::encerraLeituras(const QString& conexao)
{
    for (Dataset* ds : registro_datasets()) {
        if (ds->conexao_ != conexao)
            continue;
        ds->encerrarCorrida();
        // A selection opened but not read yet is read now, before the write that follows
        // could change it. One that can't be read now raises when it is first used.
        try {
            ds->lerPendente();
        } catch (const ErroBanco&) {
        }
    }
}

std::optional<QVariantList> Dataset::lerLinha(qint64 rowid, bool* passa_filtro) const
{
    QVariantList parametros;
    QString onde;
    if (filtro_) {
        onde = filtro_->sql(*tabela_);
        parametros = filtro_->parametros();
    }
    const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid = ?")
                            .arg(colunas_sql_, onde.isEmpty() ? QStringLiteral("1") : onde,
                                 identificador_sql(tabela_->nome));
    QSqlQuery q = executa_consulta(conexao_, sql, parametros + QVariantList{rowid});
    if (!q.next())
        return std::nullopt;
    const int colunas = static_cast<int>(tabela_->campos.size());
    QVariantList brutos;
    brutos.reserve(colunas);
    for (int c = 0; c < colunas; ++c)
        brutos << q.value(c + 1);
    if (passa_filtro)
        *passa_filtro = q.value(colunas + 1).toInt() != 0;
    return brutos;
}

void Dataset::guardarNaPagina(qint64 rowid, const QVariantList& brutos) const
{
    const size_t colunas = tabela_->campos.size();
    for (const auto& pg : paginas_) {
        const int p = pg->posicao(rowid);
        if (p < 0)
            continue;
        for (size_t c = 0; c < colunas; ++c)
            pg->valores[static_cast<size_t>(p) * colunas + c] = brutos.value(static_cast<int>(c));
        pg->existe[static_cast<size_t>(p)] = 1;
    }
}

} // namespace orve
