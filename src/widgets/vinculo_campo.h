#pragma once
// The binding of one data-aware control to a field of a Dataset, written once for every
// control: the dataset and field name, the connections to the dataset's state and data
// signals, the lookup of the current row's field, and whether the control may take input
// (the dataset in edit or insert state and the field writable).
//
// The control hands in how it shows the field (`mostra`). A state change shows the field
// again; so does a data change, except one raised by the control's own write (escrevendo),
// and unless the control takes data changes itself (define_ao_mudar_dados). Both run through
// the one guard, with the error box over the control's window: a field read can fail (the
// database gone, say) and must not unwind through the dataset's signal.
//
// Every binding is listed with its dataset, so that grava_pendentes(dataset) reaches only the
// controls bound to that dataset: an edit that writes on leaving hands in what to write when
// the window posts first (define_grava_pendente).
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace orve {

class Campo;
class Dataset;
class RegistroVinculos;

class VinculoCampo {
public:
    // `controle` owns this binding (the connections end with it, its window shows the errors).
    VinculoCampo(QWidget* controle, std::function<void()> mostra);
    ~VinculoCampo();
    VinculoCampo(const VinculoCampo&) = delete;
    VinculoCampo& operator=(const VinculoCampo&) = delete;

    // Binds to `campo` of `dataset` (nullptr unbinds), dropping an earlier binding, and shows
    // the field.
    void vincula(Dataset* dataset, const QString& campo);
    Dataset* dataset() const { return dataset_; }
    const QString& campo() const { return campo_; }
    // The bound field of the current row, or nullptr (no dataset, or no selection).
    Campo* campo_vinculado() const;

    // The dataset is in edit or insert state.
    bool em_edicao() const;
    // The control may take input: edit or insert state and a writable field.
    bool editavel() const;

    // What a data change does in place of showing the field again (a control that keeps a
    // change still being typed).
    void define_ao_mudar_dados(std::function<void()> ao_mudar_dados);
    // What grava_pendentes runs for this control: write a change not yet written.
    void define_grava_pendente(std::function<void()> grava_pendente);

    // Runs `acao` (the control writing its field) with the data signals it raises ignored.
    template <class F>
    void escrevendo(F&& acao)
    {
        Escrevendo marca(escrevendo_);
        std::forward<F>(acao)();
    }

    // Runs the pending write of every control bound to `dataset`, in the order they were
    // bound; the first failure stops and propagates.
    static void grava_pendentes(Dataset& dataset);

private:
    // Sets a flag for the length of a scope, also when the scope ends by an exception.
    class Escrevendo {
    public:
        explicit Escrevendo(bool& flag) : flag_(flag) { flag_ = true; }
        ~Escrevendo() { flag_ = false; }
        Escrevendo(const Escrevendo&) = delete;
        Escrevendo& operator=(const Escrevendo&) = delete;

    private:
        bool& flag_;
    };

    void ao_estado();
    void ao_dados();
    void desliga();

    QWidget* controle_;
    std::function<void()> mostra_;
    std::function<void()> ao_mudar_dados_;
    std::function<void()> grava_pendente_;
    QPointer<Dataset> dataset_;
    QString campo_;
    QPointer<RegistroVinculos> registro_;
    bool escrevendo_ = false;
    QMetaObject::Connection con_estado_, con_dados_;
};

} // namespace orve
