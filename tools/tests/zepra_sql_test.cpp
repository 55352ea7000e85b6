// zepra-sql as people and scripts use it: statements on standard input, rows on standard output,
// errors on standard error and in the exit status.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// status is -1 when the program did not exit normally.
struct Outcome {
    int status = -1;
    std::string out, err;
};

class ZepraSql : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in t's own buffer, giving each test a fresh folder.
        std::string t = (std::filesystem::temp_directory_path() / "zepra-sql-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(t.data()));
        dir_ = t;
        db_ = dir_ + "/shell.db";
        std::ofstream(db_).close();  // an empty file is an empty database
    }
    // Removes the folder with the database, input and output files of every run.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string file(const std::string& name, const std::string& text) {
        std::string p = dir_ + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // args and env are the test's own words: no outside text reaches the shell
    Outcome run(const std::string& input, const std::string& args = "", const std::string& env = "") {
        // Each run rewrites in.sql, out and err, so an Outcome holds only that run's output.
        std::string in = file("in.sql", input);
        // Assignments in env precede the program, so they apply to this run only; ZEPRA_SQL_BIN is
        // a string literal joined by the preprocessor, and every path is single-quoted.
        std::string cmd = env + " " ZEPRA_SQL_BIN " '" + db_ + "' " + args + " < '" + in + "' > '" + dir_ + "/out' 2> '" +
                          dir_ + "/err'";
        int rc = std::system(cmd.c_str());
        Outcome r;
        // rc is a wait status: WEXITSTATUS is read only after a normal exit, and a signal gives
        // -1.
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = slurp(dir_ + "/out");
        r.err = slurp(dir_ + "/err");
        return r;
    }
    std::string dir_, db_;
};

TEST_F(ZepraSql, PrintsRowsTabSeparatedUnderAHeader) {
    // Statements end with ';' or a '/' line, a block ends at END; then '/', and the ';' inside
    // 'a;b' ends nothing; the expected output has one upper-case header per query, tabs between
    // columns, empty fields for NULL and dates as YYYY-MM-DD HH:MM:SS.
    Outcome r = run(
        "CREATE TABLE zepra.t (id NUMBER, nome VARCHAR2(20), d DATE);\n"
        "INSERT INTO zepra.t VALUES (1, 'um', TO_DATE('15/12/2026 08:05:09', 'DD/MM/YYYY HH24:MI:SS'));\n"
        "INSERT INTO zepra.t VALUES (2.5, NULL, NULL);\n"
        "BEGIN\n  INSERT INTO zepra.t (id, nome) VALUES (0.1, 'a;b');\nEND;\n/\n"
        "SELECT id, nome, d FROM zepra.t ORDER BY id;\n"
        "select count(*) n from zepra.t\n/\n");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("ID\tNOME\tD\n0.1\ta;b\t\n1\tum\t2026-12-15 08:05:09\n2.5\t\t\nN\n3\n", r.out);
}

TEST_F(ZepraSql, ErrorsGoToStandardErrorAndTheStatus) {
    // Two failing statements surround one that succeeds, so both errors and the single row must
    // appear.
    Outcome r = run("SELECT * FROM zepra.nada;\nSELECT 1 x FROM dual;\nBEGIN RAISE_APPLICATION_ERROR(-20001, 'parou'); END;\n/\n");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("ORA-00942: table or view does not exist\nORA-20001: parou\n", r.err);
    EXPECT_EQ("X\n1\n", r.out);  // the statements after a failure still run
}

TEST_F(ZepraSql, UsersLogInWithAPasswordFromAFileOrTheEnvironment) {
    // The user must exist before any log-in below can be tried.
    ASSERT_EQ(0, run("CREATE USER operador IDENTIFIED BY \"S3nha\";\n").status);
    std::string good = file("good", "S3nha\n"), bad = file("bad", "errada\n");
    Outcome r = run("SELECT USER u FROM dual;\n", "--user operador --password-file '" + good + "'");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("U\nOPERADOR\n", r.out);
    r = run("SELECT 1 FROM dual;\n", "--user operador --password-file '" + bad + "'");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("ORA-01017: invalid username/password; logon denied\n", r.err);
    EXPECT_EQ("", r.out);
    // No password file: the password comes from ZEPRA_DB_PASSWORD in the environment.
    r = run("SELECT 1 x FROM dual;\n", "--user operador", "ZEPRA_DB_PASSWORD=S3nha");
    EXPECT_EQ(0, r.status) << r.err;
    // The password text must not appear anywhere in the bytes of the database file.
    EXPECT_EQ(std::string::npos, slurp(db_).find("S3nha"));
}

TEST_F(ZepraSql, InitNeedsTheRolePasswordAndInstallsTheSchema) {
    std::filesystem::remove(db_);
    // No role password anywhere: neither the environment nor the library settings.
    Outcome r = run("", "--init", "ZEPRA_ROLE_PASSWORD= ZEPRA_SETTINGS='" + dir_ + "/none.ini'");
    // A refusal of the command line exits with 2, while SQL errors exit with 1.
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find("--init needs the role password"));
    EXPECT_FALSE(std::filesystem::exists(db_));  // nothing created

    std::string pw = file("role", "ROLEPASSWORD123\n");
    // The first SET ROLE uses the password from the file and succeeds; only the second fails,
    // giving one error line and status 1.
    r = run("SET ROLE ZEPRA_USER IDENTIFIED BY ROLEPASSWORD123;\nSET ROLE ZEPRA_USER IDENTIFIED BY OUTRA;\n",
            "--init --role-password-file '" + pw + "'");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("ORA-01979: missing or invalid password for role 'ZEPRA_USER'\n", r.err);
}

TEST_F(ZepraSql, AMissingDatabaseIsNamedWithTheWayToCreateIt) {
    std::filesystem::remove(db_);
    // Neither a plain run nor --demo creates a missing database; both name the file and exit with
    // 1.
    for (const char* args : {"", "--demo"}) {
        Outcome r = run("SELECT 1 FROM dual;\n", args);
        EXPECT_EQ(1, r.status) << args;
        EXPECT_EQ("zepra-sql: database file " + db_ + " does not exist; create it with --init (--demo adds the demo data)\n",
                  r.err);
        EXPECT_FALSE(std::filesystem::exists(db_));
    }
}

TEST_F(ZepraSql, RejectsUnknownOptions) {
    // An unknown option is a usage error: status 2 and the usage line on standard error.
    Outcome r = run("", "--nada");
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find("usage: zepra-sql DB"));
}

}  // namespace
