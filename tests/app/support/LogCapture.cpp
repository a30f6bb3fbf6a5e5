/*
 * Installs a real logger as the test's process-wide one and reads its file afresh on each query,
 * so a test checks what reached the disk.
 */
#include "LogCapture.h"

#include "support/Logger.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

LogCapture::LogCapture()
{
    EXPECT_EQ(Logger::instance(), nullptr) << "a logger is installed already";
    logger_ = installLogger();
    installMessageRouting(startUpConsoleSwitches(), *logger_, startUpFileSwitches());
    EXPECT_FALSE(logger_->filePath().isEmpty()) << logger_->memoryText().toStdString();
}

LogCapture::~LogCapture()
{
    closeLogger(logger_);
}

QStringList LogCapture::lines() const
{
    QFile file(logger_->filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
    QStringList texts = QString::fromUtf8(file.readAll()).split('\n');
    // Text ending in a newline splits into one empty piece too many: "a\nb\n" gives "a", "b" and
    // "", and the last is dropped.
    if (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();
    if (!texts.isEmpty())
        texts.removeFirst();
    for (QString& text : texts)
        text.remove(stamp);
    return texts;
}

QStringList LogCapture::linesWith(const QString& text) const
{
    return lines().filter(text);
}
