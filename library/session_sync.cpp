#include "library/session_sync.h"

#include "data/datamodule_library.h"
#include "platform/app/application.h"
#include "platform/core/sysutils.h"
#include "ui/framework/U_Erro.h"
#include "ui/framework/idioma.h"
#include "ui/framework/library_objects.h"

namespace zepra {

QString LeParametrosSessao() {
    db::Query query(QStringLiteral("Data_Base"));
    query.sql() << QStringLiteral("select * from zepra.zepra_session where name like '*BDE*%' order by n_value");
    query.open();
    QStringList lines;
    while (!query.eof()) {
        QString name = query.fieldByName(QStringLiteral("name")).asString();
        name.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        lines << name + QLatin1Char('=') + query.fieldByName(QStringLiteral("c_value")).asString();
        query.next();
    }
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");

    query.close();
    query.sql().clear();
    query.sql() << QStringLiteral("delete zepra.zepra_session where name like '*BDE*%'");
    query.execSQL();
    return text;
}

void SincronizarSessao(app::Application& application, db::DbHandle handle) {
    application.setExceptionHandler([](const std::exception& e) {
        if (ui::F_Erro) ui::F_Erro->Translate(e);
    });

    db::Database& database = DataModule_Library->Database1;
    database.closeDataSets();
    database.close();
    database.setHandle(handle);  // the connect handler does not run for an adopted handle

    const QString parameters = LeParametrosSessao();

    database.setHandle(nullptr);
    // As a string list takes a text: one entry a line, the final line break ending the last one.
    QStringList list = parameters.split(QStringLiteral("\r\n"));
    if (!list.isEmpty() && list.constLast().isEmpty()) list.removeLast();
    database.params() = list;
    database.setHandle(handle);

    DataModule_Library->siLangDispatcher_Main.setActiveLanguage(
        rtl::StrToIntDef(database.paramValue(QStringLiteral("LANGUAGE")), 1));
    // Qt's standard dialogs (message box buttons, the print dialog) speak the session's language.
    ui::SelecionarIdioma(DataModule_Library->siLangDispatcher_Main.ActiveLanguage());
}

}  // namespace zepra
