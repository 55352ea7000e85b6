#pragma once
// Adoption of the host's database session (what DBSync does) and the reading of the host's
// connection parameters from the session table.
// Thread contract: user-interface thread only.

#include "platform/db/db.h"

#include <QString>

namespace app {
class Application;
}

namespace zepra {

// Installs TF_Erro::Translate as the application's exception handler, attaches Database1 to the
// host's handle, replaces its parameter list with the host's and selects the host's language.
// A handle of another session, or a failing statement, raises (the handler is installed by then).
void SincronizarSessao(app::Application& application, db::DbHandle handle);

// The host's connection parameters as "NAME=value" lines, each followed by CR LF, read from the
// "*BDE*" rows of zepra.zepra_session in n_value order; the rows are deleted afterwards.
QString LeParametrosSessao();

}  // namespace zepra
