/*
 * Tests how app::Application routes exceptions thrown from run(), from guarded() and from guarded
 * signal connections. Most tests install a handler from recorder() and check what it received.
 * ModalWatch shows that no default box appeared, and ztest::answerMessageBox captures the box's
 * text and icon when one does. Each Application becomes current only when none is, and clears
 * itself in its destructor, so each test starts with no current application.
 */
#include "platform/app/application.h"
#include "platform/core/exceptions.h"
#include "testing/helpers.h"
#include "testing/qt_printers.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using app::Application;

namespace {

// Closes any modal widget that shows up while it lives and remembers that one did.
class ModalWatch {
public:
    // A zero-interval timer fires on every pass of the event loop, so a modal box opened with
    // exec() is seen and closed from inside its own loop instead of hanging the test.
    ModalWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                shown = true;
                w->close();
            }
        });
        timer_.start(0);
    }
    bool shown = false;

private:
    QTimer timer_;
};

struct Recorded {
    int calls = 0;
    QString message;
    bool wasDatabaseError = false;
};

// The handler captures r by reference, so r must outlive every call; here r lives in the same
// scope as the Application that holds the handler.
Application::ExceptionHandler recorder(Recorded& r) {
    return [&r](const std::exception& e) {
        ++r.calls;
        auto* x = dynamic_cast<const rtl::Exception*>(&e);
        r.message = x ? x->message() : QString::fromUtf8(e.what());
        r.wasDatabaseError = dynamic_cast<const rtl::EDatabaseError*>(&e) != nullptr;
    };
}

}  // namespace

TEST(Application, GuardDropsAbortAndRoutesTheRestToTheHandler) {
    Application a;
    Recorded r;
    a.setExceptionHandler(recorder(r));
    ModalWatch watch;

    EXPECT_TRUE(a.run([] {}));
    // Abort() throws EAbort, which report() drops before the handler is reached: run() still
    // returns false, but calls stays 0.
    EXPECT_FALSE(a.run([] { rtl::Abort(); }));
    EXPECT_EQ(r.calls, 0);

    EXPECT_FALSE(a.run([] { throw rtl::EDatabaseError("ORA-00942: table or view does not exist", 942); }));
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.message, "ORA-00942: table or view does not exist");
    EXPECT_TRUE(r.wasDatabaseError);

    EXPECT_FALSE(a.run([] { throw std::runtime_error("plain"); }));
    EXPECT_EQ(r.message, "plain");
    // A thrown int is not a std::exception, so the catch-all branch reports an rtl::Exception
    // whose message is "Unknown exception".
    EXPECT_FALSE(a.run([] { throw 42; }));
    EXPECT_EQ(r.message, "Unknown exception");
    EXPECT_EQ(r.calls, 3);
    // With a handler installed the default box is never opened, so the watch saw no modal widget.
    EXPECT_FALSE(watch.shown);
}

TEST(Application, WithoutHandlerShowsTheMessageInABox) {
    Application a;
    // The first message gains the final period; the second already ends with one and is shown
    // unchanged.
    for (auto [message, shown] :
         {std::pair{"Falha na impressão", "Falha na impressão."}, std::pair{"Já termina.", "Já termina."}}) {
        auto box = ztest::answerMessageBox(QMessageBox::Ok);
        EXPECT_FALSE(a.run([m = message] { throw rtl::Exception(QString::fromUtf8(m)); }));
        EXPECT_TRUE(box->shown);
        EXPECT_EQ(box->text, QString::fromUtf8(shown));
        EXPECT_EQ(box->icon, QMessageBox::Critical);
    }
    ModalWatch watch;
    // Without a handler, EAbort is still dropped before showException, so no box opens.
    a.run([] { rtl::Abort(); });
    EXPECT_FALSE(watch.shown);
}

TEST(Application, FailingHandlerFallsBackToTheBox) {
    Application a;
    a.setExceptionHandler([](const std::exception&) { throw rtl::Exception("handler broke"); });
    auto box = ztest::answerMessageBox(QMessageBox::Ok);
    EXPECT_FALSE(a.run([] { throw rtl::Exception("first"); }));
    // The handler's own exception goes to the default box, which adds the period; the original
    // "first" is never shown.
    EXPECT_EQ(box->text, "handler broke.");
}

TEST(Application, HandlerInstalledDuringTheEventIsUsed) {
    Application a;
    Recorded r;
    // handleException copies handler_ only when the exception arrives, so a handler that fn
    // installs itself receives that exception.
    a.run([&] {
        a.setExceptionHandler(recorder(r));
        throw rtl::Exception("after install");
    });
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.message, "after install");
}

TEST(Application, GuardedConnectionsNeverLetExceptionsReachQt) {
    Application a;
    // The first Application created becomes current, because the destructors of the earlier tests'
    // Applications left g_current null.
    ASSERT_EQ(Application::current(), &a);
    Recorded r;
    a.setExceptionHandler(recorder(r));

    QWidget form;
    auto* button = new QPushButton("Etiquetas", &form);
    button->setObjectName("b_executa");
    auto* edit = new QLineEdit(&form);
    edit->setObjectName("EdEmpresa");
    form.show();

    int clicks = 0;
    // The lambda runs through guarded(), which finds the current Application, so the exception
    // goes to the recorder instead of reaching Qt's event dispatch.
    app::connectGuarded(button, &QPushButton::clicked, &form, [&] {
        ++clicks;
        throw rtl::Exception("Informe a Empresa!");
    });
    QString lastText;
    // This functor accepts the signal's QString, so it is passed the text; a functor taking no
    // arguments would be called bare.
    app::connectGuarded(edit, &QLineEdit::textChanged, &form, [&](const QString& text) {
        lastText = text;
        if (text == "x")
            rtl::Abort();
    });

    ASSERT_TRUE(ztest::click(&form, "b_executa"));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.message, "Informe a Empresa!");

    ASSERT_TRUE(ztest::typeText(&form, "EdEmpresa", "x"));
    EXPECT_EQ(lastText, "x");
    EXPECT_EQ(r.calls, 1);  // the abort is silent
}

namespace {
class Screen : public QWidget {
public:
    Screen() {
        B_Sair = new QPushButton("Sair", this);
        B_Sair->setObjectName("B_Sair");
        EdMaterial = new QLineEdit(this);
        EdMaterial->setObjectName("EdMaterial");
        // With the member-slot overload, B_SairClick takes no arguments and is called without
        // clicked's bool, while EdMaterialChange receives the edited text.
        app::connectGuarded(B_Sair, &QPushButton::clicked, this, &Screen::B_SairClick);
        app::connectGuarded(EdMaterial, &QLineEdit::textEdited, this, &Screen::EdMaterialChange);
    }
    void B_SairClick() {
        ++clicks;
        throw rtl::Exception("Sair falhou");
    }
    void EdMaterialChange(const QString& text) { edited = text; }
    QPushButton* B_Sair;
    QLineEdit* EdMaterial;
    int clicks = 0;
    QString edited;
};
}  // namespace

TEST(Application, GuardedMemberSlots) {
    Application a;
    Recorded r;
    a.setExceptionHandler(recorder(r));
    Screen screen;
    screen.show();
    ASSERT_TRUE(ztest::click(&screen, "B_Sair"));
    EXPECT_EQ(screen.clicks, 1);
    EXPECT_EQ(r.message, "Sair falhou");
    ASSERT_TRUE(ztest::typeText(&screen, "EdMaterial", "123"));
    EXPECT_EQ(screen.edited, "123");
}

TEST(Application, GuardedWithoutApplicationUsesTheDefaultBox) {
    // Holds because each earlier test's Application cleared g_current in its destructor.
    ASSERT_EQ(Application::current(), nullptr);
    auto box = ztest::answerMessageBox(QMessageBox::Ok);
    EXPECT_FALSE(app::guarded([] { throw rtl::Exception("sem aplicação"); }));
    EXPECT_EQ(box->text, "sem aplicação.");
    EXPECT_TRUE(app::guarded([] {}));
}

TEST(Application, OwnedObjectsGoWithTheApplication) {
    QPointer<QObject> kept, freedEarly;
    {
        Application a;
        kept = a.own(new QObject);
        freedEarly = a.own(new QObject);
        delete freedEarly.data();  // freed before the application (as LibExit does): no double free
        EXPECT_TRUE(kept);
    }
    // The destructor deleted kept; freedEarly's QPointer had already gone null, so deleting it
    // again does nothing.
    EXPECT_FALSE(kept);
    EXPECT_FALSE(freedEarly);
}
