#include "platform/app/application.h"

#include "platform/core/exceptions.h"

#include <QApplication>
#include <QMessageBox>

namespace app {

namespace {
Application* g_current = nullptr;

QString messageOf(const std::exception& e) {
    if (auto* rtlError = dynamic_cast<const rtl::Exception*>(&e))
        return rtlError->message();
    return QString::fromUtf8(e.what());
}
}  // namespace

Application::Application() {
    if (!g_current)
        g_current = this;
}

Application::~Application() {
    if (g_current == this)
        g_current = nullptr;
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
        delete it->data();
    }
}

Application* Application::current() {
    return g_current;
}
void Application::setCurrent(Application* application) {
    g_current = application;
}

void Application::showException(const std::exception& e) {
    QString text = messageOf(e);
    if (!text.isEmpty() && !text.endsWith(u'.'))
        text += u'.';
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
}

namespace {

// Reports e to handler (or in the default box) and drops EAbort; never throws.
void report(const Application::ExceptionHandler& handler, const std::exception& e) {
    if (dynamic_cast<const rtl::EAbort*>(&e))
        return;
    try {
        if (handler) {
            handler(e);
        } else {
            Application::showException(e);
        }
    } catch (const std::exception& inner) {
        // A failing handler still must not let anything reach Qt.
        try {
            Application::showException(inner);
        } catch (...) {
        }
    } catch (...) {
    }
}

// The handler is looked up when the exception arrives: fn may have installed it.
bool runGuarded(Application* a, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        a ? a->handleException(e) : report(nullptr, e);
    } catch (...) {
        const rtl::Exception unknown(QStringLiteral("Unknown exception"));
        a ? a->handleException(unknown) : report(nullptr, unknown);
    }
    return false;
}

}  // namespace

// The handler is copied so that it may replace itself while it runs.
void Application::handleException(const std::exception& e) {
    report(ExceptionHandler(handler_), e);
}

bool Application::run(const std::function<void()>& fn) {
    return runGuarded(this, fn);
}

bool guarded(const std::function<void()>& fn) {
    if (Application* a = Application::current())
        return a->run(fn);
    return runGuarded(nullptr, fn);
}

}  // namespace app
