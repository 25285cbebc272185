/*
 * Keeps a cursor over one table as a list of rowids and builds the SQL behind it from the
 * selection's condition, the filter and the order. Opening only compiles that statement;
 * selecao_pendente_ marks the list as still unread, and lerPendente fetches it when needed.
 * Changing the table closes the dataset, while changing filter or order on an open one just drops
 * the list and marks it pending again. State changes and row changes reach the controls through
 * mudarEstado and avisar, which stay silent while controls are disabled. Datasets also enter a
 * shared registry, through which the open ones on a connection can be read again together.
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

namespace {

// Puts rowids in ascending order. An index gives them as a few ascending runs (one per key
// value), which are merged; anything else is sorted.
void ordenar(std::vector<qint64>& v)
{
    // Start index of each ascending run. For 3,7,9,2,5 it becomes 0 and 3, and one merge of the
    // two runs gives 2,3,5,7,9.
    std::vector<size_t> inicios{0};
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i] < v[i - 1]) {
            inicios.push_back(i);
            if (inicios.size() > 64) {
                std::sort(v.begin(), v.end());
                return;
            }
        }
    }
    // Merges neighbouring groups of runs, doubling the group size each round. With five runs: 0+1
    // and 2+3, then those two results, then the last run, whose end is v.size() because no later
    // start exists.
    for (size_t passo = 1; passo < inicios.size(); passo *= 2) {
        for (size_t i = 0; i + passo < inicios.size(); i += 2 * passo) {
            const size_t fim = i + 2 * passo < inicios.size() ? inicios[i + 2 * passo] : v.size();
            std::inplace_merge(v.begin() + static_cast<std::ptrdiff_t>(inicios[i]),
                               v.begin() + static_cast<std::ptrdiff_t>(inicios[i + passo]),
                               v.begin() + static_cast<std::ptrdiff_t>(fim));
        }
    }
}

quint64 g_aberturas = 0;

} // namespace

// Raw pointers, not owned: the constructor adds each dataset and the destructor removes it. The
// static is built on the first call, so it exists before any dataset registers.
std::vector<Dataset*>& registro_datasets()
{
    static std::vector<Dataset*> todos;
    return todos;
}

Dataset::Dataset(QString conexao, QString nome, QObject* parent)
    : QObject(parent), conexao_(std::move(conexao)), nome_(std::move(nome))
{
    setObjectName(nome_);
    // The static initializer runs once, at the first construction of a dataset; later
    // constructions leave the two registered functions alone.
    static const bool leitores_definidos = [] {
        define_leitores_conexao({&Dataset::soltaLeituras, &Dataset::releAbertos});
        return true;
    }();
    Q_UNUSED(leitores_definidos);
    registro_datasets().push_back(this);
}

Dataset::~Dataset()
{
    auto& todos = registro_datasets();
    todos.erase(std::remove(todos.begin(), todos.end(), this), todos.end());
}

void Dataset::setCampos(const QStringList& nomes)
{
    Close();
    campos_visiveis_ = nomes;
    // Forces montarCampos to rebuild; with the same table it would otherwise return early and keep
    // the old set of fields. With no table selected, the names take effect at the next
    // setTableName.
    tabela_campos_ = nullptr;
    montarCampos();
}

void Dataset::setTableName(const QString& tabela)
{
    // Closing comes before the lookup, so an unknown name leaves the dataset closed but with its
    // previous table, condition and fields. Filter and order survive a change of table and are
    // compiled against the new layout on Open.
    Close();
    const EstruturaTabela* e = estrutura_por_nome(tabela);
    if (!e)
        throw ErroBanco(QStringLiteral("Table does not exist: %1").arg(tabela));
    tabela_ = e;
    consulta_ = false;
    condicao_.reset();
    montarCampos();
}

void Dataset::setSql(const QString& tabela, std::optional<Filtro> onde)
{
    setTableName(tabela);
    consulta_ = true;
    if (onde)
        onde->sql(*tabela_); // unknown fields fail here, before the query is used
    condicao_ = std::move(onde);
}

void Dataset::limparSql()
{
    // The field objects stay, so choosing the same table again reuses them. Until a table is
    // chosen, Open throws through exigirSelecao.
    Close();
    tabela_ = nullptr;
    consulta_ = true;
    condicao_.reset();
}

void Dataset::setFilter(std::optional<Filtro> filtro)
{
    // Compiled only to check the field names: a failure here leaves the old filter in force.
    // Without a table the check waits for Open.
    if (filtro && tabela_)
        filtro->sql(*tabela_);
    if (Active())
        verificarNavegacao();
    filtro_ = std::move(filtro);
    if (Active()) {
        // The new selection is read when first needed, with the cursor on its first row.
        esquecerPaginas();
        rowids_.clear();
        selecao_pendente_ = true;
        cursor_ = 0;
        avisar(Alteracao::Selecao, cursor_);
    }
}

void Dataset::setOrdem(std::optional<OrdemDataset> ordem)
{
    if (ordem && tabela_)
        campo_da_tabela(*tabela_, ordem->campo);
    if (Active())
        verificarNavegacao();
    // From here on it works as setFilter does. Passing nullopt goes back to ascending rowid order,
    // which lerRowids produces itself.
    ordem_ = std::move(ordem);
    if (Active()) {
        esquecerPaginas();
        rowids_.clear();
        selecao_pendente_ = true;
        cursor_ = 0;
        avisar(Alteracao::Selecao, cursor_);
    }
}

// Gives the ORDER BY terms without the keyword, or an empty text when no order is set. With
// como_numero the numeric value sorts first and the text itself separates equal numbers, both in
// the same direction.
QString Dataset::ordemSql() const
{
    if (!ordem_)
        return {};
    const QString campo = identificador_sql(campo_da_tabela(*tabela_, ordem_->campo).nome);
    const QString sentido = ordem_->decrescente ? QStringLiteral(" DESC") : QString();
    // Equal values keep the table's order, whichever way the field goes.
    if (ordem_->como_numero)
        return QStringLiteral("%1%2, %3%2, rowid").arg(sql_numero_do_texto(motor_, campo), sentido, campo);
    return campo + sentido + QStringLiteral(", rowid");
}

// The database adds up whole cents over the rows passing both condition and filter, and only the
// total is divided: 12345 gives 123.45. It neither needs the rowid list nor moves the cursor.
double Dataset::soma(QStringView campo) const
{
    exigirAberto();
    const QString nome = identificador_sql(campo_da_tabela(*tabela_, campo.toString()).nome);
    QVariantList parametros;
    const QString onde = condicoesSql(parametros);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(soma_centavos_sql(nome), identificador_sql(tabela_->nome));
    if (!onde.isEmpty())
        sql += QStringLiteral(" WHERE ") + onde;
    QSqlQuery q = executa_consulta(conexao_, sql, parametros);
    return q.next() ? static_cast<double>(q.value(0).toLongLong()) / 100.0 : 0.0;
}

void Dataset::montarCampos()
{
    // Field objects survive a change of selection when the layout stays the same, so
    // references held by bound controls remain valid.
    if (!tabela_)
        return;
    if (tabela_campos_ == tabela_)
        return;
    std::vector<std::unique_ptr<Campo>> novos;
    for (size_t i = 0; i < tabela_->campos.size(); ++i) {
        const DefinicaoCampo& def = tabela_->campos[i];
        if (!campos_visiveis_.isEmpty() && !campos_visiveis_.contains(def.nome, Qt::CaseInsensitive))
            continue;
        // The index passed is the column in the table layout, not the position among the visible
        // fields, so hiding fields does not shift the values read.
        novos.push_back(std::unique_ptr<Campo>(new Campo(this, static_cast<int>(i), def)));
    }
    // Keep the old objects alive (masks and formats stay); bound controls look fields up again.
    for (auto& velho : campos_)
        antigos_.push_back(std::move(velho));
    campos_ = std::move(novos);
    tabela_campos_ = tabela_;
}

void Dataset::exigirSelecao() const
{
    if (!tabela_)
        throw ErroBanco(QStringLiteral("%1: No SQL statement available").arg(nome_));
}

void Dataset::exigirAberto() const
{
    if (!Active())
        throw ErroBanco(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(nome_));
}

void Dataset::exigirVivo() const
{
    if (!CanModify())
        throw ErroBanco(QStringLiteral("%1: Cannot modify a read-only dataset").arg(nome_));
}

// The state changes even while controls are disabled; only the signal is held back.
// estado_avisado_ keeps the last state announced, for EnableControls to compare.
void Dataset::mudarEstado(EstadoDataset e)
{
    if (estado_ == e)
        return;
    estado_ = e;
    if (controles_desligados_ > 0)
        return;
    estado_avisado_ = e;
    emit estadoAlterado(e);
}

void Dataset::avisar(Alteracao tipo, int linha)
{
    if (controles_desligados_ > 0)
        return;
    emit alterado(tipo, linha);
    emit dadosAlterados();
}

void Dataset::DisableControls()
{
    ++controles_desligados_;
}

void Dataset::EnableControls()
{
    // Calls nest, and only the one matching the first DisableControls goes on; a surplus call does
    // nothing. A state that changed and came back meanwhile is not announced, but one selection
    // notice always stands in for the row changes held back.
    if (controles_desligados_ == 0 || --controles_desligados_ > 0)
        return;
    if (estado_ != estado_avisado_) {
        estado_avisado_ = estado_;
        emit estadoAlterado(estado_);
    }
    avisar(Alteracao::Selecao, cursor_);
}

ControlesDesligados::~ControlesDesligados()
{
    try {
        ds_.EnableControls();
    } catch (...) {
        // A control that fails to show the dataset again must not end the program here.
    }
}

void Dataset::Open()
{
    if (Active())
        return;
    exigirSelecao();
    {
        // The rowids are read by the first operation that needs them: a dataset opened at
        // start and used late (or never) costs nothing until then. The statement is only
        // compiled here, so a table or field the database lacks still fails the opening.
        motor_ = motor_da_conexao(conexao_);
        colunas_sql_ = QStringLiteral("rowid");
        for (const DefinicaoCampo& def : tabela_->campos)
            colunas_sql_ += QStringLiteral(", ") + sql_coluna_lida(motor_, def);
        QVariantList parametros;
        prepara_conexao(conexao_);
        QSqlQuery q(QSqlDatabase::database(conexao_, false));
        // Only prepared, so the collected parameters are not bound. A failure up to this point
        // leaves the dataset closed.
        if (!q.prepare(sql_lista_rowids(motor_, identificador_sql(tabela_->nome), condicoesSql(parametros), ordemSql())))
            lanca_falha_banco(q.lastError(), conexao_);
    }
    esquecerPaginas();
    rowids_.clear();
    selecao_pendente_ = true;
    cursor_ = 0;
    // Provisional: lerPendente sets it from the real list, so an empty selection shows as ended
    // only after that read.
    eof_ = false;
    ordem_abertura_ = ++g_aberturas;
    mudarEstado(EstadoDataset::Navegacao);
    avisar(Alteracao::Selecao, cursor_);
}

void Dataset::Close()
{
    if (!Active())
        return;
    rowids_.clear();
    // Clearing alone would keep the memory of a long list allocated.
    rowids_.shrink_to_fit();
    selecao_pendente_ = false;
    esquecerPaginas();
    edicao_.clear();
    original_.clear();
    cursor_ = 0;
    eof_ = true;
    mudarEstado(EstadoDataset::Fechado);
    avisar(Alteracao::Selecao, cursor_);
}

QString Dataset::condicoesSql(QVariantList& parametros) const
{
    QStringList condicoes;
    if (condicao_) {
        condicoes << condicao_->sql(*tabela_);
        parametros += condicao_->parametros();
    }
    if (filtro_) {
        condicoes << filtro_->sql(*tabela_);
        parametros += filtro_->parametros();
    }
    if (condicoes.isEmpty())
        return {};
    // The parentheses keep an "or" inside one part from spilling into the other, as in (a = ? OR b
    // = ?) AND (c = ?). Parameters were appended in the same order as the parts, matching the
    // placeholders.
    return QLatin1Char('(') + condicoes.join(QStringLiteral(") AND (")) + QLatin1Char(')');
}

void Dataset::lerRowids() const
{
    QVariantList parametros;
    const QString sql = sql_lista_rowids(motor_, identificador_sql(tabela_->nome), condicoesSql(parametros), ordemSql());
    QSqlQuery q = executa_consulta(conexao_, sql, parametros);
    std::vector<qint64> lidos;
    // The whole list arrives as one comma-separated text in a single row and is parsed by hand:
    // "12,-5,7" gives 12, -5 and 7, and a piece without digits is skipped.
    if (q.next()) {
        const QByteArray texto = q.value(0).toByteArray();
        lidos.reserve(static_cast<size_t>(texto.size() / 4 + 1));
        qint64 atual = 0;
        bool negativo = false;
        bool tem_digito = false;
        for (const char c : texto) {
            if (c >= '0' && c <= '9') {
                atual = atual * 10 + (c - '0');
                tem_digito = true;
            } else if (c == '-') {
                negativo = true;
            } else if (c == ',') {
                if (tem_digito)
                    lidos.push_back(negativo ? -atual : atual);
                atual = 0;
                negativo = false;
                tem_digito = false;
            }
        }
        // The last number has no comma after it to store it.
        if (tem_digito)
            lidos.push_back(negativo ? -atual : atual);
    }
    // With an order set, the sequence from the database is the result and must not be sorted
    // again.
    if (!ordem_)
        ordenar(lidos);
    rowids_ = std::move(lidos);
}

void Dataset::lerPendente() const
{
    if (!selecao_pendente_)
        return;
    lerRowids();
    // Cleared only after the read succeeds, so a failed read stays pending and is tried again at
    // the next call.
    selecao_pendente_ = false;
    ultima_linha_ = -1;
    eof_ = rowids_.empty();
}

void Dataset::reler(std::optional<qint64> manter_rowid)
{
    exigirSelecao();
    selecao_pendente_ = false;
    lerRowids();
    esquecerPaginas();
    cursor_ = 0;
    // The position is held within the list: if the kept row was last and is gone, position 5 of 5
    // remaining rows becomes 4, the new last row.
    if (manter_rowid && !rowids_.empty())
        cursor_ = std::min(posicaoDe(*manter_rowid), static_cast<int>(rowids_.size()) - 1);
    eof_ = rowids_.empty();
}

void Dataset::releSelecao()
{
    if (!Active())
        return;
    if (selecao_pendente_) {
        // Not read yet: it will be read as the table is then, the cursor on the first row.
        avisar(Alteracao::Selecao, cursor_);
        return;
    }
    std::optional<qint64> atual;
    // During an edit the row is identified by the rowid saved for it, not by the cursor.
    if (estado_ == EstadoDataset::Edicao)
        atual = rowid_edicao_;
    else if (linhaAtual())
        atual = rowids_[static_cast<size_t>(cursor_)];
    reler(atual);
    avisar(Alteracao::Selecao, cursor_);
}

void Dataset::releAbertos(const QString& conexao)
{
    // Copied: a slot reached from a signal below may create or destroy datasets.
    const std::vector<Dataset*> todos = registro_datasets();
    for (Dataset* ds : todos) {
        auto& vivos = registro_datasets();
        // The registry search must come first: a dataset destroyed by an earlier slot is still in
        // the copy, and reading its members would touch freed memory.
        if (std::find(vivos.begin(), vivos.end(), ds) == vivos.end() || ds->conexao_ != conexao || !ds->Active()
            || ds->percorrendo_)
            continue;
        // Handled per dataset, so one that fails does not keep the rest from being read again.
        try {
            ds->releSelecao();
        } catch (...) {
            // A dataset that can't read its selection again must not show the old one.
            try {
                ds->Close();
            } catch (...) {
            }
        }
    }
}

} // namespace orve
