/*
 * Describes the tables as data: each one's name and its fields in order, with type and size. The
 * builders below fill the layouts, and the estrutura_ functions hand out references to objects
 * made on the first call and kept until the program ends. The movement table has two layouts under
 * the same name, a live one and one for output; lookup by name goes through tabelas_vivas() and so
 * finds the live one.
 */
#include "estrutura_tabelas.h"

namespace orve {

namespace {

DefinicaoCampo alfa(const char16_t* nome, int tamanho)
{
    return {QString::fromUtf16(nome), TipoCampo::Alfa, tamanho};
}

// For the types that take no length here; their size is left at 0.
DefinicaoCampo campo(const char16_t* nome, TipoCampo tipo)
{
    return {QString::fromUtf16(nome), tipo, 0};
}

EstruturaTabela montar_cadastro()
{
    return {QStringLiteral("CADASTRO"),
            {alfa(u"cad_dc_unidade", 70), alfa(u"cad_dc_endereco", 70), alfa(u"cad_dc_bairro", 70),
             alfa(u"cad_nr_cep", 18), alfa(u"cad_sg_uf", 4), alfa(u"cad_nm_responsável", 70),
             alfa(u"cad_nr_fone", 22), alfa(u"cad_nr_fax", 22), alfa(u"cad_dc_email", 70),
             alfa(u"cad_dc_municipio", 70), alfa(u"cad_cd_municipio", 12), alfa(u"cad_cd_cnpj", 28),
             alfa(u"cad_status", 2), campo(u"Cad_controle", TipoCampo::AutoIncremento)}};
}

// The diskette's layout is the 13 fields; the live table adds the access key after them.
EstruturaTabela montar_movimento(TipoCampo tipo_datas, bool com_chave)
{
    // Both date fields take the same type, which is what sets the live layout (Data) apart from
    // the output one (Timestamp), besides the key.
    EstruturaTabela e{QStringLiteral("MOVIMENTO"),
            {campo(u"mov_cd_controle", TipoCampo::AutoIncremento), alfa(u"cad_cd_cnpj", 28),
             alfa(u"mov_nr_processo", 24), campo(u"mov_dt_processo", tipo_datas),
             campo(u"mov_dt_notaf", tipo_datas), campo(u"mov_vl_valor", TipoCampo::Numero),
             alfa(u"mov_cd_cnpj", 28), alfa(u"mov_nr_inscricao", 28), alfa(u"mov_dt_referencia", 12),
             alfa(u"mov_tp_retificadora", 2), alfa(u"mov_tp_gerado", 2), alfa(u"mov_nr_nf", 30),
             alfa(u"Mov_cd_validade", 1)}};
    // Added last so that the 13 fields before it keep the same positions, 0 to 12, in both
    // layouts.
    if (com_chave)
        e.campos.push_back(alfa(u"mov_cd_chave", 50));
    return e;
}

} // namespace

// Position of the field counted from 0, or -1 when there is none. Case is ignored because the
// layouts mix it: "cad_controle" finds "Cad_controle", at 13 in CADASTRO.
int EstruturaTabela::indice(QStringView nome_campo) const
{
    for (size_t i = 0; i < campos.size(); ++i)
        if (QStringView(campos[i].nome).compare(nome_campo, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

const EstruturaTabela& estrutura_cadastro()
{
    static const EstruturaTabela e = montar_cadastro();
    return e;
}

const EstruturaTabela& estrutura_movimento()
{
    static const EstruturaTabela e = montar_movimento(TipoCampo::Data, true);
    return e;
}

const EstruturaTabela& estrutura_referencias()
{
    static const EstruturaTabela e{QStringLiteral("REFERENCIAS"),
                                   {campo(u"ref_controle", TipoCampo::AutoIncremento),
                                    alfa(u"cad_cd_cnpj", 28), alfa(u"ref_mesreferencia", 12)}};
    return e;
}

const EstruturaTabela& estrutura_municipios()
{
    static const EstruturaTabela e{QStringLiteral("MUNICIPIOS"),
                                   {campo(u"AR_AGRE", TipoCampo::Curto), alfa(u"AR_DESCR", 70),
                                    alfa(u"AR_CODNOVO", 12), alfa(u"AR_DELEGAC", 2),
                                    campo(u"AR_TOTP", TipoCampo::Numero),
                                    campo(u"AR_TOTA", TipoCampo::Numero)}};
    return e;
}

// The same object as the live table, so a field added to CADASTRO appears in the output as well.
const EstruturaTabela& estrutura_saida_cadastro()
{
    return estrutura_cadastro();
}

const EstruturaTabela& estrutura_saida_movimento()
{
    static const EstruturaTabela e = montar_movimento(TipoCampo::Timestamp, false);
    return e;
}

// The pointers lead to the static layouts and stay valid after the returned vector is gone.
std::vector<const EstruturaTabela*> tabelas_vivas()
{
    return {&estrutura_movimento(), &estrutura_cadastro(), &estrutura_municipios(),
            &estrutura_referencias()};
}

// Returns null for an unknown table. The suffix is cut from the view alone, not from the caller's
// text: "movimento.DB" becomes "movimento" and matches MOVIMENTO whatever the case.
const EstruturaTabela* estrutura_por_nome(QStringView tabela)
{
    // A table may be named by its data file, "movimento.DB".
    if (tabela.endsWith(u".db", Qt::CaseInsensitive))
        tabela.chop(3);
    for (const EstruturaTabela* e : tabelas_vivas())
        if (QStringView(e->nome).compare(tabela, Qt::CaseInsensitive) == 0)
            return e;
    return nullptr;
}

} // namespace orve
