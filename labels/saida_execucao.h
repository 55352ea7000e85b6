#pragma once
// The output of a print run: every label of every road leaves through here.
//
// A run (ExecucaoImpressao) opens each port designation once, on its first label, and decides then
// what the port is: a regular file that collects the whole run (emptied at its start, each label
// appended), a device or FIFO opened per label, a network printer kept on one connection (its status
// asked before the first label and every few seconds), a spooler queue that gets one job for the
// run, or the current printer (a document per label: each label is drawn as its own page). It takes
// one call per label and knows, when it is closed, what became of each one: sent, failed with its
// reason, or cancelled. Labels whose fate comes later (a spooler job, a network printer that has not
// confirmed them yet) are pending until a confirmation or the close.
//
// The channel routines (EnviarPortaImpressora, ImprimirArquivoPorta, ImprimirArquivoSpool) send
// through the run installed on the calling thread by an EscopoImpressao; without one, a call is a
// run of its own single label.
//
//   labels::ExecucaoImpressao execucao;
//   labels::EscopoImpressao escopo(execucao, {[this] { return terminated(); }});
//   ... EnviarPortaImpressora(texto, porta) for each label ...
//   const labels::ResumoSaida resumo = escopo.fechar();
//
// Thread contract: a run may be shared by jobs on several threads (its calls are serialised); an
// EscopoImpressao belongs to the thread that made it and lives on its stack.

#include "data/settings.h"
#include "platform/core/exceptions.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace labels {

enum class SituacaoEtiqueta : quint8 { Pendente, Enviada, Falhou, Cancelada };

// What a label is, for the run's observers (the print record hangs here).
struct EtiquetaSaida {
    QString estrada;  // kEstradaSuprimento, kEstradaConferencia, kEstradaProducao
    double idLayout = 0;
    QString numeroCaixa;
    qint64 codigoMaterial = 0;
    qint64 sequencialNota = 0;
};
inline const QString kEstradaSuprimento = QStringLiteral("SUPRIMENTO");
inline const QString kEstradaConferencia = QStringLiteral("CONFERENCIA");
inline const QString kEstradaProducao = QStringLiteral("PRODUCAO");

// Told about every label of a run, on the thread that sends it or settles it.
class ObservadorSaida {
public:
    virtual ~ObservadorSaida() = default;
    // Before the bytes leave. `numero` counts the run's labels from 1.
    virtual void enviando(qint64 numero, const EtiquetaSaida& etiqueta, const QString& porta, const QByteArray& bytes) = 0;
    // Once the label's fate is known (at once, or at a later confirmation or the close).
    virtual void concluida(qint64 numero, SituacaoEtiqueta situacao, const QString& erro) = 0;
};

// The labels settled by a confirmation or a close (or by a whole run, from ExecucaoImpressao::resumo).
struct ResumoSaida {
    qint64 enviadas = 0;
    qint64 falhas = 0;
    qint64 canceladas = 0;
    // Of the failed and cancelled: labels whose send had gone without error (a spooler job that did
    // not print, a network printer that never confirmed them), which a caller may have counted.
    qint64 tardias = 0;
    QStringList erros;  // distinct texts, in the order they happened
    int codigo = 0;     // the error code of the first failure that had one (errno or CUPS')
    bool ok() const { return falhas == 0 && canceladas == 0; }
    // The errors, one a line ("" when none).
    QString texto() const { return erros.join(u'\r'); }
};

// A label that could not leave; the message is the operator's.
class EFalhaSaida : public rtl::Exception {
public:
    // The step that failed, for channels that tell their steps apart: choosing the target, opening
    // it, writing, closing it; Impressora for the printer's own refusals (status, network, spooler).
    enum class Etapa { Atribuir, Abrir, Escrever, Fechar, Impressora };
    EFalhaSaida(Etapa etapa, const QString& mensagem, int codigo = 0)
        : rtl::Exception(mensagem), etapa_(etapa), codigo_(codigo) {}
    Etapa etapa() const { return etapa_; }
    int codigo() const { return codigo_; }  // errno or CUPS' error code, when there is one

private:
    Etapa etapa_;
    int codigo_;
};

// How a designation is read: the port writer's way, the file-to-port channel's ("PRN" is the current
// printer there), or a spooler printer by name (the file-to-spool channel; empty: the default).
enum class ViaSaida { Porta, ArquivoPorta, Spool };

// What the calling thread brings to the run: its cancel flag (Cancela, a job asked to stop) and where
// notices go (a printer that does not answer status, said once).
struct ContextoSaida {
    std::function<bool()> cancelado;
    std::function<void(const QString&)> aviso;
    EtiquetaSaida etiqueta;
};

class Canal;
struct Desfecho;

class ExecucaoImpressao {
public:
    // Limits from the settings.
    ExecucaoImpressao();
    explicit ExecucaoImpressao(const zepra::PrinterTimeouts& limites);
    // Closes what is still open; the outcome still reaches the observer.
    ~ExecucaoImpressao();
    ExecucaoImpressao(const ExecucaoImpressao&) = delete;
    ExecucaoImpressao& operator=(const ExecucaoImpressao&) = delete;

    void setObservador(ObservadorSaida* observador);
    // The road of labels whose description names none.
    void setEstrada(const QString& estrada);

    // One label. Returns Enviada, or Pendente when its fate comes later. A failure of this label
    // raises EFalhaSaida (nothing of it, or not all of it, left); a cancel raises rtl::EAbort.
    // `titulo` names the label where a channel shows names (a spooler job, a printed document).
    SituacaoEtiqueta enviar(ViaSaida via, const QString& porta, const QByteArray& bytes, const ContextoSaida& contexto,
                            const QString& titulo = QString());
    // A label the caller sends by its own means (a command that copies a work file to the port): it is
    // counted and observed like the others; `envio` raising is its failure.
    SituacaoEtiqueta enviarPor(const QString& destino, const QByteArray& bytes, const ContextoSaida& contexto,
                               const std::function<void()>& envio);
    // Settles the pending labels now: a spooler job is sent and followed until it printed, a network
    // printer is asked whether it has them. The run goes on afterwards.
    ResumoSaida confirmar(const ContextoSaida& contexto);
    // Settles the pending labels (a cancelled run drops what the spooler has not been given yet) and
    // closes every port. A closed run can be used again: ports are opened anew.
    ResumoSaida fechar(const ContextoSaida& contexto);

    // The whole run so far; how many labels it was given (the number of the last one); and the fate
    // of label `numero`.
    ResumoSaida resumo() const;
    qint64 quantidade() const;
    SituacaoEtiqueta situacao(qint64 numero) const;
    QString erro(qint64 numero) const;

    // Jobs that share one run (the physical-check labels of one emission): each job reserves the run
    // when it is made and leaves it at its end; the one that leaves last gets true and closes it.
    void reservar();
    bool liberar();

    const zepra::PrinterTimeouts& limites() const { return limites_; }

private:
    Canal& canal(ViaSaida via, const QString& porta);
    Canal& abrirCanal(ViaSaida via, const QString& porta);
    SituacaoEtiqueta enviarNo(Canal& canal, const QString& porta, const QByteArray& bytes, const ContextoSaida& contexto,
                              const QString& titulo);
    // `primeira`: the label's own send, not a later settling.
    void registrar(qint64 numero, SituacaoEtiqueta situacao, const QString& erro, ResumoSaida* resumo, bool primeira,
                   int codigo = 0);
    void aplicar(const std::vector<Desfecho>& desfechos, ResumoSaida* resumo);

    mutable std::recursive_mutex mutex_;
    zepra::PrinterTimeouts limites_;
    ObservadorSaida* observador_ = nullptr;
    QString estrada_;
    std::map<QString, std::unique_ptr<Canal>> canais_;  // by the port they open
    QHash<QString, Canal*> designacoes_;                // by the designation as written
    std::vector<SituacaoEtiqueta> situacoes_;  // by label number - 1
    QHash<qint64, QString> erros_;
    ResumoSaida total_;
    int reservas_ = 0;
};

// Installs a run on the calling thread for as long as it lives (the previous one comes back after).
class EscopoImpressao {
public:
    explicit EscopoImpressao(ExecucaoImpressao& execucao, ContextoSaida contexto = {});
    ~EscopoImpressao();
    EscopoImpressao(const EscopoImpressao&) = delete;
    EscopoImpressao& operator=(const EscopoImpressao&) = delete;

    // The run of the calling thread; null when none.
    static EscopoImpressao* atual();

    // What the next labels are.
    void descrever(const EtiquetaSaida& etiqueta) { contexto_.etiqueta = etiqueta; }
    ExecucaoImpressao& execucao() { return execucao_; }
    const ContextoSaida& contexto() const { return contexto_; }

    SituacaoEtiqueta enviar(ViaSaida via, const QString& porta, const QByteArray& bytes, const QString& titulo = QString()) {
        return execucao_.enviar(via, porta, bytes, contexto_, titulo);
    }
    SituacaoEtiqueta enviarPor(const QString& destino, const QByteArray& bytes, const std::function<void()>& envio) {
        return execucao_.enviarPor(destino, bytes, contexto_, envio);
    }
    ResumoSaida confirmar() { return execucao_.confirmar(contexto_); }
    ResumoSaida fechar() { return execucao_.fechar(contexto_); }

private:
    ExecucaoImpressao& execucao_;
    ContextoSaida contexto_;
    EscopoImpressao* anterior_;
};

// Sends one label through the calling thread's run, or through a run of its own that is closed at
// once (a failure found at that close raises EFalhaSaida).
SituacaoEtiqueta EnviarEtiqueta(ViaSaida via, const QString& porta, const QByteArray& bytes,
                                const QString& titulo = QString());
// The same for a label the caller sends by its own means (ExecucaoImpressao::enviarPor).
SituacaoEtiqueta EnviarEtiquetaPor(const QString& destino, const QByteArray& bytes, const std::function<void()>& envio);

// Port designations of the spooler queues: "cups:QUEUE".
inline const QString kPrefixoFilaCups = QStringLiteral("cups:");
bool EhFilaCups(const QString& porta);
QString DesignacaoFilaCups(const QString& fila);
// A network printer's designation ("tcp://HOST:PORT", "HOST:PORT").
bool EhPortaRede(const QString& porta);

// Why the port at `caminho` (a file, FIFO or device) could not be opened or written, as far as the
// operator can act on it (erro: errno, 0 unknown); empty when nothing more is known.
QString CausaFalhaPorta(const QString& caminho, int erro, const zepra::PrinterTimeouts& limites);

}  // namespace labels
