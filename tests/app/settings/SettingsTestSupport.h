// Helpers for tests of settings-backed objects: a clean store per test, a read-back of
// what reached the INI file, and a Prompter whose dialogs answer from a script.
#pragma once

#include "support/KwColor.h"
#include "support/Prompter.h"
#include "support/StatusMessageSink.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace settingstest {

inline void clearStoredSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

/// What is in the private INI file now: the file is copied to a new name and opened there,
/// so no in-process cache of the live settings can answer.
inline std::unique_ptr<QSettings> storedSettings()
{
    static int readBacks = 0;
    QSettings live;
    live.sync();
    const QString copy = QDir::temp().filePath(QStringLiteral("readback-%1.ini").arg(++readBacks));
    QFile::copy(live.fileName(), copy);
    return std::make_unique<QSettings>(copy, QSettings::IniFormat);
}

inline void store(const QString& key, const QVariant& value)
{
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
}

/// Installed for its lifetime. A colour dialog answers the next scripted colour (invalid:
/// Cancel); a dialog nobody scripted fails the test and is cancelled.
class ScriptedPrompter : public Prompter {
public:
    struct ColourCall {
        QColor initial;
        QWidget* parent;
        QString statusWhileOpen;
    };

    ScriptedPrompter() { Prompter::install(this); }
    ~ScriptedPrompter() override { Prompter::install(nullptr); }

    Answer message(const Message& box) override
    {
        messages.push_back(box);
        if (messageAnswers.empty()) {
            ADD_FAILURE() << "unscripted message box: " << box.text.toStdString();
            return {QMessageBox::Cancel, false};
        }
        const Answer answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }

    QColor color(const QColor& initial, QWidget* parent, const QString&) override
    {
        colourCalls.push_back({initial, parent, StatusMessageSink::instance().currentMessage()});
        if (duringDialog)
            duringDialog();
        if (colourAnswers.empty()) {
            ADD_FAILURE() << "unscripted colour dialog";
            return {};
        }
        const QColor answer = colourAnswers.front();
        colourAnswers.pop_front();
        return answer;
    }

    QColor customColor(int index) const override { return custom.at(index); }
    void setCustomColor(int index, const QColor& colour) override
    {
        custom.at(index) = colour;
        customColoursSet.push_back(index);
    }

    std::deque<QColor> colourAnswers;
    std::deque<Answer> messageAnswers;
    std::vector<ColourCall> colourCalls;
    std::vector<Message> messages;
    std::array<QColor, kCustomColorCount> custom{};
    std::vector<int> customColoursSet;
    std::function<void()> duringDialog;   // what the user does in the colour dialog
};

/// Records every colour a KwColor announces.
class ColourSpy {
public:
    explicit ColourSpy(KwColor& colour)
    {
        QObject::connect(&colour, &KwColor::colorChanged, &context_, [this](QColor c) { seen.push_back(c); });
    }
    std::vector<QColor> seen;

private:
    QObject context_;
};

/// Opens the colour's dialog as a click on its action does.
inline void chooseThroughDialog(ScriptedPrompter& prompter, KwColor& colour, const QColor& answer)
{
    prompter.colourAnswers.push_back(answer);
    colour.action()->trigger();
}

/// Every test starts from an empty store.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { clearStoredSettings(); }
};

} // namespace settingstest
