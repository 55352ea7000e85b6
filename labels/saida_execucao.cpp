#include "labels/saida_execucao.h"

#include "labels/saida_impressora.h"
#include "platform/core/sysutils.h"
#include "platform/print/network_port.h"
#include "platform/print/port.h"
#include "platform/print/spooler.h"
#include "platform/print/text_printer.h"

#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

namespace labels {

struct Desfecho {
    qint64 numero = 0;  // 0: an error of the run that belongs to no label (a port that failed to close)
    SituacaoEtiqueta situacao = SituacaoEtiqueta::Pendente;
    QString erro;
    int codigo = 0;
};
using Desfechos = std::vector<Desfecho>;

// One port designation of a run.
class Canal {
public:
    virtual ~Canal() = default;
    // Sends one label: Enviada, or Pendente when its fate comes later. Labels settled on the way
    // (earlier ones confirmed, or lost with a connection) go to `resolvidos`. Raises EFalhaSaida, or
    // rtl::EAbort when cancelled.
    virtual SituacaoEtiqueta enviar(qint64 numero, const QByteArray& bytes, const ContextoSaida& contexto,
                                    const QString& titulo, Desfechos& resolvidos) = 0;
    // Settles the pending labels now.
    virtual void confirmar(const ContextoSaida&, Desfechos&) {}
    // Settles the pending labels and lets the port go.
    virtual void fechar(const ContextoSaida& contexto, Desfechos& resolvidos) { confirmar(contexto, resolvidos); }
};

namespace {

bool cancelado(const ContextoSaida& c) { return c.cancelado && c.cancelado(); }

// "15", "1,5": seconds as the operator reads them.
QString segundos(int ms) {
    if (ms % 1000 == 0) return QString::number(ms / 1000);
    return QString::number(ms / 1000.0, 'f', 1).replace(u'.', u',');
}

QString mensagemPorta(const QString& porta) {
    return QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
}

// A port that took the label in part or not at all: the channel's message and, on a line of its
// own, why.
QString mensagemEscrita(const QString& porta, const QString& caminho, int erro, const zepra::PrinterTimeouts& limites) {
    const QString causa = CausaFalhaPorta(caminho, erro, limites);
    return causa.isEmpty() ? mensagemPorta(porta) : mensagemPorta(porta) + u'\r' + causa;
}

QString mensagemSpool(const QString& inicio, int codigo) {
    return inicio + QStringLiteral("\r\rCódigo Técnico do Erro => ") + QString::number(codigo);
}

// ---- files, devices, the current printer -----------------------------------------------------

// A regular file: opened (and emptied) on the run's first label, every label appended.
class CanalArquivo : public Canal {
public:
    CanalArquivo(QString porta, QString caminho, bool criar, const zepra::PrinterTimeouts& limites)
        : porta_(std::move(porta)), caminho_(std::move(caminho)), criar_(criar), limites_(limites) {}

    SituacaoEtiqueta enviar(qint64, const QByteArray& bytes, const ContextoSaida&, const QString&, Desfechos&) override {
        // A port that could not be opened is tried again at the next label.
        if (!escritor_.isOpen() && !escritor_.open(caminho_, criar_)) {
            throw EFalhaSaida(EFalhaSaida::Etapa::Abrir, mensagemPorta(porta_), escritor_.error());
        }
        if (!escritor_.write(bytes)) {
            const int erro = escritor_.error();
            throw EFalhaSaida(EFalhaSaida::Etapa::Escrever, mensagemEscrita(porta_, caminho_, erro, limites_), erro);
        }
        return SituacaoEtiqueta::Enviada;
    }

    void fechar(const ContextoSaida&, Desfechos& resolvidos) override {
        if (escritor_.isOpen() && !escritor_.close()) {
            resolvidos.push_back({0, SituacaoEtiqueta::Falhou,
                                  mensagemEscrita(porta_, caminho_, escritor_.error(), limites_)});
        }
    }

private:
    QString porta_;
    QString caminho_;
    bool criar_;
    zepra::PrinterTimeouts limites_;
    print::PortWriter escritor_;
};

// A FIFO or a device: opened for each label (a printer may come and go between labels), never
// created, written with the write timeout and the cancel flag.
class CanalFluxo : public Canal {
public:
    CanalFluxo(QString porta, QString caminho, const zepra::PrinterTimeouts& limites)
        : porta_(std::move(porta)), caminho_(std::move(caminho)), limites_(limites) {}

    SituacaoEtiqueta enviar(qint64, const QByteArray& bytes, const ContextoSaida& contexto, const QString&,
                            Desfechos&) override {
        print::PortWriter w;
        w.setWriteTimeout(limites_.writeMs);
        w.setCancel(contexto.cancelado);
        if (!w.open(caminho_, false)) throw EFalhaSaida(EFalhaSaida::Etapa::Abrir, mensagemPorta(porta_), w.error());
        if (!w.write(bytes)) {
            const int erro = w.error();
            w.close();
            if (erro == ECANCELED) rtl::Abort();
            throw EFalhaSaida(EFalhaSaida::Etapa::Escrever, mensagemEscrita(porta_, caminho_, erro, limites_), erro);
        }
        if (!w.close()) throw EFalhaSaida(EFalhaSaida::Etapa::Fechar, mensagemPorta(porta_), w.error());
        return SituacaoEtiqueta::Enviada;
    }

private:
    QString porta_;
    QString caminho_;
    zepra::PrinterTimeouts limites_;
};

// The current printer as a text printer: the bytes are UTF-8 text, one document per label.
class CanalTexto : public Canal {
public:
    explicit CanalTexto(QString porta) : porta_(std::move(porta)) {}

    SituacaoEtiqueta enviar(qint64, const QByteArray& bytes, const ContextoSaida&, const QString& titulo,
                            Desfechos&) override {
        using E = EFalhaSaida::Etapa;
        print::TextPrinterStream impressora;
        if (!impressora.assign()) throw EFalhaSaida(E::Atribuir, mensagemPorta(porta_));
        if (!impressora.open(titulo)) throw EFalhaSaida(E::Abrir, mensagemPorta(porta_));
        if (!impressora.write(QString::fromUtf8(bytes))) throw EFalhaSaida(E::Escrever, mensagemPorta(porta_));
        if (!impressora.close()) throw EFalhaSaida(E::Fechar, mensagemPorta(porta_));
        return SituacaoEtiqueta::Enviada;
    }

private:
    QString porta_;
};

// ---- the spooler ------------------------------------------------------------------------------

// A spooler queue: looked up on the run's first label; the labels collected and sent as one job
// when the run is confirmed or closed, the job followed until it printed.
class CanalSpool : public Canal {
public:
    enum class Modo {
        Generico,    // the first queue whose name holds a part, else the default (the "GENERIC" port)
        Fila,        // a queue by name ("cups:QUEUE")
        Impressora,  // a printer by name, empty for the default (the file-to-spool channel)
    };
    CanalSpool(Modo modo, QString porta, QString nome, const zepra::PrinterTimeouts& limites)
        : modo_(modo), porta_(std::move(porta)), nome_(std::move(nome)), limites_(limites) {}

    SituacaoEtiqueta enviar(qint64 numero, const QByteArray& bytes, const ContextoSaida&, const QString& titulo,
                            Desfechos&) override {
        if (!spool_.isOpen()) abrir();
        if (titulo_.isEmpty()) titulo_ = titulo.isEmpty() ? QStringLiteral("Spooler Document Name") : titulo;
        if (!spool_.append(bytes)) {
            throw EFalhaSaida(etapa(EFalhaSaida::Etapa::Escrever),
                              mensagemSpool(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!"),
                                            spool_.error()),
                              spool_.error());
        }
        pendentes_.push_back(numero);
        return SituacaoEtiqueta::Pendente;
    }

    void confirmar(const ContextoSaida& contexto, Desfechos& resolvidos) override {
        if (pendentes_.empty()) return;
        auto todas = [&](SituacaoEtiqueta s, const QString& erro, int codigo = 0) {
            for (const qint64 n : pendentes_) resolvidos.push_back({n, s, erro, codigo});
            pendentes_.clear();
            titulo_.clear();
        };
        // A cancelled run gives the spooler nothing more: what was collected is not printed.
        if (cancelado(contexto)) {
            spool_.discard();
            todas(SituacaoEtiqueta::Cancelada, QStringLiteral("Impressão cancelada."));
            return;
        }
        const qint64 quantas = static_cast<qint64>(pendentes_.size());
        if (!spool_.submit(titulo_)) {
            const int codigo = spool_.error();
            spool_.discard();
            todas(SituacaoEtiqueta::Falhou,
                  mensagemSpool(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!"), codigo), codigo);
            return;
        }
        const int id = spool_.jobId();
        const print::JobOutcome o = print::followJob(spool_.queue(), id, limites_.jobStartMs, contexto.cancelado);
        using S = print::JobOutcome::State;
        switch (o.state) {
        case S::Completed: todas(SituacaoEtiqueta::Enviada, QString()); return;
        case S::Cancelled:
            print::cancelJob(spool_.queue(), id);
            todas(SituacaoEtiqueta::Cancelada, QStringLiteral("Impressão cancelada."));
            return;
        case S::Held:
        case S::Stopped:
        case S::NotStarted:
            // Left in the queue it could still print later, after the labels were reported as not printed.
            print::cancelJob(spool_.queue(), id);
            break;
        default: break;
        }
        todas(SituacaoEtiqueta::Falhou, mensagemTrabalho(id, quantas, o), o.error != 0 ? o.error : EIO);
    }

private:
    // The file-to-spool channel tells its steps apart; the spooler ports speak for the printer.
    EFalhaSaida::Etapa etapa(EFalhaSaida::Etapa propria) const {
        return modo_ == Modo::Impressora ? propria : EFalhaSaida::Etapa::Impressora;
    }

    void abrir() {
        QString destino;
        switch (modo_) {
        case Modo::Generico: destino = EscolherDestinoSpool(nome_); break;
        case Modo::Fila: destino = nome_; break;
        case Modo::Impressora: destino = nome_.isEmpty() ? print::defaultDestination() : nome_; break;
        }
        if (!destino.isEmpty() && spool_.open(destino)) {
            // A queue that takes no jobs, or is stopped, would keep the labels without printing them.
            if (!spool_.accepting()) {
                constexpr int kNaoAceita = 0x0506;  // CUPS: not accepting jobs
                throw EFalhaSaida(etapa(EFalhaSaida::Etapa::Abrir),
                                  mensagemSpool(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!"),
                                                kNaoAceita),
                                  kNaoAceita);
            }
            if (spool_.stopped()) {
                throw EFalhaSaida(etapa(EFalhaSaida::Etapa::Abrir),
                                  QStringLiteral("A fila de impressão ") + spool_.queue() +
                                      QStringLiteral(" está parada: a etiqueta não foi enviada."));
            }
            return;
        }
        const int codigo = destino.isEmpty() ? ENOENT : spool_.error();
        QString texto;
        switch (modo_) {
        case Modo::Generico:
            texto = QStringLiteral("Nenhuma fila de impressão atende a porta ") + porta_ +
                    QStringLiteral(": não há fila com \"GENERIC\" no nome nem impressora padrão.");
            break;
        case Modo::Fila:
            texto = QStringLiteral("A fila de impressão ") + nome_ + QStringLiteral(" não foi encontrada.");
            break;
        case Modo::Impressora:
            texto = QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou "
                                   "use impressão diretamente para porta da Impressora selecionando por exemplo a porta "
                                   "\"LPT1\"!");
            break;
        }
        throw EFalhaSaida(etapa(EFalhaSaida::Etapa::Atribuir), texto, codigo);
    }

    QString mensagemTrabalho(int id, qint64 quantas, const print::JobOutcome& o) const {
        using S = print::JobOutcome::State;
        if (o.state == S::Unknown) {
            return QStringLiteral("Não foi possível acompanhar o trabalho %1 da fila de impressão %2 (Código Técnico do "
                                  "Erro => %3): as etiquetas dele não foram confirmadas.")
                .arg(id)
                .arg(spool_.queue())
                .arg(o.error);
        }
        const QString motivo = o.message.isEmpty() ? o.reasons : o.message;
        const QString comMotivo = motivo.isEmpty() ? QString() : QStringLiteral(" (") + motivo + u')';
        QString fim;
        switch (o.state) {
        case S::Aborted: fim = QStringLiteral(" foi abortado pelo spooler") + comMotivo; break;
        case S::Canceled: fim = QStringLiteral(" foi cancelado no spooler") + comMotivo; break;
        case S::Held: fim = QStringLiteral(" foi retido pelo spooler") + comMotivo + QStringLiteral(" e cancelado"); break;
        case S::Stopped:
            fim = QStringLiteral(" parou com a impressora parada") + comMotivo + QStringLiteral(" e foi cancelado");
            break;
        default:
            fim = QStringLiteral(" não começou a ser impresso em ") + segundos(limites_.jobStartMs) +
                  QStringLiteral(" s e foi cancelado");
            break;
        }
        return QStringLiteral("O trabalho %1 da fila de impressão %2, com %3 etiqueta(s),")
                   .arg(id)
                   .arg(spool_.queue())
                   .arg(quantas) +
               fim + QStringLiteral(". As etiquetas dele não foram impressas.");
    }

    Modo modo_;
    QString porta_;
    QString nome_;
    zepra::PrinterTimeouts limites_;
    print::SpoolRun spool_;
    QString titulo_;
    std::vector<qint64> pendentes_;
};

// ---- network printers -------------------------------------------------------------------------

// Printers found not to answer status while taking every byte, for the life of the process: asked
// once, said once.
std::mutex g_semEstadoMutex;
QSet<QString> g_semEstado;

bool semEstado(const QString& alvo) {
    std::lock_guard lock(g_semEstadoMutex);
    return g_semEstado.contains(alvo);
}

void marcarSemEstado(const QString& alvo) {
    std::lock_guard lock(g_semEstadoMutex);
    g_semEstado.insert(alvo);
}

QString motivosNaoPronta(const print::PrinterStatus& s) {
    QStringList m;
    if (s.paperOut) m << QStringLiteral("sem papel");
    if (s.ribbonOut) m << QStringLiteral("sem ribbon");
    if (s.headOpen) m << QStringLiteral("cabeça de impressão aberta");
    if (s.paused) m << QStringLiteral("em pausa");
    if (s.bufferFull) m << QStringLiteral("memória de recepção cheia");
    if (s.corruptRam) m << QStringLiteral("memória corrompida");
    if (s.underTemperature) m << QStringLiteral("temperatura abaixo do mínimo");
    if (s.overTemperature) m << QStringLiteral("superaquecida");
    return m.join(QStringLiteral(", "));
}

// A network printer on one connection for the run. A label counts as sent once the printer has it:
// a printer that speaks status confirms what came before each answer to "~HS" (asked before the
// first label, every few seconds, and at the close); one that does not is trusted with what its TCP
// stack acknowledged. A dropped connection is made again once per label; what the printer had
// acknowledged before the drop counts as sent, the rest failed. A printer that stops taking bytes or
// stops answering has stalled: what it had not confirmed failed.
class CanalRede : public Canal {
public:
    CanalRede(print::NetworkAddress endereco, const zepra::PrinterTimeouts& limites)
        : alvo_(endereco.text()),
          limites_(limites),
          conexao_(endereco, print::NetworkTimeouts{limites.connectMs, limites.writeMs, limites.statusMs}) {}

    SituacaoEtiqueta enviar(qint64 numero, const QByteArray& bytes, const ContextoSaida& contexto, const QString&,
                            Desfechos& resolvidos) override {
        conexao_.setCancel(contexto.cancelado);
        bool refeita = false;
        auto refazer = [&](int erro) {
            if (refeita) {
                perdida(resolvidos);
                throw EFalhaSaida(EFalhaSaida::Etapa::Impressora,
                                  QStringLiteral("A conexão com a impressora ") + alvo_ +
                                      QStringLiteral(" caiu de novo ao enviar a etiqueta. A etiqueta não foi enviada."),
                                  erro);
            }
            refeita = true;
            perdida(resolvidos);
            conectar(true);
        };
        if (!conexao_.isOpen()) {
            conectar(false);
        } else if (conexao_.peerGone()) {
            refazer(ECONNRESET);
        }
        for (;;) {
            if (!bruto_ && (verificar_ || vencida())) {
                if (!verificarEstado(contexto, resolvidos)) {
                    refazer(conexao_.error());
                    continue;
                }
            }
            if (conexao_.send(bytes)) break;
            const int erro = conexao_.error();
            if (erro == ECANCELED) {
                // Part of the label may be on the connection: it goes with the connection.
                perdida(resolvidos);
                rtl::Abort();
            }
            if (erro == ETIMEDOUT) {
                parada(resolvidos);
                throw EFalhaSaida(EFalhaSaida::Etapa::Impressora,
                                  QStringLiteral("A impressora ") + alvo_ + QStringLiteral(" não recebeu dados por ") +
                                      segundos(limites_.writeMs) +
                                      QStringLiteral(" s: está parada. A etiqueta não foi enviada por inteiro."),
                                  erro);
            }
            refazer(erro);
        }
        pendentes_.push_back({numero, conexao_.written()});
        if (bruto_) confirmarAte(conexao_.acknowledged(), resolvidos);
        return SituacaoEtiqueta::Pendente;
    }

    void confirmar(const ContextoSaida& contexto, Desfechos& resolvidos) override {
        if (!conexao_.isOpen()) return;
        conexao_.setCancel(contexto.cancelado);
        if (bruto_) {
            if (conexao_.drain()) {
                confirmarAte(conexao_.written(), resolvidos);
                // It took every byte and never answered: a printer without status, not a stalled one.
                if (!respondeu_) marcarSemEstado(alvo_);
            } else if (conexao_.error() == ETIMEDOUT) {
                parada(resolvidos);
            } else {
                perdida(resolvidos);
            }
            return;
        }
        if (pendentes_.empty() && !vencida()) return;
        print::PrinterStatus estado;
        switch (conexao_.queryStatus(&estado)) {
        case print::NetworkPort::Status::Answered:
            confirmarAte(conexao_.written(), resolvidos);
            ultimaVerificacao_ = Relogio::now();
            verificar_ = !estado.ready();
            break;
        case print::NetworkPort::Status::NoAnswer: parada(resolvidos); break;
        case print::NetworkPort::Status::Failed: perdida(resolvidos); break;
        }
    }

    void fechar(const ContextoSaida& contexto, Desfechos& resolvidos) override {
        confirmar(contexto, resolvidos);
        conexao_.close();
    }

private:
    using Relogio = std::chrono::steady_clock;
    struct Pendente {
        qint64 numero;
        qint64 fim;  // bytes sent on the connection up to the label's end
    };

    bool vencida() const {
        return Relogio::now() - ultimaVerificacao_ >= std::chrono::milliseconds(limites_.statusIntervalMs);
    }

    void conectar(bool aposQueda) {
        if (!conexao_.connect()) {
            const int erro = conexao_.error();
            if (erro == ECANCELED) rtl::Abort();
            QString causa;
            if (!conexao_.nameError().isEmpty()) {
                causa = QStringLiteral("o nome não foi encontrado (") + conexao_.nameError() + u')';
            } else if (erro == ECONNREFUSED) {
                causa = QStringLiteral("a conexão foi recusada");
            } else if (erro == ETIMEDOUT) {
                causa = QStringLiteral("não respondeu em ") + segundos(limites_.connectMs) + QStringLiteral(" s");
            } else if (erro == EHOSTUNREACH || erro == ENETUNREACH) {
                causa = QStringLiteral("o endereço não pode ser alcançado");
            } else {
                causa = QString::fromLocal8Bit(std::strerror(erro));
            }
            const QString inicio = aposQueda ? QStringLiteral("A conexão com a impressora ") + alvo_ +
                                                   QStringLiteral(" caiu e não pôde ser refeita: ")
                                             : QStringLiteral("Não foi possível conectar à impressora ") + alvo_ +
                                                   QStringLiteral(": ");
            throw EFalhaSaida(EFalhaSaida::Etapa::Impressora,
                              inicio + causa + QStringLiteral(". A etiqueta não foi enviada."), erro);
        }
        if (semEstado(alvo_)) bruto_ = true;
        verificar_ = !bruto_;
    }

    // False when the connection broke while asking.
    bool verificarEstado(const ContextoSaida& contexto, Desfechos& resolvidos) {
        print::PrinterStatus estado;
        switch (conexao_.queryStatus(&estado)) {
        case print::NetworkPort::Status::Answered:
            respondeu_ = true;
            ultimaVerificacao_ = Relogio::now();
            // Everything before the query was read by the printer.
            confirmarAte(conexao_.written(), resolvidos);
            verificar_ = !estado.ready();
            if (verificar_) {
                throw EFalhaSaida(EFalhaSaida::Etapa::Impressora,
                                  QStringLiteral("A impressora ") + alvo_ + QStringLiteral(" não está pronta: ") +
                                      motivosNaoPronta(estado) + QStringLiteral(". A etiqueta não foi enviada."));
            }
            return true;
        case print::NetworkPort::Status::NoAnswer:
            if (respondeu_) {
                parada(resolvidos);
                throw EFalhaSaida(EFalhaSaida::Etapa::Impressora,
                                  QStringLiteral("A impressora ") + alvo_ +
                                      QStringLiteral(" deixou de responder à consulta de estado (") +
                                      segundos(limites_.statusMs) +
                                      QStringLiteral(" s sem resposta): está parada. A etiqueta não foi enviada."),
                                  ETIMEDOUT);
            }
            // Some printers do not speak status: this one takes raw bytes only. It is remembered once it
            // has taken a run's bytes (a stalled printer does not answer either).
            bruto_ = true;
            if (contexto.aviso) {
                contexto.aviso(QStringLiteral("A impressora ") + alvo_ +
                               QStringLiteral(" não respondeu à consulta de estado (~HS) em ") +
                               segundos(limites_.statusMs) +
                               QStringLiteral(" s: as etiquetas seguem para ela sem verificação de estado."));
            }
            return true;
        case print::NetworkPort::Status::Failed:
            if (conexao_.error() == ECANCELED) {
                perdida(resolvidos);
                rtl::Abort();
            }
            return false;
        }
        return false;
    }

    void confirmarAte(qint64 fim, Desfechos& resolvidos) {
        while (!pendentes_.empty() && pendentes_.front().fim <= fim) {
            resolvidos.push_back({pendentes_.front().numero, SituacaoEtiqueta::Enviada, QString()});
            pendentes_.pop_front();
        }
    }

    void falharPendentes(const QString& erro, Desfechos& resolvidos) {
        for (const Pendente& p : pendentes_) resolvidos.push_back({p.numero, SituacaoEtiqueta::Falhou, erro});
        pendentes_.clear();
    }

    // The connection dropped (or is dropped here): what the printer acknowledged counts.
    void perdida(Desfechos& resolvidos) {
        confirmarAte(conexao_.acknowledged(), resolvidos);
        falharPendentes(QStringLiteral("A conexão com a impressora ") + alvo_ +
                            QStringLiteral(" caiu antes de a impressora receber esta etiqueta."),
                        resolvidos);
        conexao_.close();
    }

    // The printer stalled: only what it confirmed counts (for a printer without status, what it
    // acknowledged).
    void parada(Desfechos& resolvidos) {
        if (bruto_) confirmarAte(conexao_.acknowledged(), resolvidos);
        falharPendentes(QStringLiteral("A impressora ") + alvo_ +
                            QStringLiteral(" parou antes de confirmar o recebimento desta etiqueta."),
                        resolvidos);
        conexao_.close();
        verificar_ = !bruto_;
    }

    QString alvo_;
    zepra::PrinterTimeouts limites_;
    print::NetworkPort conexao_;
    bool bruto_ = false;       // the printer does not answer status
    bool respondeu_ = false;   // it answered at least once in this run
    bool verificar_ = true;    // ask before the next label
    Relogio::time_point ultimaVerificacao_{};
    std::deque<Pendente> pendentes_;
};

// A label sent by the caller's own means.
class CanalProprio : public Canal {
public:
    explicit CanalProprio(const std::function<void()>& envio) : envio_(envio) {}
    SituacaoEtiqueta enviar(qint64, const QByteArray&, const ContextoSaida&, const QString&, Desfechos&) override {
        envio_();
        return SituacaoEtiqueta::Enviada;
    }

private:
    const std::function<void()>& envio_;
};

thread_local EscopoImpressao* t_escopo = nullptr;

}  // namespace

// ---- the run ----------------------------------------------------------------------------------

ExecucaoImpressao::ExecucaoImpressao() : ExecucaoImpressao(zepra::Settings::instance().printerTimeouts()) {}

ExecucaoImpressao::ExecucaoImpressao(const zepra::PrinterTimeouts& limites) : limites_(limites) {}

ExecucaoImpressao::~ExecucaoImpressao() {
    try {
        fechar(ContextoSaida{});
    } catch (...) {
    }
}

void ExecucaoImpressao::setObservador(ObservadorSaida* observador) {
    std::lock_guard lock(mutex_);
    observador_ = observador;
}

void ExecucaoImpressao::setEstrada(const QString& estrada) {
    std::lock_guard lock(mutex_);
    estrada_ = estrada;
}

Canal& ExecucaoImpressao::canal(ViaSaida via, const QString& porta) {
    // The designation is read once per run; later labels find their port at once.
    const QString designacao = QString::number(static_cast<int>(via)) + u'|' + porta;
    if (Canal* conhecido = designacoes_.value(designacao)) return *conhecido;
    Canal& c = abrirCanal(via, porta);
    designacoes_.insert(designacao, &c);
    return c;
}

Canal& ExecucaoImpressao::abrirCanal(ViaSaida via, const QString& porta) {
    using Modo = CanalSpool::Modo;
    QString chave;
    std::unique_ptr<Canal> novo;
    if (via == ViaSaida::Spool) {
        chave = QStringLiteral("impressora|") + porta;
        if (!canais_.count(chave)) novo = std::make_unique<CanalSpool>(Modo::Impressora, porta, porta, limites_);
    } else if (rtl::AnsiUpperCase(porta) == QStringLiteral("GENERIC")) {
        // The port writer looks for "Generic"; the file-to-port channel for the port as written.
        const QString parte = via == ViaSaida::Porta ? QStringLiteral("Generic") : porta;
        chave = QStringLiteral("generic|") + parte;
        if (!canais_.count(chave)) novo = std::make_unique<CanalSpool>(Modo::Generico, porta, parte, limites_);
    } else if (porta == QStringLiteral("TSPRN") || (via == ViaSaida::ArquivoPorta && porta == QStringLiteral("PRN"))) {
        chave = QStringLiteral("texto|") + porta;
        if (!canais_.count(chave)) novo = std::make_unique<CanalTexto>(porta);
    } else if (EhFilaCups(porta)) {
        const QString fila = porta.mid(kPrefixoFilaCups.size()).trimmed();
        chave = QStringLiteral("fila|") + fila;
        if (!canais_.count(chave)) novo = std::make_unique<CanalSpool>(Modo::Fila, porta, fila, limites_);
    } else if (const auto endereco = print::parseNetworkAddress(porta)) {
        chave = QStringLiteral("rede|") + endereco->text();
        if (!canais_.count(chave)) novo = std::make_unique<CanalRede>(*endereco, limites_);
    } else {
        // A DOS name goes to its device, which is never created; any other text is a path.
        const QString caminho = zepra::Settings::instance().portDevice(porta);
        const bool dispositivo = caminho != porta;
        chave = QStringLiteral("porta|") + caminho;
        if (!canais_.count(chave)) {
            const print::PathKind tipo = print::pathKind(caminho);
            if (tipo == print::PathKind::File || (tipo == print::PathKind::Missing && !dispositivo)) {
                novo = std::make_unique<CanalArquivo>(porta, caminho, !dispositivo, limites_);
            } else {
                novo = std::make_unique<CanalFluxo>(porta, caminho, limites_);
            }
        }
    }
    if (novo) canais_.emplace(chave, std::move(novo));
    return *canais_.at(chave);
}

void ExecucaoImpressao::registrar(qint64 numero, SituacaoEtiqueta situacao, const QString& erro, ResumoSaida* resumo,
                                  bool primeira, int codigo) {
    auto contar = [&](ResumoSaida& r, bool tardia) {
        switch (situacao) {
        case SituacaoEtiqueta::Enviada: ++r.enviadas; break;
        case SituacaoEtiqueta::Falhou: ++r.falhas; break;
        case SituacaoEtiqueta::Cancelada: ++r.canceladas; break;
        case SituacaoEtiqueta::Pendente: return;
        }
        if (tardia && situacao != SituacaoEtiqueta::Enviada) ++r.tardias;
        if (!erro.isEmpty() && !r.erros.contains(erro)) r.erros << erro;
        if (r.codigo == 0) r.codigo = codigo;
    };
    if (numero <= 0) {
        // An error of the run itself: told, counted against no label.
        for (ResumoSaida* r : {&total_, resumo}) {
            if (r && !r->erros.contains(erro)) r->erros << erro;
        }
        return;
    }
    SituacaoEtiqueta& atual = situacoes_[static_cast<size_t>(numero - 1)];
    // A label settled after it was handed over as pending.
    const bool tardia = !primeira && atual == SituacaoEtiqueta::Pendente;
    atual = situacao;
    if (situacao == SituacaoEtiqueta::Falhou || situacao == SituacaoEtiqueta::Cancelada) erros_.insert(numero, erro);
    contar(total_, tardia);
    if (resumo) contar(*resumo, tardia);
    if (observador_ && situacao != SituacaoEtiqueta::Pendente) observador_->concluida(numero, situacao, erro);
}

void ExecucaoImpressao::aplicar(const std::vector<Desfecho>& desfechos, ResumoSaida* resumo) {
    for (const Desfecho& d : desfechos) registrar(d.numero, d.situacao, d.erro, resumo, false, d.codigo);
}

SituacaoEtiqueta ExecucaoImpressao::enviar(ViaSaida via, const QString& porta, const QByteArray& bytes,
                                           const ContextoSaida& contexto, const QString& titulo) {
    std::lock_guard lock(mutex_);
    return enviarNo(canal(via, porta), porta, bytes, contexto, titulo);
}

SituacaoEtiqueta ExecucaoImpressao::enviarPor(const QString& destino, const QByteArray& bytes,
                                              const ContextoSaida& contexto, const std::function<void()>& envio) {
    std::lock_guard lock(mutex_);
    CanalProprio proprio(envio);
    return enviarNo(proprio, destino, bytes, contexto, QString());
}

SituacaoEtiqueta ExecucaoImpressao::enviarNo(Canal& c, const QString& porta, const QByteArray& bytes,
                                             const ContextoSaida& contexto, const QString& titulo) {
    situacoes_.push_back(SituacaoEtiqueta::Pendente);
    const qint64 numero = static_cast<qint64>(situacoes_.size());
    if (observador_) {
        EtiquetaSaida etiqueta = contexto.etiqueta;
        if (etiqueta.estrada.isEmpty()) etiqueta.estrada = estrada_;
        observador_->enviando(numero, etiqueta, porta, bytes);
    }
    // A stop asked for while the label is on its way ends it only where the printer keeps it waiting:
    // callers stop between labels themselves.
    const QString cancelada = QStringLiteral("Impressão cancelada.");
    Desfechos resolvidos;
    try {
        const SituacaoEtiqueta s = c.enviar(numero, bytes, contexto, titulo, resolvidos);
        // This label first: a confirmation in `resolvidos` may settle it already.
        registrar(numero, s == SituacaoEtiqueta::Enviada ? s : SituacaoEtiqueta::Pendente, QString(), nullptr, true);
        aplicar(resolvidos, nullptr);
        return situacoes_[static_cast<size_t>(numero - 1)];
    } catch (const rtl::EAbort&) {
        aplicar(resolvidos, nullptr);
        registrar(numero, SituacaoEtiqueta::Cancelada, cancelada, nullptr, true);
        throw;
    } catch (const EFalhaSaida& e) {
        aplicar(resolvidos, nullptr);
        registrar(numero, SituacaoEtiqueta::Falhou, e.message(), nullptr, true, e.codigo());
        throw;
    } catch (const rtl::Exception& e) {
        aplicar(resolvidos, nullptr);
        registrar(numero, SituacaoEtiqueta::Falhou, e.message(), nullptr, true);
        throw;
    } catch (const std::exception& e) {
        aplicar(resolvidos, nullptr);
        registrar(numero, SituacaoEtiqueta::Falhou, QString::fromUtf8(e.what()), nullptr, true);
        throw;
    }
}

ResumoSaida ExecucaoImpressao::confirmar(const ContextoSaida& contexto) {
    std::lock_guard lock(mutex_);
    ResumoSaida resumo;
    for (auto& [chave, c] : canais_) {
        Desfechos resolvidos;
        c->confirmar(contexto, resolvidos);
        aplicar(resolvidos, &resumo);
    }
    return resumo;
}

ResumoSaida ExecucaoImpressao::fechar(const ContextoSaida& contexto) {
    std::lock_guard lock(mutex_);
    ResumoSaida resumo;
    for (auto& [chave, c] : canais_) {
        Desfechos resolvidos;
        try {
            c->fechar(contexto, resolvidos);
        } catch (...) {
            // Closing settles what it can; nothing may escape a close.
        }
        aplicar(resolvidos, &resumo);
    }
    designacoes_.clear();
    canais_.clear();
    return resumo;
}

ResumoSaida ExecucaoImpressao::resumo() const {
    std::lock_guard lock(mutex_);
    return total_;
}

qint64 ExecucaoImpressao::quantidade() const {
    std::lock_guard lock(mutex_);
    return static_cast<qint64>(situacoes_.size());
}

SituacaoEtiqueta ExecucaoImpressao::situacao(qint64 numero) const {
    std::lock_guard lock(mutex_);
    if (numero <= 0 || numero > static_cast<qint64>(situacoes_.size())) return SituacaoEtiqueta::Pendente;
    return situacoes_[static_cast<size_t>(numero - 1)];
}

QString ExecucaoImpressao::erro(qint64 numero) const {
    std::lock_guard lock(mutex_);
    return erros_.value(numero);
}

void ExecucaoImpressao::reservar() {
    std::lock_guard lock(mutex_);
    ++reservas_;
}

bool ExecucaoImpressao::liberar() {
    std::lock_guard lock(mutex_);
    return --reservas_ == 0;
}

// ---- the thread's run -------------------------------------------------------------------------

EscopoImpressao::EscopoImpressao(ExecucaoImpressao& execucao, ContextoSaida contexto)
    : execucao_(execucao), contexto_(std::move(contexto)), anterior_(t_escopo) {
    t_escopo = this;
}

EscopoImpressao::~EscopoImpressao() { t_escopo = anterior_; }

EscopoImpressao* EscopoImpressao::atual() { return t_escopo; }

SituacaoEtiqueta EnviarEtiqueta(ViaSaida via, const QString& porta, const QByteArray& bytes, const QString& titulo) {
    if (EscopoImpressao* escopo = EscopoImpressao::atual()) return escopo->enviar(via, porta, bytes, titulo);
    ExecucaoImpressao propria;
    EscopoImpressao escopo(propria);
    escopo.enviar(via, porta, bytes, titulo);
    const ResumoSaida resumo = escopo.fechar();
    if (!resumo.ok()) throw EFalhaSaida(EFalhaSaida::Etapa::Impressora, resumo.texto(), resumo.codigo);
    return SituacaoEtiqueta::Enviada;
}

SituacaoEtiqueta EnviarEtiquetaPor(const QString& destino, const QByteArray& bytes, const std::function<void()>& envio) {
    if (EscopoImpressao* escopo = EscopoImpressao::atual()) return escopo->enviarPor(destino, bytes, envio);
    ExecucaoImpressao propria;
    return propria.enviarPor(destino, bytes, ContextoSaida{}, envio);
}

bool EhFilaCups(const QString& porta) {
    return porta.startsWith(kPrefixoFilaCups, Qt::CaseInsensitive) && porta.size() > kPrefixoFilaCups.size();
}

QString DesignacaoFilaCups(const QString& fila) { return kPrefixoFilaCups + fila; }

bool EhPortaRede(const QString& porta) { return print::parseNetworkAddress(porta).has_value(); }

QString CausaFalhaPorta(const QString& caminho, int erro, const zepra::PrinterTimeouts& limites) {
    const QFileInfo info(caminho);
    const QString pasta = info.path();
    if ((erro == ENOENT || erro == 0) && !QFileInfo(pasta).isDir()) {
        return QStringLiteral("A pasta \"") + pasta + QStringLiteral("\" não existe.");
    }
    switch (erro) {
    case 0: break;
    case ENOENT: return QStringLiteral("O dispositivo não existe.");
    case EACCES:
    case EPERM: return QStringLiteral("Sem permissão para gravar nela.");
    case EISDIR: return QStringLiteral("É uma pasta, não uma porta.");
    case ENOTDIR: return QStringLiteral("Parte do caminho não é uma pasta.");
    case ENXIO: return QStringLiteral("A impressora não está pronta (ninguém lê a porta).");
    case EROFS: return QStringLiteral("O disco é somente leitura.");
    case ENOSPC: return QStringLiteral("Não há espaço no disco.");
    case EBUSY: return QStringLiteral("A porta está ocupada.");
    case EPIPE: return QStringLiteral("A impressora deixou de ler a porta.");
    case ETIMEDOUT:
        return QStringLiteral("A impressora não recebeu dados por ") + segundos(limites.writeMs) +
               QStringLiteral(" s: está parada ou desligada.");
    case EIO: return QStringLiteral("Erro de entrada e saída na porta.");
    default:
        return QStringLiteral("Erro do sistema ") + QString::number(erro) + QStringLiteral(" (") +
               QString::fromLocal8Bit(std::strerror(erro)) + QStringLiteral(").");
    }
    if (info.isDir()) return QStringLiteral("É uma pasta, não uma porta.");
    if (info.exists() && !info.isWritable()) return QStringLiteral("Sem permissão para gravar nela.");
    return QString();
}

}  // namespace labels
