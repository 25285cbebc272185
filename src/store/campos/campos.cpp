/*
 * Builds SQL conditions from small trees of comparisons and converts field values between screen
 * text, typed variants and the forms that statements bind and read. A filter yields its SQL text
 * and its parameter list in two separate walks that must visit the tree in the same order. A field
 * writes by converting first and then handing the typed value to its dataset row, and reads by
 * formatting what the row returns. Values bound for a statement leave through para_sql and come
 * back through de_sql, or through de_bytes when a walk read them as raw bytes. Empty alpha values
 * stay texts throughout, while the other types use a null variant.
 */
#include "campos.h"

#include "conversao_campos.h"
#include "dialeto_sql.h"

#include "digitos.h"
#include "valor.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace orve {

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
    // Both sides are copied into shared constant nodes, so the caller's filters may go away and
    // copies of this one share the same subtree cheaply.
    f.a_ = std::make_shared<const Filtro>(a);
    f.b_ = std::make_shared<const Filtro>(b);
    return f;
}

Filtro Filtro::e(const Filtro& a, const Filtro& b)
{
    // Same two-child node as an OR; only the tag changes, which is enough because the tag alone
    // decides how sql joins the sides.
    Filtro f = ou(a, b);
    f.tipo_ = Tipo::E;
    return f;
}

const DefinicaoCampo& campo_da_tabela(const EstruturaTabela& tabela, const QString& campo)
{
    // A negative index means the name is unknown. The reference returned points into `tabela`, so
    // it must not outlive that layout.
    const int i = tabela.indice(campo);
    if (i < 0)
        throw ErroBanco(QStringLiteral("Field '%1' not found in table %2").arg(campo, tabela.nome));
    return tabela.campos[static_cast<size_t>(i)];
}

QString Filtro::sql(const EstruturaTabela& tabela) const
{
    // A comparison comes out without parentheses of its own; the joining cases wrap each side, so
    // an AND inside an OR keeps its grouping whatever the SQL precedence.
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
        // The two-argument form of arg replaces both marks in one pass, so a percent sign inside
        // the left fragment is not taken for a mark.
        return QStringLiteral("(%1) OR (%2)").arg(a_->sql(tabela), b_->sql(tabela));
    case Tipo::E:
        return QStringLiteral("(%1) AND (%2)").arg(a_->sql(tabela), b_->sql(tabela));
    }
    return {};
}

QVariantList Filtro::parametros() const
{
    // Left before right, as in sql: ou(igual(X, "1"), igual(Y, "2")) gives two placeholders and
    // the list "1", "2". Each comparison contributes exactly one value, so the counts match too.
    if (tipo_ == Tipo::Ou || tipo_ == Tipo::E)
        return a_->parametros() + b_->parametros();
    return {valor_};
}
// --- Campo -----------------------------------------------------------------------------------

namespace {

QLocale locale_numeros()
{
    // Takes the decimal separator of the program's default locale but drops the grouping, so
    // 1234.5 reads 1234,5 under a Brazilian default and not 1.234,5.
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
        // An edit mask left unfilled, such as "__/__/____", holds nothing but separators and
        // blanks. Once these are removed it is empty, and the date becomes null instead of an
        // error.
        QString sem_literais = texto;
        sem_literais.remove(QLatin1Char('/')).remove(QLatin1Char(' ')).remove(QLatin1Char('_'));
        if (sem_literais.isEmpty())
            return {};
        const QString limpo = texto.trimmed();
        // Day-first forms are tried before the ISO one: "05/03/2024" and then "5/3/2024" both give
        // 5 March, and "2024-03-05" is reached last.
        QDate d = QDate::fromString(limpo, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            d = QDate::fromString(limpo, QStringLiteral("d/M/yyyy"));
        if (!d.isValid())
            d = QDate::fromString(limpo, Qt::ISODate);
        if (!d.isValid())
            throw ErroData(texto);
        if (def.tipo == TipoCampo::Data)
            return d;
        // The text supplies only a date, so the timestamp is set to midnight.
        return QDateTime(d, QTime(0, 0));
    }
    case TipoCampo::Numero: {
        if (texto.trimmed().isEmpty())
            return {};
        // The Brazilian form only, whatever the locale, and only what the column holds exactly.
        const QByteArray utf8 = texto.toUtf8();
        // The parser gets a pointer and a length into `utf8`, which is why the bytes are kept in a
        // named local until it returns.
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
        // The lower bound is one further from zero than the upper: a Curto takes -32768 to 32767,
        // so "40000" is refused there but accepted for a Longo. Text that is no integer, or
        // overflows 64 bits, is caught by `ok`.
        const qlonglong limite = def.tipo == TipoCampo::Curto ? 32767 : 2147483647LL;
        if (!ok || v > limite || v < -limite - 1)
            throw ErroConversao(texto.toStdString());
        return v;
    }
    }
    return {};
}


} // namespace


// The value a field of this definition takes for `valor` (a typed value, or text converted
// as setAsString converts it). Throws the conversion errors.
QVariant valor_para_campo(const DefinicaoCampo& def, const QVariant& valor)
{
    // A null alpha becomes an empty text value, so that later code still finds a string in it; the
    // other types lose any value at all.
    if (valor.isNull() || !valor.isValid())
        return def.tipo == TipoCampo::Alfa ? QVariant(QString()) : QVariant();
    switch (def.tipo) {
    case TipoCampo::Alfa:
        return valor.toString().left(def.tamanho);
    case TipoCampo::Data:
        // Strings are kept out of this branch because Qt can convert them to a date by its own
        // rules, which do not read dd/MM/yyyy. They fall through to converter_texto, as does a
        // typed value that gives no valid date.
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
        // The shortest digits that still give back the same double, so 1234.50 shows no trailing
        // zero and 0.1 does not show its binary tail.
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
    // The conversion runs before the row is touched, so a text that throws leaves the old value in
    // place.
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
    // For alpha fields an empty text counts as null, since para_sql stores both alike. A text of
    // blanks does not.
    if (def_.tipo == TipoCampo::Alfa)
        return v.toString().isEmpty();
    return v.isNull();
}
// --- Values as the store holds them -------------------------------------------------------------

namespace {

// A stored date ("yyyy-MM-dd"). Read by hand: a walk over many rows reads many of them.
QDate data_iso(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        // The string is read in place inside the variant, without a copy; the type check just
        // above is what makes the cast valid.
        const QString& t = *static_cast<const QString*>(v.constData());
        if (t.size() == 10 && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-')) {
            int numeros[8];
            int n = 0;
            // These positions skip the hyphens at 4 and 7. "2024-03-05" yields 2,0,2,4,0,3,0,5,
            // hence 2024, 3 and 5. Digits that form no real date give an invalid QDate, not an
            // exception.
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

} // namespace

QVariant de_sql(const DefinicaoCampo& def, const QVariant& v)
{
    const int tipo = v.typeId();
    if (def.tipo == TipoCampo::Alfa) {
        // A text that is already a string goes back unchanged; a NULL alpha becomes an empty text
        // below, so callers see no null for this type.
        if (tipo == QMetaType::QString && !v.isNull())
            return v;
        return v.isNull() ? QString() : v.toString();
    }
    if (v.isNull())
        return {};
    switch (def.tipo) {
    case TipoCampo::Data:
        // A driver may hand over real date types or text, so the native types are taken first and
        // only the rest is parsed.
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
    // Anything that did not arrive as bytes, such as a NULL or a driver's own date, takes the
    // ordinary path.
    if (!texto_em_bytes(def) || v.typeId() != QMetaType::QByteArray)
        return de_sql(def, v);
    const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
    if (def.tipo == TipoCampo::Alfa) {
        QString texto = QString::fromUtf8(b);
        // An empty text is empty, not null, as the engine's text gives it.
        return texto.isNull() ? QVariant(QString(QLatin1StringView(""))) : QVariant(std::move(texto));
    }
    // Only a plain ten-byte date is decoded here. Timestamps, other lengths and a non-digit go
    // through de_sql as text, so both readings agree on unusual content.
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
    // A null that carries the string type, so the statement gets a NULL with a known type.
    if (v.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    switch (def.tipo) {
    case TipoCampo::Data:
        return v.toDate().toString(Qt::ISODate);
    case TipoCampo::Timestamp:
        // The ISO form used here has whole seconds, so milliseconds are not kept; de_sql parses
        // the same form back.
        return v.toDateTime().toString(Qt::ISODate);
    case TipoCampo::Numero:
        return valor_monetario_sql(motor, v.toDouble());
    default:
        return v.toLongLong();
    }
}

} // namespace orve
