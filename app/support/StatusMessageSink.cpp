/*
 * Stores the status text before emitting, so a slot that reads currentMessage() already sees the
 * new state.
 */
#include "support/StatusMessageSink.h"

StatusMessageSink& StatusMessageSink::instance()
{
    static StatusMessageSink sink;
    return sink;
}

void StatusMessageSink::showMessage(const QString& text, int timeoutMs)
{
    current_ = text;
    emit messageShown(text, timeoutMs);
}

void StatusMessageSink::clearMessage()
{
    current_.clear();
    emit messageCleared();
}
