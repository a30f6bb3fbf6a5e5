// A settings file of about 10 MB (long recent lists, window states, many option keys), one
// key changed and written back: by the program's settings format (made in memory, written,
// flushed and synced) and by the toolkit's own INI writer, each on its own copy of the same
// file, in the same process; and a close of the program over such a file (the keys every
// settings-backed part writes, then the run's store closed) against one toolkit write.
// Counters: milliseconds of a write with each and their ratio (xToolkit); of the close and
// its ratio to one toolkit write (xToolkitWrite).
#include "io/SettingsFormat.h"
#include "support/SettingsHandle.h"
#include "support/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

constexpr qsizetype kSettingsBytes = 10 * 1000 * 1000;

double settingsMillisecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Keys of the kinds the program stores until the toolkit's text reaches the size.
void fillSettings(QSettings& settings)
{
    const QByteArray state(600, '\x7f');
    for (int i = 0; QFile(settings.fileName()).size() < kSettingsBytes; ++i) {
        for (int j = 0; j < 1000; ++j) {
            const QString group = QString("Group %1/Panel %2/").arg(i).arg(j % 40);
            settings.setValue(group + QString("Option %1").arg(j), j);
            settings.setValue(group + QString("Name %1").arg(j), QString("a value, with ü and \"quotes\" %1").arg(j));
            settings.setValue(group + QString("Recent %1").arg(j),
                              QStringList{"/home/me/Pictures/photo one.jpg", QString("/home/me/%1.png").arg(j)});
            settings.setValue(group + QString("Geometry %1").arg(j), QRect(j, -j, 1280, 960));
            settings.setValue(group + QString("State %1").arg(j), state);
        }
        settings.sync();
    }
}

void BM_SettingsWriteOfALargeFile(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString ours = folder.filePath("ours.conf");
    const QString toolkit = folder.filePath("toolkit.conf");
    {
        QSettings original(folder.filePath("original.conf"), QSettings::IniFormat);
        fillSettings(original);
        if (!QFile::copy(original.fileName(), ours) || !QFile::copy(original.fileName(), toolkit)) {
            state.SkipWithError("could not copy the settings file");
            return;
        }
    }
    QSettings oursStore(ours, settingsformat::checkedIni());
    QSettings toolkitStore(toolkit, QSettings::IniFormat);
    double oursMs = 0;
    double toolkitMs = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const auto write = [round](QSettings& store) {
            store.setValue("UI/Maximized", round % 2 == 0);
            store.sync();
        };
        // In turns first: the one that follows pays for the other's file still being written back.
        if (round % 2 == 0)
            oursMs += settingsMillisecondsOf([&] { write(oursStore); });
        toolkitMs += settingsMillisecondsOf([&] { write(toolkitStore); });
        if (round % 2 != 0)
            oursMs += settingsMillisecondsOf([&] { write(oursStore); });
    }
    if (oursStore.status() != QSettings::NoError || toolkitStore.status() != QSettings::NoError
        || QFile(ours).size() != QFile(toolkit).size()) {
        state.SkipWithError("the two writers did not write the same file");
        return;
    }
    const double n = double(state.iterations());
    state.counters["MB"] = double(QFile(ours).size()) / 1e6;
    state.counters["ours_ms"] = oursMs / n;
    state.counters["toolkit_ms"] = toolkitMs / n;
    state.counters["xToolkit"] = oursMs / toolkitMs;
}

BENCHMARK(BM_SettingsWriteOfALargeFile)->Unit(benchmark::kMillisecond)->Iterations(6);

// What a close writes: the layout, the option panels' widgets, the colours and preferences,
// each through the run's store.
void writeKeysOfAClose(int round)
{
    for (int i = 0; i < 60; ++i)
        SettingsHandle()->setValue(QString("ToolOptions/Widget %1").arg(i), round + i);
    SettingsHandle()->setValue("UI/Maximized", round % 2 == 0);
}

void BM_SettingsCloseOfALargeFile(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString original = folder.filePath("original.conf");
    {
        QSettings filled(original, QSettings::IniFormat);
        fillSettings(filled);
    }
    QCoreApplication::setOrganizationName("BrennickTech");
    QCoreApplication::setApplicationName("Tessaro3");
    settingsformat::makeDefault();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath("user"))); // where the store looks
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder.filePath("system"))); // the installation's
    const QString userFile = folder.filePath("user/BrennickTech/Tessaro3.conf");
    QDir().mkpath(QFileInfo(userFile).path());
    const QString toolkit = folder.filePath("toolkit.conf");
    double closeMs = 0;
    double toolkitMs = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        QFile::remove(userFile);
        QFile::remove(toolkit);
        if (!QFile::copy(original, userFile) || !QFile::copy(original, toolkit)) {
            state.SkipWithError("could not copy the settings file");
            return;
        }
        auto store = std::make_unique<SettingsStore>(); // the start's read is not timed
        closeMs += settingsMillisecondsOf([&] {
            writeKeysOfAClose(round);
            SettingsStore::close(std::move(store));
        });
        QSettings toolkitStore(toolkit, QSettings::IniFormat);
        toolkitMs += settingsMillisecondsOf([&] {
            toolkitStore.setValue("UI/Maximized", round % 2 == 0);
            toolkitStore.sync();
        });
    }
    if (!QFile(userFile).exists() || QFile(userFile).size() < QFile(original).size()) {
        state.SkipWithError("the close did not write the settings file");
        return;
    }
    const double n = double(state.iterations());
    state.counters["MB"] = double(QFile(userFile).size()) / 1e6;
    state.counters["close_ms"] = closeMs / n;
    state.counters["toolkit_ms"] = toolkitMs / n;
    state.counters["xToolkitWrite"] = closeMs / toolkitMs;
}

BENCHMARK(BM_SettingsCloseOfALargeFile)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
