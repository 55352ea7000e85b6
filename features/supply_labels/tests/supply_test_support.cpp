/*
 * Test support for the supply label form. A global test environment makes a temporary folder and
 * writes a settings file that maps four printer ports to text files in that folder. It points
 * ZEPRA_SETTINGS at that file and installs a schema plus demo data into a template database once.
 * Each SupplyTest copies the template into its own folder, reopens the shared database object on
 * the copy and clears the port files. executar drives a run by answering modal message boxes one
 * at a time and polling for the form's non-modal questions. FifoLeitor collects what is written to
 * a named pipe on a background thread.
 */
#include "features/supply_labels/tests/supply_test_support.h"

#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"
#include "ui/framework/C_PesquisaGlobal2.h"
#include "ui/framework/library_objects.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QToolButton>
#include <QThread>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QTest>
#include <QCoreApplication>
#include <QAbstractButton>
#include <QTimer>

namespace supplytest {
namespace {

// Created in Ambiente::SetUp and deleted in its TearDown, so pastaPortas and SupplyTest::SetUp
// rely on the environment having run first.
QTemporaryDir* g_pasta = nullptr;
QString g_modelo;  // demo database installed once, copied for each test
// Created by the first test and reused by all later ones; each test only changes its params and
// reopens it.
std::unique_ptr<db::Database> g_database;
QString g_atual;

class Ambiente : public ::testing::Environment {
public:
    void SetUp() override {
        g_pasta = new QTemporaryDir;
        const QString ini = g_pasta->filePath(QStringLiteral("etiquetas.ini"));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ports]\n");
        // Each port maps to a lowercase file in the temporary folder, e.g. LPT1 to lpt1.txt;
        // SupplyTest::SetUp removes these same four files before every test.
        for (const char* nome : {"LPT1", "LPT2", "COM1", "PRN"}) {
            f.write(QByteArray(nome) + "=" +
                    QFile::encodeName(g_pasta->filePath(QString::fromLatin1(nome).toLower() + QStringLiteral(".txt"))) +
                    "\n");
        }
        f.write("[text]\ncode_page=windows-1252\n");
        f.close();
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("ZEPRA_SETTINGS", QFile::encodeName(ini));

        g_modelo = g_pasta->filePath(QStringLiteral("modelo.db"));
        oracle::OpenOptions o;
        o.create = true;
        auto c = oracle::Connection::open(g_modelo.toStdString(), o);
        schema::installSchema(*c, "Teste123");
        schema::installDemo(*c);
        // The template connection is closed here, before any test copies the file.
        c.reset();
        ui::F_PesquisaGlobal2 = new ui::TF_PesquisaGlobal2;
    }
    void TearDown() override {
        delete ui::F_PesquisaGlobal2;
        ui::F_PesquisaGlobal2 = nullptr;
        g_database.reset();
        delete g_pasta;
    }
};
// The comma expression registers the environment during static initialization, before the tests
// run; gtest then owns the object.
const bool registrado = (::testing::AddGlobalTestEnvironment(new Ambiente), true);

}  // namespace

QString pastaPortas() { return g_pasta->path(); }

void script(const QString& sql) {
    g_database->connection();
    db::Query q;
    q.setSql({sql});
    q.execSQL();
}

QByteArray lerArquivo(const QString& path) {
    QFile f(path);
    // A missing file reads as the marker "<ausente>" rather than as empty bytes, so a test can
    // tell an unwritten port from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

namespace {
const QString& novaFifo(const QString& path) {
    // A failure is recorded but is not fatal: the path is returned either way, and the delegating
    // constructor still tries to open it.
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}
}  // namespace

// Delegating makes the FIFO exist before the other constructor opens it; the bool only selects
// that overload.
FifoLeitor::FifoLeitor(const QString& path) : FifoLeitor(novaFifo(path), true) {}

FifoLeitor::FifoLeitor(const QString& path, bool) : path_(path) {
    // Read and write: the FIFO always has a reader, and the reader never sees an end of file.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
    EXPECT_GE(fd_, 0);
    // The 20 ms poll timeout lets the thread recheck parar_ regularly, so the destructor's join
    // returns soon even when nothing is written.
    leitor_ = std::thread([this] {
        char buf[65536];
        while (!parar_.load()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                std::lock_guard lock(m_);
                // Locked because dados() reads dados_ from the test thread.
                dados_.append(buf, static_cast<qsizetype>(n));
            }
        }
    });
}

FifoLeitor::~FifoLeitor() {
    // The flag is set and the thread joined before fd_ is closed, so the thread never polls or
    // reads a closed descriptor.
    parar_.store(true);
    leitor_.join();
    ::close(fd_);
}

QByteArray FifoLeitor::dados() {
    // What the writer has written is in the pipe: let the reader drain it.
    for (int i = 0; i < 50; ++i) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        QThread::msleep(10);
    }
    QThread::msleep(30);
    std::lock_guard lock(m_);
    return dados_;
}

void SupplyTest::SetUp() {
    ASSERT_TRUE(work.isValid());
    const QString banco = work.filePath(QStringLiteral("zepra.db"));
    ASSERT_TRUE(QFile::copy(g_modelo, banco));
    if (!g_database) g_database = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
    g_database->close();
    // Points the shared object at this test's copy, so writes from one test never reach the
    // template or the next test.
    g_database->params() = QStringList{QStringLiteral("SERVER NAME=") + banco};
    g_database->open();
    pastaAnterior = QDir::currentPath();
    // Restored in TearDown.
    QDir::setCurrent(work.path());
    for (const char* nome : {"lpt1.txt", "lpt2.txt", "com1.txt", "prn.txt"}) {
        QFile::remove(g_pasta->filePath(QString::fromLatin1(nome)));
    }
}

void SupplyTest::TearDown() {
    // The form is deleted before the database is closed.
    delete form;
    form = nullptr;
    QDir::setCurrent(pastaAnterior);
    g_database->close();
}

supply::TF_EtiquetaCodigoBarraSuprimentos* SupplyTest::abrirFormulario() {
    form = new supply::TF_EtiquetaCodigoBarraSuprimentos;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    return form;
}

// depois gives the button for each expected message box in order, and respostas answers the form's
// questions in order. Box texts are returned, while their icons and the confirmation text go to
// icones and confirmacao.
QStringList SupplyTest::executar(const QList<QMessageBox::StandardButton>& depois, const QList<Resposta>& respostas) {
    auto vistos = std::make_shared<QStringList>();
    auto tipos = std::make_shared<QList<QMessageBox::Icon>>();
    auto confirmada = std::make_shared<QString>();
    // One message box at a time: each answer is armed only after the previous one was shown. The
    // confirmation comes after the checks, so it is told by its text.
    auto passo = std::make_shared<std::function<void(int)>>();
    // The lambda holds itself only weakly; a shared_ptr capture would form a cycle and the
    // function would never be freed.
    std::weak_ptr<std::function<void(int)>> fraco = passo;
    *passo = [vistos, tipos, confirmada, depois, fraco](int i) {
        ztest::whenModalShown(
            [vistos, tipos, confirmada, depois, fraco, i](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box) {
                    ADD_FAILURE() << "not a message box: " << w->metaObject()->className();
                    w->close();
                    return;
                }
                const bool confirmacao = box->text().startsWith(QStringLiteral("Confirma a emissão de etiquetas?"));
                // The confirmation is accepted at any index, but any other box beyond depois fails
                // the test.
                if (!confirmacao && i >= depois.size()) {
                    // A further dialog fails the test instead of waiting for an answer forever.
                    ADD_FAILURE() << "unexpected dialog: " << box->text().toStdString();
                    box->reject();
                    return;
                }
                if (confirmacao) {
                    *confirmada = box->text();
                } else {
                    *vistos << box->text();
                    *tipos << box->icon();
                }
                // The next handler is armed before the click, so a box opened by this click is
                // still caught. The confirmation keeps i: with depois {Ok}, the confirmation
                // rearms 0, then the first check message uses depois[0] and arms 1.
                if (auto p = fraco.lock()) (*p)(confirmacao ? i : i + 1);
                QAbstractButton* b = box->button(confirmacao ? QMessageBox::Yes : depois[i]);
                if (!b) {
                    ADD_FAILURE() << "no such button on " << box->text().toStdString();
                    box->reject();
                    return;
                }
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            },
            120000);
    };
    (*passo)(0);
    // The questions on failed labels open without a modal loop: answered as they show.
    perguntas.clear();
    int respondidas = 0;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, form, [&] {
        QMessageBox* pergunta = form->pergunta();
        // The property marks a question already handled, so the 10 ms timer never answers the same
        // one twice.
        if (!pergunta || !pergunta->isVisible() || pergunta->property("zepraRespondida").toBool()) return;
        pergunta->setProperty("zepraRespondida", true);
        perguntas << pergunta->text();
        if (respondidas >= respostas.size()) {
            ADD_FAILURE() << "unexpected question: " << pergunta->text().toStdString();
            ztest::click(pergunta, QStringLiteral("B_Parar"));
            return;
        }
        const Resposta& r = respostas[respondidas++];
        if (r.antes) r.antes();
        // The same-decision box is ticked before the chosen button is clicked.
        if (r.mesma) ztest::click(pergunta, QStringLiteral("chMesmaDecisao"));
        ztest::click(pergunta, r.botao);
    });
    vigia.start(10);
    ztest::click(form, QStringLiteral("b_executa"));
    EXPECT_TRUE(ztest::waitUntil([this] { return !form->emExecucao(); }, 60000));
    vigia.stop();
    // The message a run ends with comes from the event loop.
    ztest::waitUntil([&] { return vistos->size() >= depois.size(); }, depois.isEmpty() ? 0 : 10000);
    QCoreApplication::processEvents();
    ztest::cancelArmed();
    EXPECT_EQ(respondidas, respostas.size()) << "questions answered";
    icones = *tipos;
    confirmacao = *confirmada;
    return *vistos;
}

void SupplyTest::porta(const QString& texto) {
    auto* combo = form->ComboBox1;
    // The text is set directly as edit text, so the port need not be one of the combo's items.
    combo->setEditText(texto);
}

}  // namespace supplytest
