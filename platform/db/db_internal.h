#pragma once
// Internals of the database access layer shared by its sources. Not for use outside platform/db.

#include "platform/db/db.h"
#include "platform/db/driver.h"

#include <memory>

namespace rtl {
class EDatabaseError;
}

namespace db {

struct ConnectionHandle {
    std::shared_ptr<driver::Connection> connection;
    Session* session = nullptr;

    ~ConnectionHandle();
    // Creates a handle and registers it so that setHandle() can validate raw pointers.
    static std::shared_ptr<ConnectionHandle> create(std::shared_ptr<driver::Connection> c, Session* s);
};

// The driver's error as the layer raises it: the Oracle text unchanged.
rtl::EDatabaseError driverError(const driver::Error& e);

StatementObserver* statementObserver();

// Makes a query forget the database being destroyed.
void detachQuery(Query& q);

}  // namespace db
