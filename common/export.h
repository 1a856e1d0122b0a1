/*
 * Exports the library's symbols while it is being built and imports them everywhere else.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VMCOMMON_LIBRARY)
#define VMCOMMON_EXPORT Q_DECL_EXPORT
#else
#define VMCOMMON_EXPORT Q_DECL_IMPORT
#endif
