/*
 * Default behaviour of an engine command: no parameters, preparation that succeeds, cancellable,
 * counted as a change, no refresh of undo counts.
 */
#include "engine/SorvaneCommand.h"

#include <Sorvane.h>

#include <QTextStream>

SorvaneCommand::Error::Error(int code, const QString& message)
    : code_(code), message_(message), text_(message.toUtf8())
{
}

const char* SorvaneCommand::Error::what() const noexcept
{
    // The pointer stays valid as long as this Error lives, because text_ holds the UTF-8 bytes; a
    // temporary would dangle.
    return text_.constData();
}

SorvaneCommand::SorvaneCommand(KwModel* model, const QString& name) : model_(model), name_(name) {}

SorvaneCommand::~SorvaneCommand() = default;

const QString& SorvaneCommand::name() const
{
    return name_;
}

QString SorvaneCommand::parameters() const
{
    return {};
}

bool SorvaneCommand::prepare()
{
    return true;
}

void SorvaneCommand::hasFinished() {}

void SorvaneCommand::discarded() {}

bool SorvaneCommand::cancellable() const
{
    return true;
}

bool SorvaneCommand::countsAsChange() const
{
    return true;
}

bool SorvaneCommand::refreshesUndoCounts() const
{
    return false;
}

void SorvaneCommand::nothing() {}

QString SorvaneCommand::handleText(const void* handle)
{
    QString text;
    // An address of 255 reads 0xff, and null reads 0x0.
    QTextStream(&text) << "0x" << Qt::hex << reinterpret_cast<quintptr>(handle);
    return text;
}

void SorvaneCommand::checkLibraryAlive() const
{
    // Tests the result already stored in result_; codes other than LibraryDead pass without a
    // throw.
    if (result_ == SvResult::LibraryDead)
        throw Error(SvResult::LibraryDead, QStringLiteral("Library Fault"));
}
