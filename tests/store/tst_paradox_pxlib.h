#pragma once
// pxlib, the independent reader that checks every Paradox file our writer makes.
// Its header is called paradox.h like our store's, whose folder comes first in the include
// path, so it is named by the place the Debian package installs it. It is a C header without
// C++ linkage of its own.
extern "C" {
#include </usr/include/paradox.h>
}

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QVariant>
#include <vector>

namespace orve::teste {

struct CampoPx {
    QByteArray nome; // as stored (CP1252)
    int tipo = 0;    // pxlib's field type code
    int tamanho = 0; // bytes in the record
};

// A table as pxlib reads it. Values: QString for alpha (pxlib converts from the file's code
// page to UTF-8), double for numbers, QDate and QDateTime (UTC) from pxlib's own date texts,
// int for integers; a null QVariant where pxlib reports NULL.
struct TabelaPx {
    bool aberta = false;
    QString erros;
    int versao = 0;
    int tipo_arquivo = 0;
    int registros = 0;
    int pagina = 0;
    int ordem = 0;
    int autoinc = 0;
    int tamanho_bloco = 0;
    int tamanho_cabecalho = 0;
    int blocos = 0;
    std::vector<CampoPx> campos;
    std::vector<QVariantList> linhas;
};

inline void erro_pxlib(pxdoc_t*, int, const char* msg, void* dados)
{
    static_cast<QString*>(dados)->append(QString::fromUtf8(msg) + QLatin1Char('\n'));
}

inline TabelaPx ler_com_pxlib(const QString& caminho)
{
    TabelaPx t;
    pxdoc_t* px = PX_new3(erro_pxlib, nullptr, nullptr, nullptr, &t.erros);
    const QByteArray nome = QFile::encodeName(caminho);
    if (PX_open_file(px, nome.constData()) < 0) {
        PX_delete(px);
        return t;
    }
    PX_set_parameter(px, "targetencoding", "UTF-8");
    t.aberta = true;
    const pxhead_t* h = px->px_head;
    t.versao = h->px_fileversion;
    t.tipo_arquivo = h->px_filetype;
    t.registros = h->px_numrecords;
    t.pagina = h->px_doscodepage;
    t.ordem = static_cast<unsigned char>(h->px_sortorder);
    t.autoinc = h->px_autoinc;
    t.tamanho_bloco = h->px_maxtablesize * 1024;
    t.tamanho_cabecalho = h->px_headersize;
    t.blocos = static_cast<int>(h->px_fileblocks);
    for (int i = 0; i < PX_get_num_fields(px); ++i) {
        const pxfield_t* f = PX_get_field(px, i);
        t.campos.push_back({QByteArray(f->px_fname), static_cast<unsigned char>(f->px_ftype), f->px_flen});
    }

    QByteArray registro(PX_get_recordsize(px), '\0');
    for (int r = 0; r < t.registros; ++r) {
        if (!PX_get_record(px, r, registro.data()))
            break;
        QVariantList linha;
        char* p = registro.data();
        for (const CampoPx& c : t.campos) {
            QVariant v;
            // pxlib reports no NULL for long integers and dates; the format's NULL is a field
            // of zero bytes.
            const bool zeros = QByteArray(p, c.tamanho).count('\0') == c.tamanho;
            switch (zeros ? -1 : c.tipo) {
            case -1:
                break;
            case pxfAlpha: {
                char* s = nullptr;
                if (PX_get_data_alpha(px, p, c.tamanho, &s) > 0)
                    v = QString::fromUtf8(s);
                if (s)
                    px->free(px, s);
                break;
            }
            case pxfNumber: {
                double d = 0;
                if (PX_get_data_double(px, p, c.tamanho, &d) > 0)
                    v = d;
                break;
            }
            case pxfTimestamp: {
                double d = 0;
                if (PX_get_data_double(px, p, c.tamanho, &d) > 0) {
                    char* s = PX_timestamp2string(px, d, "Y-m-d H:i:s");
                    v = QDateTime::fromString(QString::fromLatin1(s), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    QDateTime dt = v.toDateTime();
                    dt.setTimeSpec(Qt::UTC);
                    v = dt;
                    px->free(px, s);
                }
                break;
            }
            case pxfDate: {
                long d = 0;
                if (PX_get_data_long(px, p, c.tamanho, &d) > 0) {
                    char* s = PX_date2string(px, d, "Y-m-d");
                    v = QDate::fromString(QString::fromLatin1(s), QStringLiteral("yyyy-MM-dd"));
                    px->free(px, s);
                }
                break;
            }
            case pxfShort: {
                short int n = 0;
                if (PX_get_data_short(px, p, c.tamanho, &n) > 0)
                    v = int(n);
                break;
            }
            case pxfLong:
            case pxfAutoInc: {
                long n = 0;
                if (PX_get_data_long(px, p, c.tamanho, &n) > 0)
                    v = int(n);
                break;
            }
            default:
                v = QStringLiteral("<tipo %1>").arg(c.tipo);
            }
            linha.append(v);
            p += c.tamanho;
        }
        t.linhas.push_back(linha);
    }
    PX_close(px);
    PX_delete(px);
    return t;
}

} // namespace orve::teste
