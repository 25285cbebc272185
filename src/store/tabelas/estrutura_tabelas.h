#pragma once
// Record layouts of the live tables and of the two diskette tables.
// Field order, names, types and widths here are the single source for the SQLite schema,
// the field objects of every dataset and the Paradox templates.
#include <QString>
#include <QStringView>
#include <vector>

namespace orve {

enum class TipoCampo {
    AutoIncremento, // long integer assigned by the store; never written by the program
    Alfa,           // text of at most `tamanho` characters
    Data,           // calendar date
    Timestamp,      // date with a time of day
    Numero,         // double
    Curto,          // 16-bit signed integer
    Longo,          // 32-bit signed integer
};

struct DefinicaoCampo {
    QString nome;
    TipoCampo tipo;
    int tamanho = 0; // width of alpha fields, in characters; 0 for the other types
};

struct EstruturaTabela {
    QString nome; // table name as the program writes it (upper case)
    std::vector<DefinicaoCampo> campos;

    // Position of a field, matched without regard to case; -1 when absent.
    int indice(QStringView campo) const;
};

const EstruturaTabela& estrutura_cadastro();
// MOVIMENTO of the live database: the 13 fields of the diskette layout, then the invoice's
// access key (mov_cd_chave, alpha 50, empty for a note typed without one).
const EstruturaTabela& estrutura_movimento();
const EstruturaTabela& estrutura_referencias();
const EstruturaTabela& estrutura_municipios();

// The diskette tables: CADASTRO as it is; MOVIMENTO's 13 fields with its two dates as
// timestamps (no access key).
const EstruturaTabela& estrutura_saida_cadastro();
const EstruturaTabela& estrutura_saida_movimento();

// The four live tables, in the order the start-up rebuild visits them.
std::vector<const EstruturaTabela*> tabelas_vivas();

// Looks a live table up by name (or by its data file name, "movimento.DB"), without regard
// to case; nullptr when unknown.
const EstruturaTabela* estrutura_por_nome(QStringView tabela);

} // namespace orve
