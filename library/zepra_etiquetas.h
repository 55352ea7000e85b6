/* The plug-in's exports, as a host calls them.
 *
 * Calling order: load the library; call DBSync once with the host's open database handle before
 * anything else; call Ex_F_EtiquetaCodigoBarraSuprimentos as often as the user opens the screen;
 * call LibExit once, last; unload the library. Every export runs on the host's user-interface
 * thread, which must own a QApplication.
 *
 * Errors: no export returns a value and no C++ exception ever leaves one. An export that fails
 * leaves its message on the runtime's export-error channel, which the host reads on the same
 * thread right after the call with rtl::takeExportError() (platform/core/export_error.h, in the
 * runtime library shared by host and plug-in); the channel is empty after a call that succeeded.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define ZEPRA_EXPORT __attribute__((visibility("default")))

/* A one-byte Boolean: 0 false, anything else true. */
typedef unsigned char ZepraBoolean;

/* Adopts the host's database session. dbHandle is the handle of the host's open connection
 * (db::DbHandle of the database access layer, session "Default"). The first and third arguments
 * are not read. */
ZEPRA_EXPORT void DBSync(void* unused1, void* dbHandle, void* unused3);

/* Creates and shows a supply label screen; Modal blocks until it closes. The first argument is
 * not read. */
ZEPRA_EXPORT void Ex_F_EtiquetaCodigoBarraSuprimentos(void* unused1, ZepraBoolean Modal);

/* Frees the library-wide objects. No export may be called after it. */
ZEPRA_EXPORT void LibExit(void);

#ifdef __cplusplus
}
#endif
