/*
 * Puts its own Qt message handler in place while it lives and collects texts in a static list,
 * since Qt takes a plain function that carries no object.
 */
#pragma once
// Collects the toolkit's warnings (every message but debug ones) while it lives.

#include <QStringList>
#include <QtGlobal>

class WarningCatcher {
public:
    // The list is emptied here and not in the destructor, so texts stay readable afterwards.
    WarningCatcher() : previous_(qInstallMessageHandler(&WarningCatcher::catchMessage)) { caught().clear(); }
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    WarningCatcher(const WarningCatcher&) = delete;
    WarningCatcher& operator=(const WarningCatcher&) = delete;

    static QStringList& caught()
    {
        static QStringList list;
        return list;
    }

private:
    static void catchMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type != QtDebugMsg)
            caught().append(text);
    }
    QtMessageHandler previous_;
};
