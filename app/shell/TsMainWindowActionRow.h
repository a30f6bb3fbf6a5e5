#pragma once
// One row of the main window's action tables: how an action looks and what it does. Each
// subject's file keeps its own table; TsMainWindow::makeActions walks it (the handlers are
// public slots of the window or of their targets).

#include "shell/TsMainWindow.h"

#include <QAction>
#include <QString>

#include <cstdint>

#include <variant>

struct TsMainWindowActionRow {
    /// In which runs the action exists.
    enum Presence : std::uint8_t { Always, StandAloneOnly, HostedOnly, WithBackgroundsPage, WithNewsPage };
    /// What "%1" in the text stands for.
    enum Name : std::uint8_t { NoName, Product, Organisation };
    /// Targets that may not exist yet: connected by slot name (connectTarget).
    enum Receiver : std::uint8_t { Files, View, Navigator, Application };
    struct ByName {
        Receiver receiver;
        const char* slot; // SLOT(...)
    };
    /// What "triggered" reaches: a slot of the window, of its base, a static function given the
    /// window, a slot of the document or of the engine thread, or a slot found by name.
    using Handler = std::variant<void (TsMainWindow::*)(), bool (QWidget::*)(), void (*)(QWidget*),
        void (KwModel::*)(), void (SorvaneThread::*)(), ByName>;

    TsMainWindow::ActionId id;
    const char* text; // QT_TR_NOOP, translated in the window's context
    Name name = NoName;
    /// Translated; "; " between several keys.
    const char* keys = nullptr;
    /// A KwAction, whose tool tip carries the (first) key; else a plain QAction.
    bool keysInTip = true;
    /// Replaces the tool tip made from the text (a KwAction's only).
    const char* tip = nullptr;
    const char* icon = nullptr; // resource path
    const char* objectName = nullptr;
    /// A translated what's-this text, or a function that makes it.
    const char* whatsThis = nullptr;
    QString (*help)() = nullptr;
    bool checkable = false;
    QAction::MenuRole role = QAction::TextHeuristicRole;
    Presence presence = Always;
    Handler handler;
};
