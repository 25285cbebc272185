#include "dataset.h"

#include "digitos.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace orve {

// --- ErroBanco -------------------------------------------------------------------------------

ErroData::ErroData(const QString& texto) : ErroComTexto(QStringLiteral("'%1' is not a valid date").arg(texto)) {}

// --- Filtro ----------------------------------------------------------------------------------

Filtro Filtro::igual(const QString& campo, const QString& valor)
{
    Filtro f;
    f.tipo_ = Tipo::Igual;
    f.campo_ = campo;
    f.valor_ = valor;
    return f;
}

Filtro Filtro::diferente(const QString& campo, const QString& valor)
{
    Filtro f = igual(campo, valor);
    f.tipo_ = Tipo::Diferente;
    return f;
}

Filtro Filtro::ou(const Filtro& a, const Filtro& b)
{
    Filtro f;
    f.tipo_ = Tipo::Ou;
    f.a_ = std::make_shared<const Filtro>(a);
    f.b_ = std::make_shared<const Filtro>(b);
    return f;
}

QString identificador_sql(const QString& nome)
{
    QString s = nome;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

namespace {

const DefinicaoCampo& campo_da_tabela(const EstruturaTabela& tabela, const QString& campo)
{
    const int i = tabela.indice(campo);
    if (i < 0)
        throw ErroBanco(QStringLiteral("Field '%1' not found in table %2").arg(campo, tabela.nome));
    return tabela.campos[static_cast<size_t>(i)];
}

} // namespace

QString Filtro::sql(const EstruturaTabela& tabela) const
{
    switch (tipo_) {
    case Tipo::Igual:
        return identificador_sql(campo_da_tabela(tabela, campo_).nome) + QStringLiteral(" = ?");
    case Tipo::Diferente:
        // A null value is not equal to any constant, so it passes "<>".
        return QStringLiteral("%1 IS NOT ?").arg(identificador_sql(campo_da_tabela(tabela, campo_).nome));
    case Tipo::Ou:
        return QStringLiteral("(%1) OR (%2)").arg(a_->sql(tabela), b_->sql(tabela));
    }
    return {};
}

QVariantList Filtro::parametros() const
{
    if (tipo_ == Tipo::Ou)
        return a_->parametros() + b_->parametros();
    return {valor_};
}

// --- Campo -----------------------------------------------------------------------------------

namespace {

QLocale locale_numeros()
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

QVariant converter_texto(const DefinicaoCampo& def, const QString& texto)
{
    switch (def.tipo) {
    case TipoCampo::Alfa:
        return texto.left(def.tamanho);
    case TipoCampo::Data:
    case TipoCampo::Timestamp: {
        QString sem_literais = texto;
        sem_literais.remove(QLatin1Char('/')).remove(QLatin1Char(' ')).remove(QLatin1Char('_'));
        if (sem_literais.isEmpty())
            return {};
        const QString limpo = texto.trimmed();
        QDate d = QDate::fromString(limpo, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            d = QDate::fromString(limpo, QStringLiteral("d/M/yyyy"));
        if (!d.isValid())
            d = QDate::fromString(limpo, Qt::ISODate);
        if (!d.isValid())
            throw ErroData(texto);
        if (def.tipo == TipoCampo::Data)
            return d;
        return QDateTime(d, QTime(0, 0));
    }
    case TipoCampo::Numero: {
        const QString limpo = texto.trimmed();
        if (limpo.isEmpty())
            return {};
        bool ok = false;
        double v = locale_numeros().toDouble(limpo, &ok);
        if (!ok)
            v = limpo.toDouble(&ok);
        if (!ok)
            throw ErroBanco(QStringLiteral("'%1' is not a valid floating point value").arg(texto));
        return v;
    }
    case TipoCampo::Curto:
    case TipoCampo::Longo:
    case TipoCampo::AutoIncremento: {
        const QString limpo = texto.trimmed();
        if (limpo.isEmpty())
            return {};
        bool ok = false;
        const qlonglong v = limpo.toLongLong(&ok);
        const qlonglong limite = def.tipo == TipoCampo::Curto ? 32767 : 2147483647LL;
        if (!ok || v > limite || v < -limite - 1)
            throw ErroConversao(texto.toStdString());
        return v;
    }
    }
    return {};
}

} // namespace

QString Campo::AsString() const
{
    const QVariant v = AsVariant();
    if (v.isNull())
        return {};
    switch (def_.tipo) {
    case TipoCampo::Alfa:
        return v.toString();
    case TipoCampo::Data:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case TipoCampo::Timestamp:
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case TipoCampo::Numero:
        return locale_numeros().toString(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    case TipoCampo::Curto:
    case TipoCampo::Longo:
    case TipoCampo::AutoIncremento:
        return QString::number(v.toLongLong());
    }
    return {};
}

void Campo::setAsString(const QString& texto)
{
    ds_->definirValor(indice_, converter_texto(def_, texto));
}

QVariant Campo::AsVariant() const
{
    return ds_->valorColuna(indice_);
}

void Campo::setAsVariant(const QVariant& valor)
{
    if (valor.isNull() || !valor.isValid()) {
        ds_->definirValor(indice_, {});
        return;
    }
    switch (def_.tipo) {
    case TipoCampo::Alfa:
        ds_->definirValor(indice_, valor.toString().left(def_.tamanho));
        return;
    case TipoCampo::Data:
        if (valor.canConvert<QDate>() && valor.toDate().isValid()) {
            ds_->definirValor(indice_, valor.toDate());
            return;
        }
        break;
    case TipoCampo::Timestamp:
        if (valor.canConvert<QDateTime>() && valor.toDateTime().isValid()) {
            ds_->definirValor(indice_, valor.toDateTime());
            return;
        }
        break;
    case TipoCampo::Numero:
        if (valor.typeId() != QMetaType::QString) {
            ds_->definirValor(indice_, valor.toDouble());
            return;
        }
        break;
    case TipoCampo::Curto:
    case TipoCampo::Longo:
    case TipoCampo::AutoIncremento:
        if (valor.typeId() != QMetaType::QString) {
            ds_->definirValor(indice_, valor.toLongLong());
            return;
        }
        break;
    }
    setAsString(valor.toString());
}

bool Campo::IsNull() const
{
    const QVariant v = AsVariant();
    if (def_.tipo == TipoCampo::Alfa)
        return v.toString().isEmpty();
    return v.isNull();
}

// --- Dataset ---------------------------------------------------------------------------------

namespace {

QVariant de_sql(const DefinicaoCampo& def, const QVariant& v)
{
    if (def.tipo == TipoCampo::Alfa)
        return v.isNull() ? QString() : v.toString();
    if (v.isNull())
        return {};
    switch (def.tipo) {
    case TipoCampo::Data:
        return QDate::fromString(v.toString(), Qt::ISODate);
    case TipoCampo::Timestamp:
        return QDateTime::fromString(v.toString(), Qt::ISODate);
    case TipoCampo::Numero:
        return v.toDouble();
    default:
        return v.toLongLong();
    }
}

QVariant para_sql(const DefinicaoCampo& def, const QVariant& v)
{
    if (def.tipo == TipoCampo::Alfa) {
        // An empty alpha value is stored as an empty text, never as NULL: a null QString
        // would be bound as NULL.
        const QString texto = v.toString();
        return texto.isNull() ? QStringLiteral("") : texto;
    }
    if (v.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    switch (def.tipo) {
    case TipoCampo::Data:
        return v.toDate().toString(Qt::ISODate);
    case TipoCampo::Timestamp:
        return v.toDateTime().toString(Qt::ISODate);
    case TipoCampo::Numero:
        return v.toDouble();
    default:
        return v.toLongLong();
    }
}

QSqlQuery preparar(const QString& conexao, const QString& sql, const QVariantList& parametros)
{
    QSqlQuery q(QSqlDatabase::database(conexao, false));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw ErroBanco(q.lastError().text());
    for (const QVariant& p : parametros)
        q.addBindValue(p);
    if (!q.exec())
        throw ErroBanco(q.lastError().text());
    return q;
}

} // namespace

Dataset::Dataset(QString conexao, QString nome, QObject* parent)
    : QObject(parent), conexao_(std::move(conexao)), nome_(std::move(nome))
{
    setObjectName(nome_);
}

Dataset::~Dataset() = default;

void Dataset::setCampos(const QStringList& nomes)
{
    Close();
    campos_visiveis_ = nomes;
    tabela_campos_ = nullptr;
    montarCampos();
}

void Dataset::setTableName(const QString& tabela)
{
    Close();
    const EstruturaTabela* e = estrutura_por_nome(tabela);
    if (!e)
        throw ErroBanco(QStringLiteral("Table does not exist: %1").arg(tabela));
    tabela_ = e;
    condicao_.reset();
    montarCampos();
}

void Dataset::setSql(const QString& tabela, std::optional<Filtro> onde)
{
    setTableName(tabela);
    if (onde)
        onde->sql(*tabela_); // unknown fields fail here, before the query is used
    condicao_ = std::move(onde);
}

void Dataset::limparSql()
{
    Close();
    tabela_ = nullptr;
    condicao_.reset();
}

void Dataset::setFilter(std::optional<Filtro> filtro)
{
    if (filtro && tabela_)
        filtro->sql(*tabela_);
    filtro_ = std::move(filtro);
    if (Active()) {
        verificarNavegacao();
        carregar(std::nullopt);
        emit dadosAlterados();
    }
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

void Dataset::mudarEstado(EstadoDataset e)
{
    if (estado_ == e)
        return;
    estado_ = e;
    emit estadoAlterado(e);
}

void Dataset::Open()
{
    if (Active())
        return;
    exigirSelecao();
    carregar(std::nullopt);
    mudarEstado(EstadoDataset::Navegacao);
    emit dadosAlterados();
}

void Dataset::Close()
{
    if (!Active())
        return;
    linhas_.clear();
    edicao_ = {};
    cursor_ = 0;
    eof_ = true;
    mudarEstado(EstadoDataset::Fechado);
    emit dadosAlterados();
}

void Dataset::carregar(std::optional<qint64> manter_rowid)
{
    exigirSelecao();
    QStringList condicoes;
    QVariantList parametros;
    if (condicao_) {
        condicoes << condicao_->sql(*tabela_);
        parametros += condicao_->parametros();
    }
    if (filtro_) {
        condicoes << filtro_->sql(*tabela_);
        parametros += filtro_->parametros();
    }
    linhas_ = selecionar(condicoes, parametros);
    cursor_ = 0;
    if (manter_rowid) {
        for (size_t i = 0; i < linhas_.size(); ++i)
            if (linhas_[i].rowid == *manter_rowid)
                cursor_ = static_cast<int>(i);
    }
    eof_ = linhas_.empty();
}

std::vector<Dataset::Linha> Dataset::selecionar(const QStringList& condicoes, const QVariantList& parametros) const
{
    QString sql = QStringLiteral("SELECT rowid");
    for (const DefinicaoCampo& def : tabela_->campos)
        sql += QStringLiteral(", ") + identificador_sql(def.nome);
    sql += QStringLiteral(" FROM ") + identificador_sql(tabela_->nome);
    if (!condicoes.isEmpty())
        sql += QStringLiteral(" WHERE (") + condicoes.join(QStringLiteral(") AND (")) + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY rowid");

    QSqlQuery q = preparar(conexao_, sql, parametros);
    std::vector<Linha> linhas;
    const int n = static_cast<int>(tabela_->campos.size());
    while (q.next()) {
        Linha l;
        l.rowid = q.value(0).toLongLong();
        l.valores.reserve(n);
        for (int i = 0; i < n; ++i)
            l.valores.append(de_sql(tabela_->campos[static_cast<size_t>(i)], q.value(i + 1)));
        linhas.push_back(std::move(l));
    }
    return linhas;
}

QVariantList Dataset::lerLinha(qint64 rowid) const
{
    std::vector<Linha> linhas = selecionar({QStringLiteral("rowid = ?")}, {rowid});
    return linhas.empty() ? QVariantList() : std::move(linhas.front().valores);
}

void Dataset::verificarNavegacao()
{
    // Moving away from a row being edited writes it first, as the data-aware controls expect.
    if (estado_ == EstadoDataset::Edicao || estado_ == EstadoDataset::Insercao)
        Post();
}

void Dataset::First()
{
    if (!Active())
        return;
    verificarNavegacao();
    cursor_ = 0;
    eof_ = linhas_.empty();
    emit dadosAlterados();
}

void Dataset::Next()
{
    if (!Active())
        return;
    verificarNavegacao();
    if (cursor_ + 1 < static_cast<int>(linhas_.size()))
        ++cursor_;
    else
        eof_ = true;
    emit dadosAlterados();
}

bool Dataset::Eof() const
{
    return !Active() || eof_ || linhas_.empty();
}

int Dataset::RecordCount() const
{
    return Active() ? static_cast<int>(linhas_.size()) : 0;
}

void Dataset::Refresh()
{
    if (!Active())
        return;
    verificarNavegacao();
    std::optional<qint64> atual;
    if (linhaAtual())
        atual = linhas_[static_cast<size_t>(cursor_)].rowid;
    carregar(atual);
    emit dadosAlterados();
}

void Dataset::Insert()
{
    if (!Active())
        Open();
    verificarNavegacao();
    edicao_ = {};
    edicao_.valores.reserve(static_cast<int>(tabela_->campos.size()));
    for (const DefinicaoCampo& def : tabela_->campos)
        edicao_.valores.append(def.tipo == TipoCampo::Alfa ? QVariant(QString()) : QVariant());
    mudarEstado(EstadoDataset::Insercao);
    emit dadosAlterados();
}

void Dataset::Edit()
{
    if (!Active())
        Open();
    if (estado_ == EstadoDataset::Edicao || estado_ == EstadoDataset::Insercao)
        return;
    if (linhas_.empty()) {
        Insert();
        return;
    }
    edicao_ = linhas_[static_cast<size_t>(cursor_)];
    mudarEstado(EstadoDataset::Edicao);
    emit dadosAlterados();
}

void Dataset::Post()
{
    if (estado_ != EstadoDataset::Edicao && estado_ != EstadoDataset::Insercao)
        return;
    QStringList colunas;
    QVariantList parametros;
    for (size_t i = 0; i < tabela_->campos.size(); ++i) {
        const DefinicaoCampo& def = tabela_->campos[i];
        if (def.tipo == TipoCampo::AutoIncremento)
            continue;
        colunas << identificador_sql(def.nome);
        parametros << para_sql(def, edicao_.valores.value(static_cast<int>(i)));
    }
    qint64 rowid = edicao_.rowid;
    if (estado_ == EstadoDataset::Insercao) {
        QStringList marcas;
        for (int i = 0; i < colunas.size(); ++i)
            marcas << QStringLiteral("?");
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(identificador_sql(tabela_->nome), colunas.join(QStringLiteral(", ")),
                                     marcas.join(QStringLiteral(", ")));
        QSqlQuery q = preparar(conexao_, sql, parametros);
        rowid = q.lastInsertId().toLongLong();
    } else {
        QStringList atribuicoes;
        for (const QString& c : colunas)
            atribuicoes << c + QStringLiteral(" = ?");
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                .arg(identificador_sql(tabela_->nome), atribuicoes.join(QStringLiteral(", ")));
        preparar(conexao_, sql, parametros + QVariantList{rowid});
    }
    // Re-read the row so that values the store assigns show at once.
    Linha gravada{rowid, lerLinha(rowid)};
    if (estado_ == EstadoDataset::Insercao) {
        const int pos = linhas_.empty() ? 0 : std::min(cursor_, static_cast<int>(linhas_.size()));
        linhas_.insert(linhas_.begin() + pos, std::move(gravada));
        cursor_ = pos;
    } else if (linhaAtual()) {
        linhas_[static_cast<size_t>(cursor_)] = std::move(gravada);
    }
    eof_ = false;
    edicao_ = {};
    mudarEstado(EstadoDataset::Navegacao);
    emit dadosAlterados();
}

void Dataset::Cancel()
{
    if (estado_ != EstadoDataset::Edicao && estado_ != EstadoDataset::Insercao)
        return;
    edicao_ = {};
    mudarEstado(EstadoDataset::Navegacao);
    emit dadosAlterados();
}

void Dataset::Delete()
{
    if (!Active())
        throw ErroBanco(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(nome_));
    if (estado_ == EstadoDataset::Insercao) {
        Cancel();
        return;
    }
    if (!linhaAtual())
        throw ErroBanco(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(nome_));
    const qint64 rowid = linhas_[static_cast<size_t>(cursor_)].rowid;
    preparar(conexao_, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(identificador_sql(tabela_->nome)),
             {rowid});
    edicao_ = {};
    linhas_.erase(linhas_.begin() + cursor_);
    if (cursor_ >= static_cast<int>(linhas_.size())) {
        // Deleting the last row leaves the cursor past the end.
        cursor_ = std::max(0, static_cast<int>(linhas_.size()) - 1);
        eof_ = true;
    }
    if (linhas_.empty())
        eof_ = true;
    mudarEstado(EstadoDataset::Navegacao);
    emit dadosAlterados();
}

Campo* Dataset::FindField(QStringView nome)
{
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
    if (estado_ == EstadoDataset::Edicao || estado_ == EstadoDataset::Insercao)
        return edicao_.valores.value(indice);
    if (!Active() || !linhaAtual())
        return {};
    return linhas_[static_cast<size_t>(cursor_)].valores.value(indice);
}

void Dataset::definirValor(int indice, const QVariant& v)
{
    if (estado_ != EstadoDataset::Edicao && estado_ != EstadoDataset::Insercao)
        throw ErroBanco(QStringLiteral("%1: Dataset not in edit or insert mode").arg(nome_));
    if (tabela_->campos[static_cast<size_t>(indice)].tipo == TipoCampo::AutoIncremento)
        throw ErroBanco(QStringLiteral("%1: Field '%2' cannot be modified")
                            .arg(nome_, tabela_->campos[static_cast<size_t>(indice)].nome));
    if (edicao_.valores.value(indice) == v)
        return;
    edicao_.valores[indice] = v;
    emit dadosAlterados();
}

} // namespace orve
