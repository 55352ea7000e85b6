// zepra-zpl as a user runs it: files in, numbered PNG files out, messages on standard error, the exit
// status; and the preview of a stored template layout on a demo database that it leaves untouched.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// err holds standard error decoded as UTF-8; standard output is not kept.
struct Outcome {
    int status = -1;
    QString err;
};

class ZepraZpl : public ::testing::Test {
protected:
    // Runs zepra-zpl by default, or ZEPRA_SQL_BIN to build a database, in the test's folder with
    // its output.
    Outcome run(const QStringList& args, const QByteArray& input = {}, const QString& program = ZEPRA_ZPL_BIN) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The settings point at none.ini in the temporary folder, which no test writes, and the
        // role password is fixed so that --init can run.
        env.insert(QStringLiteral("ZEPRA_SETTINGS"), dir_.filePath(QStringLiteral("none.ini")));
        env.insert(QStringLiteral("ZEPRA_ROLE_PASSWORD"), QStringLiteral("Teste123"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir_.path());
        p.start(program, args);
        p.write(input);
        // Closing the input lets a program that reads "-" see the end of its input.
        p.closeWriteChannel();
        p.waitForFinished(60000);
        // A crash or a timeout gives status -1 instead of an exit code.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
    }
    QString file(const QString& name, const QByteArray& bytes) {
        QFile f(dir_.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Only the PNG files directly in the folder, sorted by name, so numbered outputs come in
    // order.
    QStringList pngs() const { return QDir(dir_.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name); }
    // zbarimg with -q --raw prints only the decoded data; trimmed removes its newline.
    static QByteArray zbar(const QString& png) {
        QProcess p;
        p.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), png});
        p.waitForFinished(30000);
        return p.readAllStandardOutput().trimmed();
    }

    QTemporaryDir dir_;
};

TEST_F(ZepraZpl, OneLabelGoesToTheNamedFile) {
    const QString in = file(QStringLiteral("a.zpl"), "^XA^FO50,50^BY2^BCN,80,Y,N,N^FD5004^FS^XZ");
    // At 12 dots per mm a 50 x 30 mm label is 600 x 360 pixels, and 12 dots per mm is 12000 dots
    // per metre.
    const Outcome r = run({in, QStringLiteral("-o"), path(QStringLiteral("out.png")), QStringLiteral("--dpmm"),
                           QStringLiteral("12"), QStringLiteral("--width"), QStringLiteral("50"),
                           QStringLiteral("--height"), QStringLiteral("30")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(pngs(), QStringList{QStringLiteral("out.png")});
    const QImage img(path(QStringLiteral("out.png")));
    EXPECT_EQ(img.size(), QSize(600, 360));
    EXPECT_EQ(img.dotsPerMeterX(), 12000);
    EXPECT_EQ(zbar(path(QStringLiteral("out.png"))), QByteArray("5004"));
}

TEST_F(ZepraZpl, SeveralLabelsFromStandardInputAreNumbered) {
    const Outcome r = run({QStringLiteral("-"), QStringLiteral("-o"), path(QStringLiteral("lote.png"))},
                          "^XA^FO50,50^BY2^BCN,80,Y,N,N^FDUM^FS^XZ\r\n^XA^ZZ^FO50,50^BY2^BCN,80,Y,N,N^FDDOIS^FS^XZ\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, QStringLiteral("zepra-zpl: aviso: etiqueta 2, linha 2: comando ^ZZ desconhecido ignorado\n"));
    EXPECT_EQ(pngs(), (QStringList{QStringLiteral("lote-1.png"), QStringLiteral("lote-2.png")}));
    EXPECT_EQ(zbar(path(QStringLiteral("lote-2.png"))), QByteArray("DOIS"));
}

TEST_F(ZepraZpl, ErrorsAndRefusalsSetTheExitStatus) {
    // For each case: the exit status, a piece of the message expected on standard error, and how
    // many PNG files must exist afterwards.
    struct Case {
        const char* name;
        QStringList args;
        QByteArray input;
        int status;
        const char* message;
        int files;
    } cases[] = {
        {"unterminated label", {QStringLiteral("-")}, "^XA^FO10,10^A0N,30,30^FDsem fim", 1, "sem ^XZ", 1},
        {"no label", {QStringLiteral("-")}, "texto qualquer", 2, "nenhuma etiqueta", 0},
        {"ten megabytes", {QStringLiteral("-")}, QByteArray(10 * 1024 * 1024, 'A'), 2, "recusados", 0},
        {"missing file", {path(QStringLiteral("nada.zpl"))}, {}, 2, "não foi possível ler", 0},
        {"bad resolution", {QStringLiteral("-"), QStringLiteral("--dpmm"), QStringLiteral("10")}, "^XA^XZ", 2, "--dpmm", 0},
        {"negative width", {QStringLiteral("-"), QStringLiteral("--width"), QStringLiteral("-5")}, "^XA^XZ", 2, "--width", 0},
        {"layout without database", {QStringLiteral("--layout"), QStringLiteral("1")}, {}, 2, "--database", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // PNGs of the previous case are removed so files counts only this case's output.
        for (const QString& f : pngs()) QFile::remove(path(f));
        // Every case gets the same -o, so only its own arguments differ.
        const Outcome r = run(c.args + QStringList{QStringLiteral("-o"), path(QStringLiteral("x.png"))}, c.input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_EQ(pngs().size(), c.files);
    }
    EXPECT_EQ(run({QStringLiteral("-")}, "^XA^XZ").status, 2);  // no -o
}

// The preview of a stored layout fills the template with the parameters as printing does, and the
// database file is the same, byte for byte, afterwards: no layout stamp, nothing written.
TEST_F(ZepraZpl, LayoutPreviewReadsTheDatabaseWithoutChangingIt) {
    const QString db = path(QStringLiteral("demo.db"));
    // The demo database is built with zepra-sql: --init installs the schema with the role password
    // set in run, then --demo adds the data.
    ASSERT_EQ(run({db, QStringLiteral("--init")}, {}, ZEPRA_SQL_BIN).status, 0);
    ASSERT_EQ(run({db, QStringLiteral("--demo")}, {}, ZEPRA_SQL_BIN).status, 0);
    // A SHA-256 of the whole file, compared at the end to show that no byte changed.
    auto digest = [&] {
        QFile f(db);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = digest();

    Outcome r = run({QStringLiteral("--database"), db, QStringLiteral("--layout"), QStringLiteral("1"),
                     QStringLiteral("--param"), QStringLiteral("CODIGO_MATERIAL=5004"), QStringLiteral("-o"),
                     path(QStringLiteral("layout.png"))});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(zbar(path(QStringLiteral("layout.png"))), QByteArray("5004"));
    EXPECT_EQ(QImage(path(QStringLiteral("layout.png"))).width(), 800);  // the 203 dpi template's ^PW

    // 600 dpi picks the layout's 600 dpi template.
    r = run({QStringLiteral("--database"), db, QStringLiteral("--layout"), QStringLiteral("1"), QStringLiteral("--param"),
             QStringLiteral("CODIGO_MATERIAL=5004"), QStringLiteral("--dpmm"), QStringLiteral("24"), QStringLiteral("-o"),
             path(QStringLiteral("layout600.png"))});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // --dpmm 24 selects the 600 dpi template, whose width is 2400 pixels.
    EXPECT_EQ(QImage(path(QStringLiteral("layout600.png"))).width(), 2400);

    // Every refusal exits with 2; each message is matched as a piece of standard error.
    struct Refusal {
        QStringList args;
        const char* message;
    } refusals[] = {
        {{QStringLiteral("2"), QStringLiteral("--param"), QStringLiteral("CODIGO_MATERIAL=5004")}, "layout de campos"},
        {{QStringLiteral("1")}, "não previsto na Rotina de Impressão"},
        {{QStringLiteral("999")}, "Layout Etiqueta (999) não localizado"},
        {{QStringLiteral("1"), QStringLiteral("--param"), QStringLiteral("CODIGO_MATERIAL=1")}, "nenhuma linha"},
    };
    for (const Refusal& f : refusals) {
        SCOPED_TRACE(f.message);
        r = run(QStringList{QStringLiteral("--database"), db, QStringLiteral("--layout")} + f.args +
                QStringList{QStringLiteral("-o"), path(QStringLiteral("r.png"))});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(f.message))) << r.err.toStdString();
    }
    // Taken after the previews and all the refusals, so none of those runs may have written to the
    // file.
    EXPECT_EQ(digest(), before);
}

}  // namespace
