#pragma once
// The what's-this texts of the main window's actions (translated in the window's context).

#include <QString>

namespace mainwindowhelp {

QString undo();
QString redo();
QString cleanAll();
/// "Clean All <kind>" for a translated class name.
QString cleanClass(const QString& className);
QString cleanLastSelection();
QString autoFillImage();
/// "Auto-Fill with <kind>" for a translated class name.
QString autoFillWith(const QString& className);
QString createCutout();
QString screenMode();
QString progressBar();
/// The welcome text of the tip window.
QString welcome();
/// The internal-error report: message, the command's name and the two project shortcuts.
QString internalError(const QString& message, const QString& commandName, const QString& saveProjectKeys,
    const QString& loadProjectKeys);

} // namespace mainwindowhelp
