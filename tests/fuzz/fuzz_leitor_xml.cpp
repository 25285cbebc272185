// Any bytes given to the invoice reader: no crash, no read outside the bytes, no undefined
// behaviour, and the promises the scanner makes to its listener and the reader to its caller.
#include "analisador_xml.h"
#include "leitor_nfe.h"

#include <QByteArray>
#include <QUtf8StringView>

#include <cstdint>
#include <cstdlib>

namespace {

void confere(bool condicao)
{
    if (!condicao)
        std::abort();
}

bool utf8(std::string_view s)
{
    return QUtf8StringView(s.data(), qsizetype(s.size())).isValidUtf8();
}

// Every element opened is closed in order; names, namespaces, values and text are UTF-8;
// text comes only while it is wanted (here, inside every other element).
class Conferente final : public orve::OuvinteXml {
public:
    int profundidade = 0;

    bool abre(std::string_view local, std::string_view uri, const std::vector<orve::AtributoXml>& atributos) override
    {
        confere(!local.empty() && utf8(local) && utf8(uri));
        confere(atributos.size() <= 256);
        for (const orve::AtributoXml& a : atributos)
            confere(!a.local.empty() && utf8(a.local) && utf8(a.uri) && utf8(a.valor) && a.prefixado == !a.uri.empty());
        ++profundidade;
        return true;
    }
    bool fecha() override
    {
        confere(profundidade > 0);
        --profundidade;
        return true;
    }
    bool quer_texto() const override { return profundidade % 2 == 1; }
    bool texto(std::string_view trecho) override
    {
        confere(quer_texto() && utf8(trecho));
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    const QByteArray xml = QByteArray::fromRawData(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    Conferente c;
    const orve::ResultadoXml r = orve::analisa_xml(xml, c);
    confere(r.fim != orve::FimXml::Parado);
    if (r.fim == orve::FimXml::Completo)
        confere(c.profundidade == 0);
    if (r.fim == orve::FimXml::Malformado)
        confere(r.linha >= 1 && !r.descricao.isEmpty());

    const orve::NotaXml n = orve::le_nota_xml(xml);
    if (n.lida) {
        confere(n.motivo.isEmpty() && !n.numero.isEmpty() && n.data.isValid() && !n.chave.isEmpty());
    } else {
        confere(!n.motivo.isEmpty() && n.numero.isEmpty() && n.cnpj.isEmpty() && !n.data.isValid());
    }
    return 0;
}
