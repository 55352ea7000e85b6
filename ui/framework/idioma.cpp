#include "ui/framework/idioma.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace ui {

namespace {

int g_idioma = 1;
std::unique_ptr<QTranslator> g_traducao;

int conhecido(int idioma) { return idioma >= 1 && idioma <= 3 ? idioma : 1; }

}  // namespace

bool SelecionarIdioma(int idioma) {
    g_idioma = conhecido(idioma);
    LiberarIdioma();
    if (g_idioma == 3) {
        return true;  // Qt's texts are English
    }
    auto traducao = std::make_unique<QTranslator>();
    const QString arquivo = g_idioma == 1 ? QStringLiteral("qtbase_pt_BR") : QStringLiteral("qtbase_es");
    if (!traducao->load(arquivo, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(traducao.get());
    g_traducao = std::move(traducao);
    return true;
}

void LiberarIdioma() {
    if (g_traducao) {
        QCoreApplication::removeTranslator(g_traducao.get());
        g_traducao.reset();
    }
}

int IdiomaAtivo() { return g_idioma; }

QLocale LocaleDoIdioma() {
    switch (g_idioma) {
    case 2:
        return QLocale(QLocale::Spanish);
    case 3:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    default:
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    }
}

QString Titulo(TituloDialogo tipo) {
    static const char16_t* const titulos[3][4] = {
        {u"Aviso", u"Erro", u"Informação", u"Confirmação"},
        {u"Advertencia", u"Error", u"Información", u"Confirmación"},
        {u"Warning", u"Error", u"Information", u"Confirm"},
    };
    return QString::fromUtf16(titulos[g_idioma - 1][static_cast<int>(tipo)]);
}

}  // namespace ui
