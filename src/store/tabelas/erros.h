#pragma once
// Failures of the store layer carry a text, kept both as QString and as the UTF-8 what().
#include <QByteArray>
#include <QString>

#include <exception>

namespace orve {

class ErroComTexto : public std::exception {
public:
    explicit ErroComTexto(QString mensagem) : mensagem_(std::move(mensagem)), utf8_(mensagem_.toUtf8()) {}
    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& mensagem() const { return mensagem_; }

private:
    QString mensagem_;
    QByteArray utf8_;
};

// A failure of the store (missing table, refused statement, unknown field ...), carrying the
// engine's message.
class ErroBanco : public ErroComTexto {
public:
    using ErroComTexto::ErroComTexto;
};

// A row refused because a unique index of the table already holds its key (on the server, a
// note another desk stored a moment before with the same number and issuer).
class ErroChaveDuplicada : public ErroBanco {
public:
    using ErroBanco::ErroBanco;
};

} // namespace orve
