#pragma once
// The part of the label generator that turns a field layout into lines and sends label files to the
// printer: the line query of a field layout (MontarColunaCampo, MontarConsultaLinhas), its folding
// into lines (GerarLinhasEtiqueta), the file channels (ImprimirArquivoPorta, ImprimirArquivoSpool)
// and the generator's message step (MostrarMensagem). TGeraEtiquetaTesteira derives from it.
//
// Thread contract: an object belongs to its worker thread. MostrarMensagem hands the message to the
// main thread through the synchronizer and waits for the operator; the message is shown by the
// screen of labels/tela_etiqueta.h.

#include "platform/app/fix_critical_section.h"
#include "platform/db/db.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>

namespace labels {

class TGeradorEtiquetaBase {
public:
    // Runs a function on the main thread while the caller waits (app::Thread::synchronize by default).
    using Synchronizer = std::function<void(const std::function<void()>&)>;

    explicit TGeradorEtiquetaBase(Synchronizer synchronizer = {});
    virtual ~TGeradorEtiquetaBase();

    // The layout being rendered has Unicode ("U") fields.
    bool Impressaodll = false;
    // The next message: text, font size, error sound. The sound flag is also the failure flag of
    // ImprimirArquivoPorta.
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;

    // Shows mensagemSincronizada in the standard message dialog on the main thread and waits. The
    // printer lock the job holds is let go while the operator reads: other jobs print meanwhile.
    void MostrarMensagem();
    // Sets the three message fields and runs MostrarMensagem.
    void Mensagem(const QString& texto, int tamanhoFonte, bool somErro = true);

    // One select-list expression for the current row of the field list (`campos`, the field-list
    // query) over the opened data query `dados`; empty when the column's type has none. A "U" field
    // sets Impressaodll. Raises when a variable field names no column of `dados`.
    QString MontarColunaCampo(db::Query& campos, db::Query& dados);

    // Runs the field-list query of the layout on the data query's database and returns the line
    // query. The data SQL is sqlFixaImpressao trimmed when not blank, else sqlLayout as stored.
    QString MontarConsultaLinhas(double idLayout, const QString& sqlLayout, db::Query& dados,
                                 const QString& sqlFixaImpressao = QString());

    // Gives the line query the data query's parameters: names, types and values.
    static void CopiarParametros(db::Query& dados, db::Query& linhas);

    struct TLinhasEtiqueta {
        QStringList linhas;    // line mode: the lines as written, trimmed
        QString textoUnicode;  // Unicode mode: all values joined
    };
    // Folds the opened line query. Line mode writes every line to `arquivo` (when given) in the ANSI
    // code page followed by CR LF; a write failure raises. Unicode mode writes nothing.
    TLinhasEtiqueta GerarLinhasEtiqueta(db::Query& linhas, bool unicode, QIODevice* arquivo = nullptr);

    // Sends a label file to a port as one line. Returns the sound flag: false when sent (or when the
    // file was empty), true when anything failed or the file does not exist.
    bool ImprimirArquivoPorta(const QString& arquivo, const QString& porta);
    // Sends a label file byte for byte as a spool job of `impressora` (empty: the current printer).
    // Returns 0 when the job was scheduled, otherwise the error code of the failing step.
    int ImprimirArquivoSpool(const QString& arquivo, const QString& impressora);

    // Text of the field-list query (also used by tests that watch statements).
    static QStringList SqlListaCampos();

protected:
    // The printer lock the job holds (null: none).
    app::TFixCriticalSection* travaImpressora_ = nullptr;

private:
    Synchronizer synchronizer_;
};

}  // namespace labels
