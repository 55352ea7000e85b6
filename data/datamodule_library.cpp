/*
 * Implements the data module, which owns the "Data_Base" connection, a three-language dispatcher
 * and a localizer read from an INI file. Construction fills Database1's parameters from Settings,
 * installs Database1AfterConnect as its connect handler and publishes the instance in
 * DataModule_Library. It then loads the localizer when traducaodevexpress.ini sits beside the
 * executable. Connecting runs the role, national-language and company statements in that order
 * through queries on the same alias, and SetEmpresa repeats the company statement on demand.
 */
#include "data/datamodule_library.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <cstdio>

namespace zepra {

TDataModule_Library* DataModule_Library = nullptr;

// ---------------------------------------------------------------------------------------------

QStringList TsiLangDispatcher::LangNames() const
{
    return {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
}

QString TsiLangDispatcher::DesignLanguage() const
{
    return QStringLiteral("Portuguese");
}

void TsiLangDispatcher::setActiveLanguage(int language)
{
    // An out-of-range number is turned into 1 before the comparison, so setActiveLanguage(9) while
    // 1 is active changes nothing. The callback fires only on a real change.
    if (language < 1 || language > LangNames().size())
        language = 1;
    if (language == active_)
        return;
    active_ = language;
    if (onLanguageChanged)
        onLanguageChanged(active_);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Windows tools write these files in the ANSI code page; UTF-8 and UTF-16 (with BOM) are taken too.
QString decodeText(const QByteArray& bytes)
{
    // A byte-order mark picks the decoder. Without one, text that decodes as UTF-8 with no error
    // is kept; otherwise windows-1252 is used, and Latin-1 is the last choice when that codec is
    // not available.
    if (auto enc = QStringConverter::encodingForData(bytes)) {
        QStringDecoder dec(*enc);
        return dec.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder ansi("windows-1252");
    if (ansi.isValid())
        return ansi.decode(bytes);
    return QString::fromLatin1(bytes);
}

}  // namespace

void TcxLocalizer::LoadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw rtl::Exception(QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(fileName), f.errorString()));
    QString text = decodeText(f.readAll());
    // A leading U+FEFF is not whitespace to trimmed(), so without this removal the first section
    // header would not start with '['.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The file is parsed into a local list and assigned only at the end; the single throw, on
    // open, happens before any member changes.
    QList<QPair<QString, QHash<QString, QString>>> languages;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Each header starts a new language entry, even when its name repeats. Key lines
            // before the first header are skipped by the languages.isEmpty() test below.
            languages.append({line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq <= 0 skips lines with no '=' as well as lines whose key would be empty.
        if (eq <= 0 || languages.isEmpty())
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // Quotes are stripped only when both ends carry one: a quoted Sim becomes Sim, while a
        // lone opening quote stays in the value.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // insert overwrites, so the last of duplicate keys within one section wins.
        languages.last().second.insert(line.left(eq).trimmed(), value);
    }
    fileName_ = fileName;
    languages_ = std::move(languages);
    // Loading clears the selection and deactivates the localizer, so translate() returns built-in
    // texts until setLanguageIndex is called.
    index_ = -1;
    active_ = false;
}

QStringList TcxLocalizer::Languages() const
{
    QStringList out;
    for (const auto& l : languages_)
        out << l.first;
    return out;
}

void TcxLocalizer::setLanguageIndex(int index)
{
    if (index < 0 || index >= languages_.size())
        throw rtl::Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    index_ = index;
    active_ = true;
}

QString TcxLocalizer::translate(const QString& key, const QString& builtIn) const
{
    // active_ is set only by setLanguageIndex after its bounds check, so index_ points at a loaded
    // language whenever this test passes.
    if (!active_)
        return builtIn;
    const auto& texts = languages_[index_].second;
    auto it = texts.find(key);
    return it == texts.end() ? builtIn : it.value();
}

// ---------------------------------------------------------------------------------------------

TDataModule_Library::TDataModule_Library(const Settings& settings)
    : Database1(QStringLiteral("Data_Base"), db::Session::defaultSession()),
      rolePassword_(settings.rolePassword())
{
    Database1.params() = DefaultParams(settings);
    Database1.afterConnect = [this](db::Database& database) { Database1AfterConnect(database); };
    // Published before DataModuleCreate runs, so code reached from it can find the module through
    // the global.
    DataModule_Library = this;
    try {
        DataModuleCreate();
    } catch (const rtl::Exception& e) {
        // As a create handler's error: reported, and the module is created all the same.
        if (auto& handler = createErrorHandler())
            handler(e);
        else
            std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
    }
}

TDataModule_Library::~TDataModule_Library()
{
    // The global is cleared only while it still points here, so a later instance that replaced it
    // stays published.
    Database1.close();
    if (DataModule_Library == this)
        DataModule_Library = nullptr;
}

std::function<void(const rtl::Exception&)>& TDataModule_Library::createErrorHandler()
{
    // One function-local handler shared by every instance; it stays empty until a caller assigns
    // through the returned reference.
    static std::function<void(const rtl::Exception&)> handler;
    return handler;
}

QStringList TDataModule_Library::DefaultParams(const Settings& settings)
{
    // Only SERVER NAME, USER NAME and PASSWORD come from settings. DEFAULT COMPANY=1 is the value
    // Database1AfterConnect later reads back.
    return {
        QStringLiteral("SERVER NAME=") + settings.serverName(),
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + settings.userName(),
        QStringLiteral("PASSWORD=") + settings.password(),
        QStringLiteral("DEFAULT COMPANY=1"),
    };
}

void TDataModule_Library::DataModuleCreate()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/traducaodevexpress.ini");
    // With no file beside the executable, the localizer stays inactive and no error is raised.
    if (!QFile::exists(path))
        return;
    cxLocalizer.LoadFromFile(path);
    // Index 1 is the file's second section, for example [1046] when the file lists [1033] then
    // [1046]. A file with a single section throws here, and the constructor reports it.
    cxLocalizer.setLanguageIndex(1);
}

void TDataModule_Library::Database1AfterConnect(db::Database& database)
{
    db::Query q(QStringLiteral("Data_Base"));
    // The password is written into the statement text itself, so it is checked first. Anything
    // other than 1 to 30 ASCII letters and digits starting with a letter stops the handler before
    // any statement runs.
    if (!Settings::validRolePassword(rolePassword_))
        throw rtl::EDatabaseError(QStringLiteral("The role password setting must be 1 to 30 letters and digits beginning with a letter"));
    q.setSql({QStringLiteral("SET ROLE ZEPRA_USER IDENTIFIED BY ") + rolePassword_});
    q.execSQL();
    q.setSql({QStringLiteral("BEGIN ZEPRA.SET_NLS_PARAMETERS; END;")});
    q.execSQL();
    // The value is read back from the connection's parameter list: "2" selects company 2, while an
    // empty or non-numeric value selects 1.
    double company = 1;
    if (!rtl::TryStrToFloat(database.paramValue(QStringLiteral("DEFAULT COMPANY")), company))
        company = 1;
    q.setSql({QStringLiteral("BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(:empresa); END;")});
    q.paramByName(QStringLiteral("empresa")).setAsFloat(company);
    q.execSQL();
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    // A new query on the "Data_Base" alias, so the call acts on the session that Database1
    // connected.
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql({QStringLiteral("BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(:empresa); END;")});
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    q.execSQL();
}

}  // namespace zepra
