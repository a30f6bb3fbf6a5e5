#pragma once
// The toolkit's own connection to the X server, for the few requests the window manager's
// handshakes need that the toolkit does not make (shell/ManagerStateCheck, shell/PanelRemap).

#include <QGuiApplication>

#include <xcb/xcb.h>

/// Null off the xcb platform or before the application object exists.
inline xcb_connection_t* toolkitXcbConnection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
