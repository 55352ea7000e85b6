/*
 * Checks the helpers of testing/helpers.h against real Qt modal loops. Each test first arms a
 * helper (a message box answer or a callback for the next modal widget) and then starts the
 * blocking exec or static QMessageBox call that the armed helper ends. The tests cover typing and
 * clicking by object name, temporary folders, waitUntil and the dropping of unused arms.
 */
#include "testing/helpers.h"
#include "testing/qt_printers.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A small modal form: an edit and an OK button that is the default button.
class Form : public QDialog {
public:
    // OK is the default button, so Return pressed in the edit clicks it and clicked ends the
    // dialog through accept.
    Form() {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        edit->setObjectName("EdNome");
        ok = new QPushButton("OK", this);
        ok->setObjectName("b_ok");
        ok->setDefault(true);
        layout->addWidget(edit);
        layout->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    QLineEdit* edit;
    QPushButton* ok;
};

}  // namespace

TEST(Helpers, AnswersMessageBoxesByButtonAndRecordsWhatTheyShowed) {
    // Both answers are tried, so a helper that returned a fixed result would fail one of them.
    for (auto [button, result] : {std::pair{QMessageBox::Yes, int(QMessageBox::Yes)},
                                  std::pair{QMessageBox::No, int(QMessageBox::No)}}) {
        // Armed before the blocking call; seen is filled in when the box appears.
        auto seen = ztest::answerMessageBox(button);
        const int answer = QMessageBox::question(nullptr, "Confirma", "Imprimir etiquetas?",
                                                 QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(answer, result);
        EXPECT_TRUE(seen->shown);
        EXPECT_EQ(seen->title, "Confirma");
        EXPECT_EQ(seen->text, "Imprimir etiquetas?");
        EXPECT_EQ(seen->icon, QMessageBox::Question);
    }
}

TEST(Helpers, DrivesAModalFormWithRealKeys) {
    Form form;
    QString typed;
    // The callback runs inside form.exec() below, so exec must follow; the text is read before
    // Return closes the form.
    ztest::whenModalShown([&](QWidget* w) {
        EXPECT_EQ(w, &form);
        EXPECT_TRUE(ztest::typeText(w, "EdNome", "primeiro"));
        EXPECT_TRUE(ztest::typeText(w, "EdNome", "Etiqueta 1"));  // replaces, as typing over a selection
        typed = form.edit->text();
        EXPECT_TRUE(ztest::keyClick(w, "EdNome", Qt::Key_Return));  // the default button closes the form
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(typed, "Etiqueta 1");
}

TEST(Helpers, NestedModalIsTheNextOneNotTheOpenForm) {
    Form form;
    std::shared_ptr<ztest::SeenMessage> seen;
    // Clicking OK accepts the form and also opens an information box, which the answer armed
    // inside the callback must close rather than the form.
    QObject::connect(form.ok, &QPushButton::clicked, &form,
                     [&] { QMessageBox::information(&form, "Aviso", "Gravado"); });
    ztest::whenModalShown([&](QWidget* w) {
        seen = ztest::answerMessageBox(QMessageBox::Ok);  // armed while the form is the modal widget
        EXPECT_TRUE(ztest::click(w, "b_ok"));
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->shown);
    EXPECT_EQ(seen->text, "Gravado");
}

TEST(Helpers, TempDirHoldsFilesAndGoesAway) {
    QString path;
    {
        ztest::TempDir dir;
        path = dir.path();
        QFile f(dir.filePath("zepra.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        EXPECT_TRUE(QFile::exists(dir.filePath("zepra.db")));
    }
    // Leaving the scope removes the folder together with the file written into it.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Helpers, WaitUntilReportsTheCondition) {
    bool flag = false;
    // The flag is set by a 10 ms timer, so waitUntil has to run the event loop to see it; the
    // second call gives up after 50 ms and returns false.
    QTimer::singleShot(10, [&] { flag = true; });
    EXPECT_TRUE(ztest::waitUntil([&] { return flag; }));
    EXPECT_FALSE(ztest::waitUntil([] { return false; }, 50));
}

TEST(Helpers, UnusedArmsCanBeDropped) {
    ztest::whenModalShown([](QWidget*) { ADD_FAILURE() << "a dropped arm ran"; });
    ztest::answerMessageBox(QMessageBox::Ok);
    // Two arms are outstanding, so the first call drops both and returns 2; the second finds none.
    EXPECT_EQ(ztest::cancelArmed(), 2);
    EXPECT_EQ(ztest::cancelArmed(), 0);
    bool closedByHand = false;
    // If a dropped arm still answered the box, this timer would find no modal box and closedByHand
    // would stay false.
    QTimer::singleShot(50, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            closedByHand = true;
            box->accept();
        }
    });
    QMessageBox::information(nullptr, "Aviso", "ninguém responde por mim");
    EXPECT_TRUE(closedByHand);
}
