#pragma once
// The XML of invoice files read through expat: XML 1.0 with namespaces as a document without a
// DTD writes it (the declaration, elements, attributes, text, CDATA, comments, processing
// instructions), in UTF-8, UTF-16, ISO-8859-1 or another single-byte encoding Qt converts. A
// DOCTYPE stops it before anything in it is read, and so does any entity other than the five
// predefined ones and character references: nothing is ever declared, expanded, fetched or
// opened. Expat checks well-formedness as it goes; on top of it the reader keeps its own
// limits (at most 256 attributes on an element and 256 namespace declarations in force) and
// the encoding declared must be the file's. Each element, its text and its end go to a
// listener; the text only while the listener wants it.
#include <QByteArrayView>
#include <QString>

#include <string_view>
#include <vector>

namespace orve {

struct AtributoXml {
    std::string_view local;
    std::string_view uri;   // empty when the attribute has no prefix
    std::string_view valor; // references resolved, white space normalised
    bool prefixado = false;
};

class OuvinteXml {
public:
    virtual ~OuvinteXml() = default;
    // Each returns false to stop the reading (the listener keeps its own reason). The views
    // last until the call returns. Namespace declarations are not among the attributes.
    virtual bool abre(std::string_view local, std::string_view uri, const std::vector<AtributoXml>& atributos) = 0;
    virtual bool fecha() = 0;
    // Character data (text and CDATA, references resolved, line ends as "\n"), in UTF-8 and
    // in pieces; only asked for while quer_texto() holds.
    virtual bool quer_texto() const = 0;
    virtual bool texto(std::string_view trecho) = 0;
};

enum class FimXml {
    Completo,   // well-formed, read to its end
    Parado,     // the listener stopped it
    Truncado,   // the bytes ended before the document did
    Malformado, // see linha and descricao
    Dtd,        // a DOCTYPE: refused before anything in it is read
};

struct ResultadoXml {
    FimXml fim = FimXml::Completo;
    int linha = 0;     // where the malformation is (1 for the first line)
    QString descricao; // what it is, in Portuguese
};

ResultadoXml analisa_xml(QByteArrayView bytes, OuvinteXml& ouvinte);

} // namespace orve
