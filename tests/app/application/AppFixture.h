#pragma once
// What the application object's tests share: the settings store's system scope in a private
// folder (XDG_CONFIG_DIRS, which the run reads, and QSettings::setPath, which the toolkit's
// stores write), a log per test, and a prompter that records its boxes.

#include "support/Logger.h"
#include "support/RecordingPrompter.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>


class AppFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        QDir().mkpath(systemPath());
        // The program's own format looks where the INI format does.
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, systemPath());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, systemPath());
        savedConfigDirs_ = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(systemPath()));
        savedLocale_ = QLocale();
        savedState_ = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(root_.path() + "/state"));
        logger_ = installLogger();
    }
    void TearDown() override
    {
        closeLogger(logger_);
        qputenv("XDG_STATE_HOME", savedState_);
        qputenv("XDG_CONFIG_DIRS", savedConfigDirs_);
        QLocale::setDefault(savedLocale_);
        QSettings(QSettings::UserScope, "BrennickTech", "Tessaro3").clear();
    }

    QString systemPath() const { return root_.path() + "/system"; }

    /// The installation's values, as an installer writes them.
    void setSystemValue(const QString& key, const QVariant& value) const
    {
        QSettings(QSettings::SystemScope, "BrennickTech", "Tessaro3").setValue(key, value);
    }

    /// The log's lines so far, without their time stamps and without the first (the path).
    QStringList logLines() const
    {
        QFile file(logger_->filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        for (QString& line : lines)
            line.remove(0, 13);
        if (!lines.isEmpty())
            lines.removeFirst();
        return lines;
    }

    /// A translation file holding one message, as the release tool writes it.
    static void writeTranslationFile(const QString& path, const QByteArray& context,
                                     const QByteArray& source, const QByteArray& comment,
                                     const QString& translation);

    QTemporaryDir root_;
    std::unique_ptr<Logger> logger_;
    QLocale savedLocale_;
    QByteArray savedState_;
    QByteArray savedConfigDirs_;
};

inline void AppFixture::writeTranslationFile(const QString& path, const QByteArray& context,
                                             const QByteArray& source, const QByteArray& comment,
                                             const QString& translation)
{
    auto elfHash = [](const QByteArray& text) {
        quint32 h = 0;
        for (char c : text) {
            h = (h << 4) + quint8(c);
            if (const quint32 g = h & 0xf0000000u)
                h ^= g >> 24;
            h &= ~(h & 0xf0000000u);
        }
        return h ? h : 1u;
    };
    auto block = [](QDataStream& out, quint8 tag, const QByteArray& bytes) {
        out << tag << quint32(bytes.size());
        out.writeRawData(bytes.constData(), int(bytes.size()));
    };
    QByteArray message;
    {
        QDataStream s(&message, QIODevice::WriteOnly);
        QByteArray utf16;
        for (QChar c : translation)
            utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        block(s, 3, utf16);
        block(s, 6, source);
        block(s, 7, context);
        block(s, 8, comment);
        s << quint8(1);
    }
    QByteArray hashes;
    QDataStream(&hashes, QIODevice::WriteOnly) << elfHash(source + comment) << quint32(0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    const char magic[16] = {'\x3C', '\xB8', '\x64', '\x18', '\xCA', '\xEF', '\x9C', '\x95',
                            '\xCD', '\x21', '\x1C', '\xBF', '\x60', '\xA1', '\xBD', '\xDD'};
    out.writeRawData(magic, 16);
    block(out, 0x42, hashes);
    block(out, 0x69, message);
}
