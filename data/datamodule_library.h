#pragma once
// The data module: the library's one connection (`Database1`, alias "Data_Base"), the translation
// dispatcher and the control-pack localizer.
//
// Thread contract: created and freed on the user-interface thread. Database1's connection is shared
// by every thread; the dispatcher and the localizer are used on the user-interface thread only.

#include "data/settings.h"
#include "platform/db/db.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

namespace rtl {
class Exception;
}

namespace zepra {

// The translation dispatcher: languages numbered from 1 and the active one.
class TsiLangDispatcher {
public:
    QStringList LangNames() const;               // "Portuguese", "Spanish", "English"
    QString DesignLanguage() const;              // "Portuguese"
    int ActiveLanguage() const { return active_; }
    // A number outside the list selects the design language (1).
    void setActiveLanguage(int language);
    // Called after the active language changed; translated screens follow it from here.
    std::function<void(int)> onLanguageChanged;

private:
    int active_ = 1;
};

// The control pack's localizer. The file is INI text: each section is one language (in file order,
// for example [1033] then [1046]); its keys are the built-in texts' names and its values their
// translations (optionally in double quotes).
class TcxLocalizer {
public:
    // Reads the file; raises rtl::Exception when it cannot be read. Does not change the selection.
    void LoadFromFile(const QString& fileName);
    QStringList Languages() const;  // section names in file order
    // Selects the language at this position (0-based) and activates the localizer; raises
    // rtl::Exception "List index out of bounds (N)" when the file has no such language.
    void setLanguageIndex(int index);
    int LanguageIndex() const { return index_; }
    bool Active() const { return active_; }
    const QString& FileName() const { return fileName_; }

    // The translated text of a built-in text; builtIn when inactive or not translated.
    QString translate(const QString& key, const QString& builtIn) const;

private:
    QString fileName_;
    QList<QPair<QString, QHash<QString, QString>>> languages_;
    int index_ = -1;
    bool active_ = false;
};

class TDataModule_Library {
public:
    // Runs DataModuleCreate; its errors go to createErrorHandler() and creation goes on.
    explicit TDataModule_Library(const Settings& settings = Settings::instance());
    ~TDataModule_Library();
    TDataModule_Library(const TDataModule_Library&) = delete;
    TDataModule_Library& operator=(const TDataModule_Library&) = delete;

    db::Database Database1;  // alias "Data_Base", session "Default", afterConnect = Database1AfterConnect
    const QString DriverName = QStringLiteral("ORACLE");
    const bool LoginPrompt = false;
    TsiLangDispatcher siLangDispatcher_Main;
    TcxLocalizer cxLocalizer;

    void DataModuleCreate();
    // The connect handler: enables the role, sets the national-language settings and the current
    // company ("DEFAULT COMPANY", 1 when absent or not a number). A failing statement stops the rest.
    void Database1AfterConnect(db::Database& database);
    // Makes codigo_empresa the current company of the database session.
    void SetEmpresa(double codigo_empresa);

    // The default parameter list of Database1, in order.
    static QStringList DefaultParams(const Settings& settings);
    // Where errors raised while the module is created go (the application's handler once it is
    // installed). When empty, the message goes to stderr.
    static std::function<void(const rtl::Exception&)>& createErrorHandler();

private:
    QString rolePassword_;
};

// The one instance, set while it lives.
extern TDataModule_Library* DataModule_Library;

}  // namespace zepra
