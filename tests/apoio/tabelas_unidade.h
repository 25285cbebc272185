#pragma once
// A unit's live Paradox tables as another installation keeps them, written by pxlib (the
// independent writer) at a chosen format level and code page, for the tests of their import.
// pxlib writes levels 5 and 7 itself; a level-4 table is its level-5 table with the version
// byte of level 4 (the header is laid out alike), and a level-3 table is written by pxlib with
// the short header of level 3 (no code page in it: read as 850) and given that version byte.
#include "estrutura_tabelas.h"
#include "../store/tst_paradox_pxlib.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <QVariant>

#include <iconv.h>
#include <vector>

namespace orve::teste {

struct CampoTabela {
    QString nome;
    int tipo = pxfAlpha; // pxlib's code
    int bytes = 0;
};

struct FormatoTabela {
    int nivel = 7;
    int pagina = 1252;
    bool com_chave = false; // a keyed table (the .PX is not written)
};

inline QByteArray na_pagina(const QString& texto, int pagina)
{
    const QByteArray para = "CP" + QByteArray::number(pagina);
    iconv_t cd = iconv_open(para.constData(), "UTF-8");
    QByteArray entrada = texto.toUtf8();
    QByteArray saida(entrada.size() * 2 + 4, '\0');
    char* e = entrada.data();
    char* d = saida.data();
    size_t resta_e = static_cast<size_t>(entrada.size());
    size_t resta_s = static_cast<size_t>(saida.size());
    const size_t r = iconv(cd, &e, &resta_e, &d, &resta_s);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        qFatal("texto sem representação na página %d", pagina);
    saida.truncate(saida.size() - static_cast<qsizetype>(resta_s));
    return saida;
}

// The fields of one of our layouts as pxlib codes them (without the access key, which the
// live tables of another installation do not have).
inline std::vector<CampoTabela> campos_de(const EstruturaTabela& e)
{
    std::vector<CampoTabela> campos;
    for (const DefinicaoCampo& d : e.campos) {
        if (d.nome == QLatin1String("mov_cd_chave"))
            continue;
        CampoTabela c{d.nome, pxfAlpha, d.tamanho};
        switch (d.tipo) {
        case TipoCampo::Alfa: break;
        case TipoCampo::Data: c.tipo = pxfDate; c.bytes = 4; break;
        case TipoCampo::Curto: c.tipo = pxfShort; c.bytes = 2; break;
        case TipoCampo::Longo: c.tipo = pxfLong; c.bytes = 4; break;
        case TipoCampo::Numero: c.tipo = pxfNumber; c.bytes = 8; break;
        case TipoCampo::Timestamp: c.tipo = pxfTimestamp; c.bytes = 8; break;
        case TipoCampo::AutoIncremento: c.tipo = pxfAutoInc; c.bytes = 4; break;
        }
        campos.push_back(c);
    }
    return campos;
}

// Writes the table: each row's values in the fields' order; a null QVariant (or an empty
// text) is left blank. Texts are QString, numbers double, dates QDate, integers int.
inline void grava_tabela(const QString& caminho, const std::vector<CampoTabela>& campos,
                         const std::vector<QVariantList>& linhas, const FormatoTabela& f = {})
{
    const int n = static_cast<int>(campos.size());
    pxdoc_t* px = PX_new();
    auto* lista = static_cast<pxfield_t*>(px->malloc(px, sizeof(pxfield_t) * static_cast<size_t>(n), "campos"));
    for (int i = 0; i < n; ++i) {
        const QByteArray nome = na_pagina(campos[static_cast<size_t>(i)].nome, f.nivel == 3 ? 850 : f.pagina);
        lista[i].px_fname = PX_strdup(px, nome.constData());
        lista[i].px_ftype = static_cast<char>(campos[static_cast<size_t>(i)].tipo);
        lista[i].px_flen = campos[static_cast<size_t>(i)].bytes;
        lista[i].px_fdc = 0;
    }
    if (PX_create_file(px, lista, n, QFile::encodeName(caminho).constData(), pxfFileTypNonIndexDB) != 0)
        qFatal("pxlib não criou %s", qPrintable(caminho));
    px->px_head->px_fileversion = f.nivel == 7 ? 70 : f.nivel == 3 ? 30 : 50;
    PX_set_value(px, "codepage", static_cast<float>(f.nivel == 3 ? 850 : f.pagina));
    if (f.com_chave)
        PX_set_value(px, "numprimkeys", 1);
    for (const QVariantList& linha : linhas) {
        QByteArray reg(PX_get_recordsize(px), '\0');
        char* p = reg.data();
        for (int i = 0; i < n; ++i) {
            const CampoTabela& c = campos[static_cast<size_t>(i)];
            const QVariant v = linha.value(i);
            if (!v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
                switch (c.tipo) {
                case pxfAlpha: {
                    QByteArray t = na_pagina(v.toString(), f.nivel == 3 ? 850 : f.pagina);
                    t.truncate(c.bytes);
                    std::memcpy(p, t.constData(), static_cast<size_t>(t.size()));
                    break;
                }
                case pxfDate: {
                    const QDate d = v.toDate();
                    PX_put_data_long(px, p, 4, PX_GregorianToSdn(d.year(), d.month(), d.day()) - 1721425);
                    break;
                }
                case pxfTimestamp: {
                    const QDate d = v.toDate();
                    pxval_t* ts = PX_make_timestamp(px, d.year(), d.month(), d.day(), 0, 0, 0);
                    PX_put_data_double(px, p, 8, ts->value.dval);
                    FREE_PXVAL(px, ts);
                    break;
                }
                case pxfNumber:
                case pxfCurrency: PX_put_data_double(px, p, 8, v.toDouble()); break;
                case pxfShort: PX_put_data_short(px, p, 2, static_cast<short>(v.toInt())); break;
                case pxfLong:
                case pxfAutoInc: PX_put_data_long(px, p, 4, v.toInt()); break;
                case pxfLogical: PX_put_data_byte(px, p, 1, v.toBool() ? 1 : 0); break;
                default: break;
                }
            }
            p += c.bytes;
        }
        PX_put_record(px, reg.data());
    }
    PX_close(px);
    PX_delete(px);
    if (f.nivel == 3 || f.nivel == 4) {
        QFile arquivo(caminho);
        if (!arquivo.open(QIODevice::ReadWrite) || !arquivo.seek(0x39) || !arquivo.putChar(f.nivel == 3 ? 0x03 : 0x09))
            qFatal("não foi possível marcar o nível de %s", qPrintable(caminho));
    }
}

} // namespace orve::teste
