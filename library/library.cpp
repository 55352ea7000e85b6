// The plug-in: load and unload, the three exports, and the adoption of the host's session.

#include "library/zepra_etiquetas.h"
#include "library/session_sync.h"

#include "data/datamodule_library.h"
#include "features/supply_labels/U_EtiquetaCodigoBarraSuprimentos.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/app/application.h"
#include "platform/app/fix_critical_section.h"
#include "platform/app/thread.h"
#include "platform/core/exceptions.h"
#include "platform/core/export_error.h"
#include "platform/core/sysutils.h"
#include "ui/framework/C_PesquisaGlobal.h"
#include "ui/framework/C_PesquisaGlobal2.h"
#include "ui/framework/C_PesquisaGlobal5.h"
#include "ui/framework/C_PesquisaGlobal5Report.h"
#include "ui/framework/U_Erro.h"
#include "ui/framework/idioma.h"
#include "ui/framework/library_objects.h"
#include "ui/framework/tela_etiqueta.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <memory>

namespace {

// The library's application object; it owns the library-wide objects that LibExit leaves behind.
app::Application* g_application = nullptr;
bool g_objectsCreated = false;
// The multi-select dialog is not freed by LibExit: it goes with the application object.
QPointer<QWidget> g_pesquisaReport;

void createLibraryObjects() {
    if (g_objectsCreated) return;
    g_objectsCreated = true;
    // In the order of the library's objects table; each is reachable through its reference.
    ui::F_PesquisaGlobal = g_application->own(new ui::TF_PesquisaGlobal());
    ui::F_PesquisaGlobal2 = g_application->own(new ui::TF_PesquisaGlobal2());
    ui::F_PesquisaGlobal5 = g_application->own(new ui::TF_PesquisaGlobal5());
    ui::F_PesquisaGlobal5Report = g_application->own(new ui::TF_PesquisaGlobal5Report());
    g_pesquisaReport = ui::F_PesquisaGlobal5Report;
    ui::F_Erro = g_application->own(new ui::TF_Erro());
    // The data module's create handler loads the translation file; it touches no database. A file
    // that cannot be read is reported as errors in create handlers are, and loading goes on.
    zepra::TDataModule_Library::createErrorHandler() = [](const rtl::Exception& e) {
        app::Application::showException(e);
    };
    new zepra::TDataModule_Library();  // sets zepra::DataModule_Library
    rtl::FormatSettings::instance().shortDateFormat = QStringLiteral("dd/mm/yyyy");
}

// Widgets need a QApplication: a host that had none when it loaded the library gets the objects
// when its first export runs, in the same order.
void ensureLibraryObjects() {
    if (!QApplication::instance()) {
        throw rtl::Exception(QStringLiteral("The host has no QApplication: the library needs one on its user-interface thread."));
    }
    createLibraryObjects();
}

// Runs an export body: nothing escapes it; a failure is left on the export-error channel.
template <class Fn>
void runExport(Fn&& fn) noexcept {
    rtl::clearExportError();
    try {
        fn();
    } catch (const rtl::EAbort&) {
        // A silent abort stays silent, also towards the host.
    } catch (const rtl::Exception& e) {
        rtl::setExportError(e.message());
    } catch (const std::exception& e) {
        rtl::setExportError(QString::fromUtf8(e.what()));
    } catch (...) {
        rtl::setExportError(QStringLiteral("Unknown error"));
    }
}

template <class T>
void freeReference(T*& reference) {
    T* object = reference;
    reference = nullptr;
    delete object;
}

__attribute__((constructor)) void libraryLoad() {
    // Unit initialisation: the process-wide printer lock first.
    app::CreatePrinterLock();
    // Label jobs report on widgets and in the standard message dialog (nothing is created yet).
    ui::InstalarTelaEtiqueta();
    g_application = new app::Application();
    app::Application::setCurrent(g_application);
    if (QApplication::instance()) {
        try {
            createLibraryObjects();
        } catch (const std::exception& e) {
            app::Application::showException(e);
        }
    }
    rtl::FormatSettings::instance().shortDateFormat = QStringLiteral("dd/mm/yyyy");
}

__attribute__((destructor)) void libraryUnload() {
    // With the QApplication already gone (a host that exits without unloading) widgets can no
    // longer be destroyed safely: the process is ending anyway.
    if (QApplication::instance()) {
        // Label jobs still printing finish their label; no code of ours may run after unload, so
        // their bodies, their threads and their self-deletion are all waited for.
        labels::TGeraEtiquetaTesteira::EncerrarTodos();
        // Non-modal screens live until unload; each stops and waits for its worker.
        supply::LiberarFormularios();
        while (app::Thread::activeCount() > 0) {
            app::Thread::checkSynchronize();
            QThread::msleep(5);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // Qt's translation lives in this library: the application must not keep it.
        ui::LiberarIdioma();
        if (app::Application::current() == g_application) app::Application::setCurrent(nullptr);
        delete g_application;  // frees what LibExit left, the multi-select dialog among them
        ui::F_PesquisaGlobal5Report = nullptr;
        freeReference(zepra::DataModule_Library);
    }
    g_application = nullptr;
    labels::DefinirTelaEtiqueta(nullptr);
    app::FreePrinterLock();
}

}  // namespace

extern "C" {

ZEPRA_EXPORT void DBSync(void* /*unused1*/, void* dbHandle, void* /*unused3*/) {
    runExport([&] {
        ensureLibraryObjects();
        zepra::SincronizarSessao(*g_application, static_cast<db::DbHandle>(dbHandle));
    });
}

ZEPRA_EXPORT void Ex_F_EtiquetaCodigoBarraSuprimentos(void* /*unused1*/, ZepraBoolean Modal) {
    runExport([&] {
        ensureLibraryObjects();
        supply::Ex_F_EtiquetaCodigoBarraSuprimentos(Modal != 0);
    });
}

ZEPRA_EXPORT void LibExit(void) {
    runExport([&] {
        if (!g_objectsCreated) return;
        // Jobs use the database the data module holds.
        labels::TGeraEtiquetaTesteira::EncerrarTodos();
        freeReference(ui::F_PesquisaGlobal);
        freeReference(ui::F_PesquisaGlobal2);
        freeReference(ui::F_PesquisaGlobal5);
        freeReference(ui::F_Erro);
        freeReference(zepra::DataModule_Library);
        // The control pack needs no finalisation of its own here.
    });
}

}  // extern "C"
