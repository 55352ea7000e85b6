/*
 * Out-of-line bodies of the runtime's exception classes. Each Exception keeps its message twice:
 * as a QString for message(), and as a UTF-8 copy whose buffer what() returns, so the pointer
 * lives as long as the exception does. Abort() throws the silent EAbort, and mensagemDe picks
 * message() for runtime exceptions and what() for any other.
 */
#include "platform/core/exceptions.h"

#include <utility>

namespace rtl {

Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
Exception::~Exception() = default;

// Both copies are reassigned together, so what() never keeps returning the previous text.
void Exception::setMessage(QString message) {
    message_ = std::move(message);
    utf8_ = message_.toUtf8();
}

EAbort::EAbort() : Exception(QStringLiteral("Operation aborted")) {}
EAbort::~EAbort() = default;

EDatabaseError::EDatabaseError(QString message, int errorCode)
    : Exception(std::move(message)), errorCode_(errorCode) {}
EDatabaseError::~EDatabaseError() = default;

EConvertError::EConvertError(QString message) : Exception(std::move(message)) {}
EConvertError::~EConvertError() = default;

EVariantTypeCastError::EVariantTypeCastError(QString message) : Exception(std::move(message)) {}
EVariantTypeCastError::~EVariantTypeCastError() = default;

void Abort() {
    throw EAbort();
}

QString mensagemDe(const std::exception& e) {
    if (const auto* r = dynamic_cast<const Exception*>(&e)) return r->message();
    return QString::fromUtf8(e.what());
}

}  // namespace rtl
