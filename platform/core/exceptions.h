#pragma once
// Exception classes of the runtime. Failures travel as exceptions; every class has an out-of-line
// destructor so that its type information lives in this shared library and catches work across
// the plug-in boundary.

#include <QByteArray>
#include <QString>
#include <exception>

namespace rtl {

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;
    const QString& message() const noexcept { return message_; }
    void setMessage(QString message);
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The silent abort: the event guard drops it without a word.
class EAbort : public Exception {
public:
    EAbort();
    ~EAbort() override;
};

// Raised by the database layer; the message is the server's text (for instance "ORA-00942: ...").
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(QString message, int errorCode = 0);
    ~EDatabaseError() override;
    int errorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

// Text that is not a number or date ("'abc' is not a valid integer value").
class EConvertError : public Exception {
public:
    explicit EConvertError(QString message);
    ~EConvertError() override;
};

// A Variant that cannot take the asked type ("Could not convert variant of type (Null) into type (Double)").
class EVariantTypeCastError : public Exception {
public:
    explicit EVariantTypeCastError(QString message);
    ~EVariantTypeCastError() override;
};

// Raises the silent abort.
[[noreturn]] void Abort();

// The text of a failure as the user sees it: the runtime's message for its own exceptions, what()
// (UTF-8) for any other.
QString mensagemDe(const std::exception& e);

}  // namespace rtl
