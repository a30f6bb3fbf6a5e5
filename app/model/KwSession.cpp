/*
 * Holds one process-wide setting in a file-local variable, which the two static functions read and
 * replace.
 */
#include "model/KwSession.h"

namespace {
KwSession::SettingsPreservation next = KwSession::ResetSettings; // GUI thread only
}

KwSession::SettingsPreservation KwSession::nextPreservation()
{
    return next;
}

void KwSession::setNextPreservation(SettingsPreservation preservation)
{
    next = preservation;
}
