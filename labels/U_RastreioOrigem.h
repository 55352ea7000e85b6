#pragma once
// The balance of a traced reception item: received, produced and remaining weight.
//
// Thread contract: any thread (runs on the shared connection "Data_Base").

#include <QString>

namespace labels {

struct TRastreioOrigem {
    double idOrdemRecebimento = 0;
    double dataRecebimento = 0;
    double idRastreioOrigem = 0;
    double pesoRecepcionado = 0;
    double pesoProduzido = 0;
    double saldoProduzir = 0;
    QString unidadeMedida;
};

TRastreioOrigem BuscarRastreioOrigem(double idRecepcaoItemRastreado);

}  // namespace labels
