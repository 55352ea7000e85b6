// The engine's public face: opening a connection, and the engine as the data layer's default driver.

#include "platform/oracle/engine.h"

#include "platform/oracle/connection.h"

namespace oracle {

Connection::~Connection() = default;

std::shared_ptr<Connection> Connection::open(const std::string& path, const OpenOptions& options) {
    return std::make_shared<detail::ConnectionImpl>(path, options);
}

namespace {

constexpr std::string_view kScheme = "sqlite";

std::shared_ptr<db::driver::Connection> openForDataLayer(const db::driver::ConnectParams& params) {
    std::string_view path = params.server;
    const std::string prefix = std::string(kScheme) + "://";
    if (path.size() >= prefix.size() && db::driver::schemeOf(path) == kScheme) path.remove_prefix(prefix.size());
    OpenOptions options;
    options.user = params.user;
    options.password = params.password;
    return Connection::open(std::string(path), options);
}

// Registered when the library loads: whoever links the data layer gets the engine as its default.
const bool registered = (db::driver::registerDriver(std::string(kScheme), openForDataLayer, true), true);

}  // namespace

}  // namespace oracle
