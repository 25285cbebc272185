#include "dataset.h"

#include "dialeto_sql.h"
#include "servidor.h"

#include "digitos.h"
#include "valor.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace orve {

// --- ErroBanco -------------------------------------------------------------------------------

ErroData::ErroData(const QString& texto) : ErroComTexto(QStringLiteral("'%1' não é uma data válida").arg(texto)) {}

// --- Filtro ----------------------------------------------------------------------------------

Filtro Filtro::comparacao(Tipo tipo, const QString& campo, const QVariant& valor)
{
    Filtro f;
    f.tipo_ = tipo;
    f.campo_ = campo;
    f.valor_ = valor;
    return f;
}

Filtro Filtro::igual(const QString& campo, const QString& valor)
{
    return comparacao(Tipo::Igual, campo, valor);
}

Filtro Filtro::diferente(const QString& campo, const QString& valor)
{
    return comparacao(Tipo::Diferente, campo, valor);
}

Filtro Filtro::maior_ou_igual(const QString& campo, const QVariant& valor)
{
    return comparacao(Tipo::MaiorIgual, campo, valor);
}

Filtro Filtro::menor_ou_igual(const QString& campo, const QVariant& valor)
{
    return comparacao(Tipo::MenorIgual, campo, valor);
}

Filtro Filtro::ou(const Filtro& a, const Filtro& b)
{
    Filtro f;
    f.tipo_ = Tipo::Ou;
    f.a_ = std::make_shared<const Filtro>(a);
    f.b_ = std::make_shared<const Filtro>(b);
    return f;
}

Filtro Filtro::e(const Filtro& a, const Filtro& b)
{
    Filtro f = ou(a, b);
    f.tipo_ = Tipo::E;
    return f;
}

QString identificador_sql(const QString& nome)
{
    // In lower case: the server folds the names written without quotes to lower case, and
    // SQLite takes names without regard to case, so a statement names a table or field the
    // same way on both, quoted or not.
    QString s = nome.toLower();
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
        return QStringLiteral("%1 IS DISTINCT FROM ?").arg(identificador_sql(campo_da_tabela(tabela, campo_).nome));
    case Tipo::MaiorIgual:
        return identificador_sql(campo_da_tabela(tabela, campo_).nome) + QStringLiteral(" >= ?");
    case Tipo::MenorIgual:
        return identificador_sql(campo_da_tabela(tabela, campo_).nome) + QStringLiteral(" <= ?");
    case Tipo::Ou:
        return QStringLiteral("(%1) OR (%2)").arg(a_->sql(tabela), b_->sql(tabela));
    case Tipo::E:
        return QStringLiteral("(%1) AND (%2)").arg(a_->sql(tabela), b_->sql(tabela));
    }
    return {};
}

QVariantList Filtro::parametros() const
{
    if (tipo_ == Tipo::Ou || tipo_ == Tipo::E)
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
        if (texto.trimmed().isEmpty())
            return {};
        // The Brazilian form only, whatever the locale, and only what the column holds exactly.
        const QByteArray utf8 = texto.toUtf8();
        const std::optional<double> v = le_valor({utf8.constData(), static_cast<size_t>(utf8.size())});
        if (!v)
            throw ErroBanco(QStringLiteral("'%1' não é um valor válido").arg(texto));
        return *v;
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


// The value a field of this definition takes for `valor` (a typed value, or text converted
// as setAsString converts it). Throws the conversion errors.
QVariant valor_para_campo(const DefinicaoCampo& def, const QVariant& valor)
{
    if (valor.isNull() || !valor.isValid())
        return def.tipo == TipoCampo::Alfa ? QVariant(QString()) : QVariant();
    switch (def.tipo) {
    case TipoCampo::Alfa:
        return valor.toString().left(def.tamanho);
    case TipoCampo::Data:
        if (valor.typeId() != QMetaType::QString && valor.canConvert<QDate>() && valor.toDate().isValid())
            return valor.toDate();
        break;
    case TipoCampo::Timestamp:
        if (valor.typeId() != QMetaType::QString && valor.canConvert<QDateTime>() && valor.toDateTime().isValid())
            return valor.toDateTime();
        break;
    case TipoCampo::Numero:
        if (valor.typeId() != QMetaType::QString) {
            // Not a number, or no finite one: the column would keep a null or an infinity.
            bool ok = false;
            const double v = valor.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                throw ErroBanco(QStringLiteral("'%1' não é um valor válido").arg(valor.toString()));
            return v;
        }
        break;
    case TipoCampo::Curto:
    case TipoCampo::Longo:
    case TipoCampo::AutoIncremento:
        if (valor.typeId() != QMetaType::QString)
            return valor.toLongLong();
        break;
    }
    return converter_texto(def, valor.toString());
}

} // namespace

QString Campo::AsString() const
{
    return texto(AsVariant());
}

QString Campo::texto(const QVariant& v) const
{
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
    ds_->definirValor(indice_, valor_para_campo(def_, valor));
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

// Rows read in one statement when a value of a row not in memory is asked for, and how many
// rows a dataset keeps in memory.
constexpr int linhas_por_pagina = 256;
constexpr size_t linhas_guardadas = 8 * linhas_por_pagina;

// A stored date ("yyyy-MM-dd"). Read by hand: a walk over many rows reads many of them.
QDate data_iso(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString& t = *static_cast<const QString*>(v.constData());
        if (t.size() == 10 && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-')) {
            int numeros[8];
            int n = 0;
            for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
                const char16_t c = t[i].unicode();
                if (c < u'0' || c > u'9')
                    return QDate::fromString(t, Qt::ISODate);
                numeros[n++] = c - u'0';
            }
            return QDate(numeros[0] * 1000 + numeros[1] * 100 + numeros[2] * 10 + numeros[3],
                         numeros[4] * 10 + numeros[5], numeros[6] * 10 + numeros[7]);
        }
    }
    return QDate::fromString(v.toString(), Qt::ISODate);
}

QVariant de_sql(const DefinicaoCampo& def, const QVariant& v)
{
    const int tipo = v.typeId();
    if (def.tipo == TipoCampo::Alfa) {
        if (tipo == QMetaType::QString && !v.isNull())
            return v;
        return v.isNull() ? QString() : v.toString();
    }
    if (v.isNull())
        return {};
    switch (def.tipo) {
    case TipoCampo::Data:
        if (tipo == QMetaType::QDate)
            return v;
        if (tipo == QMetaType::QDateTime)
            return v.toDateTime().date();
        return data_iso(v);
    case TipoCampo::Timestamp:
        if (tipo == QMetaType::QDateTime)
            return v;
        if (tipo == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        return QDateTime::fromString(v.toString(), Qt::ISODate);
    case TipoCampo::Numero:
        // The server gives money as its decimal text (read in the C form, "1234.56").
        return tipo == QMetaType::Double ? v : QVariant(v.toDouble());
    default:
        return tipo == QMetaType::LongLong ? v : QVariant(v.toLongLong());
    }
}

// Fields read by a walk as the bytes the store holds (CAST AS BLOB): texts and dates.
bool texto_em_bytes(const DefinicaoCampo& def)
{
    return def.tipo == TipoCampo::Alfa || def.tipo == TipoCampo::Data || def.tipo == TipoCampo::Timestamp;
}

// de_sql for a value read as bytes (texto_em_bytes): the same value the text gives.
QVariant de_bytes(const DefinicaoCampo& def, const QVariant& v)
{
    if (!texto_em_bytes(def) || v.typeId() != QMetaType::QByteArray)
        return de_sql(def, v);
    const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
    if (def.tipo == TipoCampo::Alfa) {
        QString texto = QString::fromUtf8(b);
        // An empty text is empty, not null, as the engine's text gives it.
        return texto.isNull() ? QVariant(QString(QLatin1StringView(""))) : QVariant(std::move(texto));
    }
    if (def.tipo == TipoCampo::Data && b.size() == 10 && b[4] == '-' && b[7] == '-') {
        int numeros[8];
        int n = 0;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
            const char c = b[i];
            if (c < '0' || c > '9')
                return de_sql(def, QString::fromUtf8(b));
            numeros[n++] = c - '0';
        }
        return QDate(numeros[0] * 1000 + numeros[1] * 100 + numeros[2] * 10 + numeros[3], numeros[4] * 10 + numeros[5],
                     numeros[6] * 10 + numeros[7]);
    }
    return de_sql(def, QString::fromUtf8(b));
}

QVariant para_sql(Motor motor, const DefinicaoCampo& def, const QVariant& v)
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
        return valor_monetario_sql(motor, v.toDouble());
    default:
        return v.toLongLong();
    }
}


// Puts rowids in ascending order. An index gives them as a few ascending runs (one per key
// value), which are merged; anything else is sorted.
void ordenar(std::vector<qint64>& v)
{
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
    for (size_t passo = 1; passo < inicios.size(); passo *= 2) {
        for (size_t i = 0; i + passo < inicios.size(); i += 2 * passo) {
            const size_t fim = i + 2 * passo < inicios.size() ? inicios[i + 2 * passo] : v.size();
            std::inplace_merge(v.begin() + static_cast<std::ptrdiff_t>(inicios[i]),
                               v.begin() + static_cast<std::ptrdiff_t>(inicios[i + passo]),
                               v.begin() + static_cast<std::ptrdiff_t>(fim));
        }
    }
}

// Every dataset of the program, for the re-read after a rollback.
std::vector<Dataset*>& registro_datasets()
{
    static std::vector<Dataset*> todos;
    return todos;
}

quint64 g_aberturas = 0;

} // namespace

// Raw values (as SQL gives them, texts and dates as bytes) of a run of rows of the selection.
struct Dataset::Pagina {
    std::vector<qint64> rowids;    // ascending
    std::vector<QVariant> valores; // rowids.size() x the table's columns
    std::vector<char> existe;      // 0: the row was gone when the page was read
    quint64 uso = 0;

    int posicao(qint64 rowid) const
    {
        const auto it = std::lower_bound(rowids.begin(), rowids.end(), rowid);
        return it != rowids.end() && *it == rowid ? static_cast<int>(it - rowids.begin()) : -1;
    }
};

Dataset::Dataset(QString conexao, QString nome, QObject* parent)
    : QObject(parent), conexao_(std::move(conexao)), nome_(std::move(nome))
{
    setObjectName(nome_);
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
    Close();
    tabela_ = nullptr;
    consulta_ = true;
    condicao_.reset();
}

void Dataset::setFilter(std::optional<Filtro> filtro)
{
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
    ordem_ = std::move(ordem);
    if (Active()) {
        esquecerPaginas();
        rowids_.clear();
        selecao_pendente_ = true;
        cursor_ = 0;
        avisar(Alteracao::Selecao, cursor_);
    }
}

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
        if (!q.prepare(sql_lista_rowids(motor_, identificador_sql(tabela_->nome), condicoesSql(parametros), ordemSql())))
            lanca_falha_banco(q.lastError(), conexao_);
    }
    esquecerPaginas();
    rowids_.clear();
    selecao_pendente_ = true;
    cursor_ = 0;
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
    return QLatin1Char('(') + condicoes.join(QStringLiteral(") AND (")) + QLatin1Char(')');
}

void Dataset::lerRowids() const
{
    QVariantList parametros;
    const QString sql = sql_lista_rowids(motor_, identificador_sql(tabela_->nome), condicoesSql(parametros), ordemSql());
    QSqlQuery q = executa_consulta(conexao_, sql, parametros);
    std::vector<qint64> lidos;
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
        if (tem_digito)
            lidos.push_back(negativo ? -atual : atual);
    }
    if (!ordem_)
        ordenar(lidos);
    rowids_ = std::move(lidos);
}

void Dataset::lerPendente() const
{
    if (!selecao_pendente_)
        return;
    lerRowids();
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
        if (std::find(vivos.begin(), vivos.end(), ds) == vivos.end() || ds->conexao_ != conexao || !ds->Active()
            || ds->percorrendo_)
            continue;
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
    if (linha == cursor_ && estado_ != EstadoDataset::Insercao) {
        eof_ = false;
        return;
    }
    // Posting the pending row may add or remove a row before this one: go by the row itself.
    const qint64 alvo = rowids_[static_cast<size_t>(linha)];
    verificarNavegacao();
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
    QVariantList parametros;
    QString onde = condicoesSql(parametros);
    for (int i = 0; i < campos.size(); ++i) {
        const int coluna = tabela_->indice(campos[i]);
        if (coluna < 0)
            throw ErroBanco(QStringLiteral("%1: Field '%2' not found").arg(nome_, campos[i]));
        const DefinicaoCampo& def = tabela_->campos[static_cast<size_t>(coluna)];
        if (!onde.isEmpty())
            onde += QStringLiteral(" AND ");
        onde += identificador_sql(def.nome) + QStringLiteral(" IS NOT DISTINCT FROM ?");
        parametros << para_sql(motor_, def, valor_para_campo(def, valores[i]));
    }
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
    guardarNaPagina(rowid, *brutos);
    encerrarCorrida(); // it holds the row as it was
    rowid_edicao_ = rowid;
    edicao_.clear();
    for (size_t c = 0; c < tabela_->campos.size(); ++c)
        edicao_ << de_bytes(tabela_->campos[c], brutos->value(static_cast<int>(c)));
    original_ = edicao_;
    mudarEstado(EstadoDataset::Edicao);
    avisar(Alteracao::Linha, cursor_);
}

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
        const QVariant novo = para_sql(motor_, def, edicao_.value(static_cast<int>(i)));
        // An edit writes only what it changed, so a change made meanwhile by another dataset
        // or statement to another field survives.
        if (!inserindo && novo == para_sql(motor_, def, original_.value(static_cast<int>(i))))
            continue;
        colunas << identificador_sql(def.nome);
        parametros << novo;
    }
    qint64 rowid = rowid_edicao_;
    encerraLeituras(conexao_);
    if (inserindo) {
        QStringList marcas;
        for (int i = 0; i < colunas.size(); ++i)
            marcas << QStringLiteral("?");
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
        executa_consulta(conexao_, sql, parametros + QVariantList{rowid});
    }

    // Re-read the row so that values the store assigns show at once, and see whether it
    // still passes the filter. (A live query's result keeps the rows posted through it, as
    // the engine's live queries did: its condition is applied when it is opened.)
    bool na_selecao = false;
    const std::optional<QVariantList> brutos = lerLinha(rowid, &na_selecao);
    if (!brutos)
        throw ErroBanco(QStringLiteral("%1: o registro foi excluído da tabela por outra operação; a alteração "
                                       "não foi gravada.")
                            .arg(nome_));
    guardarNaPagina(rowid, *brutos);
    Alteracao alteracao = Alteracao::Linha;
    if (inserindo) {
        alteracao = Alteracao::Selecao;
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
    avisar(inserindo ? Alteracao::Selecao : Alteracao::Linha, cursor_);
}

void Dataset::Delete()
{
    exigirAberto();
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
    if ((estado_ == EstadoDataset::Insercao && linha == static_cast<int>(rowids_.size()))
        || (estado_ == EstadoDataset::Edicao && linha == cursor_))
        return edicao_.value(coluna);
    if (linha < 0 || linha >= static_cast<int>(rowids_.size()))
        return {};
    return valorEm(linha, coluna, false);
}

void Dataset::definirValor(int indice, const QVariant& v)
{
    if (!editando())
        throw ErroBanco(QStringLiteral("%1: Dataset not in edit or insert mode").arg(nome_));
    if (tabela_->campos[static_cast<size_t>(indice)].tipo == TipoCampo::AutoIncremento)
        throw ErroBanco(QStringLiteral("%1: Field '%2' cannot be modified")
                            .arg(nome_, tabela_->campos[static_cast<size_t>(indice)].nome));
    if (edicao_.value(indice) == v)
        return;
    edicao_[indice] = v;
    avisar(Alteracao::Linha, estado_ == EstadoDataset::Insercao ? static_cast<int>(rowids_.size()) : cursor_);
}

QSqlQuery executa_consulta(const QString& conexao, const QString& sql, const QVariantList& parametros,
                           bool lida_entre_outras)
{
    prepara_conexao(conexao);
    QSqlDatabase db = QSqlDatabase::database(conexao, false);
    QSqlQuery q(db);
    q.setForwardOnly(!lida_entre_outras || motor_do_banco(db) == Motor::SQLite);
    if (!q.prepare(sql))
        lanca_falha_banco(q.lastError(), conexao);
    for (const QVariant& p : parametros)
        q.addBindValue(p);
    if (!q.exec())
        lanca_falha_banco(q.lastError(), conexao);
    return q;
}

QString soma_centavos_sql(const QString& coluna)
{
    return QStringLiteral("coalesce(sum(CAST(round(%1 * 100) AS BIGINT)), 0)").arg(coluna);
}

} // namespace orve
