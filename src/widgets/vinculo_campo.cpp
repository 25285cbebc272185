/*
 * Ties a control to a dataset field and keeps a list of such ties per dataset. vincula joins that
 * list and connects the dataset's signals, which come back through ao_estado and ao_dados to the
 * control's callbacks. grava_pendentes walks the same list to flush writes still held by the
 * controls.
 */
#include "vinculo_campo.h"

#include "aplicacao_orve.h"
#include "dataset.h"

#include <QList>
#include <QWidget>

namespace orve {

// The bindings of one dataset, held as its child: it goes with the dataset, and a binding
// leaves it when it is bound elsewhere or its control goes.
class RegistroVinculos : public QObject {
    Q_OBJECT
public:
    explicit RegistroVinculos(Dataset* dataset) : QObject(dataset) {}

    static RegistroVinculos* de(Dataset& dataset)
    {
        return dataset.findChild<RegistroVinculos*>(QString(), Qt::FindDirectChildrenOnly);
    }

    static RegistroVinculos* obtem(Dataset& dataset)
    {
        // Created on the first binding, then shared by later ones to the same dataset.
        if (RegistroVinculos* registro = de(dataset))
            return registro;
        return new RegistroVinculos(&dataset);
    }

    QList<VinculoCampo*> vinculos;
};

VinculoCampo::VinculoCampo(QWidget* controle, std::function<void()> mostra)
    : controle_(controle), mostra_(std::move(mostra))
{
}

VinculoCampo::~VinculoCampo()
{
    desliga();
}

void VinculoCampo::desliga()
{
    QObject::disconnect(con_estado_);
    QObject::disconnect(con_dados_);
    // The pointer turns null when the dataset takes its registry along, leaving no list to leave.
    if (registro_)
        registro_->vinculos.removeAll(this);
    registro_ = nullptr;
}

void VinculoCampo::vincula(Dataset* dataset, const QString& campo)
{
    // Must come before the new connections, or rebinding would list this twice and leave the old
    // signals firing.
    desliga();
    dataset_ = dataset;
    campo_ = campo;
    if (dataset) {
        registro_ = RegistroVinculos::obtem(*dataset);
        registro_->vinculos.append(this);
        // The control as context ends the connection with it; desliga covers a binding destroyed
        // earlier, since the lambda holds this.
        con_estado_ = QObject::connect(dataset, &Dataset::estadoAlterado, controle_, [this] {
            executa_tratando(dialogos_do_tratador(), controle_, [this] { ao_estado(); });
        });
        con_dados_ = QObject::connect(dataset, &Dataset::dadosAlterados, controle_, [this] {
            executa_tratando(dialogos_do_tratador(), controle_, [this] { ao_dados(); });
        });
    }
    // Runs outside the guard, so a failure here reaches the caller. Also runs when unbinding, with
    // campo_vinculado then null.
    mostra_();
}

Campo* VinculoCampo::campo_vinculado() const
{
    // Looked up by name at each call, so no field pointer is kept between calls.
    return dataset_ ? dataset_->FindField(campo_) : nullptr;
}

bool VinculoCampo::em_edicao() const
{
    return dataset_ && (dataset_->State() == EstadoDataset::Edicao || dataset_->State() == EstadoDataset::Insercao);
}

bool VinculoCampo::editavel() const
{
    if (!em_edicao())
        return false;
    const Campo* c = campo_vinculado();
    return c && !c->somenteLeitura();
}

void VinculoCampo::define_ao_mudar_dados(std::function<void()> ao_mudar_dados)
{
    ao_mudar_dados_ = std::move(ao_mudar_dados);
}

void VinculoCampo::define_grava_pendente(std::function<void()> grava_pendente)
{
    grava_pendente_ = std::move(grava_pendente);
}

void VinculoCampo::ao_estado()
{
    mostra_();
}

void VinculoCampo::ao_dados()
{
    if (escrevendo_)
        return;
    if (ao_mudar_dados_)
        ao_mudar_dados_();
    else
        mostra_();
}

void VinculoCampo::grava_pendentes(Dataset& dataset)
{
    const QPointer<RegistroVinculos> registro = RegistroVinculos::de(dataset);
    if (!registro)
        return;
    // A write may reach other controls of the dataset through its signals; one that leaves
    // the list meanwhile is skipped.
    const QList<VinculoCampo*> vinculos = registro->vinculos;
    // Membership is tested before v is dereferenced, because an earlier write may have destroyed
    // that binding, or the whole registry.
    for (VinculoCampo* v : vinculos)
        if (registro && registro->vinculos.contains(v) && v->grava_pendente_)
            v->grava_pendente_();
}

} // namespace orve

#include "vinculo_campo.moc"
