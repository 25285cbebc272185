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

} // namespace orve
